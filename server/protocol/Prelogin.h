// PRELOGIN: the first exchange, before LOGIN7, where client and server agree on encryption:
// none, the login alone, or the whole session.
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

// What the server answers to the client's encryption option. Without TLS it is always
// NotSupported. With TLS: Off (the login alone is encrypted) to a client that offers Off, On
// to one that asks for On or Required, NotSupported to one that cannot encrypt; a server
// that requires encryption answers On to Off and Required to a client that cannot.
Encryption answer_encryption(std::optional<Encryption> asked, bool tls_available, bool tls_required);

// The payload of the answer: our version, the encryption agreed, no instance name, no MARS.
std::string build_prelogin_response(Encryption encryption = Encryption::NotSupported);

}  // namespace rowfeed::server::protocol
