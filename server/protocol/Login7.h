// LOGIN7: who the client is, what it asks for (packet size, initial database, language) and
// its credentials. Every offset and length is checked against the message; the password is
// decoded from its on-the-wire scrambling and never kept longer than the check needs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

struct Login7Request {
    std::uint32_t tds_version = 0;
    std::uint32_t packet_size = 0;              // 0: the client takes the server's
    bool integrated_security = false;           // asks for a trusted (OS) login
    bool odbc = false;                          // an ODBC-style client: ANSI session defaults
    std::string host_name;
    std::string user_name;
    std::string password;
    std::string app_name;
    std::string server_name;
    std::string library_name;
    std::string language;
    std::string database;
};

// Throws ProtocolError for a message shorter than its fixed part, a declared length that
// disagrees with the message, or a field that reaches outside it.
Login7Request parse_login7(std::string_view payload);

// Undoes the scrambling LOGIN7 applies to a password (nibbles swapped, then xor 0xA5).
std::string decode_login_password(std::string_view scrambled_utf16);
// The scrambling itself, for clients built in tests.
std::string encode_login_password(std::string_view utf16);

}  // namespace rowfeed::server::protocol
