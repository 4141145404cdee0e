// PRELOGIN: the first exchange, before LOGIN7. The server never offers TLS, so its answer
// always says encryption is not supported; a client that insists on TLS gives up here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

enum class Encryption : std::uint8_t { Off = 0, On = 1, NotSupported = 2, Required = 3 };

struct PreloginRequest {
    std::optional<Encryption> encryption;
    bool mars = false;
};

// Throws ProtocolError when an option points outside the message or the list is unterminated.
PreloginRequest parse_prelogin(std::string_view payload);

// The payload of the answer: our version, no encryption, no instance name, no MARS.
std::string build_prelogin_response();

}  // namespace rowfeed::server::protocol
