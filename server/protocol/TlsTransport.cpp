/*
 * Runs the server side of TLS over another transport, with OpenSSL reading and writing two memory
 * buffers instead of the socket. Bytes from the peer go into incoming_, and whatever OpenSSL puts
 * in outgoing_ is sent on by flush(). During the handshake both directions are wrapped in PRELOGIN
 * packets; afterwards pull_record() feeds in one bare TLS record at a time. While ssl_ is null,
 * reads and writes go straight to the inner transport.
 */
#include "server/protocol/TlsTransport.h"

#include "server/protocol/Wire.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace rowfeed::server::protocol {
namespace {

constexpr std::size_t record_header_size = 5;
// The largest TLS ciphertext record: 2^14 bytes of data plus the most any cipher adds.
constexpr std::size_t max_record_size = (1u << 14) + 2048;
// A client's handshake flight with a certificate chain of its own still fits in this.
constexpr std::size_t max_handshake_message = 64 * 1024;

std::string tls_reason() {
    // Takes the oldest queued error and drops the rest, so they cannot be reported as the reason
    // for a later failure.
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "the peer broke off";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

}  // namespace

TlsTransport::~TlsTransport() { end_encryption(); }

void TlsTransport::end_encryption() {
    // SSL_free also frees the two buffers, so their pointers are only cleared. A second call finds
    // ssl_ null and does nothing.
    if (ssl_)
        SSL_free(ssl_);
    ssl_ = nullptr;
    incoming_ = outgoing_ = nullptr;
}

void TlsTransport::handshake(const TlsContext& context, std::optional<ClientMessage> first_flight) {
    ssl_ = SSL_new(context.native());
    incoming_ = BIO_new(BIO_s_mem());
    outgoing_ = BIO_new(BIO_s_mem());
    if (!ssl_ || !incoming_ || !outgoing_) {
        // The buffers do not belong to ssl_ until SSL_set_bio, so here they are freed by hand;
        // BIO_free accepts null.
        BIO_free(incoming_);
        BIO_free(outgoing_);
        incoming_ = outgoing_ = nullptr;
        end_encryption();
        throw ProtocolError("cannot start TLS");
    }
    SSL_set_bio(ssl_, incoming_, outgoing_);
    SSL_set_accept_state(ssl_);
    MessageReader flights(inner_);
    flights.set_max_message_size(max_handshake_message);
    for (;;) {
        auto flight = first_flight ? std::move(first_flight) : flights.read();
        // A moved-from optional still counts as filled. Without the reset the next round would
        // take it again instead of reading from the client.
        first_flight.reset();
        if (!flight)
            throw ProtocolError("connection closed during the TLS handshake");
        if (flight->type != PacketType::PreLogin)
            throw ProtocolError("expected the TLS handshake in PRELOGIN packets");
        BIO_write(incoming_, flight->payload.data(), static_cast<int>(flight->payload.size()));
        int done = SSL_do_handshake(ssl_);
        int error = done == 1 ? SSL_ERROR_NONE : SSL_get_error(ssl_, done);
        // The reason is taken before flush() makes further OpenSSL calls.
        std::string reason = error == SSL_ERROR_NONE || error == SSL_ERROR_WANT_READ ? "" : tls_reason();
        // An alert explaining a failure goes out too, so the client can say why.
        flush(true);
        // Tested only after flush(), because the call that completes the handshake may also have
        // produced the server's last flight.
        if (done == 1)
            return;
        if (error != SSL_ERROR_WANT_READ) {
            end_encryption();
            throw ProtocolError("TLS handshake failed: " + reason);
        }
    }
}

void TlsTransport::flush(bool as_prelogin) {
    char chunk[4096];
    std::string bytes;
    for (;;) {
        int n = BIO_read(outgoing_, chunk, sizeof chunk);
        if (n <= 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    if (bytes.empty())
        return;
    if (!as_prelogin) {
        inner_.write_all(bytes.data(), bytes.size());
        return;
    }
    std::string packets;
    std::uint8_t packet_id = 1;
    // Each packet carries its 8-byte header within the packet size, so a flight of room + 10 bytes
    // becomes two packets, the second 18 bytes long. Only the last one has the end-of-message bit.
    const std::size_t room = default_packet_size - header_size;
    for (std::size_t at = 0; at < bytes.size(); at += room) {
        std::size_t n = std::min(room, bytes.size() - at);
        put_u8(packets, static_cast<std::uint8_t>(PacketType::PreLogin));
        put_u8(packets, at + n == bytes.size() ? status_end_of_message : 0);
        put_u16_be(packets, static_cast<std::uint16_t>(n + header_size));
        put_u16_be(packets, 0);
        put_u8(packets, packet_id++);
        put_u8(packets, 0);
        packets.append(bytes, at, n);
    }
    inner_.write_all(packets.data(), packets.size());
}

bool TlsTransport::pull_record() {
    char header[record_header_size];
    if (!inner_.read_exact(header, record_header_size))
        return false;
    // The record length is big-endian: bytes 0x01 0x40 mean 320. It is checked before the buffer
    // grows to that size.
    std::size_t length = (static_cast<unsigned char>(header[3]) << 8) | static_cast<unsigned char>(header[4]);
    if (length > max_record_size)
        throw ProtocolError("TLS record too long");
    std::string record(header, record_header_size);
    record.resize(record_header_size + length);
    if (length > 0 && !inner_.read_exact(record.data() + record_header_size, length))
        return false;
    BIO_write(incoming_, record.data(), static_cast<int>(record.size()));
    return true;
}

bool TlsTransport::read_exact(char* buf, std::size_t n) {
    if (!ssl_)
        return inner_.read_exact(buf, n);
    std::size_t done = 0;
    while (done < n) {
        // SSL_read takes an int, so one call asks for at most 2^30 bytes; the loop collects the
        // rest.
        int got = SSL_read(ssl_, buf + done, static_cast<int>(std::min<std::size_t>(n - done, 1u << 30)));
        if (got > 0) {
            done += static_cast<std::size_t>(got);
            continue;
        }
        int error = SSL_get_error(ssl_, got);
        // Whatever the engine wrote in answer (an alert, a key update) goes out first.
        flush(false);
        // The incoming buffer holds no complete record, so one more is fetched and the read
        // repeated.
        if (error == SSL_ERROR_WANT_READ) {
            if (!pull_record())
                return false;
            continue;
        }
        // The peer closed the TLS session in an orderly way, which callers see as a closed
        // connection.
        if (error == SSL_ERROR_ZERO_RETURN)
            return false;
        throw std::runtime_error("TLS: " + tls_reason());
    }
    return true;
}

bool TlsTransport::readable_now() {
    if (!ssl_)
        return inner_.readable_now();
    // Input can wait in three places: decrypted in OpenSSL, still encrypted in incoming_, or in
    // the inner transport. Asking only the last would miss bytes already taken from it.
    return SSL_pending(ssl_) > 0 || BIO_ctrl_pending(incoming_) > 0 || inner_.readable_now();
}

void TlsTransport::write_all(const char* buf, std::size_t n) {
    if (!ssl_) {
        inner_.write_all(buf, n);
        return;
    }
    std::size_t done = 0;
    while (done < n) {
        int sent = SSL_write(ssl_, buf + done, static_cast<int>(std::min<std::size_t>(n - done, 1u << 30)));
        if (sent <= 0)
            throw std::runtime_error("TLS: " + tls_reason());
        done += static_cast<std::size_t>(sent);
    }
    // SSL_write only fills the memory buffer; nothing reaches the peer until this flush.
    flush(false);
}

}  // namespace rowfeed::server::protocol
