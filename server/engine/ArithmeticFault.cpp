/*
 * Turns an arithmetic fault inside an SQL function into a NULL or an encoded error, choosing by
 * the session options reached through SQLite's user data. Side effects, a pending warning or the
 * abort flag, are recorded in SessionValues.
 */
#include "server/engine/ArithmeticFault.h"

#include "server/engine/Errors.h"

#include <algorithm>
#include <string>

namespace rowfeed::server {

namespace {

Message warning_for(ArithmeticFault fault) {
    return fault == ArithmeticFault::Overflow ? make_error(3606, 10, 1, "Arithmetic overflow occurred.")
                                              : make_error(3607, 10, 1, "Division by zero occurred.");
}

}  // namespace

void report_arithmetic_fault(sqlite3_context* ctx, ArithmeticFault fault, int number, int state, std::string_view text) {
    auto* values = static_cast<SessionValues*>(sqlite3_user_data(ctx));
    const SessionOptions* options = values ? values->options : nullptr;
    if (options && !options->ansi_warnings) {
        if (!options->arithabort) {
            const Message warning = warning_for(fault);
            auto& pending = values->arithmetic_warnings;
            // Matching by number keeps one warning per kind: a thousand rows dividing by zero
            // queue a single 3607.
            if (!options->arithignore &&
                std::none_of(pending.begin(), pending.end(), [&](const Message& m) { return m.number == warning.number; }))
                pending.push_back(warning);
            return sqlite3_result_null(ctx);
        }
        values->arithmetic_abort = true;
    }
    // SQLite's error result carries text, so number, severity and state travel inside the string.
    const std::string encoded = encode_function_error(number, 16, state, text);
    sqlite3_result_error(ctx, encoded.c_str(), static_cast<int>(encoded.size()));
}

}  // namespace rowfeed::server
