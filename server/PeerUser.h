// Who is on the other end of a loopback TCP connection. The kernel lists every TCP socket
// with its owner in /proc/net/tcp and /proc/net/tcp6; the client's socket is the one whose
// local end is our peer and whose remote end is us. A trusted login is accepted only when
// that owner is the user this server runs as.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace rowfeed::server {

// The uid owning the client socket of the connection fd, when the peer is on loopback and
// the socket is found.
std::optional<uid_t> loopback_peer_uid(int fd);

// Looks the socket up in one table's text, given the addresses as the table prints them.
std::optional<uid_t> find_socket_owner(const std::string& table, const std::string& local,
                                       const std::string& remote);

// The name of the user this process runs as.
std::string current_user_name();

}  // namespace rowfeed::server
