/*
 * Converts between the forms in which types and values appear: declarations as text, ColumnInfo,
 * catalogue numbers, decimals as 16-byte magnitudes, and datetimes as days since 1900 plus
 * three-hundredths of a second. parse_type and declared_type are a pair, since the text that one
 * writes for SQLite is read back by the other, and a change to either must keep that round trip.
 * The same holds for decimal_from_text with decimal_to_text, and for format_datetime with
 * read_stored_datetime. Parsers report bad input through their return value. The functions keep no
 * state between calls.
 */
#include "server/engine/SqlTypes.h"

#include "server/engine/Tokenizer.h"

#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace rowfeed::server {

namespace {

struct NamedType {
    const char* name;
    SqlType type;
    bool national = false;
};

// Names are in lower case because parse_type lowers its input before comparing. Synonyms share one
// SqlType, and the national forms differ from the plain ones only by the flag, so nvarchar is
// VarChar with national set.
constexpr NamedType named_types[] = {
    {"int", SqlType::Int}, {"integer", SqlType::Int}, {"smallint", SqlType::SmallInt},
    {"tinyint", SqlType::TinyInt}, {"bigint", SqlType::BigInt}, {"bit", SqlType::Bit},
    {"float", SqlType::Float}, {"double", SqlType::Float}, {"real", SqlType::Real},
    {"money", SqlType::Money}, {"smallmoney", SqlType::SmallMoney},
    {"datetime", SqlType::DateTime}, {"smalldatetime", SqlType::SmallDateTime},
    {"char", SqlType::Char}, {"character", SqlType::Char}, {"nchar", SqlType::Char, true},
    {"varchar", SqlType::VarChar}, {"nvarchar", SqlType::VarChar, true}, {"sysname", SqlType::VarChar, true},
    {"text", SqlType::Text}, {"ntext", SqlType::Text, true}, {"binary", SqlType::Binary},
    {"varbinary", SqlType::VarBinary}, {"image", SqlType::Image}, {"numeric", SqlType::Numeric},
    {"decimal", SqlType::Decimal}, {"dec", SqlType::Decimal},
    {"date", SqlType::Date}, {"time", SqlType::Time}, {"datetime2", SqlType::DateTime2},
    {"datetimeoffset", SqlType::DateTimeOffset}, {"uniqueidentifier", SqlType::UniqueIdentifier},
};

// Gives 0 for types whose length depends on their arguments, which parse_type fills in afterwards,
// and also for time, datetime2 and datetimeoffset, where it stays 0. Text and image count 16, the
// same length that parse_type gives a (max) column.
std::uint32_t fixed_length(SqlType type) {
    switch (type) {
    case SqlType::Int: case SqlType::Real: case SqlType::SmallMoney: case SqlType::SmallDateTime: return 4;
    case SqlType::SmallInt: return 2;
    case SqlType::TinyInt: case SqlType::Bit: return 1;
    case SqlType::BigInt: case SqlType::Float: case SqlType::Money: case SqlType::DateTime: return 8;
    case SqlType::Text: case SqlType::Image: case SqlType::UniqueIdentifier: return 16;
    case SqlType::Date: return 3;
    default: return 0;
    }
}

}  // namespace

// Days from 1 January 1900 to the given civil date (proleptic Gregorian).
std::int32_t days_from_civil(int y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of the year.
    y -= m <= 2;
    // Division truncates towards zero, so a negative year is shifted first to get the floor.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March is month 0 here, and (153 * month + 2) / 5 gives the days before it: 0, 31, 61 and so
    // on. For 1 January 1900 the month is 10 and doy is 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days. With era 4 and doe 109513, 1 January 1900 comes to 584388 +
    // 109513 - 719468 + 25567 = 0.
    return era * 146097 + static_cast<int>(doe) - 719468 + 25567;  // 1970-01-01 is day 25567
}

// The inverse of days_from_civil, with the same eras and years from March. Day 0 gives era 4, yoe
// 299, doy 306 and month 10, which turns back into 1 January 1900.
void civil_from_days(std::int32_t days, int& y, unsigned& m, unsigned& d) {
    const int z = days - 25567 + 719468;
    const int era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365; otherwise the last days of a long cycle
    // would spill into the next year.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the year before, so they get their 1 back.
    y = static_cast<int>(yoe) + era * 400 + (m <= 2);
}

namespace {

// The years are those of a datetime, 1753 to 9999. The month is checked before it indexes the
// table.
bool valid_date(int y, unsigned m, unsigned d) {
    static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1753 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= month_days[m - 1] + (m == 2 && leap ? 1u : 0u);
}

// Reads a text from left to right for the date parsers. peek gives '\0' at the end, which is
// neither a digit nor a separator, so the readers need no bounds check of their own. A reader that
// fails may already have moved on, so callers give up instead of trying another form.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}
    bool done() const { return i_ >= s_.size(); }
    char peek() const { return done() ? '\0' : s_[i_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // Reads exactly n digits.
    bool digits(std::size_t n, int& out) {
        out = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
            out = out * 10 + (s_[i_++] - '0');
        }
        return true;
    }
    // Reads one or two digits.
    bool small_number(int& out) {
        // Takes at most two digits. In "123:00" the 3 is left over, and the caller's search for
        // ':' then fails.
        if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
        out = s_[i_++] - '0';
        if (std::isdigit(static_cast<unsigned char>(peek()))) out = out * 10 + (s_[i_++] - '0');
        return true;
    }
    // Counts without moving, so that parse_datetime can choose a format before it reads anything.
    std::size_t remaining_digits() const {
        std::size_t n = 0;
        while (i_ + n < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_ + n]))) ++n;
        return n;
    }
    void skip_blanks() { while (peek() == ' ') ++i_; }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// hh:mm[:ss[.fff]] into three-hundredths of a second, rounding the fraction as a datetime does.
bool parse_time(Cursor& c, std::int64_t& ticks) {
    int h = 0, mi = 0, s = 0;
    if (!c.small_number(h) || !c.take(':') || !c.small_number(mi)) return false;
    double fraction = 0;
    if (c.take(':')) {
        if (!c.small_number(s)) return false;
        if (c.take('.')) {
            // The fraction may have any number of digits, each worth a tenth of the one before:
            // .25 adds 0.2 and 0.05.
            double scale = 0.1;
            while (std::isdigit(static_cast<unsigned char>(c.peek()))) {
                int digit = 0;
                c.digits(1, digit);
                fraction += digit * scale;
                scale /= 10;
            }
        }
    }
    if (h > 23 || mi > 59 || s > 59) return false;
    // Rounding can reach a whole second: .999 * 300 is 299.7, which becomes 300. So 23:59:59.999
    // gives 25920000 ticks, a full day, and the caller has to carry it into the date.
    ticks = (static_cast<std::int64_t>(h) * 3600 + mi * 60 + s) * 300 + std::llround(fraction * 300);
    return true;
}


// The magnitude as four 32-bit limbs, least significant first.
using Limbs = std::array<std::uint32_t, 4>;

// Sets m to m * factor + add, working from the lowest limb up. A 32-bit product plus a 32-bit
// carry always fits in 64 bits. False means that the result needs more than 128 bits, and m then
// holds only the low part.
bool multiply_add(Limbs& m, std::uint32_t factor, std::uint32_t add) {
    std::uint64_t carry = add;
    for (auto& limb : m) {
        const std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(v);
        carry = v >> 32;
    }
    return carry == 0;
}

// Long division from the highest limb down: m becomes the quotient and the remainder is returned.
// The remainder carried along is less than the divisor, so each partial quotient fits its limb.
// The divisor must not be 0.
std::uint32_t divide(Limbs& m, std::uint32_t divisor) {
    std::uint64_t rest = 0;
    for (std::size_t i = m.size(); i-- > 0;) {
        const std::uint64_t v = (rest << 32) | m[i];
        m[i] = static_cast<std::uint32_t>(v / divisor);
        rest = v % divisor;
    }
    return static_cast<std::uint32_t>(rest);
}

// The word MAX after a type, as the stored form of a (max) column writes it.
bool is_max_word(std::string_view rest) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
    return iequals(rest, "max");
}

bool is_zero(const Limbs& m) { return m[0] == 0 && m[1] == 0 && m[2] == 0 && m[3] == 0; }

}  // namespace

// Signs and the point are skipped, leading zeros don't count, trailing ones do, and an exponent
// ends the count. "0.00120" gives 3, "-12.50e3" gives 4 and "0" gives 0.
int significant_digits(std::string_view number) {
    int digits = 0;
    bool leading = true;
    for (char c : number) {
        if (c == 'e' || c == 'E') break;
        if (!std::isdigit(static_cast<unsigned char>(c))) continue;
        if (leading && c == '0') continue;
        leading = false;
        ++digits;
    }
    return digits;
}

// Gathers the digits into one whole number of units of the given scale. "12.345" at scale 2 builds
// 1234, then meets the 5 with two decimals already taken and rounds up to 1235. Exponents, empty
// text and a second point are refused, and value is written only on success. Overflow is judged
// against 128 bits, not against a column's precision.
bool decimal_from_text(std::string_view text, int scale, DecimalValue& value) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    Limbs m{};
    // -1 means that no point has been seen yet; from then on it counts the decimals taken.
    int decimals = -1;
    bool any = false;
    bool round_up = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimals < 0) { decimals = 0; continue; }
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        any = true;
        if (decimals >= 0 && decimals == scale) {
            // Only the first dropped digit decides; the rest must still be digits.
            for (std::size_t k = i + 1; k < text.size(); ++k)
                if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
            round_up = c >= '5';
            break;
        }
        if (!multiply_add(m, 10, static_cast<std::uint32_t>(c - '0'))) return false;
        if (decimals >= 0) ++decimals;
    }
    if (!any) return false;
    // Fills up missing decimals with zeros, so "7" at scale 2 becomes 700.
    for (int d = std::max(decimals, 0); d < scale; ++d)
        if (!multiply_add(m, 10, 0)) return false;
    // Rounding works on the magnitude, so a half goes away from zero: "-1.25" at scale 1 gives
    // -1.3.
    if (round_up && !multiply_add(m, 1, 1)) return false;
    // Drops the sign of a zero, so that "-0.00" is the same value as "0.00".
    value.negative = negative && !is_zero(m);
    // Bytes are stored with the least significant first, whatever the byte order of the machine.
    for (std::size_t i = 0; i < 16; ++i) value.magnitude[i] = static_cast<std::uint8_t>(m[i / 4] >> (8 * (i % 4)));
    return true;
}

std::string decimal_to_text(const DecimalValue& value, int scale) {
    Limbs m{};
    for (std::size_t i = 0; i < 16; ++i) m[i / 4] |= static_cast<std::uint32_t>(value.magnitude[i]) << (8 * (i % 4));
    std::string digits;
    do {
        // Each division by 10 yields the next digit from the right. The loop runs at least once,
        // so that zero gives "0".
        digits.insert(digits.begin(), static_cast<char>('0' + divide(m, 10)));
    } while (!is_zero(m));
    while (static_cast<int>(digits.size()) <= scale) digits.insert(digits.begin(), '0');
    // The padding above leaves at least one digit before the point: 5 at scale 2 is "005" by now
    // and becomes "0.05".
    if (scale > 0) digits.insert(digits.end() - scale, '.');
    return (value.negative ? "-" : "") + digits;
}

// The whole text must be a number in range. from_chars takes no leading blank or plus sign, so
// those fail, as does an empty text.
bool parse_whole_number(std::string_view text, std::int64_t& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// Reads a declaration such as "varchar(20)", or the text declared_type writes, into column. An
// unknown name returns false with column untouched.
bool parse_type(std::string_view text, ColumnInfo& column) {
    std::size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_')) ++i;
    const std::string name = to_lower(text.substr(0, i));
    const NamedType* found = nullptr;
    for (const auto& n : named_types)
        if (name == n.name) found = &n;
    if (!found) return false;
    column.type = found->type;
    column.national = found->national;
    // declared_type writes a (max) column as TEXT MAX or IMAGE MAX, and this is where the flag
    // comes back from that form.
    column.max = (column.type == SqlType::Text || column.type == SqlType::Image) &&
                 is_max_word(text.substr(i));
    column.length = fixed_length(column.type);
    column.precision = 0;
    column.scale = 0;
    std::uint32_t args[2] = {0, 0};
    int nargs = 0;
    bool max_length = false;
    // The parenthesis need not follow the name directly: in "NUMERIC BLOB(10,2)" the word BLOB is
    // passed over, and the arguments are still 10 and 2.
    const auto open = text.find('(', i);
    if (open != std::string_view::npos) {
        std::size_t k = open + 1;
        while (k < text.size() && text[k] != ')' && nargs < 2) {
            while (k < text.size() && text[k] == ' ') ++k;
            if (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) {
                std::uint64_t v = 0;
                while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
                    v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(text[k++] - '0'), 0xFFFFFFFFu);
                args[nargs++] = static_cast<std::uint32_t>(v);
            } else if (iequals(text.substr(k, 3), "max")) {
                max_length = true;
                k += 3;
                ++nargs;
            }
            while (k < text.size() && text[k] == ' ') ++k;
            if (k < text.size() && text[k] == ',') ++k;
            else break;
        }
    }
    switch (column.type) {
    case SqlType::Char: case SqlType::VarChar: case SqlType::Binary: case SqlType::VarBinary:
        // A (max) column is handled as text or image from here on, so nvarchar(max) becomes Text
        // with national still set. The flag max keeps it apart from a plain text column.
        if (max_length) column.type = is_character(column.type) ? SqlType::Text : SqlType::Image;
        column.max = max_length;
        // Without an argument the length is 1, or 128 for sysname. A length of 0 is raised to 1
        // below.
        column.length = max_length ? 16 : (nargs > 0 ? args[0] : name == "sysname" ? 128 : 1);
        if (column.length == 0) column.length = 1;
        break;
    case SqlType::Numeric: case SqlType::Decimal:
        column.precision = static_cast<std::uint8_t>(nargs > 0 ? std::min<std::uint32_t>(args[0], 38) : 18);
        // The scale is limited by the precision just set, so these two lines must stay in this
        // order. Without arguments the type is (18, 0).
        column.scale = static_cast<std::uint8_t>(nargs > 1 ? std::min<std::uint32_t>(args[1], column.precision) : 0);
        // One byte for the sign plus 4, 8, 12 or 16 for the magnitude: numeric(10,2) takes 9.
        column.length = column.precision <= 9 ? 5 : column.precision <= 19 ? 9 : column.precision <= 28 ? 13 : 17;
        break;
    case SqlType::Float:
        // A float of up to 24 bits of precision is a real with 4 bytes; float(53) or a bare float
        // keeps its 8.
        if (nargs > 0 && args[0] <= 24) { column.type = SqlType::Real; column.length = 4; }
        break;
    case SqlType::Time: case SqlType::DateTime2: case SqlType::DateTimeOffset:
        column.scale = static_cast<std::uint8_t>(nargs > 0 ? std::min<std::uint32_t>(args[0], 7) : 7);
        break;
    default:
        break;
    }
    return true;
}

// Writes the type as the column declaration for SQLite, in a form that parse_type reads back to
// the same type, length, precision and scale. National types get an N in front, as in
// NVARCHAR(20).
std::string declared_type(const ColumnInfo& column) {
    const char* prefix = column.national && is_character(column.type) ? "N" : "";
    // SQLite takes no MAX in parentheses; the word after the type keeps it.
    if (column.max && column.type == SqlType::Text) return prefix + std::string("TEXT MAX");
    if (column.max && column.type == SqlType::Image) return "IMAGE MAX";
    std::string out = prefix + std::string(type_name(column.type));
    for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Exact decimals take no affinity (the word BLOB), so SQLite keeps what it is given: a
    // number when a double holds every digit, else the exact text.
    switch (column.type) {
    case SqlType::Char: case SqlType::VarChar: case SqlType::Binary: case SqlType::VarBinary:
        out += "(" + std::to_string(column.length) + ")";
        break;
    case SqlType::Money: case SqlType::SmallMoney:
        out += " BLOB";
        break;
    case SqlType::Numeric: case SqlType::Decimal:
        out += " BLOB(" + std::to_string(column.precision) + "," + std::to_string(column.scale) + ")";
        break;
    case SqlType::Time: case SqlType::DateTime2: case SqlType::DateTimeOffset:
        out += "(" + std::to_string(column.scale) + ")";
        break;
    default:
        break;
    }
    return out;
}

bool is_character(SqlType t) { return t == SqlType::Char || t == SqlType::VarChar || t == SqlType::Text; }
bool is_binary(SqlType t) { return t == SqlType::Binary || t == SqlType::VarBinary || t == SqlType::Image; }
// Covers only the types held as days and ticks; date, time, datetime2 and datetimeoffset are not
// included.
bool is_datetime(SqlType t) { return t == SqlType::DateTime || t == SqlType::SmallDateTime; }
// A bit counts as an integer here.
bool is_integer(SqlType t) {
    return t == SqlType::Int || t == SqlType::SmallInt || t == SqlType::TinyInt || t == SqlType::BigInt ||
           t == SqlType::Bit;
}
bool is_exact_decimal(SqlType t) {
    return t == SqlType::Money || t == SqlType::SmallMoney || t == SqlType::Numeric || t == SqlType::Decimal;
}

// Gives one name for each type, so synonyms are lost: a column declared as integer reads back as
// int.
const char* type_name(SqlType type) {
    switch (type) {
    case SqlType::Int: return "int";
    case SqlType::SmallInt: return "smallint";
    case SqlType::TinyInt: return "tinyint";
    case SqlType::BigInt: return "bigint";
    case SqlType::Bit: return "bit";
    case SqlType::Float: return "float";
    case SqlType::Real: return "real";
    case SqlType::Money: return "money";
    case SqlType::SmallMoney: return "smallmoney";
    case SqlType::DateTime: return "datetime";
    case SqlType::SmallDateTime: return "smalldatetime";
    case SqlType::Char: return "char";
    case SqlType::VarChar: return "varchar";
    case SqlType::Text: return "text";
    case SqlType::Binary: return "binary";
    case SqlType::VarBinary: return "varbinary";
    case SqlType::Image: return "image";
    case SqlType::Numeric: return "numeric";
    case SqlType::Decimal: return "decimal";
    case SqlType::Date: return "date";
    case SqlType::Time: return "time";
    case SqlType::DateTime2: return "datetime2";
    case SqlType::DateTimeOffset: return "datetimeoffset";
    case SqlType::UniqueIdentifier: return "uniqueidentifier";
    }
    return "int";
}

// SQL Server's type numbers for its system tables. Only the SqlType is seen, so nchar and nvarchar
// get the numbers of char and varchar here.
int xtype_of(SqlType type) {
    switch (type) {
    case SqlType::Int: return 56;
    case SqlType::SmallInt: return 52;
    case SqlType::TinyInt: return 48;
    case SqlType::BigInt: return 127;
    case SqlType::Bit: return 104;
    case SqlType::Float: return 62;
    case SqlType::Real: return 59;
    case SqlType::Money: return 60;
    case SqlType::SmallMoney: return 122;
    case SqlType::DateTime: return 61;
    case SqlType::SmallDateTime: return 58;
    case SqlType::Char: return 175;
    case SqlType::VarChar: return 167;
    case SqlType::Text: return 35;
    case SqlType::Binary: return 173;
    case SqlType::VarBinary: return 165;
    case SqlType::Image: return 34;
    case SqlType::Numeric: return 108;
    case SqlType::Decimal: return 106;
    case SqlType::Date: return 40;
    case SqlType::Time: return 41;
    case SqlType::DateTime2: return 42;
    case SqlType::DateTimeOffset: return 43;
    case SqlType::UniqueIdentifier: return 36;
    }
    return 56;
}

// The older user type numbers. The types added after them have none and give 0.
int usertype_of(SqlType type) {
    switch (type) {
    case SqlType::Char: return 1;
    case SqlType::VarChar: return 2;
    case SqlType::Binary: return 3;
    case SqlType::VarBinary: return 4;
    case SqlType::TinyInt: return 5;
    case SqlType::SmallInt: return 6;
    case SqlType::Int: return 7;
    case SqlType::Float: return 8;
    case SqlType::Money: return 11;
    case SqlType::DateTime: return 12;
    case SqlType::Bit: return 16;
    case SqlType::Text: return 19;
    case SqlType::Image: return 20;
    case SqlType::SmallMoney: return 21;
    case SqlType::SmallDateTime: return 22;
    case SqlType::Real: return 23;
    case SqlType::Numeric: return 10;
    case SqlType::Decimal: return 24;
    case SqlType::BigInt: case SqlType::Date: case SqlType::Time: case SqlType::DateTime2:
    case SqlType::DateTimeOffset: case SqlType::UniqueIdentifier: return 0;
    }
    return 0;
}

// The number of leading digits picks the format: 8 for yyyymmdd, 4 for yyyy-mm-dd, 1 or 2 for a
// time alone, which falls on 1 January 1900. Any other count, and so an empty text, gives no
// value.
std::optional<DateTimeValue> parse_datetime(std::string_view text) {
    Cursor c(text);
    c.skip_blanks();
    int y = 1900, mo = 1, d = 1;
    std::int64_t ticks = 0;
    const std::size_t lead = c.remaining_digits();
    if (lead == 8) {
        // The results can be ignored, because eight digits have just been counted.
        c.digits(4, y);
        c.digits(2, mo);
        c.digits(2, d);
        c.skip_blanks();
        if (!c.done() && !parse_time(c, ticks)) return std::nullopt;
    } else if (lead == 4) {
        if (!c.digits(4, y)) return std::nullopt;
        const char sep = c.peek();
        if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
        c.take(sep);
        // The second separator must be the same as the first, so "2024-01/05" is refused.
        if (!c.small_number(mo) || !c.take(sep) || !c.small_number(d)) return std::nullopt;
        if (!c.take('T')) c.skip_blanks();
        if (!c.done() && !parse_time(c, ticks)) return std::nullopt;
    } else if (lead == 1 || lead == 2) {
        if (!parse_time(c, ticks)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    c.skip_blanks();
    if (!c.done()) return std::nullopt;
    if (!valid_date(y, static_cast<unsigned>(mo), static_cast<unsigned>(d))) return std::nullopt;
    DateTimeValue v;
    v.days = days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d));
    const std::int64_t per_day = 24LL * 3600 * 300;
    v.days += static_cast<std::int32_t>(ticks / per_day);   // .999 rounds up into the next day
    v.ticks = static_cast<std::uint32_t>(ticks % per_day);
    return v;
}

std::string format_datetime(const DateTimeValue& v) {
    int y = 1900;
    unsigned m = 1, d = 1;
    civil_from_days(v.days, y, m, d);
    const std::uint32_t seconds = v.ticks / 300;
    // Ticks are thirds of a hundredth, shown as milliseconds ending in 0, 3 or 7: tick 1 gives 11
    // / 3 = 3, tick 2 gives 21 / 3 = 7 and tick 299 gives 997.
    const std::uint32_t ms = ((v.ticks % 300) * 10 + 1) / 3;
    char buf[64];
    // read_stored_datetime picks this layout apart by position, so the two must change together.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", y, m, d, seconds / 3600,
                  (seconds / 60) % 60, seconds % 60, ms);
    return buf;
}

// Text in the layout of format_datetime is read by position, without the general parser. That path
// checks only the length and the separators, so it relies on the digits being a valid date. Other
// text goes through parse_datetime, and v is left alone if that fails.
bool read_stored_datetime(std::string_view s, DateTimeValue& v) {
    auto digit = [&](std::size_t i) { return static_cast<unsigned>(s[i] - '0'); };
    if (s.size() == canonical_datetime_size && s[4] == '-' && s[7] == '-' && s[10] == ' ' && s[13] == ':' &&
        s[16] == ':' && s[19] == '.') {
        const int y = static_cast<int>(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3));
        const unsigned m = digit(5) * 10 + digit(6), d = digit(8) * 10 + digit(9);
        const unsigned h = digit(11) * 10 + digit(12), mi = digit(14) * 10 + digit(15), sec = digit(17) * 10 + digit(18);
        const unsigned ms = digit(20) * 100 + digit(21) * 10 + digit(22);
        v.days = days_from_civil(y, m, d);
        // Undoes the rounding of format_datetime: 3 ms gives 14 / 10 = 1 tick, 7 ms gives 2 and
        // 997 ms gives 299.
        v.ticks = (h * 3600 + mi * 60 + sec) * 300 + (ms * 3 + 5) / 10;
        return true;
    }
    const auto parsed = parse_datetime(s);
    if (!parsed) return false;
    v = *parsed;
    return true;
}

// The value is in the server's local time, with no zone kept.
DateTimeValue datetime_now() {
    using namespace std::chrono;
    // The clock is read once, so that the seconds and the milliseconds belong to the same moment.
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    DateTimeValue v;
    v.days = days_from_civil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                             static_cast<unsigned>(local.tm_mday));
    v.ticks = static_cast<std::uint32_t>((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 300 +
                                         (ms * 3 + 5) / 10);
    return v;
}

}  // namespace rowfeed::server
