// Reading a password; see password.h.
#include "tools/rowfeed/password.h"

#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace rowfeed::shell {

namespace {

// The terminal, opened for the prompt and closed on every way out.
class Terminal {
public:
    // /dev/tty reaches the user even when standard input or output is redirected. A failed open
    // leaves fd_ negative, which prompt_password checks.
    Terminal() : fd_(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~Terminal() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Echo off for as long as it lives; the terminal's settings come back on every way out.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd_, &saved_) != 0)
            return;
        termios quiet = saved_;
        // ECHONL has to go too: in canonical mode it echoes the newline even with ECHO off.
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
        // Canonical mode lets the terminal handle backspace, so read sees only the finished line.
        quiet.c_lflag |= ICANON;
        // TCSAFLUSH drops input typed but not yet read, so keys struck before the prompt do not
        // become part of the password.
        active_ = ::tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_)
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    bool active() const { return active_; }

private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

// A short write goes on from where it stopped; an error ends the attempt silently.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0)
            return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::optional<std::string> password_from_environment() {
    if (const char* value = std::getenv("ROWFEED_PASSWORD"))
        return std::string(value);
    return std::nullopt;
}

std::optional<std::string> prompt_password(const std::string& prompt) {
    const Terminal terminal;
    if (terminal.fd() < 0)
        return std::nullopt;
    std::string password;
    {
        // The inner block ends EchoOff before the newline is written and while the terminal is
        // still open. Without echo control there is no prompt at all.
        const EchoOff quiet(terminal.fd());
        if (!quiet.active())
            return std::nullopt;
        write_all(terminal.fd(), prompt);
        char c = 0;
        // End of input or a failed read ends the password just as a newline does, keeping what
        // came before.
        while (::read(terminal.fd(), &c, 1) == 1 && c != '\n')
            password.push_back(c);
    }
    write_all(terminal.fd(), "\n");
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return password;
}

}  // namespace rowfeed::shell
