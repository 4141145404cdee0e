// The ResultSink the engine reports into: each call becomes tokens in the outgoing packets
// at once, so rows stream to the client as they are stepped. It also watches the socket
// for an attention while a request runs, and keeps the DONE family right: the last DONE of
// a response is held back until the next token shows whether more follows.
#pragma once

#include "server/engine/Session.h"
#include "server/protocol/Packet.h"
#include "server/protocol/Tokens.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace rowfeed::server::protocol {

// Notices an ATTENTION sent while a request runs. It looks at the socket only when a tick
// of the coarse monotonic clock (a few milliseconds) has passed, so asking per row costs
// next to nothing.
class AttentionWatch {
public:
    AttentionWatch(Transport& transport, MessageReader& reader)
        : transport_(transport), reader_(reader) {}

    void reset();
    // True once per tick: time to poll the socket (and to send what is waiting).
    bool due();
    void poll();
    bool triggered() const { return attention_ || broken_; }
    bool attention() const { return attention_; }
    // The client sent something other than an attention mid-request, or went away.
    bool broken() const { return broken_; }
    void set_broken() { broken_ = true; }

private:
    Transport& transport_;
    MessageReader& reader_;
    bool attention_ = false;
    bool broken_ = false;
    long last_tick_ = -1;
};

class ResultWriter : public ResultSink {
public:
    ResultWriter(PacketWriter& out, AttentionWatch& watch, std::string server_name);

    void begin_response();
    // Ends one RPC call of the response with its DONEPROC.
    void end_call();
    // Writes the held DONE as the last token (or the attention acknowledgement) and sends
    // the final packet. Nothing is sent when the client is gone.
    void end_response();
    bool stopped() { return watch_.attention() || watch_.broken(); }
    // The client, once logged in: it decides how some types are sent.
    void set_client(const ClientKind& client) { client_ = client; }

    void begin_result(const std::vector<ColumnInfo>& columns) override;
    void row(const std::vector<Value>& values) override;
    void end_statement(const StatementEnd& end) override;
    void message(const Message& message) override;
    void database_changed(const std::string& from, const std::string& to) override;
    void return_status(std::int32_t status) override;
    void return_value(std::uint16_t ordinal, const std::string& name, const ColumnInfo& type,
                      const Value& value) override;
    bool cancel_requested() override;

    // Raw tokens (login acknowledgement, environment changes) in order with the others.
    void token(const std::string& bytes);

private:
    struct HeldDone {
        Token token;
        std::uint16_t status;
        std::uint64_t count;
    };
    void flush_held();
    void send(const std::string& bytes);

    PacketWriter& out_;
    AttentionWatch& watch_;
    std::string server_name_;
    std::string scratch_;
    std::string done_bytes_;
    std::vector<WireColumn> wire_;
    std::vector<ColumnInfo> sent_;              // the columns as this client gets them
    ClientKind client_;
    std::optional<HeldDone> held_;
    bool error_seen_ = false;
    bool call_error_ = false;
};

}  // namespace rowfeed::server::protocol
