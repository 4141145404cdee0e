/*
 * Turns what the engine reports into TDS tokens and passes them to the packet writer, while an
 * attention watch checks whether the client wants the request stopped. Callers bracket the work
 * with begin_response() and end_response(); in between, each token first pushes out the held DONE,
 * so only the last DONE goes without the "more" bit. begin_result() fixes the wire layout that
 * later row() calls read. A failed write marks the shared watch broken, after which sends do
 * nothing.
 */
#include "server/protocol/ResultWriter.h"

#include "server/protocol/Wire.h"

#include <algorithm>
#include <time.h>

namespace rowfeed::server::protocol {

namespace {

// A row's token buffer larger than this is let go once the row is sent: a session that sent
// one large text or image value does not keep its size for the rest of its life.
constexpr std::size_t kept_scratch_bytes = 1u << 20;

}  // namespace

// broken_ is left alone: a lost connection stays lost for later requests. Tick -1 makes the first
// due() answer true.
void AttentionWatch::reset() {
    attention_ = false;
    last_tick_ = -1;
}

bool AttentionWatch::due() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // The tick is in milliseconds, so 12 s and 345,000,000 ns give 12345. Calls that see the same
    // clock value return false.
    long tick = static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (tick == last_tick_)
        return false;
    last_tick_ = tick;
    return true;
}

void AttentionWatch::poll() {
    if (!transport_.readable_now())
        return;
    // While a request runs the only thing a client may send is an attention; anything
    // else, or the connection closing, ends the session.
    try {
        // A closed connection yields no message and counts as broken, just like a message of
        // another type.
        auto message = reader_.read();
        if (message && message->type == PacketType::Attention)
            attention_ = true;
        else
            broken_ = true;
    } catch (const std::exception&) {
        broken_ = true;
    }
}

ResultWriter::ResultWriter(PacketWriter& out, AttentionWatch& watch, std::string server_name)
    : out_(out), watch_(watch), server_name_(std::move(server_name)) {
    scratch_.reserve(4096);
}

void ResultWriter::send(const std::string& bytes) {
    if (watch_.broken())
        return;
    try {
        out_.write(bytes);
    } catch (const std::exception&) {
        // The client is gone; the engine learns it through cancel_requested().
        watch_.set_broken();
    }
}

void ResultWriter::flush_held() {
    if (!held_)
        return;
    // Uses a buffer of its own because token() is usually called with scratch_, which must survive
    // until the held DONE ahead of it is sent.
    done_bytes_.clear();
    put_done(done_bytes_, held_->token, held_->status | done_status::more, 0, held_->count);
    held_.reset();
    send(done_bytes_);
}

void ResultWriter::token(const std::string& bytes) {
    flush_held();
    send(bytes);
}

void ResultWriter::begin_response() {
    // Nothing of the previous response may leak into this one, neither a held DONE nor its error
    // flags.
    held_.reset();
    error_seen_ = false;
    call_error_ = false;
    wire_.clear();
    watch_.reset();
}

void ResultWriter::end_call() {
    flush_held();
    // The DONEPROC is held as well, since another call may follow. Clearing call_error_ keeps one
    // call's error from marking the next call's DONEPROC.
    held_ = HeldDone{Token::DoneProc,
                     static_cast<std::uint16_t>(call_error_ ? done_status::error : 0), 0};
    call_error_ = false;
}

void ResultWriter::end_response() {
    if (watch_.broken())
        return;
    scratch_.clear();
    if (watch_.attention()) {
        // Whatever was held is moot: the client discards everything up to this DONE.
        held_.reset();
        put_done(scratch_, Token::Done, done_status::attention, 0, 0);
    } else if (held_) {
        put_done(scratch_, held_->token, held_->status, 0, held_->count);
        held_.reset();
    } else {
        // No statement left a DONE behind, yet a response must still end with one.
        put_done(scratch_, Token::Done,
                 static_cast<std::uint16_t>(error_seen_ ? done_status::error : 0), 0, 0);
    }
    send(scratch_);
    // send() reports failure only through the watch, so it is asked again before the message is
    // closed.
    if (watch_.broken())
        return;
    try {
        out_.end_message();
    } catch (const std::exception&) {
        watch_.set_broken();
    }
}

void ResultWriter::begin_result(const std::vector<ColumnInfo>& columns) {
    const std::vector<ColumnInfo>* sent = &columns;
    if (std::any_of(columns.begin(), columns.end(),
                    [&](const ColumnInfo& c) { return sent_differently(c, client_); })) {
        sent_.clear();
        for (const auto& c : columns)
            sent_.push_back(as_sent_to(c, client_));
        sent = &sent_;
    }
    // wire_ is built from the columns as sent, not as the engine gave them, because row() encodes
    // by it and must match the metadata.
    wire_.clear();
    for (const auto& c : *sent)
        wire_.push_back(wire_column(c));
    scratch_.clear();
    put_col_metadata(scratch_, *sent, wire_);
    token(scratch_);
}

void ResultWriter::row(const std::vector<Value>& values) {
    scratch_.clear();
    put_row(scratch_, wire_, values);
    token(scratch_);
    if (scratch_.capacity() > kept_scratch_bytes) {
        // clear() would keep the capacity; swapping with an empty string releases it.
        std::string().swap(scratch_);
        scratch_.reserve(4096);
    }
}

void ResultWriter::end_statement(const StatementEnd& end) {
    // A new statement end proves that the previous DONE was not the last, so that one goes out
    // with the "more" bit.
    flush_held();
    std::uint16_t status = 0;
    if (end.has_count)
        status |= done_status::count;
    if (end.error)
        status |= done_status::error;
    held_ = HeldDone{end.in_procedure ? Token::DoneInProc : Token::Done, status,
                     end.count};  // NOCOUNT clears only the bit: the count still goes out
}

void ResultWriter::message(const Message& m) {
    // The same limit put_message() uses to choose the error token: severity 16 sets both flags,
    // severity 10 sets neither.
    if (m.severity > 10) {
        error_seen_ = true;
        call_error_ = true;
    }
    scratch_.clear();
    put_message(scratch_, m, server_name_);
    token(scratch_);
}

void ResultWriter::database_changed(const std::string& from, const std::string& to) {
    scratch_.clear();
    put_env_change(scratch_, EnvChange::Database, to, from);
    token(scratch_);
}

void ResultWriter::return_status(std::int32_t status) {
    scratch_.clear();
    put_return_status(scratch_, status);
    token(scratch_);
}

void ResultWriter::return_value(std::uint16_t ordinal, const std::string& name,
                                const ColumnInfo& type, const Value& value) {
    scratch_.clear();
    put_return_value(scratch_, ordinal, name, as_sent_to(type, client_), value);
    token(scratch_);
}

bool ResultWriter::cancel_requested() {
    if (watch_.triggered())
        return true;
    // Socket work happens at most once per clock tick, however often the engine asks.
    if (watch_.due()) {
        watch_.poll();
        try {
            out_.send_full_packets();
        } catch (const std::exception&) {
            watch_.set_broken();
        }
    }
    return watch_.triggered();
}

}  // namespace rowfeed::server::protocol
