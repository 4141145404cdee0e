// Turning dbsetopt's options into what the next batch carries.
#include "dblib/options.h"

#include <cctype>
#include <charconv>
#include <stdexcept>
#include <string>

namespace rowfeed::dblib {

namespace {

// A count of bytes from 0 to the largest signed 32-bit value, written in decimal.
std::optional<std::int64_t> byte_count(std::string_view text) {
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || value < 0 ||
        value > 2147483647)
        return std::nullopt;
    return value;
}

bool is_switch(std::string_view text) {
    std::string upper;
    for (char c : text)
        upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "ON" || upper == "OFF" || upper.empty();
}

}  // namespace

std::optional<OptionEffect> option_effect(int option, std::string_view text) {
    OptionEffect effect;
    switch (option) {
    case option_text_size: {
        const auto size = byte_count(text);
        if (!size)
            return std::nullopt;
        effect.statement = "set textsize " + std::to_string(*size);
        return effect;
    }
    case option_text_limit: {
        // A limit the client applies while it reads; the server is not told.
        const auto limit = byte_count(text);
        if (!limit)
            return std::nullopt;
        effect.text_limit = *limit;
        return effect;
    }
    case option_ansi_to_oem:
        // Text is UTF-8 end to end here; there is no OEM code page to convert to.
        if (!is_switch(text))
            return std::nullopt;
        return effect;
    default:
        return std::nullopt;
    }
}

EmbeddedEncryption embedded_encryption(const char* setting) {
    const std::string value = setting ? setting : "";
    if (value.empty() || value == "off")
        return EmbeddedEncryption::off;
    if (value == "request")
        return EmbeddedEncryption::request;
    if (value == "require")
        return EmbeddedEncryption::require;
    throw std::runtime_error("ROWFEED_ENCRYPTION is '" + value + "'; it takes off, request or require");
}

}  // namespace rowfeed::dblib
