// The resource table and the bitmap reader.
#include "host/forms/Resources.h"

#include "host/sysutils/Strings.h"

#include <map>
#include <mutex>

namespace host {

namespace {

struct TResourceTable {
    std::mutex Lock;
    std::map<std::string, std::string_view> Entries;    // by upper-case name
};

TResourceTable& Table()
{
    static TResourceTable T;
    return T;
}

std::uint32_t Read32(std::string_view B, std::size_t At)
{
    return static_cast<std::uint8_t>(B[At]) | static_cast<std::uint8_t>(B[At + 1]) << 8 |
           static_cast<std::uint8_t>(B[At + 2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(B[At + 3])) << 24;
}

std::uint16_t Read16(std::string_view B, std::size_t At)
{
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(B[At]) | static_cast<std::uint8_t>(B[At + 1]) << 8);
}

[[noreturn]] void Invalid(const char* What) { throw EInvalidGraphic("Bitmap image is not valid: %s", {What}); }

} // namespace

void RegisterResource(std::string_view Name, std::string_view Bytes)
{
    auto& T = Table();
    std::lock_guard Guard(T.Lock);
    T.Entries[UpperCase(Name)] = Bytes;
}

std::string_view FindResource(std::string_view Name)
{
    auto& T = Table();
    std::lock_guard Guard(T.Lock);
    const auto It = T.Entries.find(UpperCase(Name));
    if (It == T.Entries.end())
        throw EResNotFound("Resource %s not found", {std::string(Name)});
    return It->second;
}

bool ResourceExists(std::string_view Name)
{
    auto& T = Table();
    std::lock_guard Guard(T.Lock);
    return T.Entries.count(UpperCase(Name)) != 0;
}

void TBitmap::LoadFromResourceName(std::string_view Name) { LoadFromBytes(FindResource(Name)); }

void TBitmap::LoadFromBytes(std::string_view B)
{
    constexpr std::size_t FileHeader = 14, InfoHeader = 40;
    if (B.size() < FileHeader + InfoHeader || B.substr(0, 2) != "BM")
        Invalid("no bitmap file header");
    if (Read32(B, 14) != InfoHeader)
        Invalid("not a 40-byte info header");
    const auto Width = static_cast<std::int32_t>(Read32(B, 18));
    const auto Height = static_cast<std::int32_t>(Read32(B, 22));
    const int Bits = Read16(B, 28);
    if (Read16(B, 26) != 1 || Read32(B, 30) != 0)
        Invalid("compressed or multi-plane");
    if (Width <= 0 || Height <= 0 || Width > 4096 || Height > 4096)
        Invalid("size out of range");
    if (Bits != 1 && Bits != 4 && Bits != 8)
        Invalid("not palette-indexed");
    std::uint32_t Colours = Read32(B, 46);
    if (Colours == 0)
        Colours = 1u << Bits;
    if (Colours > (1u << Bits))
        Invalid("colour table too large");
    const std::size_t PaletteAt = FileHeader + InfoHeader;
    const std::size_t BitsAt = Read32(B, 10);
    const std::size_t RowBytes = ((static_cast<std::size_t>(Width) * Bits + 31) / 32) * 4;
    if (BitsAt < PaletteAt + Colours * 4 || BitsAt + RowBytes * Height > B.size())
        Invalid("truncated");

    std::vector<std::uint32_t> Palette(Colours);
    for (std::uint32_t I = 0; I < Colours; ++I)
        Palette[I] = Read32(B, PaletteAt + I * 4) & 0xFFFFFF;
    std::vector<std::uint8_t> Indices(static_cast<std::size_t>(Width) * Height);
    for (int Row = 0; Row < Height; ++Row) {
        const std::size_t RowAt = BitsAt + RowBytes * (Height - 1 - Row);
        for (int X = 0; X < Width; ++X) {
            const std::size_t Bit = static_cast<std::size_t>(X) * Bits;
            const auto Byte = static_cast<std::uint8_t>(B[RowAt + Bit / 8]);
            const int Shift = 8 - Bits - static_cast<int>(Bit % 8);
            const auto Index = static_cast<std::uint8_t>((Byte >> Shift) & ((1 << Bits) - 1));
            if (Index >= Colours)
                Invalid("pixel outside the colour table");
            Indices[static_cast<std::size_t>(Row) * Width + X] = Index;
        }
    }
    FWidth = Width;
    FHeight = Height;
    FBitsPerPixel = Bits;
    FPalette = std::move(Palette);
    FIndices = std::move(Indices);
}

int TBitmap::PixelIndex(int X, int Y) const
{
    if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
        throw EListError("Pixel (%d, %d) outside the bitmap", {X, Y});
    return FIndices[static_cast<std::size_t>(Y) * FWidth + X];
}

} // namespace host
