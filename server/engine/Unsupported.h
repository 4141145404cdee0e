// The one answer to a form the local server does not run: an error naming the feature,
// never a silently different result.
#pragma once

#include "server/engine/Errors.h"

#include <string>
#include <string_view>

namespace rowfeed::server {

inline constexpr int not_supported_number = 40100;

inline Message not_supported(std::string_view feature) {
    return make_error(not_supported_number, 16, 1, std::string(feature) + " is not supported by the local server.");
}

}  // namespace rowfeed::server
