// The baseline of the BLOB benchmark: FreeTDS's DB-Library reading an image value with
// dbreadtext, written directly against it. Its header clashes with the components'
// declarations, so it lives in a translation unit of its own behind this interface.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class RawReader {
public:
    // Logs in to 127.0.0.1:port as sa; throws std::runtime_error when that fails.
    RawReader(std::uint16_t port, const std::string& password);
    ~RawReader();
    RawReader(const RawReader&) = delete;
    RawReader& operator=(const RawReader&) = delete;

    // Selects the row whose id is Id from Table for the text pointer of Column, then reads
    // the value with READTEXT in chunks of the packet size less 100 bytes into Value.
    void read(const std::string& table, const std::string& column, int id, std::vector<char>& value);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bench
