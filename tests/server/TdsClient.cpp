/*
 * Speaks TDS by hand, so tests can send exact bytes and look at single tokens in the answer.
 * Payload builders produce a login, a batch or an RPC, frame cuts a payload into packets, and
 * RawConnection sends them over a loopback socket. Replies come back as whole messages through
 * MessageReader, and read_tokens turns one into a Response. RawConnection::login shows the full
 * path, and must come before other requests on a connection.
 */
#include "tests/server/TdsClient.h"

#include "server/SocketTransport.h"
#include "server/protocol/Login7.h"
#include "server/protocol/Utf16.h"
#include "server/protocol/Wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace rowfeed::server::test {

using namespace protocol;

std::string recorded_prelogin() {
    static const unsigned char bytes[] = {
        0x00, 0x00, 0x1a, 0x00, 0x06, 0x01, 0x00, 0x20, 0x00, 0x01, 0x02, 0x00, 0x21, 0x00,
        0x0c, 0x03, 0x00, 0x2d, 0x00, 0x04, 0x04, 0x00, 0x31, 0x00, 0x01, 0xff, 0x09, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x4d, 0x53, 0x53, 0x51, 0x4c, 0x53, 0x65, 0x72, 0x76,
        0x65, 0x72, 0x00, 0x46, 0x32, 0x00, 0x00, 0x00};
    // The length is given because the bytes include zeros, which would end a C string at once.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

std::string login7_payload(const LoginRequest& request) {
    std::string fixed;
    put_u32_le(fixed, 0);                       // length, patched below
    put_u32_le(fixed, request.tds_version);
    put_u32_le(fixed, request.packet_size);
    put_u32_le(fixed, 0x07000000);
    put_u32_le(fixed, static_cast<std::uint32_t>(getpid()));
    put_u32_le(fixed, 0);
    put_u8(fixed, 0xE0);
    // Bits are combined: a request that is both odbc and integrated gives 0x01 | 0x02 | 0x80 =
    // 0x83.
    put_u8(fixed, static_cast<std::uint8_t>(0x01 | (request.odbc ? 0x02 : 0) |
                                            (request.integrated ? 0x80 : 0)));
    put_u8(fixed, 0);
    put_u8(fixed, 0);
    put_u32_le(fixed, 0);
    put_u32_le(fixed, 0x0409);

    // The order is fixed by the offset table, where a field is known by its position; an unused
    // one still needs its empty entry.
    const std::string fields[] = {
        utf8_to_utf16le("testhost"),
        utf8_to_utf16le(request.user),
        encode_login_password(utf8_to_utf16le(request.password)),
        utf8_to_utf16le("test_server"),
        utf8_to_utf16le("127.0.0.1"),
        std::string(),                          // extension
        utf8_to_utf16le("DB-Library"),
        utf8_to_utf16le("us_english"),
        utf8_to_utf16le(request.database),
    };
    std::string offsets;
    std::string data;
    // Where the data starts: 36 bytes of fixed part, then 58 of offsets, made of nine entries of
    // 4, the 6-byte client id, three more entries of 4 and the 4-byte long SSPI length.
    const std::size_t base = 94;
    for (const auto& f : fields) {
        // Offsets count bytes from the start of the payload, lengths count UTF-16 units:
        // "testhost" is at 94 with length 8 and takes 16 bytes, so the user name starts at 110.
        put_u16_le(offsets, static_cast<std::uint16_t>(base + data.size()));
        put_u16_le(offsets, static_cast<std::uint16_t>(f.size() / 2));
        data += f;
    }
    offsets.append(6, '\0');                    // client id
    for (int i = 0; i < 3; ++i) {               // SSPI, attach file, change password
        put_u16_le(offsets, static_cast<std::uint16_t>(base + data.size()));
        put_u16_le(offsets, 0);
    }
    put_u32_le(offsets, 0);                     // long SSPI
    std::string out = fixed + offsets + data;
    // Known only now that the parts are joined; it counts the whole payload, its own four bytes
    // included.
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    std::memcpy(out.data(), &length, 4);
    return out;
}

std::string all_headers(std::uint64_t transaction) {
    std::string out;
    // 22 is the total with this field itself; the one header inside takes 18: 4 for its length, 2
    // for its type, 8 for the descriptor and 4 for the request count.
    put_u32_le(out, 22);                        // ALL_HEADERS with a transaction descriptor
    put_u32_le(out, 18);
    put_u16_le(out, 2);
    put_u64_le(out, transaction);
    put_u32_le(out, 1);
    return out;
}

std::string sql_batch_payload(std::string_view sql, std::uint64_t transaction) {
    return all_headers(transaction) + utf8_to_utf16le(sql);
}

RpcBuilder::RpcBuilder(std::string_view procedure, std::uint64_t transaction)
    : body(all_headers(transaction)) {
    std::string name = utf8_to_utf16le(procedure);
    // The name's length is in UTF-16 units, not bytes; the zero written after the name is the
    // option flags.
    put_u16_le(body, static_cast<std::uint16_t>(name.size() / 2));
    body += name;
    put_u16_le(body, 0);
}

// The caller supplies type and value already encoded. The name's length has one byte, so a name
// must stay within 255 UTF-16 units. Returning the builder lets calls be chained.
RpcBuilder& RpcBuilder::param(std::string_view name, std::string_view type_and_value) {
    std::string n = utf8_to_utf16le(name);
    put_u8(body, static_cast<std::uint8_t>(n.size() / 2));
    body += n;
    put_u8(body, 0);
    body += type_and_value;
    return *this;
}

std::string frame(PacketType type, std::string_view payload, std::size_t packet_size) {
    std::string out;
    std::size_t body = packet_size - header_size;
    std::uint8_t id = 1;
    // The body runs at least once, so an empty payload still gives one packet of header alone.
    // With a packet size of 512 and a header of 8, a payload of 1000 bytes becomes packets of 504
    // and 496, the second marked as the end.
    do {
        std::size_t n = std::min(body, payload.size());
        bool last = n == payload.size();
        put_u8(out, static_cast<std::uint8_t>(type));
        put_u8(out, last ? status_end_of_message : 0);
        put_u16_be(out, static_cast<std::uint16_t>(n + header_size));
        put_u16_be(out, 0);
        // One byte wide, so the number wraps to 0 after 255 in a long message.
        put_u8(out, id++);
        put_u8(out, 0);
        out.append(payload.substr(0, n));
        payload.remove_prefix(n);
    } while (!payload.empty());
    return out;
}

Response read_tokens(std::string_view payload) {
    Response out;
    ByteReader r(payload);
    while (!r.at_end()) {
        std::uint8_t token = r.u8();
        switch (token) {
        case 0xAA: case 0xAB: {
            // Taking the token's whole body first keeps the outer reader in step, however little
            // of it is read.
            ByteReader body(r.bytes(r.u16_le()));
            auto number = static_cast<std::int32_t>(body.u32_le());
            (token == 0xAA ? out.errors : out.infos).push_back(number);
            break;
        }
        case 0xAD:
            out.login_ack = true;
            r.skip(r.u16_le());
            break;
        case 0xE3: {
            ByteReader body(r.bytes(r.u16_le()));
            std::uint8_t type = body.u8();
            if (type >= 8 && type <= 10) {
                std::size_t n = body.u8();
                // With no new value the old one follows, so the descriptor of the transaction that
                // ended is recorded.
                if (n == 0)
                    n = body.u8();
                std::uint64_t descriptor = 0;
                if (n == 8)
                    descriptor = body.u64_le();
                out.transactions.emplace_back(type, descriptor);
            } else if (type == 1 || type == 4) {
                // The length byte counts UTF-16 units, hence twice as many bytes.
                std::string value = utf16le_to_utf8(body.bytes(std::size_t{body.u8()} * 2));
                if (type == 1) out.databases.push_back(value);
                else out.packet_size = value;
            }
            break;
        }
        case 0xFD: case 0xFE: case 0xFF:
            // The three done tokens share one layout: status, two bytes passed over, and a 64-bit
            // row count.
            out.done_status.push_back(r.u16_le());
            r.skip(2);
            out.done_counts.push_back(r.u64_le());
            break;
        case 0x79:
            r.skip(4);
            break;
        default:
            // The length of an unknown token is not known, so nothing after it can be read; what
            // was collected so far is returned with the flag set.
            out.unparsed = true;
            return out;
        }
    }
    return out;
}

// All or nothing: when fewer than n bytes remain, the position stays where it was.
bool MemoryTransport::read_exact(char* buf, std::size_t n) {
    if (input_.size() - pos_ < n)
        return false;
    std::memcpy(buf, input_.data() + pos_, n);
    pos_ += n;
    return true;
}

RawConnection::RawConnection(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // The destructor does not run when a constructor throws, so the socket is closed here.
        close(fd_);
        throw std::runtime_error("cannot connect");
    }
    // A hung server fails the test within a minute rather than hanging it.
    transport_ = std::make_unique<SocketTransport>(fd_, std::chrono::seconds(60));
    reader_ = std::make_unique<MessageReader>(*transport_);
}

RawConnection::~RawConnection() { close(fd_); }

void RawConnection::send(std::string_view bytes) { transport_->write_all(bytes.data(), bytes.size()); }

std::string RawConnection::receive() {
    auto m = reader_->read();
    if (!m)
        throw std::runtime_error("server closed the connection");
    return m->payload;
}

// Data still arriving is read and dropped until the stream ends or fails. The timeout applies to
// each wait, so a server that keeps sending can hold the call longer than timeout_ms.
bool RawConnection::closed_by_server(int timeout_ms) {
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
        char buf[4096];
        ssize_t n = recv(fd_, buf, sizeof buf, 0);
        if (n <= 0)
            return true;
    }
    return false;
}

Response RawConnection::login(const LoginRequest& request) {
    send(frame(PacketType::PreLogin, recorded_prelogin()));
    // The prelogin answer is taken off the stream before the login goes out; otherwise the next
    // receive would return it in place of the login's reply.
    receive();
    send(frame(PacketType::Login7, login7_payload(request)));
    return read_tokens(receive());
}

}  // namespace rowfeed::server::test
