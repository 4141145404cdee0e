/*
 * Turns the bytes of a LOGIN7 message into a Login7Request. A first reader takes the numbers and
 * flags from the fixed part, then a second walks the table of offsets and lengths, and each text
 * is cut out by field and converted to UTF-8, the password after unscrambling.
 */
#include "server/protocol/Login7.h"

#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

namespace rowfeed::server::protocol {
namespace {

constexpr std::size_t fixed_part = 94;          // up to and including cbSSPILong
constexpr std::size_t offsets_at = 36;
constexpr std::uint8_t integrated_security_flag = 0x80;  // OptionFlags2
constexpr std::uint8_t odbc_flag = 0x02;                  // OptionFlags2

// A field named by an offset and a length in UTF-16 units, relative to the message start.
std::string_view field(std::string_view payload, std::size_t offset, std::size_t units) {
    std::size_t bytes = units * 2;
    // An empty field returns before the range check, so its offset may be anything.
    if (units == 0)
        return {};
    // Subtracting after the first test avoids wrapping. With a 200-byte payload, offset 190 and 6
    // units need 12 bytes where 10 remain, so it throws.
    if (offset > payload.size() || bytes > payload.size() - offset)
        throw ProtocolError("LOGIN7 field outside the message");
    return payload.substr(offset, bytes);
}

}  // namespace

// For "a", the wire byte 0xB3 xor 0xA5 gives 0x16, and swapping the halves gives 0x61.
std::string decode_login_password(std::string_view scrambled) {
    std::string out(scrambled);
    for (auto& c : out) {
        auto b = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ 0xA5);
        c = static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
    }
    return out;
}

std::string encode_login_password(std::string_view utf16) {
    std::string out(utf16);
    for (auto& c : out) {
        auto b = static_cast<std::uint8_t>(c);
        c = static_cast<char>((((b & 0x0F) << 4) | (b >> 4)) ^ 0xA5);
    }
    return out;
}

Login7Request parse_login7(std::string_view payload) {
    // Makes the reads below safe to attempt: the table entries used end at byte 72, within the 94.
    if (payload.size() < fixed_part)
        throw ProtocolError("LOGIN7 shorter than its fixed part");
    ByteReader r(payload);
    std::uint32_t length = r.u32_le();
    if (length != payload.size())
        throw ProtocolError("LOGIN7 length disagrees with the message");
    Login7Request login;
    login.tds_version = r.u32_le();
    login.packet_size = r.u32_le();
    r.skip(4 + 4 + 4);                          // client version, process id, connection id
    r.skip(1);                                  // OptionFlags1
    std::uint8_t flags2 = r.u8();
    login.integrated_security = (flags2 & integrated_security_flag) != 0;
    login.odbc = (flags2 & odbc_flag) != 0;

    ByteReader offsets(payload.substr(offsets_at));
    // Each call moves on one entry, so the order of the calls below is the message's layout.
    auto next_text = [&]() {
        std::size_t offset = offsets.u16_le();
        std::size_t units = offsets.u16_le();
        return field(payload, offset, units);
    };
    login.host_name = utf16le_to_utf8(next_text());
    login.user_name = utf16le_to_utf8(next_text());
    login.password = utf16le_to_utf8(decode_login_password(next_text()));
    login.app_name = utf16le_to_utf8(next_text());
    login.server_name = utf16le_to_utf8(next_text());
    // Without this skip the library name would be read from the extension's entry.
    offsets.skip(4);                            // extension (feature list), unused here
    login.library_name = utf16le_to_utf8(next_text());
    login.language = utf16le_to_utf8(next_text());
    login.database = utf16le_to_utf8(next_text());
    return login;
}

}  // namespace rowfeed::server::protocol
