// Rewrites one T-SQL statement into SQLite's dialect: identifiers and literals, TOP, the
// functions, string concatenation, '= NULL' with ANSI nulls off, divide-by-zero checks,
// date-time and bit conversion where a value meets a column of that type, and the implicit
// column list of an INSERT. It also notes what the result columns are, where SQLite cannot
// tell (an expression has no declared type).
#pragma once

#include "server/engine/Catalogue.h"
#include "server/engine/Session.h"
#include "server/engine/SessionOptions.h"
#include "server/engine/Tokenizer.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rowfeed::server {

// The session's SET options, and what else a statement's translation depends on.
struct TranslateOptions : SessionOptions {
    std::string identity_insert;        // the table that takes explicit identity values
    const std::map<std::string, ColumnInfo>* variables = nullptr;   // procedure parameters, by lower-case name
};

enum class StatementKind { Select, Insert, Update, Delete, Other };

struct ColumnHint {
    std::optional<ColumnInfo> column;   // the type, when the expression shows it
    std::optional<std::string> name;    // an alias, or empty for an unnamed expression
};

struct TableRef {
    const TableInfo* table = nullptr;
    std::string alias;                  // as written, or the table name
};

struct Translation {
    std::string sql;
    StatementKind kind = StatementKind::Other;
    std::vector<ColumnHint> hints;      // one per top-level select item; empty when unknown
    bool simple_select = false;         // hidden columns may be appended to the select list
    std::size_t select_list_end = std::string::npos;    // offset in sql after the last item
    std::vector<TableRef> tables;
    const TableInfo* target = nullptr;  // INSERT, UPDATE or DELETE table
    // Values given to columns of the first row, as written (a literal's text or an @name),
    // so that a duplicate key message can show the key.
    std::vector<std::pair<std::string, std::string>> assigned;
    std::optional<Message> error;       // a fault found while translating
};

Translation translate_statement(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                Catalogue& catalogue, const TranslateOptions& options);

// An expression alone (a DEFAULT or CHECK), translated as inside a statement.
std::string translate_expression(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                 Catalogue& catalogue, const TranslateOptions& options);

// CREATE TABLE: the SQLite statements to run and the catalogue entry to record.
struct TableDefinition {
    TableInfo table;
    bool temporary = false;             // a #name table, in the session's connection only
    std::vector<std::string> statements;
    std::vector<std::pair<std::string, std::string>> constraints;   // name, type ('PK', 'UQ')
    std::optional<Message> error;
};

TableDefinition translate_create_table(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                       Catalogue& catalogue, const TranslateOptions& options);

// ALTER TABLE ... ADD: the SQLite statements and, in table.columns, the columns to record.
TableDefinition translate_add_columns(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                      Catalogue& catalogue, const TranslateOptions& options);

std::string quote_identifier(std::string_view name);
std::string quote_string(std::string_view text);

}  // namespace rowfeed::server
