/*
 * Reads the client's option list, settles the encryption answer and builds the reply. Both
 * directions use five-byte entries of token, big-endian offset and length, closed by a terminator
 * and followed by the values, with offsets counted from the start of the payload.
 */
#include "server/protocol/Prelogin.h"

#include "server/protocol/Wire.h"

#include <vector>

namespace rowfeed::server::protocol {
namespace {

enum Option : std::uint8_t {
    option_version = 0,
    option_encryption = 1,
    option_instance = 2,
    option_thread_id = 3,
    option_mars = 4,
    option_terminator = 0xFF,
};

// The version we report: 15.0.2000, the release whose UTF-8 collations we declare.
constexpr std::uint8_t version_bytes[6] = {15, 0, 0x07, 0xD0, 0, 0};

}  // namespace

PreloginRequest parse_prelogin(std::string_view payload) {
    PreloginRequest request;
    ByteReader list(payload);
    for (;;) {
        std::uint8_t token = list.u8();
        if (token == option_terminator)
            break;
        std::size_t offset = list.u16_be();
        std::size_t length = list.u16_be();
        // The offset is tested first so that the subtraction cannot wrap.
        if (offset > payload.size() || length > payload.size() - offset)
            throw ProtocolError("PRELOGIN option outside the message");
        std::string_view value = payload.substr(offset, length);
        // Other options and empty values are passed over, and a repeated option overrides the
        // earlier one. Encryption stays unset if the client sent no value for it.
        if (token == option_encryption && length >= 1)
            request.encryption = static_cast<Encryption>(static_cast<std::uint8_t>(value[0]));
        else if (token == option_mars && length >= 1)
            request.mars = value[0] != 0;
    }
    return request;
}

Encryption answer_encryption(std::optional<Encryption> asked, bool tls_available, bool tls_required) {
    if (!tls_available)
        return Encryption::NotSupported;
    // The high bit of the option asks for a client certificate, which is not used here.
    const auto wanted = asked ? static_cast<std::uint8_t>(static_cast<std::uint8_t>(*asked) & 0x7F)
                              : static_cast<std::uint8_t>(Encryption::NotSupported);
    // 0x81 is masked to 1 and answered as On. A missing option counts as NotSupported, so it gets
    // Required when TLS is mandatory.
    switch (static_cast<Encryption>(wanted)) {
    case Encryption::Off: return tls_required ? Encryption::On : Encryption::Off;
    case Encryption::On:
    case Encryption::Required: return Encryption::On;
    default: return tls_required ? Encryption::Required : Encryption::NotSupported;
    }
}

std::string build_prelogin_response(Encryption encryption) {
    struct Entry {
        std::uint8_t token;
        std::string value;
    };
    const std::vector<Entry> entries = {
        {option_version, std::string(reinterpret_cast<const char*>(version_bytes), 6)},
        {option_encryption, std::string(1, static_cast<char>(encryption))},
        {option_instance, std::string(1, '\0')},
        {option_thread_id, std::string()},
        {option_mars, std::string(1, '\0')},
    };
    std::string head;
    std::string data;
    // Five entries and the terminator take 26 bytes, so the version starts at 26, encryption at 32
    // and the instance at 33. The empty thread id and the MARS byte both get offset 34.
    std::size_t offset = entries.size() * 5 + 1;
    for (const auto& e : entries) {
        put_u8(head, e.token);
        put_u16_be(head, static_cast<std::uint16_t>(offset + data.size()));
        put_u16_be(head, static_cast<std::uint16_t>(e.value.size()));
        data += e.value;
    }
    put_u8(head, option_terminator);
    return head + data;
}

}  // namespace rowfeed::server::protocol
