// Named resources: byte blocks built into the program (palette bitmaps, the stored forms of
// dialogs) and found by name, as a module's resources are. Names compare without regard to
// case. A bitmap resource is a device-independent bitmap file; TBitmap reads its header.
#pragma once

#include "host/sysutils/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class EResNotFound : public Exception { public: using Exception::Exception; };
class EInvalidGraphic : public Exception { public: using Exception::Exception; };

// Bytes must outlive every use (static data). A name registered again is replaced.
void RegisterResource(std::string_view Name, std::string_view Bytes);
// Raises EResNotFound "Resource %s not found".
std::string_view FindResource(std::string_view Name);
bool ResourceExists(std::string_view Name);

// A palette-indexed bitmap read from a device-independent bitmap (BITMAPFILEHEADER, a
// 40-byte BITMAPINFOHEADER, its colour table, uncompressed rows bottom-up, each padded to
// four bytes). Anything else raises EInvalidGraphic naming what is wrong.
class TBitmap {
public:
    void LoadFromBytes(std::string_view Bytes);
    void LoadFromResourceName(std::string_view Name);

    int Width() const noexcept { return FWidth; }
    int Height() const noexcept { return FHeight; }
    int BitsPerPixel() const noexcept { return FBitsPerPixel; }
    // The colour table as 0x00RRGGBB.
    const std::vector<std::uint32_t>& Palette() const noexcept { return FPalette; }
    // The colour index of a pixel, (0, 0) at the top left.
    int PixelIndex(int X, int Y) const;

private:
    int FWidth = 0;
    int FHeight = 0;
    int FBitsPerPixel = 0;
    std::vector<std::uint32_t> FPalette;
    std::vector<std::uint8_t> FIndices;    // top row first
};

} // namespace host
