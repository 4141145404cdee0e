// The baseline of the posting benchmark: the same UPDATE statements sent one by one through
// plain FreeTDS on a session of its own. FreeTDS's header clashes with the components'
// declarations, so it lives in a translation unit of its own behind this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class RawSession {
public:
    // Logs in to 127.0.0.1:port as sa; throws std::runtime_error when it cannot.
    RawSession(std::uint16_t port, const std::string& password);
    ~RawSession();
    RawSession(const RawSession&) = delete;
    RawSession& operator=(const RawSession&) = delete;

    // Sends each statement as a batch of its own and reads its results; the rows the
    // statements changed in all.
    long run_each(const std::vector<std::string>& statements);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
