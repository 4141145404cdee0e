/*
 * Carries out INSERT BULK by turning each row on the wire into a call of a temporary procedure
 * that does an ordinary INSERT. parse_insert_bulk turns the statement into a BulkTarget,
 * check_bulk_target tries its names on the engine, and load_bulk_rows decodes the payload that
 * follows. Columns are matched by position throughout: the k-th in the statement, the k-th on the
 * wire and parameter @c(k+1) are the same one. Engine output goes to a QuietSink, whose failure
 * field steers the load, so the client sees one error or one row count. The rows share one
 * transaction, committed whole or rolled back.
 */
#include "server/protocol/BulkLoad.h"

#include "server/engine/SqlTypes.h"
#include "server/protocol/Connection.h"
#include "server/protocol/Requests.h"
#include "server/protocol/Wire.h"

#include <cctype>
#include <cstdint>

namespace rowfeed::server::protocol {
namespace {

constexpr std::uint8_t token_colmetadata = 0x81;
constexpr std::uint8_t token_row = 0xD1;
constexpr std::uint8_t token_done = 0xFD;
constexpr std::uint8_t type_image = 0x22, type_text = 0x23, type_ntext = 0x63;
// Rows go in through a procedure of the session's own, under a name no client can write.
constexpr const char* load_procedure_name = "#rowfeed bulk load";
// The same name as above in the form SQL text needs: the brackets hold its spaces together. The
// RPC call uses the bare form, so the two must change together.
constexpr const char* load_procedure = "[#rowfeed bulk load]";

// Serves both to read a plain name and to tell where a keyword ends.
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '$';
}

std::string bracketed(std::string_view name) {
    std::string out = "[";
    for (char c : name) {
        out += c;
        // A closing bracket inside the name is doubled, so a]b becomes [a]]b] and stays one
        // identifier in the SQL built from it.
        if (c == ']')
            out += ']';
    }
    return out + "]";
}

// A hand-written scan of the one statement form; the engine never sees it.
class Scan {
public:
    // Holds a view only, so the text must outlive the scan and whatever until_list_end returned
    // from it.
    explicit Scan(std::string_view text) : s_(text) {}

    void spaces() {
        while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_])))
            ++i_;
    }
    bool at_end() { spaces(); return i_ == s_.size(); }
    bool punct(char c) {
        spaces();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        spaces();
        if (s_.size() - i_ < w.size())
            return false;
        // Only the text is lowered, so w must be given in lower case. A failed match consumes
        // nothing but leading spaces, which lets a caller try something else at the same place.
        for (std::size_t k = 0; k < w.size(); ++k)
            if (std::tolower(static_cast<unsigned char>(s_[i_ + k])) != w[k])
                return false;
        // Keeps a keyword from matching the start of a longer word: insert does not match in
        // inserted.
        if (i_ + w.size() < s_.size() && ident_char(s_[i_ + w.size()]))
            return false;
        i_ += w.size();
        return true;
    }
    // A plain, [bracketed] or "quoted" name, returned bracketed.
    std::optional<std::string> name() {
        spaces();
        if (i_ >= s_.size())
            return std::nullopt;
        char open = s_[i_];
        if (open == '[' || open == '"') {
            char close = open == '[' ? ']' : '"';
            std::string raw;
            for (++i_; i_ < s_.size(); ++i_) {
                if (s_[i_] == close) {
                    // Two closing characters in a row stand for one in the name. From "a""b" raw
                    // becomes a"b and the result is [a"b]; bracketed does its own doubling
                    // afterwards.
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == close) {
                        raw += close;
                        ++i_;
                        continue;
                    }
                    ++i_;
                    return raw.empty() ? std::nullopt : std::optional<std::string>(bracketed(raw));
                }
                raw += s_[i_];
            }
            // The closing character never came. The position is not restored, so a caller should
            // give up on the statement.
            return std::nullopt;
        }
        std::size_t start = i_;
        while (i_ < s_.size() && ident_char(s_[i_]))
            ++i_;
        if (i_ == start)
            return std::nullopt;
        return bracketed(s_.substr(start, i_ - start));
    }
    std::size_t position() const { return i_; }
    bool word_characters() { return run_of([](char c) { return ident_char(c); }); }
    bool digits() { return run_of([](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }); }

    // Text up to a comma or closing parenthesis outside parentheses.
    std::string_view until_list_end() {
        spaces();
        std::size_t start = i_;
        int depth = 0;
        for (; i_ < s_.size(); ++i_) {
            char c = s_[i_];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth-- == 0)
                break;
            else if (c == ',' && depth == 0)
                break;
        }
        return s_.substr(start, i_ - start);
    }
    // Skips a parenthesised list whole (the WITH options).
    bool skip_parenthesised() {
        if (!punct('('))
            return false;
        // Each item may hold parentheses of its own, as in (TABLOCK, ORDER(a, b)), so the items
        // are stepped over one by one. Text that ends early fails at the last punct.
        until_list_end();
        while (punct(','))
            until_list_end();
        return punct(')');
    }

private:
    template <typename Pred>
    bool run_of(Pred in_run) {
        // Leading spaces are skipped before start is taken, so they do not count towards the run;
        // at least one matching character is needed.
        spaces();
        const std::size_t start = i_;
        while (i_ < s_.size() && in_run(s_[i_]))
            ++i_;
        return i_ > start;
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

// The declaration without its COLLATE clause (text is UTF-8 here whatever it names), or
// nothing unless it is a type name with at most its size, precision and scale.
std::optional<std::string> type_declaration(std::string_view text) {
    Scan s(text);
    if (!s.word_characters())
        return std::nullopt;
    if (s.punct('(')) {
        if (!s.word("max") && !s.digits())
            return std::nullopt;
        if (s.punct(',') && !s.digits())
            return std::nullopt;
        if (!s.punct(')'))
            return std::nullopt;
    }
    // The end is noted before COLLATE is looked for, which is how the clause drops out:
    // varchar(10) collate Latin1_General_CI_AS yields varchar(10).
    const std::size_t end = s.position();
    if (s.word("collate") && !s.word_characters())
        return std::nullopt;
    // parameter_type puts this text into the procedure's source for some types, so anything left
    // over after the type must be refused here.
    if (!s.at_end())
        return std::nullopt;
    std::string_view type = text.substr(0, end);
    while (!type.empty() && std::isspace(static_cast<unsigned char>(type.front())))
        type.remove_prefix(1);
    return std::string(type);
}

Message error(std::int32_t number, std::string text) {
    Message m;
    m.number = number;
    m.severity = 16;
    m.text = std::move(text);
    return m;
}

// Keeps what a step of the load reports to itself, except its first error.
class QuietSink final : public ResultSink {
public:
    explicit QuietSink(ResultSink& outer) : outer_(outer) {}
    std::optional<Message> failure;
    void begin_result(const std::vector<ColumnInfo>&) override {}
    void row(const std::vector<Value>&) override {}
    void end_statement(const StatementEnd& end) override {
        // A stand-by for a statement that fails without having sent an error; message() lets a
        // real error that comes later replace it.
        if (end.error && !failure)
            failure = error(50000, "The bulk load failed.");
    }
    void message(const Message& m) override {
        // Severity 10 and below is information and is dropped. After the first real error, later
        // ones are ignored, since they tend to follow from it.
        if (m.severity > 10 && (!failure || failure->number == 50000)) {
            failure = m;
            // The procedure the rows go through is the server's own business.
            failure->procedure.clear();
            failure->line = 1;
        }
    }
    void database_changed(const std::string&, const std::string&) override {}
    void return_status(std::int32_t) override {}
    // Passed through so that a step already running can still notice the client's cancel.
    bool cancel_requested() override { return outer_.cancel_requested(); }

private:
    ResultSink& outer_;
};

// The procedure's parameter for a column: wide enough for any value the client may send,
// so that a value too large or too long for its column is refused by the insert itself
// rather than cut on its way in.
std::string parameter_type(const BulkColumn& c) {
    switch (c.info.type) {
    case SqlType::Int: case SqlType::SmallInt: case SqlType::TinyInt: case SqlType::BigInt:
        return "bigint";
    case SqlType::Float: case SqlType::Real: return "float";
    case SqlType::Money: case SqlType::SmallMoney: return "money";
    case SqlType::DateTime: case SqlType::SmallDateTime: return "datetime";
    case SqlType::Char: case SqlType::VarChar: case SqlType::Text: return "text";
    case SqlType::Binary: case SqlType::VarBinary: case SqlType::Image: return "image";
    case SqlType::Numeric: case SqlType::Decimal:
        // The scale stays and only the precision grows: a decimal(5,2) column gets decimal(38,2),
        // so 123456.78 arrives whole and misfit can refuse it.
        return "decimal(38," + std::to_string(c.info.scale) + ")";
    default: return c.type;
    }
}

// For table [t] with [a] int and [b] varchar(5) the text is CREATE PROCEDURE [#rowfeed bulk load]
// @c1 bigint, @c2 text AS INSERT INTO [t] ([a], [b]) VALUES (@c1, @c2). Names go in as they are,
// so they must already be bracketed, as Scan::name returns them.
std::string procedure_source(const BulkTarget& target) {
    std::string params, names, values;
    for (std::size_t k = 0; k < target.columns.size(); ++k) {
        const std::string p = "@c" + std::to_string(k + 1);
        const char* comma = k ? ", " : "";
        params += comma + p + " " + parameter_type(target.columns[k]);
        names += comma + target.columns[k].name;
        values += comma + p;
    }
    return std::string("CREATE PROCEDURE ") + load_procedure + " " + params + " AS INSERT INTO " +
           target.table + " (" + names + ") VALUES (" + values + ")";
}

struct WireColumn {
    // The type's description as raw bytes, type byte first; it is kept because the values of every
    // row are decoded with it.
    std::string type_info;
    bool blob = false;
};

std::vector<WireColumn> read_column_metadata(ByteReader& r, std::string_view payload) {
    if (r.u8() != token_colmetadata)
        throw ProtocolError("a bulk load starts with COLMETADATA");
    // The count comes from the client and is compared with the statement's columns only by
    // load_bulk_rows.
    std::vector<WireColumn> columns(r.u16_le());
    for (auto& c : columns) {
        r.skip(4 + 2);                          // user type, flags
        c.type_info = read_type_info_bytes(r, payload);
        const auto type = static_cast<std::uint8_t>(c.type_info[0]);
        c.blob = type == type_text || type == type_ntext || type == type_image;
        // Names are counted in two-byte characters, hence the doubling. Each field has to be
        // stepped over exactly, or the next column would be read from the wrong place.
        if (c.blob)                             // its table's name, as bulk copy clients send it
            r.skip(std::size_t{r.u16_le()} * 2);
        r.skip(std::size_t{r.u8()} * 2);        // the column's name; the statement's counts
    }
    return columns;
}

RpcParam read_column_value(ByteReader& r, const WireColumn& c, std::size_t index) {
    RpcParam p;
    // Must match the numbering in procedure_source: index 0 is @c1.
    p.name = "@c" + std::to_string(index + 1);
    if (c.blob) {
        // A text or image value comes with a text pointer and timestamp; none means NULL.
        std::size_t pointer = r.u8();
        // With no pointer there is no length or data to read either. A made-up length of four 0xFF
        // bytes, the wire's mark for NULL, goes through the usual decoder so that p gets its type
        // as any other value does.
        if (pointer == 0) {
            static const std::string null_length(4, '\xFF');
            ByteReader null_value(null_length);
            read_typed_value(null_value, c.type_info, p);
            return p;
        }
        // The timestamp is 8 bytes, so a 16-byte pointer means 24 bytes to pass before the value's
        // length.
        r.skip(pointer + 8);
    }
    read_typed_value(r, c.type_info, p);
    return p;
}

int integer_digits(const DecimalValue& value, int scale) {
    std::string text = decimal_to_text(value, scale);
    // Skips the sign and leading zeros. In -123.45 start is 1 and point is 4, giving 3 digits; in
    // 0.05 the first other character is the point itself, giving 0, and a plain 0 finds nothing
    // and gives 0 too.
    std::size_t start = text.find_first_not_of("-0");
    std::size_t point = text.find('.');
    if (point == std::string::npos)
        point = text.size();
    return start == std::string::npos || start >= point ? 0 : static_cast<int>(point - start);
}

// What the engine's conversions let through unchecked: decimals wider than their column's
// precision and money past smallmoney's range.
std::optional<Message> misfit(const RpcParam& p, const ColumnInfo& column) {
    const char* name = type_name(column.type);
    auto overflow = [&] {
        return error(8115, std::string("Arithmetic overflow error converting expression to data type ") +
                               name + ".");
    };
    if ((column.type == SqlType::Numeric || column.type == SqlType::Decimal) &&
        p.value.kind == Value::Kind::Decimal &&
        integer_digits(p.value.decimal, p.scale) > column.precision - column.scale)
        return overflow();
    // smallmoney is a four-byte count of ten-thousandths, so its top value 214748.3647 is the
    // integer 2147483647 and one more is an overflow.
    if (column.type == SqlType::SmallMoney && p.value.kind == Value::Kind::Integer &&
        (p.value.integer < INT32_MIN || p.value.integer > INT32_MAX))
        return overflow();
    // A bulk load refuses a value longer than its column whatever the session's ANSI_WARNINGS,
    // under which an INSERT would cut it.
    const bool sized = column.type == SqlType::Char || column.type == SqlType::VarChar ||
                       column.type == SqlType::Binary || column.type == SqlType::VarBinary;
    if (sized && p.value.kind == Value::Kind::Bytes && p.value.bytes.size() > column.length)
        return error(8152, "String or binary data would be truncated.");
    return std::nullopt;
}

// Drops the load's procedure on every way out.
class LoadProcedure {
public:
    // Creates nothing itself: it is to be constructed only once the procedure exists.
    LoadProcedure(SessionHandler& session, ResultSink& sink) : session_(session), sink_(sink) {}
    ~LoadProcedure() {
        try {
            QuietSink ignored(sink_);
            session_.execute_batch(std::string("DROP PROCEDURE ") + load_procedure, ignored);
        } catch (const std::exception&) {
        }
    }

private:
    SessionHandler& session_;
    ResultSink& sink_;
};

}  // namespace

void report_failure(ResultSink& sink, const Message& failure) {
    // The message goes first, so the client has the reason before the statement is closed.
    sink.message(failure);
    sink.end_statement(StatementEnd{false, 0, true, false});
}

bool is_insert_bulk(std::string_view sql) {
    Scan s(sql);
    // Looks at the first two words only; the rest may still be refused by parse_insert_bulk.
    return s.word("insert") && s.word("bulk");
}

std::optional<BulkTarget> parse_insert_bulk(std::string_view sql, Message& failure) {
    Scan s(sql);
    BulkTarget target;
    // Set up front so that each plain early return below reports a syntax error. It is filled on
    // success too, so callers must judge by the result and not by this message.
    failure = error(102, "Incorrect syntax in the INSERT BULK statement.");
    if (!s.word("insert") || !s.word("bulk"))
        return std::nullopt;
    for (;;) {
        auto part = s.name();
        if (!part)
            return std::nullopt;
        // The parts are gathered in bracketed form: dbo.t becomes [dbo].[t].
        target.table += *part;
        if (!s.punct('.'))
            break;
        target.table += '.';
    }
    if (!s.punct('('))
        return std::nullopt;
    do {
        BulkColumn column;
        auto name = s.name();
        if (!name)
            return std::nullopt;
        column.name = *name;
        // Cut out first, so that the comma in decimal(10,2) does not end the column and the error
        // below can quote the declaration as the client wrote it.
        const std::string_view declared = s.until_list_end();
        auto type = type_declaration(declared);
        if (!type || !parse_type(*type, column.info)) {
            failure = error(2715, "Column, parameter, or variable " + column.name +
                                      ": Cannot find data type " + std::string(declared) + ".");
            return std::nullopt;
        }
        column.type = *type;
        // The order of this list counts: the wire's columns and the parameters are matched to it
        // by position.
        target.columns.push_back(std::move(column));
    } while (s.punct(','));
    if (!s.punct(')'))
        return std::nullopt;
    // The options (TABLOCK, CHECK_CONSTRAINTS, ORDER, ROWS_PER_BATCH, ...) change nothing here.
    if (s.word("with") && !s.skip_parenthesised())
        return std::nullopt;
    s.punct(';');
    if (!s.at_end())
        return std::nullopt;
    return target;
}

bool check_bulk_target(const BulkTarget& target, SessionHandler& session, ResultSink& sink) {
    std::string names;
    for (const auto& c : target.columns)
        names += (names.empty() ? "" : ", ") + c.name;
    QuietSink check(sink);
    // TOP 0 returns no rows but makes the engine look up the table and every column. On failure
    // the client has already been told when this returns false; on success nothing is sent.
    session.execute_batch("SELECT TOP 0 " + names + " FROM " + target.table, check);
    if (check.failure) {
        report_failure(sink, *check.failure);
        return false;
    }
    return true;
}

void load_bulk_rows(const BulkTarget& target, std::string_view payload, SessionHandler& session,
                    ResultSink& sink) {
    ByteReader r(payload);
    std::vector<WireColumn> wire;
    try {
        wire = read_column_metadata(r, payload);
    } catch (const ProtocolError& e) {
        return report_failure(sink, error(4804, std::string("The bulk load's column metadata is malformed: ") + e.what() + "."));
    }
    // The row loop uses one index for both lists, so unequal lengths must be turned away before
    // it.
    if (wire.size() != target.columns.size())
        return report_failure(sink, error(4804, "The bulk load sends " + std::to_string(wire.size()) +
                                                    " columns where INSERT BULK named " +
                                                    std::to_string(target.columns.size()) + "."));
    QuietSink quiet(sink);
    session.execute_batch(procedure_source(target), quiet);
    if (quiet.failure)
        return report_failure(sink, *quiet.failure);
    // Declared after the CREATE has succeeded and before the transaction begins, so the DROP runs
    // on every return from here on, after the commit or rollback.
    LoadProcedure drop_at_end(session, sink);
    // A failure here is not tested at once, but it stays in quiet: the row loop then inserts
    // nothing and the test after the loop takes the rollback path.
    session.execute_batch("BEGIN TRANSACTION", quiet);
    std::uint64_t rows = 0;
    bool cancelled = false;
    try {
        // The rows end with a DONE token, or with the message where a client sends none.
        while (!r.at_end()) {
            const std::uint8_t token = r.u8();
            if (token == token_done)
                break;
            if (token != token_row)
                throw ProtocolError("unexpected token " + std::to_string(token) + " among the rows");
            RpcRequest call;
            call.procedure = load_procedure_name;
            // Stops at the first bad value, leaving the reader in the middle of the row. That does
            // no harm because the load ends there and the rest of the payload is not read.
            for (std::size_t k = 0; k < wire.size() && !quiet.failure; ++k) {
                call.params.push_back(read_column_value(r, wire[k], k));
                if (auto bad = misfit(call.params.back(), target.columns[k].info))
                    quiet.failure = *bad;
            }
            if (!quiet.failure)
                session.execute_rpc(std::move(call), quiet);
            if (quiet.failure)
                break;
            // Reached only when the insert reported no error, so the count holds rows that went
            // in.
            ++rows;
            // An attention undoes the load; the answer to it says the rest.
            if (sink.cancel_requested()) {
                cancelled = true;
                break;
            }
        }
    } catch (const ProtocolError& e) {
        quiet.failure = error(4804, std::string("The bulk load's rows are malformed: ") + e.what() + ".");
    }
    if (quiet.failure || cancelled) {
        // A sink of its own keeps errors of the rollback apart from the failure that caused it.
        // After a cancel with no failure, nothing is reported from here.
        QuietSink ignored(sink);
        session.execute_batch("ROLLBACK TRANSACTION", ignored);
        if (quiet.failure)
            report_failure(sink, *quiet.failure);
        return;
    }
    session.execute_batch("COMMIT TRANSACTION", quiet);
    if (quiet.failure)
        return report_failure(sink, *quiet.failure);
    // The row count goes out only after the commit has succeeded; a failed commit is reported as
    // an error with no rows.
    sink.end_statement(StatementEnd{true, rows, false, false});
}

}  // namespace rowfeed::server::protocol
