// Palette bitmaps as Qt images.
#include "designer/qtview/Bitmaps.h"

#include "host/forms/Resources.h"

namespace rowfeed::designer {

QImage resource_image(std::string_view name) {
    host::TBitmap bitmap;
    bitmap.LoadFromResourceName(name);
    QImage image(bitmap.Width(), bitmap.Height(), QImage::Format_ARGB32);
    // Row 0 is the top, so Height - 1 is the bottom row. Pixels are matched by palette index, not
    // by colour.
    const int transparent = bitmap.PixelIndex(0, bitmap.Height() - 1);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const int index = bitmap.PixelIndex(x, y);
            const std::uint32_t rgb = bitmap.Palette()[index];
            // Opaque pixels need a full alpha byte: 0x00FF0000 becomes 0xFFFF0000, while
            // transparent ones are 0 throughout.
            image.setPixel(x, y, index == transparent ? 0u : (0xFF000000u | rgb));
        }
    return image;
}

}  // namespace rowfeed::designer
