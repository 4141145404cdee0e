#include "server/protocol/TlsContext.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

namespace rowfeed::server::protocol {
namespace {

struct FreeKey { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct FreeCert { void operator()(X509* c) const { X509_free(c); } };
struct FreeCtx { void operator()(SSL_CTX* c) const { SSL_CTX_free(c); } };
struct CloseFile { void operator()(std::FILE* f) const { std::fclose(f); } };
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertPtr = std::unique_ptr<X509, FreeCert>;
using CtxPtr = std::unique_ptr<SSL_CTX, FreeCtx>;
using FilePtr = std::unique_ptr<std::FILE, CloseFile>;

std::string openssl_reason() {
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "unknown TLS error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// OpenSSL frees its state at exit unless told not to; the threads of a server that lives as
// long as the process (the embedded one) end after that, and their state of OpenSSL's would
// then never be freed. The first call into OpenSSL decides.
void start_openssl() { OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr); }

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + openssl_reason());
}

void refuse_readable_key(const std::filesystem::path& key) {
    struct stat st{};
    if (::stat(key.c_str(), &st) != 0)
        throw std::runtime_error("cannot read the TLS key " + key.string() + ": " +
                                 std::error_code(errno, std::generic_category()).message());
    if (st.st_mode & (S_IRWXG | S_IRWXO))
        throw std::runtime_error("the TLS key " + key.string() +
                                 " may be read by other users; make it private (chmod 600)");
}

std::string host_name() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "localhost";
    return name;
}

CertPtr make_certificate(EVP_PKEY* key) {
    CertPtr cert(X509_new());
    if (!cert)
        fail("cannot make a certificate");
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("cannot make a certificate serial number");
    serial[0] &= 0x7F;  // a serial number is positive
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    bool ok = number && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    const std::string cn = host_name();
    X509_NAME* name = X509_get_subject_name(cert.get());
    ok = ok && X509_set_version(cert.get(), 2) &&
         X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
         X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600) &&
         X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                    reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0) &&
         X509_set_issuer_name(cert.get(), name) && X509_set_pubkey(cert.get(), key) &&
         X509_sign(cert.get(), key, EVP_sha256()) > 0;
    if (!ok)
        fail("cannot make a self-signed certificate");
    return cert;
}

// Opens a new file with the mode it is to keep, so the key is never readable by others even
// for a moment.
FilePtr create_private(const std::filesystem::path& path, mode_t mode) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path.string() + ": " +
                                 std::error_code(errno, std::generic_category()).message());
    ::fchmod(fd, mode);
    FilePtr file(::fdopen(fd, "w"));
    if (!file) {
        ::close(fd);
        throw std::runtime_error("cannot write " + path.string());
    }
    return file;
}

void write_pem(const std::filesystem::path& path, mode_t mode, EVP_PKEY* key, X509* cert) {
    auto temp = path;
    temp += ".new";
    {
        FilePtr file = create_private(temp, mode);
        bool ok = key ? PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr)
                      : PEM_write_X509(file.get(), cert);
        if (!ok || std::fflush(file.get()) != 0)
            fail("cannot write " + path.string());
    }
    std::filesystem::rename(temp, path);
}

}  // namespace

TlsContext::~TlsContext() { SSL_CTX_free(ctx_); }

std::shared_ptr<const TlsContext> TlsContext::load(const std::filesystem::path& cert,
                                                   const std::filesystem::path& key) {
    start_openssl();
    refuse_readable_key(key);
    CtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx)
        fail("cannot start TLS");
    // TLS 1.3 inside PRELOGIN packets is not something TDS 7 clients agree on (some send
    // their last handshake record outside the packets); TLS 1.2 is what they all speak.
    SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx.get(), TLS1_2_VERSION);
    // The handshake travels inside PRELOGIN packets and ends with the client's last flight; a
    // session ticket sent after it would arrive where the client expects its login answer.
    SSL_CTX_set_num_tickets(ctx.get(), 0);
    SSL_CTX_set_options(ctx.get(), SSL_OP_NO_TICKET);
    if (SSL_CTX_use_certificate_chain_file(ctx.get(), cert.c_str()) != 1)
        fail("cannot load the TLS certificate " + cert.string());
    if (SSL_CTX_use_PrivateKey_file(ctx.get(), key.c_str(), SSL_FILETYPE_PEM) != 1)
        fail("cannot load the TLS key " + key.string());
    if (SSL_CTX_check_private_key(ctx.get()) != 1)
        fail("the TLS key " + key.string() + " does not belong to " + cert.string());
    return std::shared_ptr<const TlsContext>(new TlsContext(ctx.release()));
}

TlsFiles self_signed_files(const std::filesystem::path& data_dir) {
    start_openssl();
    TlsFiles files{data_dir / "tls-cert.pem", data_dir / "tls-key.pem"};
    if (std::filesystem::exists(files.cert) && std::filesystem::exists(files.key))
        return files;
    KeyPtr key(EVP_RSA_gen(2048));
    if (!key)
        fail("cannot make a TLS key");
    CertPtr cert = make_certificate(key.get());
    write_pem(files.key, 0600, key.get(), nullptr);
    write_pem(files.cert, 0644, nullptr, cert.get());
    return files;
}

}  // namespace rowfeed::server::protocol
