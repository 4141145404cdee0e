// dbsetopt's options as this provider keeps them: a SET statement that waits for the next
// batch, a client-side limit, or a switch with nothing to do on this platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::dblib {

inline constexpr int option_text_limit = 4;
inline constexpr int option_text_size = 5;
inline constexpr int option_ansi_to_oem = 14;

struct OptionEffect {
    std::string statement;            // sent with the next batch; empty when none
    std::optional<std::int64_t> text_limit;  // new client-side limit on text bytes read
};

// The effect of one dbsetopt call, or nothing when the option or its text is refused. The
// text becomes part of a statement, so only what the option means is accepted: a decimal
// count for the text options, ON or OFF for the switch.
std::optional<OptionEffect> option_effect(int option, std::string_view text);

// Whether the embedded server offers TLS, from the ROWFEED_ENCRYPTION setting: off (unset,
// the default) offers none; request offers it, and FreeTDS then encrypts at least the login;
// require has the server refuse any session that is not encrypted whole. Other servers
// follow FreeTDS's own `encryption` setting. Throws std::runtime_error for another value.
enum class EmbeddedEncryption { off, request, require };
EmbeddedEncryption embedded_encryption(const char* setting);

}  // namespace rowfeed::dblib
