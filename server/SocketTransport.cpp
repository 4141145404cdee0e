#include "server/SocketTransport.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace rowfeed::server {

SocketTransport::SocketTransport(int fd, std::chrono::seconds login_timeout) : fd_(fd) {
    set_receive_timeout(login_timeout);
}

void SocketTransport::set_receive_timeout(std::chrono::seconds timeout) {
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(timeout.count());
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

void SocketTransport::logged_in() { set_receive_timeout(std::chrono::seconds(0)); }

bool SocketTransport::read_exact(char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t got = ::recv(fd_, buf + done, n - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        // A timeout or a reset: the connection is over either way.
        return false;
    }
    return true;
}

bool SocketTransport::readable_now() {
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, 0);
    return r > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void SocketTransport::write_all(const char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        ssize_t sent = ::send(fd_, buf + done, n - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        throw std::runtime_error(std::string("send failed: ") + std::strerror(errno));
    }
}

}  // namespace rowfeed::server
