/*
 * Implements the scalar and aggregate SQL functions that give SQLite the conversions, string rules
 * and session values of SQL Server. register_core_functions binds them to a connection and hands
 * most of them the SessionValues pointer as user data, through which they read the session's state
 * when called. Casts enter at convert_function, which parses the target type, lets a style decide
 * first and then passes the value to one converter per type family. Failures leave through
 * result_error or arithmetic_fault, and both look at the thread's conversion_may_fail flag, which
 * turns a failure into NULL while a TRY conversion runs.
 */
#include "server/engine/Functions.h"

#include "server/engine/ArithmeticFault.h"
#include "server/engine/ConvertStyles.h"
#include "server/engine/Errors.h"
#include "server/engine/ExactDecimal.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Temporal.h"
#include "server/engine/Tokenizer.h"
#include "server/engine/Unicode.h"
#include "server/engine/Unsupported.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rowfeed::server {

namespace {

// Set while TRY_CAST or TRY_CONVERT runs a conversion: its failure is a NULL.
thread_local bool conversion_may_fail = false;

// Number, severity, state and text are packed into one string because an SQLite function error
// carries only text. The not-supported number is exempt from the TRY rule, so an unsupported
// feature still raises its error under TRY_CAST instead of passing as a NULL.
void result_error(sqlite3_context* ctx, int number, int severity, int state, std::string_view text) {
    if (conversion_may_fail && number != not_supported_number) return sqlite3_result_null(ctx);
    const std::string encoded = encode_function_error(number, severity, state, text);
    sqlite3_result_error(ctx, encoded.c_str(), static_cast<int>(encoded.size()));
}

// The text is fetched before the byte count, since fetching may convert the value and so change
// its size. The view points into SQLite's own memory: it must not outlive the call, nor a later
// conversion of the same value. A NULL gives an empty view.
std::string_view text_of(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// Strips only spaces and tabs, so a line break at either end stays and makes a number parse fail.
// The result is a view into the same bytes.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), which is one per character: 'é' is
// C3 A9 and counts as 1.
std::size_t utf8_length(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Byte offset of the character with index chars (clamped to the end).
std::size_t utf8_offset(std::string_view s, std::size_t chars) {
    std::size_t i = 0;
    // Each round steps over one lead byte and the continuation bytes behind it, so for 'éa' and
    // one character the offset is 2.
    while (i < s.size() && chars > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --chars;
    }
    return i;
}

// Reads a whole decimal integer with blanks around it allowed. It returns false for trailing
// characters such as '12x' or '1.5' and for values outside 64 bits.
bool parse_integer(std::string_view s, std::int64_t& out) {
    s = trim_blanks(s);
    if (s.empty()) { out = 0; return true; }        // '' converts to 0, as SQL Server does
    // strtoll needs a terminating zero, which a view does not promise.
    std::string copy(s);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so a value left from
    // earlier would look like a failure.
    errno = 0;
    out = std::strtoll(copy.c_str(), &end, 10);
    return errno == 0 && end == copy.c_str() + copy.size();
}

// Unlike parse_integer, empty text is a failure here. The finite check refuses 'inf', 'nan' and
// overflowing text such as '1e999', all of which strtod itself consumes.
bool parse_double(std::string_view s, double& out) {
    s = trim_blanks(s);
    if (s.empty()) return false;
    std::string copy(s);
    char* end = nullptr;
    out = std::strtod(copy.c_str(), &end);
    return end == copy.c_str() + copy.size() && std::isfinite(out);
}

void getdate(sqlite3_context* ctx, int, sqlite3_value**) {
    const std::string now = format_datetime(datetime_now());
    // SQLITE_TRANSIENT makes SQLite copy the bytes before the local string is destroyed; the other
    // results built in local strings depend on it too.
    sqlite3_result_text(ctx, now.c_str(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

// Any date-time value to its stored form.
void to_datetime(sqlite3_context* ctx, sqlite3_value* v) {
    switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_FLOAT: case SQLITE_INTEGER: {
        // A large integer such as 20240131 is taken as a date written in digits, not as a day
        // count, and leaves the switch to be read as text below.
        if (sqlite3_value_type(v) == SQLITE_INTEGER && sqlite3_value_int64(v) >= 10000101) break;
        const double days = sqlite3_value_double(v);       // a number is days since 1900-01-01
        DateTimeValue dt;
        // floor, not truncation, keeps the time part positive for dates before 1900: -0.25 becomes
        // day -1 and a fraction of 0.75, which is 19,440,000 ticks of 1/300 second.
        dt.days = static_cast<std::int32_t>(std::floor(days));
        dt.ticks = static_cast<std::uint32_t>(std::llround((days - std::floor(days)) * 300.0 * 86400.0));
        const std::string s = format_datetime(dt);
        sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        break;
    }
    const std::string_view text = text_of(v);
    DateTimeValue dt;
    if (!read_stored_datetime(text, dt)) {
        result_error(ctx, 241, 16, 1, "Conversion failed when converting date and/or time from character string.");
        return;
    }
    // Formatting the parsed value again gives every accepted spelling the same stored text, which
    // lets stored values be compared as text.
    const std::string s = format_datetime(dt);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

// Shares to_datetime with rf_cvt, so both yield the same stored form. A NULL can arrive here
// directly, which is why to_datetime handles it itself.
void datetime_function(sqlite3_context* ctx, int, sqlite3_value** argv) { to_datetime(ctx, argv[0]); }

// A date, time, datetime2 or datetimeoffset value (text in any accepted form, or a datetime
// as stored) to the stored form of the type.
void to_temporal(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) {
    // NULL never gets this far, because convert_function answers it first; an empty result
    // therefore means text that could not be read.
    const auto parsed = parse_temporal(text_of(v));
    if (!parsed)
        return result_error(ctx, 241, 16, 1, "Conversion failed when converting date and/or time from character string.");
    const std::string s = format_temporal(*parsed, type.type, type.scale);
    sqlite3_result_text(ctx, s.c_str(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
}

void to_guid(sqlite3_context* ctx, sqlite3_value* v) {
    // The canonical spelling is what gets stored, so differently written forms of one GUID end up
    // as the same text.
    const auto canonical = canonical_guid(text_of(v));
    if (!canonical)
        return result_error(ctx, 8169, 16, 2, "Conversion failed when converting from a character string to uniqueidentifier.");
    sqlite3_result_text(ctx, canonical->c_str(), static_cast<int>(canonical->size()), SQLITE_TRANSIENT);
}

void to_bit(sqlite3_context* ctx, sqlite3_value* v) {
    // The numeric type is asked for, not the plain one, so text that looks like a number is
    // treated as that number: '2' gives 1 and '0' gives 0. Other text must be true or false in any
    // case, or it is an error.
    switch (sqlite3_value_numeric_type(v)) {
    case SQLITE_NULL: sqlite3_result_null(ctx); return;
    case SQLITE_INTEGER: sqlite3_result_int(ctx, sqlite3_value_int64(v) != 0); return;
    case SQLITE_FLOAT: sqlite3_result_int(ctx, sqlite3_value_double(v) != 0); return;
    default: break;
    }
    const std::string_view text = trim_blanks(text_of(v));
    if (iequals(text, "true")) { sqlite3_result_int(ctx, 1); return; }
    if (iequals(text, "false")) { sqlite3_result_int(ctx, 0); return; }
    const Message m = conversion_failed(text, "bit");
    result_error(ctx, m.number, m.severity, m.state, m.text);
}

void bit_function(sqlite3_context* ctx, int, sqlite3_value** argv) { to_bit(ctx, argv[0]); }

// Valid only in functions registered with the session as user data. rf_string_agg is registered
// with none and rf_replicate_max with a marker address, so code reached from those two must not
// call this.
SessionValues* session_of(sqlite3_context* ctx) { return static_cast<SessionValues*>(sqlite3_user_data(ctx)); }

// An overflow or a division by zero: under TRY_CAST a NULL, else as the session's options say.
void arithmetic_fault(sqlite3_context* ctx, ArithmeticFault fault, int number, int state, std::string_view text) {
    // The TRY flag is tested before the session's options, so an overflow under TRY_CAST is a NULL
    // whatever the options say.
    if (conversion_may_fail) return sqlite3_result_null(ctx);
    report_arithmetic_fault(ctx, fault, number, state, text);
}

void overflow(sqlite3_context* ctx, const ColumnInfo& type) {
    arithmetic_fault(ctx, ArithmeticFault::Overflow, 8115, 2,
                     std::string("Arithmetic overflow error converting expression to data type ") + type_name(type.type) + ".");
}

// Brings the value to 64 bits from an integer, a double or text, then checks it against the range
// of the target type. Which overflow error is raised depends on whether the source was text or a
// number.
void to_integer(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) {
    std::int64_t value = 0;
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER:
        value = sqlite3_value_int64(v);
        break;
    case SQLITE_FLOAT: {
        // Fractions are cut toward zero, not rounded: 2.9 gives 2 and -2.9 gives -2.
        const double d = std::trunc(sqlite3_value_double(v));
        // The bound lies just under 2^63, so the cast below is always defined. Written as a
        // negated comparison, it also catches NaN, for which every comparison is false.
        if (!(std::fabs(d) < 9.2e18)) return overflow(ctx, type);
        value = static_cast<std::int64_t>(d);
        break;
    }
    default:
        if (!parse_integer(text_of(v), value)) {
            const Message m = conversion_failed(trim_blanks(text_of(v)), type_name(type.type));
            return result_error(ctx, m.number, m.severity, m.state, m.text);
        }
    }
    // The defaults are the range of int; the switch replaces them for the other integer types.
    std::int64_t low = INT32_MIN, high = INT32_MAX;
    switch (type.type) {
    case SqlType::TinyInt: low = 0; high = 255; break;
    case SqlType::SmallInt: low = -32768; high = 32767; break;
    case SqlType::BigInt: low = INT64_MIN; high = INT64_MAX; break;
    case SqlType::Bit: sqlite3_result_int(ctx, value != 0); return;
    default: break;
    }
    if (value >= low && value <= high) return sqlite3_result_int64(ctx, value);
    // Out-of-range text has its own errors, which quote the text and do not go through
    // arithmetic_fault, so the session's arithmetic options have no say. The text '300' to tinyint
    // raises 244 naming INT1, while the number 300 raises 220 with value = 300. Text too long for
    // bigint has already failed in parse_integer.
    if (sqlite3_value_type(v) == SQLITE_TEXT && type.type != SqlType::BigInt) {
        const std::string written(trim_blanks(text_of(v)));
        if (type.type == SqlType::Int)
            return result_error(ctx, 248, 16, 1, "The conversion of the varchar value '" + written + "' overflowed an int column.");
        return result_error(ctx, 244, 16, 1, "The conversion of the varchar value '" + written + "' overflowed an " +
                                                 (type.type == SqlType::TinyInt ? "INT1" : "INT2") + " column. Use a larger integer column.");
    }
    if (type.type == SqlType::TinyInt || type.type == SqlType::SmallInt)
        return arithmetic_fault(ctx, ArithmeticFault::Overflow, 220, 1, std::string("Arithmetic overflow error for data type ") +
                                                                           type_name(type.type) + ", value = " + std::to_string(value) + ".");
    // Reached by numbers too large for int, such as 3000000000, and reported with the general
    // overflow message.
    overflow(ctx, type);
}

// Whether a value of that many digits before the point fits the type: numeric(p,s) holds
// p - s of them, money and smallmoney their ranges.
bool fits_exact(const ColumnInfo& type, const ExactDecimal& value) {
    // numeric(5,2) leaves three digits before the point, so 999.99 fits and 1000.00 does not.
    if (type.type == SqlType::Numeric || type.type == SqlType::Decimal) return integral_digits(value) <= type.precision - type.scale;
    // Money is checked as a count of ten-thousandths in 64 bits, smallmoney in 32: 214748.3647 is
    // 2147483647 units, the largest smallmoney.
    const auto units = rescale(value, 4);
    if (!units) return false;
    // The limit is held in 128 bits so that -limit - 1, the lowest value of the range, cannot
    // overflow on the next line.
    const Int128 limit = type.type == SqlType::Money ? INT64_MAX : INT32_MAX;
    return units->unscaled <= limit && units->unscaled >= -limit - 1;
}

void exact_overflow(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) {
    if (type.type == SqlType::Money || type.type == SqlType::SmallMoney) return overflow(ctx, type);
    // The message names the source by how SQLite holds the value; whatever is neither an integer
    // nor text is called numeric.
    const char* from = sqlite3_value_type(v) == SQLITE_INTEGER ? "int" : sqlite3_value_type(v) == SQLITE_TEXT ? "varchar" : "numeric";
    arithmetic_fault(ctx, ArithmeticFault::Overflow, 8115, 2, std::string("Arithmetic overflow error converting ") + from + " to data type numeric.");
}

// Converts to the exact and floating types in a fixed order: range check for exact types, exact
// text for long decimals, integers as they are, and the rest through a double. The range check
// comes first so that the later branches need not repeat it.
void to_number(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) {
    if (is_exact_decimal(type.type)) {
        const auto exact = exact_from_value(v);
        if (exact) {
            // The value is rounded before it is checked, because rounding can add a digit: 999.995
            // becomes 1000.00 at scale 2 and no longer fits numeric(5,2). A value that is not a
            // number skips the check and gets its error from the parse further down.
            const auto rounded = rescale(*exact, type.type == SqlType::Money || type.type == SqlType::SmallMoney ? 4 : type.scale);
            if (!rounded || !fits_exact(type, *rounded)) return exact_overflow(ctx, v, type);
        }
    }
    double value = 0;
    // A scale of -1 marks a target without a fixed scale, such as float and real, which skips the
    // rounding steps.
    int scale = -1;
    if (type.type == SqlType::Money || type.type == SqlType::SmallMoney) scale = 4;
    if (type.type == SqlType::Numeric || type.type == SqlType::Decimal) scale = type.scale;
    if (scale >= 0 && sqlite3_value_type(v) == SQLITE_TEXT) {
        // More digits than a double holds: the exact decimal text, rounded to the scale.
        DecimalValue exact;
        const std::string_view text = trim_blanks(text_of(v));
        // Text of up to 15 significant digits survives a trip through a double, so it takes the
        // ordinary path below; only longer text is kept as exact decimal text.
        if (significant_digits(text) > 15 && decimal_from_text(text, scale, exact)) {
            const std::string out = decimal_to_text(exact, scale);
            return sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
        }
    }
    const int kind = sqlite3_value_numeric_type(v);     // converts the value: after the text is read
    // A whole number needs no rounding at any scale and has already passed the range check for
    // exact types, so it stays an integer. Float and real are left out so that they are stored as
    // doubles.
    if (kind == SQLITE_INTEGER && type.type != SqlType::Float && type.type != SqlType::Real) {
        sqlite3_result_int64(ctx, sqlite3_value_int64(v));
        return;
    }
    if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) {
        value = sqlite3_value_double(v);
    } else if (!parse_double(text_of(v), value)) {
        // Text that is no number gets money's own error for the money types and the general one,
        // with the type's name, for the others.
        if (type.type == SqlType::Money || type.type == SqlType::SmallMoney)
            return result_error(ctx, 235, 16, 0, "Cannot convert a char value to money. The char value has incorrect syntax.");
        return result_error(ctx, 8114, 16, 5,
                            std::string("Error converting data type varchar to ") + type_name(type.type) + ".");
    }
    if (scale >= 0) {
        // Rounds by scaling up and back: 1.256 at scale 2 becomes 125.6, then 126, then 1.26.
        const double factor = std::pow(10.0, scale);
        value = std::round(value * factor) / factor;
        // A whole result is stored as an integer, so 2.999 at scale 2 ends as the integer 3.
        // Values from 9.2e18 up would not fit the cast and stay doubles.
        if (scale == 0 || value == std::trunc(value)) {
            if (std::fabs(value) < 9.2e18) return sqlite3_result_int64(ctx, static_cast<std::int64_t>(value));
        }
    }
    // Passing through a float drops the digits a real cannot hold, the same narrowing that rf_real
    // applies.
    if (type.type == SqlType::Real) value = static_cast<float>(value);
    sqlite3_result_double(ctx, value);
}

// rf_real(value): the value as the 4-byte float a real holds, so that a real column keeps,
// and compares with, what SQL Server's real keeps.
void real_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int kind = sqlite3_value_numeric_type(argv[0]);
    // NULL, blobs and text that is no number pass through unchanged instead of raising an error.
    if (kind != SQLITE_INTEGER && kind != SQLITE_FLOAT) return sqlite3_result_value(ctx, argv[0]);
    // The value is narrowed to 4 bytes and widened again, so 0.1 comes back as about
    // 0.10000000149.
    sqlite3_result_double(ctx, static_cast<double>(static_cast<float>(sqlite3_value_double(argv[0]))));
}

void text_result(sqlite3_context* ctx, std::string_view text, const ColumnInfo& type) {
    // Declared out here because text may become a view of it further down, so it has to live until
    // SQLite has copied the result.
    std::string padded;
    if (type.type != SqlType::Text && type.length > 0 && text.size() > type.length) {
        // The cut moves back while it points at a continuation byte, so no character is split:
        // 'aé' is three bytes, and at length 2 only 'a' remains. A length of 0 means no limit and
        // skips the cut.
        std::size_t cut = type.length;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
    }
    if (type.type == SqlType::Char && utf8_length(text) < type.length) {
        padded.assign(text);
        padded.append(type.length - utf8_length(text), ' ');
        text = padded;
    }
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void to_string(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) { text_result(ctx, text_of(v), type); }

void to_binary(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type) {
    // The blob is fetched before its size, for the same reason as in text_of.
    const void* data = sqlite3_value_blob(v);
    std::size_t size = static_cast<std::size_t>(sqlite3_value_bytes(v));
    if (type.type != SqlType::Image && type.length > 0 && size > type.length) size = type.length;
    // SQLite returns a null pointer for an empty blob, and a string must not be built from null,
    // hence the empty literal.
    std::string bytes(static_cast<const char*>(data ? data : ""), size);
    // Only the fixed-length binary type is filled up, with zero bytes at the end: three bytes in
    // binary(5) get two more.
    if (type.type == SqlType::Binary && bytes.size() < type.length) bytes.append(type.length - bytes.size(), '\0');
    sqlite3_result_blob(ctx, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void style_not_supported(sqlite3_context* ctx, int style, std::string_view from, std::string_view to) {
    const Message m = not_supported("CONVERT style " + std::to_string(style) + " from " + std::string(from) + " to " + std::string(to));
    result_error(ctx, m.number, m.severity, m.state, m.text);
}

// CONVERT with a style: true when the style decided the result (or raised its error).
bool convert_in_style(sqlite3_context* ctx, sqlite3_value* v, const ColumnInfo& type, int style, std::string_view source_name) {
    ColumnInfo source;
    // The source type comes by name because dates are held as text, so the value alone does not
    // show that it was a date. An empty or unknown name only turns off the branches that depend on
    // the source type.
    const bool known = !source_name.empty() && parse_type(source_name, source);
    const bool source_temporal = known && (is_datetime(source.type) || is_temporal(source.type));
    if (is_character(type.type) && source_temporal) {
        if (!is_date_style(style)) { style_not_supported(ctx, style, type_name(source.type), type_name(type.type)); return true; }
        const auto value = parse_temporal(text_of(v));
        // Returning false hands the value back to convert_function, which then converts it as if
        // no style had been given.
        if (!value) return false;
        const int fraction = is_datetime(source.type) ? 3 : source.scale;
        text_result(ctx, temporal_text_in_style(*value, style, fraction, source.type != SqlType::Time), type);
        return true;
    }
    // The stored value must really be a blob as well; a binary source type alone is not enough to
    // format it as bytes.
    if (is_character(type.type) && known && is_binary(source.type) && sqlite3_value_type(v) == SQLITE_BLOB) {
        if (!is_binary_style(style)) { style_not_supported(ctx, style, type_name(source.type), type_name(type.type)); return true; }
        const auto* data = static_cast<const char*>(sqlite3_value_blob(v));
        text_result(ctx, binary_text_in_style(std::string_view(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(v))), style), type);
        return true;
    }
    // From here on the style governs how text is read, so a number or blob falls back to the plain
    // conversion and its style is ignored.
    if (sqlite3_value_type(v) != SQLITE_TEXT) return false;
    if (is_datetime(type.type) || is_temporal(type.type)) {
        if (!is_date_style(style)) { style_not_supported(ctx, style, "varchar", type_name(type.type)); return true; }
        const auto value = temporal_from_text_in_style(text_of(v), style);
        if (!value) {
            result_error(ctx, 241, 16, 1, "Conversion failed when converting date and/or time from character string.");
            return true;
        }
        std::string stored = format_temporal(*value, type.type, type.scale);
        // Datetime has a stored form of its own. The value is written with three fraction digits
        // and read back as a DateTimeValue, so that the result goes through the same formatting as
        // in to_datetime; if it cannot be read back, the plain conversion takes over.
        if (is_datetime(type.type)) {
            DateTimeValue dt;
            if (!read_stored_datetime(temporal_text_in_style(*value, 121, 3), dt)) return false;
            stored = format_datetime(dt);
        }
        sqlite3_result_text(ctx, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
        return true;
    }
    if (is_binary(type.type)) {
        if (!is_binary_style(style)) { style_not_supported(ctx, style, "varchar", type_name(type.type)); return true; }
        const auto bytes = binary_from_text_in_style(text_of(v), style);
        if (!bytes) {
            result_error(ctx, 8114, 16, 5, std::string("Error converting data type varchar to ") + type_name(type.type) + ".");
            return true;
        }
        // This path does not pass through to_binary, so the cut to the declared length and the
        // zero fill are done here by the same rules. A change to one place belongs in the other
        // too.
        std::string fitted = *bytes;
        if (type.type != SqlType::Image && type.length > 0 && fitted.size() > type.length) fitted.resize(type.length);
        if (type.type == SqlType::Binary && fitted.size() < type.length) fitted.append(type.length - fitted.size(), '\0');
        sqlite3_result_blob(ctx, fitted.data(), static_cast<int>(fitted.size()), SQLITE_TRANSIENT);
        return true;
    }
    return false;
}

// SQLite calls this when it drops the cached type. The temporary unique_ptr takes over the pointer
// and deletes it at the end of the statement.
void free_type(void* p) { std::unique_ptr<ColumnInfo>(static_cast<ColumnInfo*>(p)); }

// rf_cvt(value, 'type'[, style, 'type of value']): CAST and CONVERT with SQL Server's rules and errors.
void convert_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The parsed type is cached on the type argument, so with a constant type name a query parses
    // it once and not again for each row.
    auto* type = static_cast<ColumnInfo*>(sqlite3_get_auxdata(ctx, 1));
    if (!type) {
        auto parsed = std::make_unique<ColumnInfo>();
        if (!parse_type(text_of(argv[1]), *parsed)) {
            return result_error(ctx, 243, 16, 1, "Type " + std::string(text_of(argv[1])) + " is not a defined system type.");
        }
        type = parsed.get();
        // Ownership passes to SQLite here. It may call free_type before returning, which would
        // leave type dangling, and that is why the cache is read again before type is used.
        sqlite3_set_auxdata(ctx, 1, parsed.release(), free_type);
        if (!sqlite3_get_auxdata(ctx, 1)) {
            // SQLite dropped the cache at once; keep a copy for this call only.
            static thread_local ColumnInfo scratch;
            parse_type(text_of(argv[1]), scratch);
            type = &scratch;
        }
    }
    // The type is parsed before this test, so an undefined type is an error even for a NULL value.
    // The converters below can count on a value that is not NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // A NULL style counts as no style, and so does one that convert_in_style declines; both go on
    // to the plain conversion.
    if (argc == 4 && sqlite3_value_type(argv[2]) != SQLITE_NULL &&
        convert_in_style(ctx, argv[0], *type, sqlite3_value_int(argv[2]), text_of(argv[3])))
        return;
    // The first matching family wins. Bit is asked before the integer types because only to_bit
    // accepts 'true' and 'false', and to_number takes what no other test claimed.
    if (is_datetime(type->type)) return to_datetime(ctx, argv[0]);
    if (is_temporal(type->type)) return to_temporal(ctx, argv[0], *type);
    if (type->type == SqlType::UniqueIdentifier) return to_guid(ctx, argv[0]);
    if (type->type == SqlType::Bit) return to_bit(ctx, argv[0]);
    if (is_integer(type->type)) return to_integer(ctx, argv[0], *type);
    if (is_character(type->type)) return to_string(ctx, argv[0], *type);
    if (is_binary(type->type)) return to_binary(ctx, argv[0], *type);
    to_number(ctx, argv[0], *type);
}

// rf_try_cvt: TRY_CAST and TRY_CONVERT, NULL where the conversion fails.
void try_convert_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The flag covers this one conversion only. SQLite has already evaluated the arguments, so an
    // error inside them is still raised, and the flag is cleared at once because later calls on
    // the same thread share it.
    conversion_may_fail = true;
    convert_function(ctx, argc, argv);
    conversion_may_fail = false;
}

// rf_isnumeric(value): 1 when the value converts to a number type (digits with a sign, a
// point, an exponent, a currency sign or thousands separators), else 0.
void isnumeric_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int kind = sqlite3_value_type(argv[0]);
    if (kind == SQLITE_INTEGER || kind == SQLITE_FLOAT) return sqlite3_result_int(ctx, 1);
    if (kind != SQLITE_TEXT) return sqlite3_result_int(ctx, 0);
    std::string_view s = trim_blanks(text_of(argv[0]));
    // One dollar sign and then one sign may lead, in that order, as in '$-5'.
    if (!s.empty() && s.front() == '$') s.remove_prefix(1);
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    // digits tells whether the part being read has a digit yet, the mantissa first and then the
    // exponent. Commas count only after a digit and before any point or exponent, as in '1,234.5'.
    bool digits = false, point = false, exponent = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9') digits = true;
        else if (c == ',' && !point && !exponent && digits) continue;
        else if (c == '.' && !point && !exponent) point = true;
        else if ((c == 'e' || c == 'E') && digits && !exponent) {
            exponent = true;
            // The exponent needs a digit of its own, so '1e5' is numeric and '1e' is not.
            digits = false;
            if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) ++i;
        } else return sqlite3_result_int(ctx, 0);
    }
    // Text with no digit at all, such as '', '+' or '.', ends here as 0.
    sqlite3_result_int(ctx, digits ? 1 : 0);
}

// rf_newid(): a random (version 4) GUID in the stored form.
void newid_function(sqlite3_context* ctx, int, sqlite3_value**) {
    unsigned char b[16];
    sqlite3_randomness(sizeof b, b);
    // The upper half of byte 6 is the version, fixed at 4; the top two bits of byte 8 are the
    // variant, fixed at binary 10, so that its first hex digit is 8, 9, A or B. The other 122 bits
    // stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < 16; ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give the usual groups of 8, 4, 4, 4 and 12 hex
        // digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// rf_string_agg(value, separator): the non-null values joined, in the order they come. The
// text lives on the heap, the aggregate's context holds only its owner.
void string_agg_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Leaving before the context is touched means a NULL adds neither text nor separator: 'a',
    // NULL, 'b' with ',' gives 'a,b'.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    auto** text = static_cast<std::string**>(sqlite3_aggregate_context(ctx, sizeof(std::string*)));
    if (!text) return sqlite3_result_error_nomem(ctx);
    // SQLite hands out the context zeroed, so a null pointer marks the first value, which gets no
    // separator in front. Each later value is preceded by the separator of its own row.
    if (!*text) *text = new std::string;
    else **text += text_of(argv[1]);
    **text += text_of(argv[0]);
}

void string_agg_final(sqlite3_context* ctx) {
    // A size of 0 asks for the existing context without creating one, so a group with no rows or
    // only NULLs yields NULL and not an empty string.
    auto** text = static_cast<std::string**>(sqlite3_aggregate_context(ctx, 0));
    if (!text || !*text) return sqlite3_result_null(ctx);
    // Takes the string over from the context, so it is freed on return once SQLite has copied the
    // result.
    const std::unique_ptr<std::string> owned(*text);
    *text = nullptr;
    sqlite3_result_text(ctx, owned->data(), static_cast<int>(owned->size()), SQLITE_TRANSIENT);
}

// rf_nz(divisor): the divisor itself, or SQL Server's divide-by-zero error.
void nonzero_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* v = argv[0];
    const int kind = sqlite3_value_numeric_type(v);
    // The numeric type makes the text '0' count as zero too. A NULL or a divisor other than zero
    // is handed back unchanged, so the division goes on as written.
    if ((kind == SQLITE_INTEGER && sqlite3_value_int64(v) == 0) || (kind == SQLITE_FLOAT && sqlite3_value_double(v) == 0))
        return arithmetic_fault(ctx, ArithmeticFault::DivideByZero, 8134, 1, "Divide by zero error encountered.");
    sqlite3_result_value(ctx, v);
}

void len_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    // A blob is measured in bytes with nothing trimmed. Text loses its trailing spaces and is
    // counted in characters, so 'ab  ' gives 2.
    if (sqlite3_value_type(argv[0]) == SQLITE_BLOB) return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    std::string_view s = text_of(argv[0]);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    sqlite3_result_int64(ctx, static_cast<std::int64_t>(utf8_length(s)));
}

void datalength_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL: return sqlite3_result_null(ctx);
    case SQLITE_INTEGER: return sqlite3_result_int(ctx, 4);
    case SQLITE_FLOAT: return sqlite3_result_int(ctx, 8);
    case SQLITE_BLOB: return sqlite3_result_int(ctx, sqlite3_value_bytes(argv[0]));
    // Text is measured in UTF-8 bytes with trailing blanks included: 'é ' gives 3 here and 1 from
    // len_function.
    default: return sqlite3_result_int(ctx, static_cast<int>(text_of(argv[0]).size()));
    }
}

void left_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string_view s = text_of(argv[0]);
    // A negative count is treated as 0 and gives an empty string; one beyond the end gives the
    // whole text, because utf8_offset stops there.
    const std::int64_t n = std::max<std::int64_t>(0, sqlite3_value_int64(argv[1]));
    const std::size_t end = utf8_offset(s, static_cast<std::size_t>(n));
    sqlite3_result_text(ctx, s.data(), static_cast<int>(end), SQLITE_TRANSIENT);
}

void right_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string_view s = text_of(argv[0]);
    const std::size_t length = utf8_length(s);
    const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(0, sqlite3_value_int64(argv[1])));
    // The comparison comes first because length - n is unsigned and would wrap when n is larger.
    // For 'abcde' and 2 the text starts after 3 characters and gives 'de'.
    const std::size_t begin = n >= length ? 0 : utf8_offset(s, length - n);
    sqlite3_result_text(ctx, s.data() + begin, static_cast<int>(s.size() - begin), SQLITE_TRANSIENT);
}

// The longest prefix of s of at most bytes bytes that ends on a character boundary.
std::size_t utf8_cut(std::string_view s, std::size_t bytes) {
    // This return also protects the loop below, which reads s[bytes] and would otherwise run past
    // the end.
    if (bytes >= s.size()) return s.size();
    while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
    return bytes;
}

// The user data of rf_replicate_max, the REPLICATE of (max) values.
int unlimited_replicate = 1;

void replicate_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // The one-argument form is rf_space: its argument is the count and the repeated unit is a
    // single blank.
    const bool is_space = argc == 1;
    sqlite3_value* count = argv[is_space ? 0 : 1];
    if (sqlite3_value_type(count) == SQLITE_NULL || (!is_space && sqlite3_value_type(argv[0]) == SQLITE_NULL))
        return sqlite3_result_null(ctx);
    const std::string_view unit = is_space ? std::string_view(" ") : text_of(argv[0]);
    const std::int64_t n = sqlite3_value_int64(count);
    // A negative count gives NULL, while 0 goes on and gives an empty string.
    if (n < 0) return sqlite3_result_null(ctx);
    // The (max) form's limit is SQLite's longest value; the others stop at 8,000 bytes,
    // never inside a character.
    const bool unlimited = sqlite3_user_data(ctx) == &unlimited_replicate;
    // Passing -1 to sqlite3_limit reads the current limit without changing it.
    const auto limit = unlimited ? static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LENGTH, -1))
                                 : std::size_t{8000};
    // Dividing the limit, not multiplying the count, keeps the test free of overflow. The (max)
    // form fails when the result is too long, where the ordinary form cuts it short.
    if (unlimited && !unit.empty() && static_cast<std::uint64_t>(n) > limit / unit.size()) return sqlite3_result_error_toobig(ctx);
    std::string out;
    // Adds whole copies while they fit; the step after it fills the rest with part of a unit.
    // 'abc' 3,000 times takes 2,666 copies, 7,998 bytes, and then 'ab' to reach 8,000.
    for (std::int64_t i = 0; i < n && out.size() + unit.size() <= limit; ++i) out += unit;
    if (!unlimited && out.size() < limit && static_cast<std::uint64_t>(n) * unit.size() > out.size())
        out.append(unit.substr(0, utf8_cut(unit, limit - out.size())));
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// Folds ASCII letters only; any other byte is compared exactly as it stands.
char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void charindex_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    const std::string_view needle = text_of(argv[0]), hay = text_of(argv[1]);
    std::size_t start = 0;
    // The start position counts characters from 1 and is turned into a byte offset here; 1 or less
    // means the beginning of the text.
    if (argc > 2 && sqlite3_value_int64(argv[2]) > 1) start = utf8_offset(hay, static_cast<std::size_t>(sqlite3_value_int64(argv[2]) - 1));
    if (needle.empty()) return sqlite3_result_int(ctx, 0);
    // Adding on the left side avoids an unsigned subtraction that would wrap when the needle is
    // longer than the text.
    for (std::size_t i = start; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && fold(hay[i + k]) == fold(needle[k])) ++k;
        // The match is found by byte but reported by character, counted from the start of the
        // whole text: 'b' in 'éab' is at byte 3, two characters come before it, and the answer is
        // 3.
        if (k == needle.size()) return sqlite3_result_int64(ctx, static_cast<std::int64_t>(utf8_length(hay.substr(0, i)) + 1));
    }
    sqlite3_result_int(ctx, 0);
}

// rf_fit(value, n): the value, or SQL Server's truncation error when it is longer than n
// bytes; with ANSI_WARNINGS off, its first n bytes (text is cut before a whole character).
void fit_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int kind = sqlite3_value_type(argv[0]);
    const sqlite3_int64 limit = sqlite3_value_int64(argv[1]);
    // Numbers and NULL are never too long, so only text and blobs are measured, in bytes and not
    // in characters.
    if ((kind != SQLITE_TEXT && kind != SQLITE_BLOB) || sqlite3_value_bytes(argv[0]) <= limit)
        return sqlite3_result_value(ctx, argv[0]);
    const SessionValues* values = session_of(ctx);
    // Without a session or its options, ANSI_WARNINGS counts as on, so data is cut silently only
    // when a session has turned it off.
    if (!values || !values->options || values->options->ansi_warnings)
        return result_error(ctx, 8152, 16, 14, "String or binary data would be truncated.");
    if (kind == SQLITE_BLOB)
        return sqlite3_result_blob(ctx, sqlite3_value_blob(argv[0]), static_cast<int>(limit), SQLITE_TRANSIENT);
    const std::string_view text = text_of(argv[0]);
    // The text is known to be longer than the limit here, so text[cut] lies inside it. Stepping
    // back from a continuation byte can leave fewer bytes than the limit.
    std::size_t cut = static_cast<std::size_t>(limit);
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    sqlite3_result_text(ctx, text.data(), static_cast<int>(cut), SQLITE_TRANSIENT);
}

// Requires a session that is not null, since it dereferences the pointer without a test;
// fit_function uses session_of because it allows for a missing one.
SessionValues& values_of(sqlite3_context* ctx) { return *session_of(ctx); }

void identity_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto& v = values_of(ctx);
    // The flag, not the number, tells whether an identity value exists, so an identity of 0 is
    // still returned as 0.
    if (v.has_identity) sqlite3_result_int64(ctx, v.identity);
    else sqlite3_result_null(ctx);
}
void scope_identity_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto& scope = values_of(ctx).scope_identity;
    if (scope) sqlite3_result_int64(ctx, *scope);
    else sqlite3_result_null(ctx);
}
void rowcount_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int64(ctx, values_of(ctx).rowcount); }
void trancount_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, values_of(ctx).trancount); }
void options_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const SessionOptions* options = values_of(ctx).options;
    // With no options attached, the bits of a default SessionOptions are reported.
    sqlite3_result_int(ctx, options ? options->bits() : SessionOptions{}.bits());
}
void error_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, values_of(ctx).error); }
void spid_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int(ctx, values_of(ctx).spid); }
void textsize_function(sqlite3_context* ctx, int, sqlite3_value**) { sqlite3_result_int64(ctx, values_of(ctx).textsize); }

// Shared body of the numeric error functions: field picks one member of the caught message, and
// without a caught error the result is NULL.
template <typename Field>
void caught_int(sqlite3_context* ctx, Field field) {
    const auto& caught = values_of(ctx).caught;
    if (caught) sqlite3_result_int64(ctx, field(*caught));
    else sqlite3_result_null(ctx);
}

void error_number_function(sqlite3_context* ctx, int, sqlite3_value**) { caught_int(ctx, [](const Message& m) { return m.number; }); }
void error_severity_function(sqlite3_context* ctx, int, sqlite3_value**) { caught_int(ctx, [](const Message& m) { return m.severity; }); }
void error_state_function(sqlite3_context* ctx, int, sqlite3_value**) { caught_int(ctx, [](const Message& m) { return m.state; }); }
void error_line_function(sqlite3_context* ctx, int, sqlite3_value**) { caught_int(ctx, [](const Message& m) { return m.line; }); }

void error_message_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto& caught = values_of(ctx).caught;
    if (!caught) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, caught->text.data(), static_cast<int>(caught->text.size()), SQLITE_TRANSIENT);
}

void error_procedure_function(sqlite3_context* ctx, int, sqlite3_value**) {
    const auto& caught = values_of(ctx).caught;
    // An error raised outside a procedure has an empty name here, which is reported as NULL and
    // not as an empty string.
    if (!caught || caught->procedure.empty()) return sqlite3_result_null(ctx);
    sqlite3_result_text(ctx, caught->procedure.data(), static_cast<int>(caught->procedure.size()), SQLITE_TRANSIENT);
}

// The collation of text columns: letters compare without regard to case and trailing blanks
// are ignored, as SQL Server compares 'ab' and 'AB  ' equal under its default collation.
int compare_text(void*, int a_size, const void* a_data, int b_size, const void* b_data) {
    // SQLite passes lengths and does not promise a terminating zero, so both sides are wrapped as
    // sized views.
    return compare_ignoring_case(std::string_view(static_cast<const char*>(a_data), static_cast<std::size_t>(a_size)),
                                 std::string_view(static_cast<const char*>(b_data), static_cast<std::size_t>(b_size)));
}

// The mapping is a template argument so that each instance is a plain function with the signature
// SQLite expects, without needing user data.
template <char32_t (*Map)(char32_t)>
void case_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view s = text_of(argv[0]);
    std::string out;
    // Only a first estimate: a mapped letter can take more or fewer bytes than the original, and
    // the string grows if needed.
    out.reserve(s.size());
    // next_code_point moves i forward itself, which is why the loop has no step of its own.
    for (std::size_t i = 0; i < s.size();) append_utf8(out, Map(next_code_point(s, i)));
    sqlite3_result_text(ctx, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

// Has to run for each connection, because SQLite keeps functions and collations per connection.
// The session pointer is stored without a destructor, so the caller keeps ownership and must keep
// it alive as long as these functions can be called.
void register_core_functions(sqlite3* db, SessionValues* values) {
    sqlite3_create_collation_v2(db, "RF_CI", SQLITE_UTF8, nullptr, compare_text, nullptr);
    struct Entry {
        const char* name;
        int args;
        bool deterministic;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // A name listed twice is registered once per argument count, and SQLite chooses by the number
    // of arguments in the call. The deterministic flag lets SQLite compute a call with constant
    // arguments once, so the clock and the GUID generator must stay without it.
    static constexpr Entry entries[] = {
        {"rf_getdate", 0, false, getdate},
        {"rf_newid", 0, false, newid_function},
        {"rf_dt", 1, true, datetime_function},
        {"rf_bit", 1, true, bit_function},
        {"rf_cvt", 2, true, convert_function},
        {"rf_cvt", 4, true, convert_function},
        {"rf_try_cvt", 2, true, try_convert_function},
        {"rf_try_cvt", 4, true, try_convert_function},
        {"rf_isnumeric", 1, true, isnumeric_function},
        {"rf_nz", 1, true, nonzero_function},
        {"rf_real", 1, true, real_function},
        {"rf_fit", 2, true, fit_function},
        {"rf_upper", 1, true, case_function<to_upper>},
        {"rf_lower", 1, true, case_function<to_lower>},
        {"rf_len", 1, true, len_function},
        {"rf_datalength", 1, true, datalength_function},
        {"rf_left", 2, true, left_function},
        {"rf_right", 2, true, right_function},
        {"rf_replicate", 2, true, replicate_function},
        {"rf_space", 1, true, replicate_function},
        {"rf_charindex", 2, true, charindex_function},
        {"rf_charindex", 3, true, charindex_function},
    };
    for (const auto& e : entries)
        sqlite3_create_function_v2(db, e.name, e.args,
                                   SQLITE_UTF8 | (e.deterministic ? SQLITE_DETERMINISTIC : 0), values, e.fn,
                                   nullptr, nullptr, nullptr);
    struct ValueEntry {
        const char* name;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    static constexpr ValueEntry value_entries[] = {
        {"rf_identity", identity_function}, {"rf_scope_identity", scope_identity_function}, {"rf_rowcount", rowcount_function},
        {"rf_trancount", trancount_function}, {"rf_options", options_function}, {"rf_error", error_function}, {"rf_spid", spid_function},
        {"rf_textsize", textsize_function},
        {"rf_error_number", error_number_function}, {"rf_error_severity", error_severity_function},
        {"rf_error_state", error_state_function}, {"rf_error_line", error_line_function},
        {"rf_error_message", error_message_function}, {"rf_error_procedure", error_procedure_function},
    };
    // An aggregate passes null for the scalar function and gives the step and final functions in
    // its place.
    sqlite3_create_function_v2(db, "rf_string_agg", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                               string_agg_step, string_agg_final, nullptr);
    // Shares its body with rf_replicate; the address passed as user data is all that tells the two
    // apart.
    sqlite3_create_function_v2(db, "rf_replicate_max", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &unlimited_replicate,
                               replicate_function, nullptr, nullptr, nullptr);
    // Registered without the deterministic flag, because the session values behind these functions
    // change between statements while the call looks the same.
    for (const auto& e : value_entries)
        sqlite3_create_function_v2(db, e.name, 0, SQLITE_UTF8, values, e.fn, nullptr, nullptr, nullptr);
}

}  // namespace rowfeed::server
