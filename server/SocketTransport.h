// The Transport of one accepted TCP connection. Until the login completes a read waits at
// most login_timeout, so a client that connects and says nothing cannot hold a session.
#pragma once

#include "server/protocol/Packet.h"

#include <chrono>

namespace rowfeed::server {

class SocketTransport : public protocol::Transport {
public:
    explicit SocketTransport(int fd, std::chrono::seconds login_timeout = std::chrono::seconds(30));

    bool read_exact(char* buf, std::size_t n) override;
    bool readable_now() override;
    void write_all(const char* buf, std::size_t n) override;
    void logged_in() override;

private:
    void set_receive_timeout(std::chrono::seconds timeout);
    int fd_;
};

}  // namespace rowfeed::server
