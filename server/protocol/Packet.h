// TDS packets: the 8-byte header framing every message in both directions. Incoming
// messages are reassembled from their packets with every length checked (a packet never
// larger than the negotiated size, a message never larger than max_message_size); outgoing
// ones are cut into packets of the negotiated size as they are written, so a long result
// streams out in full packets and never sits whole in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server::protocol {

enum class PacketType : std::uint8_t {
    SqlBatch = 1,
    Rpc = 3,
    TabularResult = 4,
    Attention = 6,
    BulkLoad = 7,
    TransactionManager = 14,
    Login7 = 16,
    Sspi = 17,
    PreLogin = 18,
};

inline constexpr std::uint8_t status_end_of_message = 0x01;
inline constexpr std::uint8_t status_ignore = 0x02;
inline constexpr std::size_t header_size = 8;
inline constexpr std::size_t min_packet_size = 512;
inline constexpr std::size_t max_packet_size = 32767;
inline constexpr std::size_t default_packet_size = 4096;
// The largest request accepted by default, whatever its packets say: a larger one ends the
// session. A batch carries its text as UTF-16, four bytes for each byte of a value written
// as a 0x literal, so this takes a 64 MiB value with room for its statement.
inline constexpr std::size_t max_message_size = 288u << 20;
// The largest PRELOGIN or LOGIN7 accepted: every field of a real one fits in far less, and
// a client not yet logged in must not make the server hold more.
inline constexpr std::size_t max_login_message_size = 8192;

// The bytes of one connection. A socket in the server, a buffer in tests and the fuzzer.
class Transport {
public:
    virtual ~Transport() = default;
    // Fills buf with exactly n bytes; false when the peer closed first.
    virtual bool read_exact(char* buf, std::size_t n) = 0;
    // True when a read would not block (data waiting, or the peer closed).
    virtual bool readable_now() = 0;
    // Sends everything or throws.
    virtual void write_all(const char* buf, std::size_t n) = 0;
    // The login is complete: a transport that limits how long a client may take to log in
    // lifts that limit here.
    virtual void logged_in() {}
};

struct ClientMessage {
    PacketType type = PacketType::SqlBatch;
    std::string payload;
};

class MessageReader {
public:
    explicit MessageReader(Transport& transport) : transport_(transport) {}

    void set_max_packet_size(std::size_t size) { max_packet_ = size; }
    void set_max_message_size(std::size_t size) { max_message_ = size; }

    // The next whole message; nullopt when the peer closed between messages. Throws
    // ProtocolError for a bad header, a packet over the limit, a type change inside a
    // message, an unknown type or a peer closing mid-message.
    std::optional<ClientMessage> read();

private:
    Transport& transport_;
    std::size_t max_packet_ = max_packet_size;
    std::size_t max_message_ = max_message_size;
};

class PacketWriter {
public:
    PacketWriter(Transport& transport, std::size_t packet_size);

    void set_packet_size(std::size_t size);
    std::size_t packet_size() const { return packet_size_; }
    void set_spid(std::uint16_t spid) { spid_ = spid; }

    void write(std::string_view bytes);
    // Sends the full packets held back so far (the one being filled stays).
    void send_full_packets();
    // Sends what is buffered as the last packet of the message.
    void end_message();
    bool empty() const { return buffer_.size() == header_size; }

private:
    void send_packet(bool last);

    Transport& transport_;
    std::size_t packet_size_;
    std::uint16_t spid_ = 0;
    std::uint8_t packet_id_ = 1;
    std::string buffer_;
    // Full packets not yet sent: they go out several at a time, so a long result costs
    // one system call per batch of packets rather than per packet. The result writer sends
    // them at least every few milliseconds, so a slow result still trickles out.
    std::string outgoing_;
};

bool is_known_packet_type(std::uint8_t type);

}  // namespace rowfeed::server::protocol
