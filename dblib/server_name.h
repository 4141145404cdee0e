// What a server name given to dbopen asks for: the embedded local server (with the directory
// of its databases) or a server that FreeTDS reaches by the name it understands.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace rowfeed::dblib {

struct ServerTarget {
    bool embedded = false;
    std::filesystem::path data_dir;  // embedded: empty means the per-user data directory
    std::string freetds_name;        // otherwise: the name handed to FreeTDS
};

// "local" and "local:DIR" (the word in any case) name the embedded server; "host,port" becomes
// FreeTDS's "host:port"; "host:port", "host\instance" and configuration names pass unchanged.
ServerTarget parse_server_name(std::string_view name);

}  // namespace rowfeed::dblib
