// The embedded local server behind ServerName "local" and "local:DIR".
//
// One server runs per data directory, started inside the process on first use, listening on
// an ephemeral loopback port. It knows a single login whose password is a random secret made
// at start and known only to this provider, so no other program, and no other user, can log
// in to it; the process's own user must own the data directory.
#pragma once

#include <filesystem>
#include <string>

namespace rowfeed::dblib {

struct EmbeddedEndpoint {
    std::string address;  // "127.0.0.1:PORT", as FreeTDS takes it
    std::string login;
    std::string password;
};

// $XDG_DATA_HOME/rowfeed, else ~/.local/share/rowfeed.
std::filesystem::path default_data_dir();

// Starts the server for the directory (the default one when empty) unless it runs already;
// throws std::runtime_error with the reason when it cannot.
EmbeddedEndpoint embedded_server(const std::filesystem::path& data_dir);

}  // namespace rowfeed::dblib
