// The bitmap reader: a small 4-bit bitmap read back pixel by pixel, and what it refuses.
#include "host/forms/Resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace host;

namespace {

// Stores V least significant byte first in B[At] to B[At + 3]; the string must already reach that
// far, since nothing here grows it. V = 118 becomes 0x76, 0, 0, 0.
void Put32(std::string& B, std::size_t At, std::uint32_t V) {
    for (int I = 0; I < 4; ++I)
        B[At + I] = static_cast<char>(V >> (8 * I));
}

// A 3 x 2 bitmap of 4 bits per pixel with a 16-colour table; the top row is 1 2 3, the
// bottom row 4 5 6 (stored bottom-up, each row padded to 4 bytes).
std::string SmallBitmap() {
    // 14 bytes of file header, 40 of info header, 16 palette entries of 4 bytes and 2 rows of 4
    // bytes make 126. The zero fill also supplies the compression field (0, uncompressed) and the
    // row padding.
    std::string B(14 + 40 + 64 + 8, '\0');
    B[0] = 'B';
    B[1] = 'M';
    Put32(B, 2, static_cast<std::uint32_t>(B.size()));
    Put32(B, 10, 14 + 40 + 64);
    Put32(B, 14, 40);
    Put32(B, 18, 3);
    Put32(B, 22, 2);
    B[26] = 1;
    B[28] = 4;
    for (int I = 0; I < 16; ++I)
        Put32(B, 54 + 4 * I, 0x010101u * static_cast<std::uint32_t>(I));
    const std::size_t Bits = 14 + 40 + 64;
    // Two pixels share a byte, the left one in the high half: 0x45 0x60 is 4, 5, 6 and an unused
    // half. The top row follows 4 bytes later because rows run bottom-up.
    B[Bits] = 0x45;
    B[Bits + 1] = 0x60;
    B[Bits + 4] = 0x12;
    B[Bits + 5] = 0x30;
    return B;
}

TEST(Bitmap, ReadsHeaderPaletteAndPixelsTopRowFirst) {
    TBitmap Bmp;
    Bmp.LoadFromBytes(SmallBitmap());
    EXPECT_EQ(Bmp.Width(), 3);
    EXPECT_EQ(Bmp.Height(), 2);
    EXPECT_EQ(Bmp.BitsPerPixel(), 4);
    EXPECT_EQ(Bmp.Palette().size(), 16u);
    EXPECT_EQ(Bmp.Palette()[2], 0x020202u);
    const int Expected[2][3] = {{1, 2, 3}, {4, 5, 6}};
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X)
            EXPECT_EQ(Bmp.PixelIndex(X, Y), Expected[Y][X]) << X << "," << Y;
    EXPECT_THROW(Bmp.PixelIndex(3, 0), EListError);
}

TEST(Bitmap, RefusesWhatIsNotAnUncompressedIndexedBitmap) {
    struct Case { const char* What; std::size_t At; std::uint32_t Value; };
    const Case Cases[] = {
        {"no file header", 0, 0x5858},
        {"core header", 14, 12},
        {"compressed", 30, 2},
        {"24 bits", 28, 24},
        {"negative width", 18, 0xFFFFFFFDu},
        {"bits past the end", 10, 200},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        std::string B = SmallBitmap();
        // The bit count is a 16-bit field, so only its low byte is written; four bytes would run
        // into the compression field at 30.
        if (C.At == 28)
            B[28] = static_cast<char>(C.Value);
        else
            Put32(B, C.At, C.Value);
        TBitmap Bmp;
        EXPECT_THROW(Bmp.LoadFromBytes(B), EInvalidGraphic);
    }
    TBitmap Bmp;
    // 60 bytes hold both headers but just 6 of the 64 palette bytes.
    EXPECT_THROW(Bmp.LoadFromBytes(SmallBitmap().substr(0, 60)), EInvalidGraphic);
}

TEST(Resources, FoundByNameWithoutRegardToCase) {
    static const char Bytes[] = "abc";
    RegisterResource("MyResource", std::string_view(Bytes, 3));
    EXPECT_EQ(FindResource("MYRESOURCE"), "abc");
    EXPECT_THROW(FindResource("Other"), EResNotFound);
}

}  // namespace
