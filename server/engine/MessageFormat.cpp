/*
 * Expands a message format by walking it once and taking the next argument for each placeholder.
 * Flags, width and precision pass to snprintf as written, while a length prefix is dropped and
 * replaced by the one for 64-bit integers, the width in which integer arguments are held.
 */
#include "server/engine/MessageFormat.h"

#include <cinttypes>
#include <cstdio>

namespace rowfeed::server {

namespace {

std::string text_of(const Value& v) {
    switch (v.kind) {
    case Value::Kind::Integer: return std::to_string(v.integer);
    case Value::Kind::Float: {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v.real);
        return buffer;
    }
    case Value::Kind::Bytes: return v.bytes;
    default: return "(null)";
    }
}

// What a number placeholder prints: a float loses its fraction, 3.9 giving 3, and text gives 0.
std::int64_t integer_of(const Value& v) {
    if (v.kind == Value::Kind::Integer) return v.integer;
    if (v.kind == Value::Kind::Float) return static_cast<std::int64_t>(v.real);
    return 0;
}

}  // namespace

std::string format_message(std::string_view format, const std::vector<Value>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') { out += format[i]; continue; }
        if (i + 1 < format.size() && format[i + 1] == '%') { out += '%'; ++i; continue; }
        std::size_t k = i + 1;
        std::string directive = "%";      // the flags, width and precision as written
        while (k < format.size() && std::string_view("-+0 #").find(format[k]) != std::string_view::npos) directive += format[k++];
        while (k < format.size() && (std::isdigit(static_cast<unsigned char>(format[k])) || format[k] == '.')) directive += format[k++];
        if (format.substr(k, 3) == "I64") k += 3;
        else if (k < format.size() && (format[k] == 'h' || format[k] == 'l')) ++k;
        if (k >= format.size() || std::string_view("diuoxXs").find(format[k]) == std::string_view::npos) {
            // i stops before k so that the loop reads format[k] next: in '%z' the '%' is copied
            // here and 'z' on the next round.
            out += format.substr(i, k - i);     // not a placeholder: kept as written
            i = k - 1;
            continue;
        }
        const char conversion = format[k];
        i = k;
        // A NULL argument prints the same as a missing one, whatever the conversion, and still
        // uses up its place.
        if (next >= args.size() || args[next].kind == Value::Kind::Null) {
            out += "(null)";
            ++next;
            continue;
        }
        const Value& arg = args[next++];
        char buffer[512];
        if (conversion == 's') {
            const std::string text = text_of(arg);
            std::snprintf(buffer, sizeof buffer, (directive + "s").c_str(), text.c_str());
        } else {
            const char* length = conversion == 'd' || conversion == 'i' ? PRId64 : conversion == 'u' ? PRIu64
                               : conversion == 'o' ? PRIo64 : conversion == 'x' ? PRIx64 : PRIX64;
            // For '%05d' the directive is '%05' and PRId64 completes it, so 42 prints as 00042.
            std::snprintf(buffer, sizeof buffer, (directive + length).c_str(), integer_of(arg));
        }
        out += buffer;
    }
    return out;
}

}  // namespace rowfeed::server
