// CREATE TABLE in SQL Server's form turned into SQLite's: the declared types kept in the
// column types SQLite reports back, identity columns as rowids, key constraints as named
// unique indexes (so a duplicate key names its constraint), and the catalogue entry.
#include "server/engine/Errors.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Translator.h"
#include "server/engine/Unsupported.h"

#include <algorithm>

namespace rowfeed::server {

namespace {

// One parsed column. The sql text leaves out NOT NULL, because a table-level PRIMARY KEY read
// later can still change the column's nullability; run() and add_columns() append it when that is
// settled. The two flags carry the key constraints, which are not part of sql.
struct ColumnParse {
    ColumnInfo column;
    std::string sql;
    bool primary_key = false;
    bool unique = false;
};

// A cursor over the tokens from begin up to, not including, end. The parsing helpers move i_ past
// what they accept and return false on a mismatch, leaving i_ near the offending token for fail()
// to name. Seed, increment and index statements pile up in members, so one object serves one
// statement.
class TableParser {
public:
    TableParser(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, Catalogue& catalogue,
                const TranslateOptions& options)
        : tokens_(tokens), i_(begin), end_(end), catalogue_(catalogue), options_(options) {}

    // Works in two passes: the first reads columns and constraints in whatever order they were
    // written, the second settles keys and nullability and builds the SQL. The statements must be
    // run in the order they are pushed: table, indexes, then the identity seed.
    TableDefinition run() {
        TableDefinition def;
        i_ += 2;                                    // CREATE TABLE
        skip_schema();
        if (i_ >= end_ || !tokens_[i_].is_name()) return fail(def);
        def.table.name = tokens_[i_++].text;
        // A leading # marks a temporary table. The temp. prefix then puts its indexes, and the
        // seed row in sqlite_sequence, in the same schema as the table.
        def.temporary = def.table.name[0] == '#';
        index_schema_ = def.temporary ? "temp." : "";
        // The name is checked before the column list is read, so an existing table is reported
        // even if the rest has a syntax error.
        if (catalogue_.find(def.table.name)) {
            def.error = make_error(2714, 16, 6, "There is already an object named '" + def.table.name + "' in the database.");
            return def;
        }
        if (!take("(")) return fail(def);
        std::vector<ColumnParse> columns;
        std::vector<std::string> table_constraints;
        std::vector<std::string> primary_key;
        std::string pk_name;
        for (;;) {
            if (i_ >= end_) return fail(def);
            // The name is used for PRIMARY KEY and UNIQUE; FOREIGN KEY and CHECK clauses go into
            // the SQL without it.
            std::string constraint_name;
            if (tokens_[i_].is_word("constraint")) {
                ++i_;
                if (i_ >= end_ || !tokens_[i_].is_name()) return fail(def);
                constraint_name = tokens_[i_++].text;
            }
            if (word("primary") || word("unique")) {
                const bool primary = tokens_[i_].is_word("primary");
                i_ += primary ? 2 : 1;
                if (primary && !tokens_[i_ - 1].is_word("key")) return fail(def);
                skip_clustering();
                std::vector<std::string> names;
                if (!name_list(names)) return fail(def);
                if (primary) {
                    // Only the names are kept for now, since whether the key needs an index
                    // depends on the identity column, which may come later in the list.
                    primary_key = names;
                    pk_name = constraint_name;
                } else {
                    std::string list;
                    for (const auto& n : names) list += (list.empty() ? "" : ", ") + quote_identifier(n);
                    // An unnamed constraint is numbered by the constraints recorded so far: on
                    // table T the first becomes UQ__T__1 and a second UQ__T__2.
                    const std::string name = constraint_name.empty() ? "UQ__" + def.table.name + "__" + std::to_string(def.constraints.size() + 1) : constraint_name;
                    def.constraints.emplace_back(name, "UQ");
                    unique_indexes_.push_back("CREATE UNIQUE INDEX " + index_schema_ + quote_identifier(name) + " ON " +
                                              quote_identifier(def.table.name) + " (" + list + ")");
                }
            } else if (word("foreign")) {
                ++i_;
                if (!word("key")) return fail(def);
                ++i_;
                std::vector<std::string> names;
                if (!name_list(names)) return fail(def);
                std::string list;
                for (const auto& n : names) list += (list.empty() ? "" : ", ") + quote_identifier(n);
                std::string references;
                if (!parse_references(references)) return fail(def);
                // Foreign keys and checks stay inside CREATE TABLE and are appended after the last
                // column, wherever they stood in the source.
                table_constraints.push_back("FOREIGN KEY (" + list + ") " + references);
            } else if (word("check")) {
                ++i_;
                std::string check;
                if (!parenthesized_expression(check)) return fail(def);
                table_constraints.push_back("CHECK " + check);
            } else {
                ColumnParse column;
                if (!parse_column(column)) return fail(def);
                columns.push_back(std::move(column));
            }
            if (take(",")) continue;
            if (take(")")) break;
            return fail(def);
        }
        // Nothing may follow the closing parenthesis within the token range; a trailing clause is
        // a syntax error.
        if (i_ < end_) return fail(def);
        int identity = -1;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c].column.identity) identity = static_cast<int>(c);
            // A key declared on a column becomes the same one-name list as a table-level key, so
            // the code below treats both alike.
            if (columns[c].primary_key) primary_key = {columns[c].column.name};
        }
        // A single-column key on the identity column is already enforced by INTEGER PRIMARY KEY in
        // that column's SQL, so it needs no index of its own. The names are compared without
        // regard to case.
        const bool pk_is_identity = identity >= 0 && primary_key.size() == 1 &&
                                    iequals(primary_key[0], columns[static_cast<std::size_t>(identity)].column.name);
        std::string sql = std::string(def.temporary ? "CREATE TEMP TABLE " : "CREATE TABLE ") + quote_identifier(def.table.name) + " (";
        for (std::size_t c = 0; c < columns.size(); ++c) {
            auto& column = columns[c].column;
            // Key columns must refuse NULL explicitly, because a SQLite unique index lets several
            // NULLs through.
            for (const auto& key : primary_key)
                if (iequals(key, column.name)) column.nullable = false;
            sql += (c ? ", " : "") + columns[c].sql;
            // The identity column is left out: as SQLite's rowid it never holds NULL.
            if (!column.nullable && !column.identity) sql += " NOT NULL";
            if (columns[c].unique) {
                const std::string name = "UQ__" + def.table.name + "__" + column.name;
                def.constraints.emplace_back(name, "UQ");
                unique_indexes_.push_back("CREATE UNIQUE INDEX " + index_schema_ + quote_identifier(name) + " ON " +
                                          quote_identifier(def.table.name) + " (" + quote_identifier(column.name) + ")");
            }
            column.table = def.table.name;
            def.table.columns.push_back(column);
        }
        if (!primary_key.empty() && !pk_is_identity) {
            std::string list;
            for (const auto& n : primary_key) list += (list.empty() ? "" : ", ") + quote_identifier(n);
            const std::string name = pk_name.empty() ? "PK__" + def.table.name : pk_name;
            def.constraints.emplace_back(name, "PK");
            // The primary key's index goes to the front, so it is created before those for UNIQUE.
            unique_indexes_.insert(unique_indexes_.begin(), "CREATE UNIQUE INDEX " + index_schema_ + quote_identifier(name) + " ON " +
                                                                quote_identifier(def.table.name) + " (" + list + ")");
        } else if (pk_is_identity) {
            // No index is made in this case, but the constraint's name is still recorded along
            // with the others.
            def.constraints.emplace_back(pk_name.empty() ? "PK__" + def.table.name : pk_name, "PK");
        }
        for (const auto& c : table_constraints) sql += ", " + c;
        sql += ")";
        // The position in def.table.columns, or -1 when the table has no identity column.
        def.table.identity_column = identity;
        def.statements.push_back(sql);
        for (auto& index : unique_indexes_) def.statements.push_back(std::move(index));
        // Rows are numbered by SQLite's rowid, which counts in ones: another step would give
        // other values than SQL Server's, so it is refused.
        if (identity >= 0 && increment_ != 1) {
            def.error = not_supported("IDENTITY with an increment other than 1");
            return def;
        }
        // SQLite gives out the stored seq plus one, so IDENTITY(1000,1) stores 999 and the first
        // row gets 1000. The row can only be inserted after CREATE TABLE, since sqlite_sequence
        // comes into being with the first AUTOINCREMENT table. Seed 1 is SQLite's own start and
        // needs no row.
        if (identity >= 0 && seed_ != 1)
            def.statements.push_back("INSERT INTO " + index_schema_ + "sqlite_sequence (name, seq) VALUES (" + quote_string(def.table.name) +
                                     ", " + std::to_string(seed_ - 1) + ")");
        return def;
    }

    // ALTER TABLE name ADD column [, column ...]
    TableDefinition add_columns() {
        // SQLite adds one column per ALTER TABLE, so a list of columns yields one statement each.
        // The returned table holds just the added columns, not the ones that exist already.
        TableDefinition def;
        i_ += 2;                                    // ALTER TABLE
        skip_schema();
        if (i_ >= end_ || !tokens_[i_].is_name()) return fail(def);
        def.table.name = tokens_[i_++].text;
        const TableInfo* existing = catalogue_.find(def.table.name);
        if (!existing) {
            def.error = invalid_object(def.table.name);
            return def;
        }
        // From here on the catalogue's spelling replaces the typed one, in the SQL as well as in
        // the column entries.
        def.table.name = existing->name;
        if (!word("add")) return fail(def);
        ++i_;
        if (word("column")) ++i_;
        for (;;) {
            ColumnParse column;
            if (!parse_column(column)) return fail(def);
            // SQLite's ADD COLUMN takes neither PRIMARY KEY nor UNIQUE, and an identity column is
            // built as a primary key, so all three are refused.
            if (column.column.identity || column.primary_key || column.unique) {
                def.error = make_error(4901, 16, 1, "ALTER TABLE only allows columns to be added that can contain nulls, or have a DEFAULT definition specified, or the column being added is an identity or timestamp column, or alternatively if none of the previous conditions are satisfied the table must be empty to allow addition of this column. Column '" + column.column.name + "' cannot be added to table '" + def.table.name + "'.");
                return def;
            }
            // SQLite accepts an added NOT NULL column only if it has a default that is not NULL.
            if (!column.column.nullable) column.sql += " NOT NULL";
            column.column.table = def.table.name;
            def.statements.push_back("ALTER TABLE " + quote_identifier(def.table.name) + " ADD COLUMN " + column.sql);
            def.table.columns.push_back(column.column);
            if (i_ < end_ && tokens_[i_].is_symbol(",")) { ++i_; continue; }
            break;
        }
        if (i_ < end_) return fail(def);
        return def;
    }

private:
    bool word(std::string_view w) const { return i_ < end_ && tokens_[i_].is_word(w); }
    bool take(std::string_view s) {
        if (i_ < end_ && tokens_[i_].is_symbol(s)) { ++i_; return true; }
        return false;
    }

    // Names the token where parsing stopped, or the last one if the input ran out. This needs a
    // range of at least one token. The reference returned is to the caller's own def, which lets
    // callers write return fail(def).
    TableDefinition& fail(TableDefinition& def) {
        const std::size_t at = std::min(i_, end_ - 1);
        def.error = syntax_error(i_ < end_ ? tokens_[at].text : tokens_[end_ - 1].text);
        return def;
    }

    // Drops each qualifier in front of the table name. For db..t the first step passes db and one
    // dot, the inner loop passes the second dot, and t is left as the current token.
    void skip_schema() {
        while (i_ + 1 < end_ && tokens_[i_].is_name() && tokens_[i_ + 1].is_symbol(".")) {
            i_ += 2;
            while (i_ < end_ && tokens_[i_].is_symbol(".")) ++i_;
        }
    }

    // The choice is accepted and ignored: both kinds end up as the same SQLite index.
    void skip_clustering() {
        if (word("clustered") || word("nonclustered")) ++i_;
    }

    // Finds the parenthesis that closes the one at open, counting nested pairs. The result end_
    // means it was never closed, which callers must test before using it as an index.
    std::size_t match(std::size_t open) const {
        int depth = 0;
        for (std::size_t k = open; k < end_; ++k) {
            if (tokens_[k].is_symbol("(")) ++depth;
            else if (tokens_[k].is_symbol(")") && --depth == 0) return k;
        }
        return end_;
    }

    // Reads (a, b, ...) and appends the names. An empty list fails, and ASC or DESC is accepted
    // but dropped.
    bool name_list(std::vector<std::string>& names) {
        if (!take("(")) return false;
        for (;;) {
            if (i_ >= end_ || !tokens_[i_].is_name()) return false;
            names.push_back(tokens_[i_++].text);
            if (word("asc") || word("desc")) ++i_;
            if (take(",")) continue;
            return take(")");
        }
    }

    std::string expression(std::size_t s, std::size_t e) {
        return translate_expression(tokens_, s, e, catalogue_, options_);
    }

    // On success i_ stands after the closing parenthesis; if the pair is not closed, i_ stays on
    // the opening one. The output keeps its own outer parentheses, as CHECK requires.
    bool parenthesized_expression(std::string& out) {
        if (i_ >= end_ || !tokens_[i_].is_symbol("(")) return false;
        const std::size_t close = match(i_);
        if (close >= end_) return false;
        out = "(" + expression(i_ + 1, close) + ")";
        i_ = close + 1;
        return true;
    }

    // Builds the REFERENCES clause without the schema qualifier. A missing column list is allowed,
    // in which case SQLite takes the parent's primary key.
    bool parse_references(std::string& out) {
        if (!word("references")) return false;
        ++i_;
        skip_schema();
        if (i_ >= end_ || !tokens_[i_].is_name()) return false;
        out = "REFERENCES " + quote_identifier(tokens_[i_++].text);
        if (i_ < end_ && tokens_[i_].is_symbol("(")) {
            std::vector<std::string> names;
            if (!name_list(names)) return false;
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ", ") + quote_identifier(n);
            out += " (" + list + ")";
        }
        // ON DELETE and ON UPDATE may come in either order. The word after SET is copied as
        // written.
        while (word("on")) {
            ++i_;
            if (!(word("delete") || word("update"))) return false;
            out += " ON " + tokens_[i_++].text;
            if (word("cascade")) { out += " CASCADE"; ++i_; }
            else if (word("no") && i_ + 1 < end_ && tokens_[i_ + 1].is_word("action")) { out += " NO ACTION"; i_ += 2; }
            else if (word("set") && i_ + 1 < end_) { out += " SET " + tokens_[i_ + 1].text; i_ += 2; }
            else return false;
        }
        return true;
    }

    // Reads name, type and then the column's constraints in free order. The first token that
    // starts no known constraint ends the column, and the caller checks that it is a comma or
    // whatever else may follow.
    bool parse_column(ColumnParse& out) {
        if (i_ >= end_ || !tokens_[i_].is_name()) return false;
        out.column.name = tokens_[i_++].text;
        if (i_ >= end_ || tokens_[i_].kind != TokenKind::Word) return false;
        std::string type = tokens_[i_++].text;
        if (iequals(type, "double") && word("precision")) ++i_;
        if (i_ < end_ && tokens_[i_].is_symbol("(")) {
            const std::size_t close = match(i_);
            if (close >= end_) return false;
            // Length or precision is glued back on to give parse_type one string: decimal ( 10 , 2
            // ) becomes decimal(10,2).
            for (std::size_t k = i_; k <= close; ++k) type += tokens_[k].text;
            i_ = close + 1;
        }
        if (!parse_type(type, out.column)) {
            // Steps back so that the syntax error names the end of the type rather than the token
            // after it.
            --i_;
            return false;
        }
        // The session option is only the starting value; NULL, NOT NULL, IDENTITY or PRIMARY KEY
        // further on overwrites it.
        out.column.nullable = options_.ansi_null_default;
        std::string constraints;
        const std::string declared = declared_type(out.column);
        for (;;) {
            if (word("identity")) {
                ++i_;
                out.column.identity = true;
                out.column.nullable = false;
                // The parentheses are optional, and so is the increment; what is left out keeps
                // the default of 1. A minus sign is accepted before the increment only.
                if (take("(")) {
                    if (i_ >= end_ || tokens_[i_].kind != TokenKind::Number || !parse_whole_number(tokens_[i_].text, seed_)) return false;
                    ++i_;
                    if (take(",")) {
                        const bool negative = take("-");
                        if (i_ >= end_ || tokens_[i_].kind != TokenKind::Number || !parse_whole_number(tokens_[i_].text, increment_))
                            return false;
                        if (negative) increment_ = -increment_;
                        ++i_;
                    }
                    if (!take(")")) return false;
                }
            } else if (word("not") && i_ + 1 < end_ && tokens_[i_ + 1].is_word("null")) {
                i_ += 2;
                out.column.nullable = false;
            } else if (word("null")) {
                ++i_;
                out.column.nullable = true;
            } else if (word("primary") && i_ + 1 < end_ && tokens_[i_ + 1].is_word("key")) {
                i_ += 2;
                skip_clustering();
                if (word("asc") || word("desc")) ++i_;
                out.primary_key = true;
                out.column.nullable = false;
            } else if (word("unique")) {
                ++i_;
                skip_clustering();
                out.unique = true;
            } else if (word("constraint")) {
                // Passes the keyword and the name; the constraint itself is read on the next turn
                // of the loop.
                i_ += 2;
            } else if (word("default")) {
                ++i_;
                if (i_ >= end_) return false;
                // Finds where the default ends, with e one past its last token: a single token, a
                // parenthesized group, a sign with its operand, or a call such as getdate(). For
                // an unclosed group match() gives end_, so e becomes end_ + 1 and is refused
                // below.
                std::size_t e = i_ + 1;
                if (tokens_[i_].is_symbol("(")) e = match(i_) + 1;
                else if (tokens_[i_].is_symbol("-") || tokens_[i_].is_symbol("+")) e = i_ + 2;
                else if (tokens_[i_].kind == TokenKind::Word && e < end_ && tokens_[e].is_symbol("(")) e = match(e) + 1;
                if (e > end_) return false;
                std::string value = expression(i_, e);
                // A literal date-time becomes its stored form here, so the default is a constant
                // (ALTER TABLE ... ADD allows no other).
                const auto literal = e == i_ + 1 && tokens_[i_].kind == TokenKind::String ? parse_datetime(tokens_[i_].text) : std::nullopt;
                // Anything but a single string that parses as a date-time is wrapped in rf_dt, so
                // the conversion is left to that function when the default is evaluated.
                if (is_datetime(out.column.type)) value = literal ? quote_string(format_datetime(*literal)) : "rf_dt(" + value + ")";
                if (out.column.type == SqlType::Bit) value = "rf_bit(" + value + ")";
                // SQLite requires parentheses around a default that is an expression, so they are
                // added in every case.
                constraints += " DEFAULT (" + value + ")";
                i_ = e;
            } else if (word("references")) {
                std::string references;
                if (!parse_references(references)) return false;
                constraints += " " + references;
            } else if (word("check")) {
                ++i_;
                std::string check;
                if (!parenthesized_expression(check)) return false;
                constraints += " CHECK " + check;
            } else if (word("collate")) {
                // The named collation is dropped; character columns get RF_CI below whatever was
                // written.
                i_ += 2;
            } else {
                break;
            }
        }
        if (out.column.identity) {
            // SQLite ties a column to the rowid only if its type is exactly INTEGER, so the
            // declared type is not written here. It is still held in out.column.
            out.sql = quote_identifier(out.column.name) + " INTEGER PRIMARY KEY AUTOINCREMENT" + constraints;
        } else {
            out.sql = quote_identifier(out.column.name) + " " + declared +
                      (is_character(out.column.type) ? " COLLATE RF_CI" : "") + constraints;
        }
        return true;
    }

    // Tokens, catalogue and options are held by reference and must outlive the parser, which both
    // functions below build and use within one expression.
    const std::vector<Token>& tokens_;
    std::size_t i_;
    std::size_t end_;
    Catalogue& catalogue_;
    const TranslateOptions& options_;
    // Kept apart from the table's SQL, because an index can only be created once its table exists.
    std::vector<std::string> unique_indexes_;
    std::string index_schema_;
    // Seed and increment belong to the table rather than to one column, so run() can read them
    // after all columns are parsed.
    std::int64_t seed_ = 1;
    std::int64_t increment_ = 1;
};

}  // namespace

// Test the result's error before running its statements: a refused increment leaves the list
// already filled.
TableDefinition translate_create_table(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                       Catalogue& catalogue, const TranslateOptions& options) {
    return TableParser(tokens, begin, end, catalogue, options).run();
}

// The same parser and result type as for CREATE TABLE, with begin on the ALTER token.
TableDefinition translate_add_columns(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                      Catalogue& catalogue, const TranslateOptions& options) {
    return TableParser(tokens, begin, end, catalogue, options).add_columns();
}

}  // namespace rowfeed::server
