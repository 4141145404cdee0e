// The server's TLS identity: a certificate and its private key, loaded once and shared by
// every connection. A key file that others may read is refused, since anyone who can read it
// can read every session encrypted with it.
#pragma once

#include <filesystem>
#include <memory>

struct ssl_ctx_st;

namespace rowfeed::server::protocol {

class TlsContext {
public:
    // Loads a PEM certificate (chain) and its PEM private key; throws std::runtime_error
    // naming the file and the reason.
    static std::shared_ptr<const TlsContext> load(const std::filesystem::path& cert,
                                                  const std::filesystem::path& key);
    ~TlsContext();
    TlsContext(const TlsContext&) = delete;
    TlsContext& operator=(const TlsContext&) = delete;

    ssl_ctx_st* native() const { return ctx_; }

private:
    explicit TlsContext(ssl_ctx_st* ctx) : ctx_(ctx) {}
    ssl_ctx_st* ctx_;
};

struct TlsFiles {
    std::filesystem::path cert;
    std::filesystem::path key;
};

// The certificate and key a server without configured ones uses: tls-cert.pem and
// tls-key.pem in the data directory, made (self-signed, for the host's name) when they are
// not there yet. The key is written with mode 0600 from the start.
TlsFiles self_signed_files(const std::filesystem::path& data_dir);

}  // namespace rowfeed::server::protocol
