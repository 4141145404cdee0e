// Bounded reading and little/big-endian writing of the byte fields TDS messages are made of.
// Every read is checked against the end of its buffer: a field that claims more than the
// message holds ends the request with a ProtocolError instead of reading past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

// A malformed or hostile request; the connection that sent it is closed.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ByteReader {
public:
    explicit ByteReader(std::string_view data) : data_(data) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return data_.size() - pos_; }
    bool at_end() const { return pos_ == data_.size(); }

    std::string_view bytes(std::size_t n) {
        require(n);
        auto out = data_.substr(pos_, n);
        pos_ += n;
        return out;
    }
    void skip(std::size_t n) { bytes(n); }

    std::uint8_t u8() { return static_cast<std::uint8_t>(bytes(1)[0]); }
    std::uint16_t u16_le() { return static_cast<std::uint16_t>(uint_le(2)); }
    std::uint32_t u32_le() { return static_cast<std::uint32_t>(uint_le(4)); }
    std::uint64_t u64_le() { return uint_le(8); }
    std::uint16_t u16_be() {
        auto b = bytes(2);
        return static_cast<std::uint16_t>((byte(b, 0) << 8) | byte(b, 1));
    }
    std::uint32_t u32_be() {
        auto b = bytes(4);
        return (std::uint32_t{byte(b, 0)} << 24) | (std::uint32_t{byte(b, 1)} << 16) |
               (std::uint32_t{byte(b, 2)} << 8) | std::uint32_t{byte(b, 3)};
    }

private:
    static std::uint8_t byte(std::string_view b, std::size_t i) {
        return static_cast<std::uint8_t>(b[i]);
    }
    std::uint64_t uint_le(std::size_t n) {
        auto b = bytes(n);
        std::uint64_t v = 0;
        for (std::size_t i = n; i-- > 0;)
            v = (v << 8) | byte(b, i);
        return v;
    }
    void require(std::size_t n) const {
        if (n > remaining())
            throw ProtocolError("truncated message");
    }

    std::string_view data_;
    std::size_t pos_ = 0;
};

inline void put_u8(std::string& out, std::uint8_t v) { out.push_back(static_cast<char>(v)); }
// One append per field: rows are written a field at a time, millions of times.
inline void put_le(std::string& out, std::uint64_t v, std::size_t n) {
    char b[8];
    for (std::size_t i = 0; i < n && i < 8; ++i)
        b[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    out.append(b, n < 8 ? n : 8);
}
inline void put_u16_le(std::string& out, std::uint16_t v) { put_le(out, v, 2); }
inline void put_u32_le(std::string& out, std::uint32_t v) { put_le(out, v, 4); }
inline void put_u64_le(std::string& out, std::uint64_t v) { put_le(out, v, 8); }
inline void put_u16_be(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v & 0xFF));
}
inline void put_u32_be(std::string& out, std::uint32_t v) {
    put_u16_be(out, static_cast<std::uint16_t>(v >> 16));
    put_u16_be(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

// Bytes of a time of day at a scale (fraction digits): 3 up to 2 digits, 4 up to 4, else 5.
inline std::size_t time_bytes(std::uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

}  // namespace rowfeed::server::protocol
