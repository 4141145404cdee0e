/*
 * Reassembles client messages from packets and cuts server output into packets.
 * MessageReader::read checks a header before reading its body, then appends the body to one
 * payload until the end-of-message status. PacketWriter gathers data in buffer_ behind space kept
 * for the header; send_packet fills in that header and moves the packet to outgoing_, which goes
 * to the transport in batches or when a message ends.
 */
#include "server/protocol/Packet.h"

#include "server/protocol/Wire.h"

#include <algorithm>

namespace rowfeed::server::protocol {

namespace {
// Reaching this size triggers a send, so outgoing_ can pass it by part of a packet; the
// constructor reserves room for that.
constexpr std::size_t outgoing_limit = 64 * 1024;
}  // namespace

bool is_known_packet_type(std::uint8_t type) {
    switch (static_cast<PacketType>(type)) {
    case PacketType::SqlBatch:
    case PacketType::Rpc:
    case PacketType::TabularResult:
    case PacketType::Attention:
    case PacketType::BulkLoad:
    case PacketType::TransactionManager:
    case PacketType::Login7:
    case PacketType::Sspi:
    case PacketType::PreLogin:
        return true;
    default:
        return false;
    }
}

std::optional<ClientMessage> MessageReader::read() {
    ClientMessage message;
    bool first = true;
    char header[header_size];
    std::string packet;
    for (;;) {
        if (!transport_.read_exact(header, header_size)) {
            if (first)
                return std::nullopt;
            throw ProtocolError("connection closed inside a message");
        }
        ByteReader r(std::string_view(header, header_size));
        std::uint8_t type = r.u8();
        std::uint8_t status = r.u8();
        std::size_t length = r.u16_be();
        if (!is_known_packet_type(type))
            throw ProtocolError("unknown packet type " + std::to_string(type));
        // The length counts the header itself: 8 means an empty body, and anything less would wrap
        // the subtraction below.
        if (length < header_size || length > max_packet_)
            throw ProtocolError("packet length " + std::to_string(length) + " out of bounds");
        if (first)
            message.type = static_cast<PacketType>(type);
        else if (static_cast<PacketType>(type) != message.type)
            throw ProtocolError("packet type changed inside a message");
        std::size_t body = length - header_size;
        // Checked before the resize, so an oversized message is refused before memory is taken for
        // it.
        if (message.payload.size() + body > max_message_)
            throw ProtocolError("message larger than the limit");
        std::size_t old = message.payload.size();
        message.payload.resize(old + body);
        if (body > 0 && !transport_.read_exact(message.payload.data() + old, body))
            throw ProtocolError("connection closed inside a packet");
        first = false;
        if (status & status_end_of_message) {
            // A client that gives up sending a message marks its last packet "ignore".
            if (status & status_ignore) {
                // With first set again, the next packet may have another type, and a close at this
                // point counts as one between messages.
                message.payload.clear();
                first = true;
                continue;
            }
            return message;
        }
        if (message.type == PacketType::Attention)
            throw ProtocolError("attention without end of message");
    }
}

PacketWriter::PacketWriter(Transport& transport, std::size_t packet_size)
    : transport_(transport), packet_size_(packet_size) {
    buffer_.reserve(max_packet_size);
    buffer_.assign(header_size, '\0');
    outgoing_.reserve(outgoing_limit + max_packet_size);
}

void PacketWriter::set_packet_size(std::size_t size) {
    // A request for 100 gives 512. The upper bound keeps the length within the header's 16 bits.
    packet_size_ = std::clamp(size, min_packet_size, max_packet_size);
}

void PacketWriter::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // A full packet goes out only once more data follows it, so the last packet of a
        // message always carries data and the end-of-message flag.
        if (buffer_.size() >= packet_size_)
            send_packet(false);
        // At size 4096 an empty buffer takes 4088 bytes, so writing 5000 queues one packet and
        // leaves 912 buffered.
        std::size_t n = std::min(bytes.size(), packet_size_ - buffer_.size());
        buffer_.append(bytes.data(), n);
        bytes.remove_prefix(n);
    }
}

void PacketWriter::end_message() { send_packet(true); }

void PacketWriter::send_full_packets() {
    if (outgoing_.empty())
        return;
    transport_.write_all(outgoing_.data(), outgoing_.size());
    outgoing_.clear();
}

void PacketWriter::send_packet(bool last) {
    std::size_t length = buffer_.size();
    buffer_[0] = static_cast<char>(PacketType::TabularResult);
    buffer_[1] = static_cast<char>(last ? status_end_of_message : 0);
    // Big-endian, header included: 4096 is sent as 0x10 0x00.
    buffer_[2] = static_cast<char>(length >> 8);
    buffer_[3] = static_cast<char>(length & 0xFF);
    buffer_[4] = static_cast<char>(spid_ >> 8);
    buffer_[5] = static_cast<char>(spid_ & 0xFF);
    // Runs on across messages and wraps from 255 to 0.
    buffer_[6] = static_cast<char>(packet_id_++);
    buffer_[7] = 0;
    outgoing_.append(buffer_);
    // Keeps eight bytes as the next packet's header space, which empty() also relies on.
    buffer_.resize(header_size);
    if (last || outgoing_.size() >= outgoing_limit)
        send_full_packets();
}

}  // namespace rowfeed::server::protocol
