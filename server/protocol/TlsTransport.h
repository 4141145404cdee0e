// TLS on a connection's bytes, the way TDS carries it: the handshake's records travel inside
// PRELOGIN packets, and once it is done the TLS records carry the TDS packets themselves.
// A connection whose client asked only for its login to be encrypted drops back to the
// clear stream after the LOGIN7 message. Until handshake() the transport passes everything
// through unchanged, so a connection without TLS pays for nothing but one indirection.
#pragma once

#include "server/protocol/Packet.h"
#include "server/protocol/TlsContext.h"

#include <memory>
#include <optional>

struct ssl_st;
struct bio_st;

namespace rowfeed::server::protocol {

class TlsTransport : public Transport {
public:
    explicit TlsTransport(Transport& inner) : inner_(inner) {}
    ~TlsTransport() override;
    TlsTransport(const TlsTransport&) = delete;
    TlsTransport& operator=(const TlsTransport&) = delete;

    // The server's side of the handshake, from the client's first flight (read here unless
    // given); afterwards every byte is encrypted. Throws ProtocolError when the client breaks
    // off or the handshake fails.
    void handshake(const TlsContext& context, std::optional<ClientMessage> first_flight = std::nullopt);
    // Back to clear bytes, after a login that alone was to be encrypted.
    void end_encryption();
    bool encrypted() const { return ssl_ != nullptr; }

    bool read_exact(char* buf, std::size_t n) override;
    bool readable_now() override;
    void write_all(const char* buf, std::size_t n) override;
    void logged_in() override { inner_.logged_in(); }

private:
    // Moves one whole TLS record from the socket into the engine; false when the peer closed.
    bool pull_record();
    // Sends what the engine has written, as TLS records or (during the handshake) inside
    // PRELOGIN packets.
    void flush(bool as_prelogin);

    Transport& inner_;
    ssl_st* ssl_ = nullptr;
    bio_st* incoming_ = nullptr;   // owned by ssl_
    bio_st* outgoing_ = nullptr;   // owned by ssl_
};

}  // namespace rowfeed::server::protocol
