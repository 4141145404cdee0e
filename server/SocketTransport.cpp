/*
 * Reads and writes one socket with blocking calls, polling before each recv as long as a login
 * deadline is set. logged_in clears the deadline, and from then on a read waits in recv without
 * limit. End of stream, a socket error and an expired deadline all reach the caller of read_exact
 * as false, whereas a failed send throws. The descriptor is borrowed: nothing here closes it.
 */
#include "server/SocketTransport.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace rowfeed::server {

SocketTransport::SocketTransport(int fd, std::chrono::milliseconds login_timeout)
    : fd_(fd), deadline_(std::chrono::steady_clock::now() + login_timeout) {}

void SocketTransport::logged_in() { deadline_.reset(); }

bool SocketTransport::wait_readable() const {
    if (!deadline_)
        return true;
    for (;;) {
        // Rounding up matters for the last fraction: 0.4 ms left becomes a 1 ms poll, where
        // truncation would give 0 and end the wait early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), std::numeric_limits<int>::max())));
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

bool SocketTransport::read_exact(char* buf, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        if (!wait_readable())
            return false;
        // recv may return fewer bytes than asked for, so a false result can leave buf partly
        // filled.
        ssize_t got = ::recv(fd_, buf + done, n - done, 0);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            return false;
        if (errno == EINTR)
            continue;
        // A reset or a shutdown: the connection is over either way.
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
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; the default SIGPIPE
        // would end the whole process.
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
