// The Transport of one accepted TCP connection. Until the login completes, every read shares
// one deadline, login_timeout after the connection was accepted, so a client that connects
// and says nothing, or trickles its login a byte at a time, cannot hold a session.
#pragma once

#include "server/protocol/Packet.h"

#include <chrono>
#include <optional>

namespace rowfeed::server {

class SocketTransport : public protocol::Transport {
public:
    explicit SocketTransport(int fd, std::chrono::milliseconds login_timeout = std::chrono::seconds(30));

    bool read_exact(char* buf, std::size_t n) override;
    bool readable_now() override;
    void write_all(const char* buf, std::size_t n) override;
    void logged_in() override;

private:
    // Waits until the socket is readable; false once the login deadline has passed.
    bool wait_readable() const;

    int fd_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace rowfeed::server
