// A host bitmap (a palette-indexed device-independent bitmap read by host::TBitmap) as a Qt
// image, for the palette's buttons and the surface's icons.
#pragma once

#include <QImage>

#include <string_view>

namespace rowfeed::designer {

// The resource's bitmap; its bottom-left pixel's colour is the transparent one, as palette
// bitmaps are drawn. Raises the host's error for a missing or malformed bitmap.
QImage resource_image(std::string_view name);

}  // namespace rowfeed::designer
