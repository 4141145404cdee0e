#include "server/engine/SqliteSurface.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace rowfeed::server {

namespace {

// SQLite's own functions that the translation calls: those T-SQL shares by name and meaning,
// the targets of its renamed functions (ifnull, substr, unicode, ceil, pow), and what SQLite
// itself runs for LIKE and ALTER TABLE. Every function the server registers is named rf_...;
// anything else is SQLite's alone and refused.
constexpr std::array<std::string_view, 42> translated_functions = {
    "abs",    "acos",   "asin",  "atan",   "atan2",  "avg",    "ceil",    "ceiling", "char",   "coalesce", "cos",
    "count",  "degrees", "exp",  "floor",  "ifnull", "iif",    "instr",   "length",  "like",   "log",      "log10",
    "ltrim",  "max",    "min",   "nullif", "pi",     "pow",    "power",   "printf",  "radians", "replace", "round",
    "rtrim",  "sign",   "sin",   "sqrt",   "substr", "sum",    "tan",     "trim",    "unicode",
};

// The pragmas the server runs itself: when it opens a database or checks its schema, and
// index_list and index_info (as pragma_index_list and pragma_index_info) to name the index
// behind a duplicate key.
constexpr std::array<std::string_view, 6> server_pragmas = {"foreign_keys", "index_info",     "index_list",
                                                             "journal_mode", "schema_version", "synchronous"};

// Words that begin a statement the translation hands to SQLite.
constexpr std::array<std::string_view, 8> translated_statements = {"alter",  "create", "delete", "drop",
                                                                   "insert", "select", "update", "with"};

bool named(std::string_view name, std::string_view lower) {
    return name.size() == lower.size() &&
           std::equal(name.begin(), name.end(), lower.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, const char* name) {
    return name && std::any_of(list.begin(), list.end(), [&](std::string_view w) { return named(name, w); });
}

bool server_function(const char* name) {
    return name && (std::string_view(name).substr(0, 3) == "rf_" || listed(translated_functions, name));
}

// The pragmas' table-valued forms (pragma_database_list and the like) are the one kind of
// virtual table no module list holds: refused when they are read, as well as when they run.
bool refused_table(const char* name) {
    return name && std::string_view(name).size() > 7 && named(std::string_view(name).substr(0, 7), "pragma_") &&
           !listed(server_pragmas, name + 7);
}

int authorize(void*, int action, const char* a, const char* b, const char*, const char*) {
    switch (action) {
    case SQLITE_FUNCTION: return server_function(b) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_PRAGMA: return listed(server_pragmas, a) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_READ: return refused_table(a) ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
    case SQLITE_ANALYZE: return SQLITE_DENY;
    default: return SQLITE_OK;
    }
}

}  // namespace

void restrict_to_translation(sqlite3* db) {
    sqlite3_drop_modules(db, nullptr);
    sqlite3_set_authorizer(db, authorize, nullptr);
}

std::size_t sqlite_only_syntax(const std::vector<Token>& t, std::size_t first, std::size_t last) {
    if (first >= last) return last;
    if (t[first].kind != TokenKind::Word || !listed(translated_statements, t[first].text.c_str())) return first;
    // INSERT OR REPLACE and the like, CREATE VIRTUAL TABLE.
    if (first + 1 < last && ((t[first].is_word("insert") && t[first + 1].is_word("or")) ||
                             (t[first].is_word("create") && t[first + 1].is_word("virtual"))))
        return first + 1;
    const bool changes_rows = t[first].is_word("insert") || t[first].is_word("update") || t[first].is_word("delete");
    int depth = 0;
    for (std::size_t i = first; i < last; ++i) {
        if (t[i].is_symbol("(")) ++depth;
        else if (t[i].is_symbol(")")) --depth;
        else if (changes_rows && depth == 0 && t[i].is_word("returning")) return i;
    }
    return last;
}

}  // namespace rowfeed::server
