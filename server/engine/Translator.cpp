/*
 * Turns the tokens of one T-SQL statement into SQLite SQL and gathers what goes with it: the
 * statement kind, its tables and target, the values it assigns and hints on its result columns. An
 * OUTPUT clause or a TOP n PERCENT is cut out first, the remaining tokens go through a Rewriter,
 * and the cut part is appended again in SQLite's form. The Rewriter leaves its tokens as they are
 * and records edits per token (text before, text after, replacement, dropped), which are joined
 * into SQL at the end. The passes depend on each other: prefixes are dropped before tables are
 * found, tables give columns their types, and types decide arithmetic and conversions. An error
 * found on the way is stored and returned in place of the SQL.
 */
#include "server/engine/Translator.h"

#include "server/engine/Errors.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Temporal.h"
#include "server/engine/TypeRules.h"
#include "server/engine/Unsupported.h"

#include <algorithm>
#include <cstdlib>
#include <array>
#include <set>
#include <span>

namespace rowfeed::server {

namespace {

// Words that are neither an alias nor, CASE and NULL aside, the start of an operand. Without WHERE
// in this list, FROM t WHERE a = 1 would give t the alias WHERE. The size is written out, so an
// entry added without raising it does not compile.
constexpr std::array<std::string_view, 48> keywords = {
    "select", "from", "where", "group", "order", "by", "having", "union", "all", "distinct", "top",
    "into", "values", "insert", "update", "delete", "set", "join", "inner", "left", "right", "outer",
    "full", "cross", "on", "and", "or", "not", "null", "is", "in", "like", "between", "exists", "as",
    "case", "when", "then", "else", "end", "asc", "desc", "with", "except", "intersect", "option",
    "for", "escape"};

// A bracketed or quoted token is no keyword whatever its text, so [order] stays usable as a name.
// The Rewriter asks this once per token and keeps the answers in keyword_.
bool is_keyword(const Token& t) {
    if (t.kind != TokenKind::Word) return false;
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view k) { return k.size() == t.text.size() && iequals(k, t.text); });
}

// The forms !< and !> exist in T-SQL but not in SQLite. They count as comparisons here so that
// their operands get the same conversions as those of >= and <=, which rewrite_symbol puts in
// their place.
bool is_comparison(const Token& t) {
    if (t.kind != TokenKind::Symbol) return false;
    return t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == ">" ||
           t.text == "<=" || t.text == ">=" || t.text == "!<" || t.text == "!>";
}

struct FunctionName {
    const char* tsql;
    const char* sqlite;
};

// Functions whose call needs nothing but another name; those whose arguments change too are
// handled in rewrite_function before this table is searched. Names that begin with rf_ are not
// SQLite built-ins, so the connection that runs the SQL has to provide them.
constexpr FunctionName renamed_functions[] = {
    {"getdate", "rf_getdate"}, {"getutcdate", "rf_getdate"}, {"current_timestamp", "rf_getdate"},
    {"isnull", "ifnull"}, {"len", "rf_len"}, {"datalength", "rf_datalength"}, {"substring", "substr"},
    {"left", "rf_left"}, {"right", "rf_right"}, {"space", "rf_space"}, {"replicate", "rf_replicate"},
    {"charindex", "rf_charindex"}, {"ascii", "unicode"}, {"ceiling", "ceil"}, {"power", "pow"},
    {"count_big", "count"}, {"isnumeric", "rf_isnumeric"}, {"eomonth", "rf_eomonth"}, {"newid", "rf_newid"},
    {"string_agg", "rf_string_agg"}, {"upper", "rf_upper"}, {"lower", "rf_lower"}, {"scope_identity", "rf_scope_identity"},
    {"error_number", "rf_error_number"}, {"error_severity", "rf_error_severity"}, {"error_state", "rf_error_state"},
    {"error_line", "rf_error_line"}, {"error_message", "rf_error_message"}, {"error_procedure", "rf_error_procedure"}, {"year", "rf_year"}, {"month", "rf_month"}, {"day", "rf_day"},
};

// Functions whose first argument is a date part written as a bare word.
constexpr std::string_view date_part_functions[] = {"dateadd", "datediff", "datepart", "datename"};

// Functions that type_of passes to string_function_type. The list decides whether a '+' beside
// such a call can be seen as a concatenation, so a string function left out of it has an unknown
// type there.
constexpr std::string_view string_functions[] = {
    "upper", "lower", "ltrim", "rtrim", "trim", "substring", "substr", "left", "right", "replace",
    "reverse", "space", "replicate", "char", "nchar", "stuff", "str", "quotename", "concat",
};

bool contains(std::span<const std::string_view> list, std::string_view word) {
    return std::any_of(list.begin(), list.end(), [&](std::string_view w) { return iequals(w, word); });
}

// Each type as its bare name declares it, parsed once.
const ColumnInfo& declared_by_name(SqlType type) {
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe. The array is indexed by the enumerator's value and sized from UniqueIdentifier,
    // so a SqlType with a higher value would index past its end.
    static const auto types = [] {
        std::array<ColumnInfo, static_cast<std::size_t>(SqlType::UniqueIdentifier) + 1> all;
        for (std::size_t k = 0; k < all.size(); ++k) parse_type(type_name(static_cast<SqlType>(k)), all[k]);
        return all;
    }();
    return types[static_cast<std::size_t>(type)];
}

// A length of 0 means the length that the bare type name declares, so a caller that computes a
// length has to raise it to at least 1 first, as type_of does for the literal ''.
ColumnInfo make_type(SqlType type, std::uint32_t length = 0, bool nullable = true) {
    ColumnInfo c = declared_by_name(type);
    if (length) c.length = length;
    c.nullable = nullable;
    return c;
}

}  // namespace

// A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier early.
std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The same doubling for single quotes: it's becomes 'it''s'. The text passed in is the bare value
// without its surrounding quotes.
std::string quote_string(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

namespace {

// Holds one statement and the edits to it in vectors that run parallel to the tokens. Edits pile
// up and are not reset, so an object serves for one call of run or run_expression. A dropped token
// loses its own text but still emits what was put before and after it; a token listed in skip_
// already has its final replacement, which the token pass must not overwrite.
class Rewriter {
public:
    // Copies the tokens from begin up to end, so index 0 is the first token of the statement
    // wherever it stood in the batch. The catalogue and the options are held by reference and must
    // outlive the object. The edit vectors take their size from t_, which therefore has to stay
    // declared before them.
    Rewriter(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, Catalogue& catalogue,
             const TranslateOptions& options)
        : t_(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(end)),
          catalogue_(catalogue), options_(options), pre_(t_.size()), post_(t_.size()), repl_(t_.size()),
          has_repl_(t_.size(), false), drop_(t_.size(), false), assignment_(t_.size(), false), keyword_(t_.size(), false) {
        for (std::size_t i = 0; i < t_.size(); ++i) keyword_[i] = is_keyword(t_[i]);
    }

    // Expects to be called once. When a pass has stored an error, sql stays unset, while the kind,
    // the tables and the target found so far are still returned.
    Translation run() {
        Translation out;
        if (t_.empty()) return out;
        out.kind = t_[0].is_word("select") ? StatementKind::Select
                 : t_[0].is_word("insert") ? StatementKind::Insert
                 : t_[0].is_word("update") ? StatementKind::Update
                 : t_[0].is_word("delete") ? StatementKind::Delete
                                           : StatementKind::Other;
        strip_schema_prefixes();
        collect_tables();
        out.tables = tables_;
        // Arithmetic goes before the assignments because wrap puts a later function outside an
        // earlier one: a smallint column set to a + b must become the conversion of the checked
        // sum, not a sum of converted parts.
        compute_arithmetic();
        if (out.kind == StatementKind::Insert) rewrite_insert(out);
        if (out.kind == StatementKind::Update) rewrite_update(out);
        if (out.kind == StatementKind::Delete) rewrite_delete(out);
        // Has to run before the token pass, since it turns name = value into an alias and drops
        // the '='; the token pass would otherwise treat that '=' as a comparison and convert its
        // operands.
        if (out.kind == StatementKind::Select) describe_select_list(out);
        rewrite_tokens();
        if (error_) {
            out.error = error_;
            return out;
        }
        // emit also stores in select_list_end the offset in the SQL just behind the select list.
        out.sql = emit(out.select_list_end);
        return out;
    }

    // The tokens translated alone, for a DEFAULT or CHECK expression.
    std::string run_expression() {
        // Tables are not collected and arithmetic is not planned here, so a column name has no
        // known type and operators are judged by the token pass alone, from the literals, typed
        // variables and calls beside them.
        rewrite_tokens();
        std::size_t unused = std::string::npos;
        return emit(unused);
    }

private:
    std::size_t size() const { return t_.size(); }
    // This and the next two tests answer false for an index past the end, so callers can look
    // ahead without checking the size first.
    bool symbol_at(std::size_t i, std::string_view s) const { return i < size() && t_[i].is_symbol(s); }
    bool word_at(std::size_t i, std::string_view w) const { return i < size() && t_[i].is_word(w); }
    bool keyword_at(std::size_t i) const { return i < size() && keyword_[i]; }

    // Index of the parenthesis that closes the one at open: in f ( a , ( b ) ) with open at 1 it
    // is 7. An unbalanced parenthesis gives size(), which is why callers that add 1 cap the result
    // with min.
    std::size_t match(std::size_t open) const {
        int depth = 0;
        for (std::size_t i = open; i < size(); ++i) {
            if (t_[i].is_symbol("(")) ++depth;
            else if (t_[i].is_symbol(")") && --depth == 0) return i;
        }
        return size();
    }

    // The mirror of match, scanning to the left; without a partner the result is 0. The loop tests
    // before it decrements, so that the unsigned index can visit 0 and then stop.
    std::size_t match_back(std::size_t close) const {
        int depth = 0;
        for (std::size_t i = close + 1; i-- > 0;) {
            if (t_[i].is_symbol(")")) ++depth;
            else if (t_[i].is_symbol("(") && --depth == 0) return i;
        }
        return 0;
    }

    // One past the last token of the operand starting at i.
    std::size_t primary_end(std::size_t i) const {
        while (i < size() && (t_[i].is_symbol("-") || t_[i].is_symbol("+") || t_[i].is_symbol("~"))) ++i;
        // Signs in front were taken as part of the operand, so for - a . b + c the result is 4,
        // the index of '+'. A sign with nothing behind it ends at size().
        if (i >= size()) return i;
        if (t_[i].is_symbol("(")) return std::min(size(), match(i) + 1);
        // Nested CASEs are counted so that the END of an inner one does not close the outer one. A
        // CASE without its END runs to the end of the statement.
        if (t_[i].is_word("case")) {
            int depth = 0;
            for (std::size_t k = i; k < size(); ++k) {
                if (t_[k].is_word("case")) ++depth;
                else if (t_[k].is_word("end") && --depth == 0) return k + 1;
            }
            return size();
        }
        if (t_[i].is_name() && symbol_at(i + 1, "(")) return std::min(size(), match(i + 1) + 1);
        // Takes in the parts of a dotted name, two tokens at a time, and t.* as well. A dot with
        // neither a name nor a star behind it is left outside the operand.
        std::size_t k = i + 1;
        while (t_[k - 1].is_name() && symbol_at(k, ".") && k + 1 < size() &&
               (t_[k + 1].is_name() || t_[k + 1].is_symbol("*")))
            k += 2;
        return k;
    }

    // First token of the operand ending at j.
    std::size_t primary_begin(std::size_t j) const {
        // A word before the opening parenthesis makes it a call, and the call starts at that word.
        // A keyword there is not part of the operand: in AND ( a ) the operand begins at the
        // parenthesis.
        if (t_[j].is_symbol(")")) {
            const std::size_t open = match_back(j);
            return open > 0 && t_[open - 1].kind == TokenKind::Word && !keyword_at(open - 1) ? open - 1 : open;
        }
        // Walks back to the CASE that this END closes, counting the ENDs of nested ones on the
        // way.
        if (t_[j].is_word("end")) {
            int depth = 0;
            for (std::size_t k = j + 1; k-- > 0;) {
                if (t_[k].is_word("end")) ++depth;
                else if (t_[k].is_word("case") && --depth == 0) return k;
            }
            return 0;
        }
        // Steps back over name and dot pairs: for a . b ending at b the operand starts at a.
        std::size_t k = j;
        while (k >= 2 && t_[k - 1].is_symbol(".") && t_[k - 2].is_name()) k -= 2;
        return k;
    }

    // Puts function( before token s and extra) after token e - 1. A second call on the same range
    // lands outside the first, so inner functions must be wrapped first: rf_fit with ", 10" and
    // then rf_cvt with ", 'binary(10)'" give rf_cvt(rf_fit(x, 10), 'binary(10)'). An empty range,
    // or one that runs past the end, is left alone.
    void wrap(std::size_t s, std::size_t e, std::string_view function, std::string_view extra = {}) {
        if (s >= e || e > size()) return;
        pre_[s] = std::string(function) + "(" + pre_[s];
        post_[e - 1] += std::string(extra) + ")";
    }

    // A table name or alias token: dbo.T, db.dbo.T and db..T all name T.
    void strip_schema_prefixes() {
        // The longer forms are tested first: db..T drops three tokens and db.dbo.T drops four. Of
        // the two-part names just dbo.T is shortened, because x.y may be an alias and its column.
        // A name behind a dot is passed over, so that the middle of a dotted name is not taken for
        // its start.
        for (std::size_t i = 0; i + 2 < size(); ++i) {
            if (!t_[i].is_name() || (i > 0 && t_[i - 1].is_symbol("."))) continue;
            if (t_[i + 1].is_symbol(".") && t_[i + 2].is_symbol(".") && i + 3 < size() && t_[i + 3].is_name()) {
                drop_[i] = drop_[i + 1] = drop_[i + 2] = true;
            } else if (t_[i + 1].is_symbol(".") && t_[i + 2].is_name() && symbol_at(i + 3, ".") &&
                       i + 4 < size() && t_[i + 4].is_name()) {
                drop_[i] = drop_[i + 1] = drop_[i + 2] = drop_[i + 3] = true;
            } else if (iequals(t_[i].text, "dbo") && t_[i + 1].is_symbol(".") && t_[i + 2].is_name()) {
                drop_[i] = drop_[i + 1] = true;
            }
        }
    }

    // Tells whether a dot that will still be written stands before the name. After dbo. has been
    // dropped, the table name counts as unqualified again.
    bool qualified(std::size_t i) const { return i >= 2 && t_[i - 1].is_symbol(".") && !drop_[i - 1]; }

    void collect_tables() {
        for (std::size_t i = 0; i < size(); ++i) {
            // A name before a parenthesis is normally a function call. After INTO or TABLE the
            // parenthesis opens a column list instead, as in INSERT INTO t (a), and a name
            // starting with '#' is taken for a temporary table in any place.
            const bool named_before_list = i > 0 && (t_[i - 1].is_word("into") || t_[i - 1].is_word("table"));
            if (!t_[i].is_name() || qualified(i) || (symbol_at(i + 1, "(") && !named_before_list && t_[i].text[0] != '#') ||
                (symbol_at(i + 1, ".") && !drop_[i + 1]))
                continue;
            if (t_[i].kind == TokenKind::Word && keyword_at(i)) continue;
            // The catalogue decides what is a table; a name it does not know is passed over.
            // References are kept in the order they are written, and resolve gives the earlier one
            // precedence.
            const TableInfo* table = catalogue_.find(t_[i].text);
            if (!table) continue;
            TableRef ref{table, t_[i].text};
            std::size_t a = i + 1;
            if (word_at(a, "as")) ++a;
            // AS is optional. Without it the next name is the alias unless it is a keyword, as in
            // FROM t WHERE, or has a parenthesis behind it.
            if (a < size() && t_[a].is_name() && !keyword_at(a) && !symbol_at(a + 1, "(")) ref.alias = t_[a].text;
            tables_.push_back(ref);
        }
    }

    // The column a name (or a qualified name ending at i) refers to.
    const ColumnInfo* resolve(std::size_t s, std::size_t e) const {
        // The pointer leads into the catalogue's table or the options' variables and is not owned
        // by the caller. Null means that the range is no plain name or that the name is unknown;
        // callers then leave the value unconverted or fall back to type_of.
        if (e == 0 || e > size()) return nullptr;
        const std::size_t last = e - 1;
        if (t_[last].kind == TokenKind::Variable && s == last && options_.variables) {
            // The lookup uses the lower-case name, so the keys of the variables map have to be in
            // lower case.
            const auto it = options_.variables->find(to_lower(t_[last].text));
            return it == options_.variables->end() ? nullptr : &it->second;
        }
        if (!t_[last].is_name()) return nullptr;
        // A three-token range is qualifier, dot and column. The first table whose alias or name
        // fits the qualifier decides: when it lacks the column the answer is null, and later
        // tables are not tried.
        if (e - s == 3 && t_[s + 1].is_symbol(".")) {
            for (const auto& ref : tables_) {
                if (iequals(ref.alias, t_[s].text) || iequals(ref.table->name, t_[s].text)) {
                    const int c = ref.table->find_column(t_[last].text);
                    return c < 0 ? nullptr : &ref.table->columns[static_cast<std::size_t>(c)];
                }
            }
            return nullptr;
        }
        if (e - s != 1) return nullptr;
        // An unqualified name belongs to the first table in the statement that has such a column.
        for (const auto& ref : tables_) {
            const int c = ref.table->find_column(t_[last].text);
            if (c >= 0) return &ref.table->columns[static_cast<std::size_t>(c)];
        }
        return nullptr;
    }

    // A double-quoted token is a string when QUOTED_IDENTIFIER is off and a name when it is on.
    // Code that asks for a literal has to use this test and not the token kind alone.
    bool is_string_literal(std::size_t i) const {
        return t_[i].kind == TokenKind::String || (t_[i].kind == TokenKind::DoubleQuoted && !options_.quoted_identifier);
    }

    std::optional<ColumnInfo> cast_type(std::size_t s, std::size_t e) const {
        // s is cast/convert, s+1 the open paren, e one past the close paren.
        std::string type;
        if (t_[s].is_word("convert") || t_[s].is_word("try_convert")) {
            for (std::size_t k = s + 2; k < e - 1 && !t_[k].is_symbol(","); ++k) type += t_[k].text;
        } else {
            // The AS that counts stands directly inside the outer parentheses. In cast(cast(x as
            // int) as money) the inner AS is at depth 2 and is passed over, which leaves money as
            // the type.
            int depth = 0;
            std::size_t as = e;
            for (std::size_t k = s + 1; k < e; ++k) {
                if (t_[k].is_symbol("(")) ++depth;
                else if (t_[k].is_symbol(")")) --depth;
                else if (depth == 1 && t_[k].is_word("as")) { as = k; break; }
            }
            for (std::size_t k = as + 1; k < e - 1; ++k) type += t_[k].text;
        }
        ColumnInfo c;
        // A type without a length gets the default of 30 here as well, so that the type seen for a
        // cast agrees with the conversion that rewrite_function writes for it.
        if (!parse_type(with_default_length(type), c)) return std::nullopt;
        return c;
    }

    // The type an operand shows by itself, as far as it can be seen without running it.
    std::optional<ColumnInfo> type_of(std::size_t s, std::size_t e) const {
        // No result means that the type cannot be told, and callers then make no assumption about
        // the value. The tests go from a single token over a parenthesis, a sign and an arithmetic
        // chain to a call; the order matters because (a) + (b) also begins with a parenthesis.
        if (s >= e) return std::nullopt;
        if (e - s == 1) {
            const Token& t = t_[s];
            // 'abc' is a varchar(3). An empty literal counts as length 1, since make_type reads 0
            // as no length given.
            if (is_string_literal(s)) return make_type(SqlType::VarChar, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(t.text.size())), false);
            if (t.kind == TokenKind::Number) return literal_number_type(t.text);
            // The token's text holds the hexadecimal digits, two for a byte.
            if (t.kind == TokenKind::Hex) return make_type(SqlType::VarBinary, std::max<std::uint32_t>(1, static_cast<std::uint32_t>(t.text.size() / 2)), false);
            // A bare NULL shows as int, as in SQL Server. Code that must tell NULL from a number
            // has to test for the word itself, as is_numeric does.
            if (t.is_word("null")) return make_type(SqlType::Int);
            if (t.kind == TokenKind::Variable) {
                const std::string v = to_lower(t.text);
                if (v == "@@identity") {
                    ColumnInfo c;
                    parse_type("numeric(38,0)", c);
                    return c;
                }
                if (v == "@@rowcount" || v == "@@trancount" || v == "@@error" || v == "@@textsize" || v == "@@options") return make_type(SqlType::Int, 0, false);
                if (v == "@@spid") return make_type(SqlType::SmallInt, 0, false);
                if (v == "@@version" || v == "@@servername") return make_type(SqlType::VarChar, 256, false);
            }
            if (const ColumnInfo* c = resolve(s, e)) return *c;
            return std::nullopt;
        }
        // The closing parenthesis must be the last token of the range; in (a) + (b) it is not, and
        // the range goes on to the arithmetic test.
        if (t_[s].is_symbol("(") && match(s) + 1 == e) return type_of(s + 1, e - 1);
        if ((t_[s].is_symbol("-") || t_[s].is_symbol("+")) && primary_end(s) == e) return type_of(s + 1, e);
        // An operator right behind the first operand makes the range a chain. The null pointer
        // says that the result type alone is wanted and no operation is to be recorded.
        if (const std::size_t first = primary_end(s); first < e && is_arithmetic(first)) return fold_chain(s, e, nullptr);
        if (t_[s].kind == TokenKind::Word && symbol_at(s + 1, "(") && match(s + 1) + 1 == e) {
            const std::string f = to_lower(t_[s].text);
            const std::size_t arg_end = first_argument_end(s + 1);
            if (f == "count") return make_type(SqlType::Int, 0, false);
            if (f == "count_big") return make_type(SqlType::BigInt, 0, false);
            if (f == "getdate" || f == "getutcdate") return make_type(SqlType::DateTime, 0, false);
            if (f == "dateadd") return make_type(SqlType::DateTime);
            if (f == "scope_identity") {
                ColumnInfo c;
                parse_type("numeric(38,0)", c);
                return c;
            }
            if (f == "len" || f == "datalength" || f == "charindex" || f == "ascii" || f == "unicode" ||
                f == "datediff" || f == "datepart" || f == "year" || f == "month" || f == "day")
                return make_type(SqlType::Int);
            if (f == "cast" || f == "convert" || f == "try_cast" || f == "try_convert") return cast_type(s, e);
            if (f == "isnumeric") return make_type(SqlType::Int, 0, false);
            if (f == "datename") return make_type(SqlType::VarChar, 30);
            if (f == "eomonth") return make_type(SqlType::Date);
            if (f == "newid") return make_type(SqlType::UniqueIdentifier, 0, false);
            if (f == "string_agg") return make_type(SqlType::VarChar, max_inline_length);
            if (f == "error_number" || f == "error_severity" || f == "error_state" || f == "error_line") return make_type(SqlType::Int);
            if (f == "error_message") return make_type(SqlType::VarChar, 4000);
            if (f == "error_procedure") return make_type(SqlType::VarChar, 128);
            if (contains(string_functions, f)) return string_function_type(f, s, e, arg_end);
            // These functions take their type from an argument. The code below picks that
            // argument, then widens the type the way SQL Server does for SUM and AVG.
            if (f == "sum" || f == "min" || f == "max" || f == "avg" || f == "abs" || f == "round" ||
                f == "isnull" || f == "coalesce" || f == "floor" || f == "ceiling") {
                std::size_t a = s + 2;
                if (word_at(a, "distinct")) ++a;
                std::size_t a_end = arg_end;
                if (f == "isnull" || f == "coalesce") {
                    // The first argument that is not a bare NULL gives the type.
                    for (auto [is, ie] : split_items(s + 2, e - 1)) {
                        a = is;
                        a_end = ie;
                        if (!(ie - is == 1 && t_[is].is_word("null"))) break;
                    }
                }
                auto arg = type_of(a, a_end);
                if (!arg) return std::nullopt;
                // The result is computed, so it is no identity column even when its argument is
                // one, and it counts as nullable because an aggregate over no rows is NULL.
                arg->identity = false;
                arg->nullable = true;
                if ((f == "sum" || f == "avg") && (arg->type == SqlType::TinyInt || arg->type == SqlType::SmallInt || arg->type == SqlType::Bit))
                    return make_type(SqlType::Int);
                if ((f == "sum" || f == "avg") && arg->type == SqlType::SmallMoney) return make_type(SqlType::Money);
                if ((f == "sum" || f == "avg") && arg->type == SqlType::Real) return make_type(SqlType::Float);
                // SUM and AVG of decimals get the full precision, and AVG at least six decimals:
                // for a numeric(10,2) SUM is numeric(38,2) and AVG is numeric(38,6).
                // is_exact_aggregate passes the same scale to the function that computes them.
                if ((f == "sum" || f == "avg") && (arg->type == SqlType::Numeric || arg->type == SqlType::Decimal)) {
                    arg->precision = 38;
                    if (f == "avg") arg->scale = std::max<std::uint8_t>(arg->scale, 6);
                }
                if (arg->type == SqlType::Char && f != "isnull") arg->type = SqlType::VarChar;
                return arg;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }


    // An integer literal is an int when it fits and a numeric(n,0) otherwise; one with a
    // point is numeric of its digits and scale, one with an exponent a float.
    static ColumnInfo literal_number_type(const std::string& text) {
        // Leading zeros do not count as digits: 12.50 is numeric(4,2), 0.05 is numeric(2,2) and
        // 007 is an int of precision 1. The number 3000000000 is too large for an int and becomes
        // numeric(10,0).
        if (text.find_first_of("eE") != std::string::npos) return make_type(SqlType::Float, 0, false);
        const auto dot = text.find('.');
        std::size_t first = text.find_first_not_of('0');
        // The count starts at the first digit that is not zero, but no later than the point. For a
        // literal made of zeros it starts at the end, which gives no integral digits; the
        // precision is then raised to 1.
        if (first == std::string::npos || (dot != std::string::npos && first > dot)) first = dot == std::string::npos ? text.size() : dot;
        const int integral = static_cast<int>((dot == std::string::npos ? text.size() : dot) - first);
        const int scale = dot == std::string::npos ? 0 : static_cast<int>(text.size() - dot - 1);
        ColumnInfo c = make_type(SqlType::Int, 0, false);
        std::int64_t whole = 0;
        if (dot == std::string::npos && parse_whole_number(text, whole) && whole <= INT32_MAX) {
            c.precision = static_cast<std::uint8_t>(std::max(integral, 1));     // its shape among decimals
            return c;
        }
        c.type = SqlType::Numeric;
        // Scale and precision are both held to 38, the largest precision of a numeric, before they
        // are narrowed to eight bits.
        c.scale = static_cast<std::uint8_t>(std::min(scale, 38));
        c.precision = static_cast<std::uint8_t>(std::clamp(integral + scale, 1, 38));
        return c;
    }

    // The result type of a string function: REPLICATE, SPACE, STUFF and REPLACE give up to
    // 8,000 bytes unless their text is a (max) type; CONCAT adds up its arguments.
    std::optional<ColumnInfo> string_function_type(const std::string& f, std::size_t s, std::size_t e, std::size_t arg_end) const {
        // The first argument decides for functions that cannot be sized by name. SPACE, CHAR,
        // NCHAR and CONCAT are settled before it is looked at.
        if (f == "space") return make_type(SqlType::VarChar, max_inline_length);
        if (f == "char" || f == "nchar") return make_type(SqlType::Char, 1);
        if (f == "concat") {
            std::uint32_t length = 0;
            for (auto [is, ie] : split_items(s + 2, e - 1)) {
                const auto arg = type_of(is, ie);
                if (arg && arg->type == SqlType::Text) return make_type(SqlType::Text);
                // An argument that is no string, or whose type is unknown, is counted as 30
                // characters: CONCAT('ab', 5) gives 2 + 30, a varchar(32). The sum is then held
                // between 1 and the inline maximum.
                length += arg && is_character(arg->type) ? arg->length : 30;
            }
            return make_type(SqlType::VarChar, std::clamp<std::uint32_t>(length, 1, max_inline_length), false);
        }
        const auto arg = type_of(s + 2, arg_end);
        if (arg && arg->type == SqlType::Text) return make_type(SqlType::Text);
        // Functions that can lengthen their text, and text of unknown type, get the inline
        // maximum. The others, such as UPPER or LEFT, keep the length of their first argument.
        if (f == "replicate" || f == "stuff" || f == "replace" || !arg || !is_character(arg->type))
            return make_type(SqlType::VarChar, max_inline_length);
        return make_type(SqlType::VarChar, arg->length);
    }

    bool is_arithmetic(std::size_t i) const {
        // Looks at the token's text alone, so the star of SELECT * passes too. chain_end therefore
        // also requires an operand behind the operator. Symbols of two characters, such as <=, are
        // kept out by the length test.
        if (i >= size() || t_[i].kind != TokenKind::Symbol || t_[i].text.size() != 1) return false;
        const char c = t_[i].text[0];
        return c == '+' || c == '-' || c == '*' || c == '/' || c == '%';
    }

    // Whether an operand can begin at i: a value, a name, a call, a CASE or a parenthesis.
    bool starts_operand(std::size_t i) const {
        // Any number of signs may come first; what follows them decides. CASE and NULL are the two
        // keywords that begin a value.
        if (i >= size()) return false;
        const Token& t = t_[i];
        if (t.is_symbol("-") || t.is_symbol("+") || t.is_symbol("~")) return starts_operand(i + 1);
        switch (t.kind) {
        case TokenKind::Word: return !keyword_at(i) || t.is_word("case") || t.is_word("null");
        case TokenKind::Symbol: return t.text == "(";
        case TokenKind::DoubleQuoted: case TokenKind::Bracketed: case TokenKind::String: case TokenKind::Number:
        case TokenKind::Hex: case TokenKind::Variable: return true;
        }
        return false;
    }

    // Whether token i-1 belongs to an operand that i continues (so i starts no expression).
    bool continues_operand(std::size_t i) const {
        // An expression can begin after a keyword, a comma, an opening parenthesis or a
        // comparison, but not after a name, a literal, an operator, a closing parenthesis or END.
        // This keeps compute_arithmetic from starting again at b in a + b.
        if (i == 0) return false;
        const Token& p = t_[i - 1];
        if (p.kind == TokenKind::Symbol) return p.text == ")" || p.text == "." || is_arithmetic(i - 1);
        if (p.kind != TokenKind::Word) return true;
        // PRINT, RETURN, IF and WHILE are not in the keyword list. Without this one, PRINT a + b
        // would look as if a continued the word before it, and the addition would not be planned.
        static constexpr std::string_view leading_words[] = {"print", "return", "if", "while", "top"};
        return (!keyword_at(i - 1) && !contains(leading_words, p.text)) || p.is_word("end");
    }

    // One past the operands and operators + - * / % that follow each other from i.
    std::size_t chain_end(std::size_t i) const {
        // Equal to primary_end(i) when no operation follows, which compute_arithmetic uses as its
        // sign that there is nothing to do. In SELECT a * FROM the star has no operand behind it
        // and is left out.
        std::size_t e = primary_end(i);
        while (is_arithmetic(e) && starts_operand(e + 1)) e = primary_end(e + 1);
        return e;
    }

    // A range of tokens, with end one past the last, and its type; an empty type means unknown.
    struct Operand {
        std::size_t begin, end;
        std::optional<ColumnInfo> type;
    };

    // An operation SQLite would compute differently from SQL Server, to be computed by the
    // checked function of its result type.
    struct Operation {
        // begin and end span both operands, and op is the operator's index between them. For an
        // operation on the result of an earlier one, begin is where that earlier one began.
        std::size_t begin, op, end;
        ColumnInfo type;
        Arithmetic arithmetic;
    };

    // The type of a chain of operations with * / % before + -, left to right; the operations
    // that need a checked function are added to operations, inner ones first.
    std::optional<ColumnInfo> fold_chain(std::size_t s, std::size_t e, std::vector<Operation>* operations) const {
        // Products are folded at once, while sums wait in terms. For a + b * c - d the loop
        // records b * c and leaves the terms a, b * c and d; the last loop then adds a + b * c and
        // subtracts d. The order of recording is thus *, +, -, which wrap needs.
        std::vector<Operand> terms;
        std::vector<std::size_t> additive_ops;
        std::size_t p = s;
        Operand current{p, primary_end(p), type_of(p, primary_end(p))};
        for (p = current.end; p < e && is_arithmetic(p); p = current.end) {
            const std::size_t next_end = primary_end(p + 1);
            Operand right{p + 1, next_end, type_of(p + 1, next_end)};
            const char op = t_[p].text[0];
            if (op == '*' || op == '/' || op == '%') {
                current = combine(current, p, right, operations);
            } else {
                terms.push_back(current);
                additive_ops.push_back(p);
                current = right;
            }
        }
        // Tokens left over behind the chain mean that the range is more than arithmetic, so it has
        // no type here.
        if (p != e) return std::nullopt;
        terms.push_back(current);
        Operand total = terms[0];
        for (std::size_t k = 0; k < additive_ops.size(); ++k) total = combine(total, additive_ops[k], terms[k + 1], operations);
        return total.type;
    }

    // The result covers both operands even when its type is unknown, and an unknown type carries
    // on through the operations built on it, which are then left to SQLite. An operation is
    // recorded only if the caller wants the list and its arithmetic is not Plain.
    Operand combine(const Operand& left, std::size_t op, const Operand& right, std::vector<Operation>* operations) const {
        Operand out{left.begin, right.end, std::nullopt};
        if (!left.type || !right.type) return out;
        const auto result = operator_result(*left.type, t_[op].text[0], *right.type);
        if (!result) return out;
        out.type = result->type;
        // Without ANSI_WARNINGS an overflow or a division by zero gives NULL.
        out.type->nullable = left.type->nullable || right.type->nullable || !options_.ansi_warnings;
        if (operations && result->arithmetic != Arithmetic::Plain)
            operations->push_back(Operation{left.begin, op, right.end, result->type, result->arithmetic});
        return out;
    }

    // A number literal with more digits than a double holds reaches an exact operation as
    // text, which the operation reads digit by digit.
    void keep_literal_digits(std::size_t s, std::size_t e) {
        // A double keeps 15 significant digits, so longer literals are the ones at risk. The
        // operand must be a lone number or a minus and a number; the minus moves into the text and
        // its token is dropped, while text already put before that token is still written.
        const std::size_t number = e - s == 2 && t_[s].is_symbol("-") ? s + 1 : s;
        if (number + 1 != e || t_[number].kind != TokenKind::Number || significant_digits(t_[number].text) <= 15) return;
        // The token pass does nothing to a number token, so this replacement stays without an
        // entry in skip_.
        has_repl_[number] = true;
        repl_[number] = quote_string((number == s ? "" : "-") + t_[number].text);
        if (number != s) drop_[s] = true;
    }

    // Turns a * b into a call with the operator as text in the middle: rf_int(a , '*', b, 'int').
    // Listing the operator in checked_ keeps rewrite_symbol from treating it a second time as a
    // division or a concatenation.
    void apply_operation(const Operation& o) {
        checked_.insert(o.op);
        has_repl_[o.op] = true;
        repl_[o.op] = ", " + quote_string(t_[o.op].text) + ",";
        if (o.arithmetic == Arithmetic::Integer) return wrap(o.begin, o.end, "rf_int", ", " + quote_string(type_name(o.type.type)));
        keep_literal_digits(o.begin, o.op);
        keep_literal_digits(o.op + 1, o.end);
        // The decimal function gets the precision and scale of the result and a type name, so an
        // addition ends in ", precision, scale, 'numeric'". Money types go by their own name and
        // decimal goes by numeric.
        const auto [precision, scale] = decimal_shape(o.type);
        wrap(o.begin, o.end, "rf_dec", ", " + std::to_string(precision) + ", " + std::to_string(scale) + ", " +
                                           quote_string(is_exact_decimal(o.type.type) && o.type.type != SqlType::Decimal ? type_name(o.type.type) : "numeric"));
    }

    // Every chain of arithmetic in the statement, at any depth, computed as its types say.
    void compute_arithmetic() {
        // The loop does not jump over a chain it has found, so chains inside its parentheses,
        // calls and CASEs are reached later. Outer ones being wrapped first does no harm there,
        // because the brackets around an inner chain are tokens of their own and the two do not
        // share a first or last token.
        for (std::size_t i = 0; i < size(); ++i) {
            if (!starts_operand(i) || continues_operand(i)) continue;
            const std::size_t e = chain_end(i);
            if (e == primary_end(i)) continue;
            std::vector<Operation> operations;
            fold_chain(i, e, &operations);
            for (const auto& o : operations) apply_operation(o);
        }
    }

    // Given the opening parenthesis, finds the comma behind the first argument, or the closing
    // parenthesis when there is one argument. Commas of nested calls are at a greater depth and do
    // not count.
    std::size_t first_argument_end(std::size_t open) const {
        int depth = 0;
        for (std::size_t k = open; k < size(); ++k) {
            if (t_[k].is_symbol("(")) ++depth;
            else if (t_[k].is_symbol(")") && --depth == 0) return k;
            else if (depth == 1 && t_[k].is_symbol(",")) return k;
        }
        return size();
    }

    bool is_stringy(std::size_t s, std::size_t e) const {
        if (s >= e) return false;
        // An operand of a '+' that has already become || counts as text even if its type is
        // unknown. In 'a' + @u + @v with untyped variables, the first '+' marks @u, and that is
        // how the second one is recognised as a concatenation.
        if (concatenated_.count(s)) return true;
        const auto type = type_of(s, e);
        return type && is_character(type->type);
    }

    // An operand known to be a number: then '+' adds, and a string beside it converts.
    bool is_numeric(std::size_t s, std::size_t e) const {
        // NULL is excluded although type_of calls it an int: 'a' + NULL has to stay a
        // concatenation.
        if (s >= e || concatenated_.count(s) || (e - s == 1 && t_[s].is_word("null"))) return false;
        const auto type = type_of(s, e);
        return type && (is_integer(type->type) || is_exact_decimal(type->type) || type->type == SqlType::Float ||
                        type->type == SqlType::Real);
    }

    // Splits [s, e) at commas of depth 0.
    std::vector<std::pair<std::size_t, std::size_t>> split_items(std::size_t s, std::size_t e) const {
        // Empty items are left out, so ( ) gives no item and a , , b gives two. Callers that
        // compare counts are comparing the items really written. A kept item beyond the first has
        // its comma directly before it.
        std::vector<std::pair<std::size_t, std::size_t>> items;
        int depth = 0;
        std::size_t start = s;
        for (std::size_t k = s; k < e; ++k) {
            if (t_[k].is_symbol("(")) ++depth;
            else if (t_[k].is_symbol(")")) --depth;
            else if (depth == 0 && t_[k].is_symbol(",")) {
                if (k > start) items.emplace_back(start, k);
                start = k + 1;
            }
        }
        if (start < e) items.emplace_back(start, e);
        return items;
    }

    // A value assigned to a column of that type converts as SQL Server converts it.
    void convert_for_column(std::size_t s, std::size_t e, const ColumnInfo& column) {
        // The column's type picks the conversion. The branches are tried in order, and some
        // conditions change the edits or store an error as they are tested, so they cannot be
        // reordered freely. NULL fits the types handled here and passes through as it is.
        if (s >= e) return;
        if (e - s == 1 && t_[s].is_word("null")) return;
        const bool single = e - s == 1;
        // A string literal or a variable may hold text whatever the column needs, so for number
        // columns it is converted without first asking whether its type fits.
        const bool textual = single && (is_string_literal(s) || t_[s].kind == TokenKind::Variable);
        if (is_datetime(column.type)) {
            // A literal that is no date is reported now, before the statement runs. Other values
            // are checked by rf_dt at run time.
            if (single && is_string_literal(s) && !parse_datetime(t_[s].text)) {
                error_ = make_error(241, 16, 1, "Conversion failed when converting date and/or time from character string.");
                return;
            }
            wrap(s, e, "rf_dt");
        } else if (is_temporal(column.type) || column.type == SqlType::UniqueIdentifier) {
            wrap(s, e, "rf_cvt", ", " + quote_string(declared_type(column)));
        } else if (column.type == SqlType::Bit) {
            wrap(s, e, "rf_bit");
        } else if (column.type == SqlType::Real && !textual) {
            wrap(s, e, "rf_real");
        } else if (is_exact_decimal(column.type) && keep_exact_literal(s, e, column)) {
            // Kept as text: SQLite would read the literal as a double and lose digits.
        } else if ((is_integer(column.type) || is_exact_decimal(column.type)) && column.type != SqlType::Bit && !textual) {
            if (!fits_column(s, e, column)) wrap(s, e, "rf_cvt", ", " + quote_string(declared_type(column)));
        } else if ((is_integer(column.type) || is_exact_decimal(column.type) || column.type == SqlType::Float ||
                    column.type == SqlType::Real) && textual) {
            wrap(s, e, "rf_cvt", ", " + quote_string(declared_type(column)));
        } else if ((is_character(column.type) || is_binary(column.type)) && column.type != SqlType::Text &&
                   column.type != SqlType::Image) {
            // A value longer than its column is an error, as in SQL Server, never cut silently.
            if (single && (is_string_literal(s) || t_[s].kind == TokenKind::Hex) && options_.ansi_warnings) {
                // Two digits make a byte and an odd digit counts as a whole one: 0xABC takes (3 +
                // 1) / 2 = 2 bytes. A literal is measured here and needs no check at run time.
                // With ANSI_WARNINGS off it is left to rf_fit below.
                const std::size_t bytes = t_[s].kind == TokenKind::Hex ? (t_[s].text.size() + 1) / 2 : t_[s].text.size();
                if (bytes > column.length) error_ = make_error(8152, 16, 14, "String or binary data would be truncated.");
                else if (column.type == SqlType::Binary && t_[s].kind == TokenKind::Hex) pad_binary_literal(s, column.length);
                return;
            }
            if (!(single && t_[s].kind == TokenKind::Number)) wrap(s, e, "rf_fit", ", " + std::to_string(column.length));
            // Wrapped after rf_fit, so the length is checked on the value as given and the
            // conversion to binary is applied to the result.
            if (column.type == SqlType::Binary) wrap(s, e, "rf_cvt", ", " + quote_string(declared_type(column)));
        }
    }

    // A binary(n) column holds n bytes: a shorter value is padded with zeros, as stored.
    void pad_binary_literal(std::size_t i, std::size_t length) {
        // For a binary(4) column 0xABC becomes X'0ABC0000': an odd count of digits gets a zero in
        // front, then zeros fill up to 8 digits. The caller has made sure that the value is no
        // longer than the column; otherwise the subtraction would wrap around.
        std::string digits = std::string(t_[i].text.size() % 2 ? "0" : "") + t_[i].text;
        digits.append(length * 2 - digits.size(), '0');
        has_repl_[i] = true;
        repl_[i] = "X'" + digits + "'";
        // Without this entry the token pass would write the literal again from its token and lose
        // the padding.
        skip_.push_back(i);
    }

    // Whether a value is known to fit a whole-number or exact column without a check: a
    // literal in range, or a value of the same or a narrower integer type.
    bool fits_column(std::size_t s, std::size_t e, const ColumnInfo& column) {
        // Besides answering, this stores an error for an integer literal that is out of range: 300
        // for a tinyint gives error 220 with the value in its text. It returns true in that case
        // too, since the statement will not be written and a conversion would be pointless.
        const bool negative = e - s == 2 && t_[s].is_symbol("-");
        const std::size_t number = negative ? s + 1 : s;
        std::int64_t value = 0;
        // Without ANSI_WARNINGS an overflow may be a NULL or end the batch: the check runs with the statement.
        if (number + 1 == e && t_[number].kind == TokenKind::Number && is_integer(column.type) &&
            parse_whole_number(t_[number].text, value) && options_.ansi_warnings) {
            if (negative) value = -value;
            const auto [low, high] = integer_range(column.type);
            if (value >= low && value <= high) return true;
            if (column.type == SqlType::TinyInt || column.type == SqlType::SmallInt)
                error_ = make_error(220, 16, 1, std::string("Arithmetic overflow error for data type ") + type_name(column.type) +
                                                     ", value = " + std::to_string(value) + ".");
            else
                error_ = make_error(8115, 16, 2, std::string("Arithmetic overflow error converting expression to data type ") +
                                                      type_name(column.type) + ".");
            return true;
        }
        const auto type = type_of(s, e);
        if (!type) return false;
        // A smallint fits an int column because its range lies inside; a bigint does not, and so
        // gets a checked conversion. For exact types the type, precision and scale all have to be
        // the same.
        if (is_integer(column.type))
            return is_integer(type->type) && integer_range(type->type).first >= integer_range(column.type).first &&
                   integer_range(type->type).second <= integer_range(column.type).second;
        return type->type == column.type && type->precision == column.precision && type->scale == column.scale;
    }

    // The callers ask for integer types, so the default stands for int.
    static std::pair<std::int64_t, std::int64_t> integer_range(SqlType type) {
        switch (type) {
        case SqlType::Bit: return {0, 1};
        case SqlType::TinyInt: return {0, 255};
        case SqlType::SmallInt: return {-32768, 32767};
        case SqlType::BigInt: return {INT64_MIN, INT64_MAX};
        default: return {INT32_MIN, INT32_MAX};
        }
    }

    // A number literal with more digits than a double holds becomes a string literal, which
    // a money or numeric column stores as exact text, in the one form of the column's scale,
    // so that a comparison with a literal written another way ('1.50' for 1.5) still matches.
    bool keep_exact_literal(std::size_t s, std::size_t e, const ColumnInfo& column) {
        // Accepts one number, or a minus and a number, and says whether it replaced it. A short
        // literal or one with an exponent is refused and stays a number.
        const bool signed_number = e - s == 2 && t_[s].is_symbol("-") && t_[s + 1].kind == TokenKind::Number;
        const std::size_t number = signed_number ? s + 1 : s;
        if (!(signed_number || e - s == 1) || t_[number].kind != TokenKind::Number) return false;
        if (significant_digits(t_[number].text) <= 15 || t_[number].text.find_first_of("eE") != std::string::npos)
            return false;
        if (signed_number) drop_[s] = true;
        has_repl_[number] = true;
        const std::string written = (signed_number ? "-" : "") + t_[number].text;
        // The money types have four decimals, whatever scale their column description carries.
        const int scale = column.type == SqlType::Money || column.type == SqlType::SmallMoney ? 4 : column.scale;
        DecimalValue exact;
        // If the text cannot be read as a decimal of that scale, it is kept as written, still as a
        // string.
        repl_[number] = quote_string(decimal_from_text(written, scale, exact) ? decimal_to_text(exact, scale) : written);
        return true;
    }

    // The literal or variable assigned to a column, for the caller's list of assigned values. A
    // string comes without its quotes and a variable in lower case; a longer expression gives an
    // empty string.
    std::string written_value(std::size_t s, std::size_t e) const {
        if (e - s == 2 && t_[s].is_symbol("-") && t_[s + 1].kind == TokenKind::Number) return "-" + t_[s + 1].text;
        if (e - s != 1) return {};
        if (t_[s].kind == TokenKind::Variable) return to_lower(t_[s].text);
        return t_[s].text;
    }

    // Finds the table of an UPDATE or DELETE target, which may be written as its name or as an
    // alias declared later in a FROM list. This is why collect_tables has to come first.
    const TableInfo* table_named_at(std::size_t i) const {
        for (const auto& ref : tables_)
            if (iequals(ref.alias, t_[i].text) || iequals(ref.table->name, t_[i].text)) return ref.table;
        return nullptr;
    }

    void rewrite_insert(Translation& out) {
        std::size_t i = 1;
        // INTO is optional in T-SQL but required in SQLite, so it is added behind INSERT when it
        // is missing.
        if (word_at(i, "into")) ++i;
        else post_[0] += " INTO";
        while (i < size() && drop_[i]) ++i;
        if (i >= size() || !t_[i].is_name()) return;
        const TableInfo* table = catalogue_.find(t_[i].text);
        // For a table that is not in the catalogue the target is null and no value is converted;
        // the token pass still translates the rest.
        out.target = table;
        if (!table) return;
        const std::size_t name_index = i++;
        std::vector<int> columns;
        if (symbol_at(i, "(")) {
            const std::size_t close = match(i);
            for (auto [s, e] : split_items(i + 1, close)) {
                const int c = table->find_column(t_[e - 1].text);
                if (c < 0) {
                    error_ = invalid_column(t_[e - 1].text);
                    return;
                }
                // options_.identity_insert holds the name of the table for which IDENTITY_INSERT
                // is on. For other tables a value for the identity column is refused here.
                if (c == table->identity_column && !iequals(options_.identity_insert, table->name)) {
                    error_ = make_error(544, 16, 1,
                                        "Cannot insert explicit value for identity column in table '" + table->name +
                                            "' when IDENTITY_INSERT is set to OFF.");
                    return;
                }
                columns.push_back(c);
            }
            i = close + 1;
        } else if (!word_at(i, "default")) {
            // Without a column list T-SQL expects no value for the identity column, while SQLite
            // would expect one for each column. So the list is written out: t with an identity id
            // and the columns a and b becomes t ("a", "b"). DEFAULT VALUES needs no list.
            std::string list;
            for (std::size_t c = 0; c < table->columns.size(); ++c) {
                if (static_cast<int>(c) == table->identity_column && !iequals(options_.identity_insert, table->name)) continue;
                list += (list.empty() ? " (" : ", ") + quote_identifier(table->columns[c].name);
                columns.push_back(static_cast<int>(c));
            }
            post_[name_index] += list + ")";
        }
        if (word_at(i, "select")) return convert_selected_values(i, table, columns);
        if (!word_at(i, "values")) return;
        ++i;
        while (symbol_at(i, "(")) {
            const std::size_t close = match(i);
            const auto items = split_items(i + 1, close);
            // Each row is measured against the columns. The error depends on whether the statement
            // named its columns: 109 or 110 if it did, 213 if the list was filled in above.
            if (items.size() != columns.size()) {
                error_ = items.size() < columns.size()
                             ? make_error(109, 16, 1, "There are more columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.")
                             : make_error(110, 16, 1, "There are fewer columns in the INSERT statement than values specified in the VALUES clause. The number of values in the VALUES clause must match the number of columns specified in the INSERT statement.");
                if (!t_[name_index + 1].is_symbol("("))
                    error_ = make_error(213, 16, 1, "Column name or number of supplied values does not match table definition.");
                return;
            }
            for (std::size_t k = 0; k < items.size(); ++k) {
                const auto& column = table->columns[static_cast<std::size_t>(columns[k])];
                // The size test fills the list from the first row and stops there, so an INSERT of
                // several rows reports the values of its first row.
                if (out.assigned.size() < items.size()) out.assigned.emplace_back(column.name, written_value(items[k].first, items[k].second));
                convert_for_column(items[k].first, items[k].second, column);
            }
            i = close + 1;
            if (!symbol_at(i, ",")) break;
            ++i;
        }
    }

    // INSERT ... SELECT: each selected value converts to its column as a VALUES item does.
    void convert_selected_values(std::size_t select, const TableInfo* table, const std::vector<int>& columns) {
        const auto [s, e] = select_list(select);
        const auto items = split_items(s, e);
        // A SELECT * counts as one item, so for a table with several columns it is left as it is
        // too.
        if (items.size() != columns.size()) return;       // SQLite reports the mismatch
        for (std::size_t k = 0; k < items.size(); ++k)
            convert_for_column(items[k].first, items[k].second, table->columns[static_cast<std::size_t>(columns[k])]);
    }

    // The tokens of the select list of the SELECT at `select`.
    std::pair<std::size_t, std::size_t> select_list(std::size_t select) const {
        // For SELECT TOP 5 a, b FROM t the range is tokens 3 up to 6: it starts behind the row
        // count and ends before FROM. DISTINCT, PERCENT and WITH TIES are stepped over in the same
        // way.
        std::size_t s = select + 1;
        if (word_at(s, "distinct") || word_at(s, "all")) ++s;
        if (word_at(s, "top")) {
            ++s;
            s = symbol_at(s, "(") ? match(s) + 1 : s + 1;
            if (word_at(s, "percent")) ++s;
            if (word_at(s, "with") && word_at(s + 1, "ties")) s += 2;
        }
        s = std::min(s, size());
        std::size_t e = s;
        int depth = 0;
        for (; e < size(); ++e) {
            // Clause words are looked for outside parentheses, so the FROM of a subquery in the
            // list does not end it. Without a clause word the list runs to the end of the
            // statement.
            if (t_[e].is_symbol("(")) ++depth;
            else if (t_[e].is_symbol(")")) --depth;
            else if (depth == 0 && t_[e].kind == TokenKind::Word &&
                     (t_[e].is_word("from") || t_[e].is_word("into") || t_[e].is_word("where") ||
                      t_[e].is_word("group") || t_[e].is_word("having") || t_[e].is_word("order") ||
                      t_[e].is_word("union") || t_[e].is_word("except") || t_[e].is_word("intersect") ||
                      t_[e].is_word("option") || t_[e].is_word("for")))
                break;
        }
        return {s, e};
    }

    void rewrite_update(Translation& out) {
        std::size_t i = 1;
        while (i < size() && drop_[i]) ++i;
        if (i >= size()) return;
        // The target can be an alias whose table appears only in the FROM list; it is null when
        // the catalogue does not know it.
        out.target = table_named_at(i);
        std::size_t set = i;
        while (set < size() && !t_[set].is_word("set")) ++set;
        if (set >= size()) return;
        // The assignments end at the first WHERE or FROM outside parentheses, so a subquery may be
        // assigned as a value.
        std::size_t end = set + 1;
        int depth = 0;
        for (; end < size(); ++end) {
            if (t_[end].is_symbol("(")) ++depth;
            else if (t_[end].is_symbol(")")) --depth;
            else if (depth == 0 && (t_[end].is_word("where") || t_[end].is_word("from"))) break;
        }
        for (auto [s, e] : split_items(set + 1, end)) {
            std::size_t eq = s;
            while (eq < e && !t_[eq].is_symbol("=")) ++eq;
            if (eq >= e) continue;
            // Marks this '=' as an assignment. rewrite_symbol would otherwise take it for a
            // comparison, and with ANSI_NULLS off SET a = NULL would become SET a IS NULL.
            assignment_[eq] = true;
            if (eq - s == 3 && t_[s + 1].is_symbol(".")) drop_[s] = drop_[s + 1] = true;   // SQLite sets bare names
            const ColumnInfo* column = resolve(s, eq);
            if (!column && eq - s == 1 && out.target) {
                const int c = out.target->find_column(t_[s].text);
                if (c >= 0) column = &out.target->columns[static_cast<std::size_t>(c)];
            }
            // The value is noted as written and then converted. If no column is found, the value
            // goes through unconverted.
            if (column) {
                out.assigned.emplace_back(column->name, written_value(eq + 1, e));
                convert_for_column(eq + 1, e, *column);
            }
        }
        if (word_at(end, "from") && out.target) update_target_in_from_list(i, end + 1, *out.target);
    }

    // UPDATE x SET ... FROM t [AS] a JOIN ...: in T-SQL the FROM list's t (named or aliased
    // x) is the row updated. SQLite joins the FROM list to the target instead, so the target
    // takes the alias and its place in the list becomes a one-row stand-in. SQLite's ON
    // cannot see the target, so the join that follows becomes a condition of the WHERE.
    void update_target_in_from_list(std::size_t named, std::size_t item, const TableInfo& target) {
        while (item < size() && drop_[item]) ++item;
        // UPDATE a SET x = b.y FROM t AS a JOIN u b ON a.id = b.id WHERE b.z = 1 becomes UPDATE
        // "t" AS "a" SET x = b.y FROM (SELECT 1) AS rf_target , u b WHERE (a.id = b.id) AND (b.z =
        // 1). This applies when the target is the first item of the FROM list; in other cases the
        // statement is left to SQLite's own join.
        if (item >= size() || !t_[item].is_name() || !iequals(t_[item].text, target.name)) return;
        std::size_t alias = item + 1;
        if (word_at(alias, "as")) ++alias;
        const bool aliased = alias < size() && t_[alias].is_name() && !keyword_at(alias) && !symbol_at(alias + 1, "(");
        const std::string& correlation = aliased ? t_[alias].text : target.name;
        // The name after UPDATE must be the table or its alias in the list. If it is something
        // else, the list does not speak of the target and stays untouched.
        if (!iequals(t_[named].text, target.name) && !iequals(t_[named].text, correlation)) return;
        has_repl_[named] = true;
        repl_[named] = quote_identifier(target.name) + " AS " + quote_identifier(correlation);
        skip_.push_back(named);
        has_repl_[item] = true;
        repl_[item] = "(SELECT 1) AS rf_target";
        skip_.push_back(item);
        // The alias now stands behind the target at the front, so AS and the alias are removed
        // from the list.
        for (std::size_t k = item + 1; aliased && k <= alias; ++k) drop_[k] = true;
        std::size_t join = aliased ? alias + 1 : item + 1;
        if (word_at(join, "inner")) drop_[join++] = true;
        if (!word_at(join, "join")) return;
        has_repl_[join] = true;
        repl_[join] = ",";
        std::size_t on = join + 1;
        while (on < size() && !word_at(on, "on")) ++on;
        if (on >= size()) return;
        has_repl_[on] = true;
        // The parentheses around the join condition and around the old WHERE keep an OR in one of
        // them from reaching into the other. The last one is closed at the end of the statement.
        repl_[on] = "WHERE (";
        int depth = 0;
        for (std::size_t k = on + 1; k < size(); ++k) {
            if (t_[k].is_symbol("(")) ++depth;
            else if (t_[k].is_symbol(")")) --depth;
            else if (depth == 0 && (word_at(k, "join") || word_at(k, "inner") || word_at(k, "left") || word_at(k, "right") ||
                                    word_at(k, "cross") || word_at(k, "full"))) {
                // A further join would need its own condition moved as well, so it is refused.
                error_ = not_supported("UPDATE ... FROM with the target and more than one join");
                return;
            } else if (depth == 0 && word_at(k, "where")) {
                has_repl_[k] = true;
                repl_[k] = ") AND (";
                break;
            }
        }
        post_.back() += ")";
    }

    void rewrite_delete(Translation& out) {
        std::size_t i = 1;
        // T-SQL allows DELETE t, while SQLite needs DELETE FROM t, so the missing word is added
        // behind DELETE.
        if (word_at(i, "from")) ++i;
        else post_[0] += " FROM";
        while (i < size() && drop_[i]) ++i;
        if (i < size()) out.target = table_named_at(i);
    }

    void describe_select_list(Translation& out) {
        // Gives the caller one hint per select item: its alias, and a type where the item is an
        // expression. A query with DISTINCT, grouping, HAVING, a set operation or INTO is marked
        // as not simple; the words are searched behind the select list and outside parentheses.
        bool simple = !word_at(1, "distinct");
        const auto [s, e] = select_list(0);
        int depth = 0;
        for (std::size_t k = e; k < size(); ++k) {
            if (t_[k].is_symbol("(")) ++depth;
            else if (t_[k].is_symbol(")")) --depth;
            else if (depth == 0 && (t_[k].is_word("group") || t_[k].is_word("union") || t_[k].is_word("having") ||
                                    t_[k].is_word("except") || t_[k].is_word("intersect") || t_[k].is_word("into")))
                simple = false;
        }
        bool star = false;
        for (auto [is, ie] : split_items(s, e)) {
            ColumnHint hint;
            std::size_t xs = is, xe = ie;
            // T-SQL lets an item be written as name = value. A comparison cannot stand as an item,
            // so the '=' gives an alias: the first two tokens are dropped and AS "name" is put
            // behind the value.
            if (ie - is >= 3 && (t_[is].is_name() || is_string_literal(is)) && t_[is + 1].is_symbol("=")) {
                hint.name = t_[is].text;
                drop_[is] = drop_[is + 1] = true;
                post_[ie - 1] += " AS " + quote_identifier(t_[is].text);
                xs = is + 2;
            } else if (ie - is >= 3 && t_[ie - 2].is_word("as")) {
                hint.name = t_[ie - 1].text;
                xe = ie - 2;
                if (is_string_literal(ie - 1)) { has_repl_[ie - 1] = true; repl_[ie - 1] = quote_identifier(t_[ie - 1].text); }
            } else if (ie - is >= 2 && (t_[ie - 1].is_name() || is_string_literal(ie - 1)) && !keyword_at(ie - 1) &&
                       !t_[ie - 2].is_symbol(".") && primary_end(is) == ie - 1) {
                hint.name = t_[ie - 1].text;
                xe = ie - 1;
                if (is_string_literal(ie - 1)) { has_repl_[ie - 1] = true; repl_[ie - 1] = quote_identifier(t_[ie - 1].text); }
            }
            if (t_[xe - 1].is_symbol("*")) star = true;
            const bool plain_column = xe - xs == 1 ? t_[xs].is_name() : (xe - xs == 3 && t_[xs + 1].is_symbol(".") && t_[xs + 2].is_name());
            // A plain column gets no type here, and without an alias no name either. An expression
            // without an alias gets an empty name, because SQL Server returns such a column
            // unnamed.
            if (!plain_column) {
                hint.column = type_of(xs, xe);
                if (!hint.name) hint.name = std::string();
            }
            select_items_.emplace_back(xs, xe);
            out.hints.push_back(std::move(hint));
        }
        // A star stands for an unknown number of columns, so the hints would no longer line up
        // with the result; they are dropped together.
        if (star) out.hints.clear();
        out.simple_select = simple;
        // emit compares token indexes with this one to find where the list ends in the SQL.
        select_list_last_ = e == 0 ? 0 : e - 1;
    }

    void rewrite_variable(std::size_t i) {
        // Server variables become function calls or fixed text. Other variables stay in the @name
        // form, which SQLite reads as a parameter. SQLite tells parameter names apart by case and
        // T-SQL usually does not, so the lower-case form makes @Id and @id the same parameter.
        const std::string v = to_lower(t_[i].text);
        has_repl_[i] = true;
        if (v == "@@identity") repl_[i] = "rf_identity()";
        else if (v == "@@rowcount") repl_[i] = "rf_rowcount()";
        else if (v == "@@trancount") repl_[i] = "rf_trancount()";
        else if (v == "@@options") repl_[i] = "rf_options()";
        else if (v == "@@error") repl_[i] = "rf_error()";
        else if (v == "@@spid") repl_[i] = "rf_spid()";
        else if (v == "@@version") repl_[i] = "'Rowfeed local server 1.0 (TDS 7.4 over SQLite)'";
        else if (v == "@@servername") repl_[i] = "'local'";
        else if (v == "@@textsize") repl_[i] = "rf_textsize()";
        else repl_[i] = v;
    }

    void rewrite_function(std::size_t i) {
        const std::size_t open = i + 1;
        // The caller has seen the opening parenthesis at i + 1. The special cases below return as
        // soon as they have handled a call, and the table of plain renames comes last.
        const std::size_t close = match(open);
        if (close >= size()) return;                // unbalanced: SQLite reports the syntax error
        const bool attempt = t_[i].is_word("try_cast") || t_[i].is_word("try_convert");
        const std::string converter = attempt ? "rf_try_cvt" : "rf_cvt";
        // CAST(a AS varchar) becomes rf_cvt ( a , 'varchar(30)' ): AS turns into the comma and the
        // type text, and the type's own tokens are dropped. The depth test skips the AS of a cast
        // nested inside.
        if (t_[i].is_word("cast") || t_[i].is_word("try_cast")) {
            int depth = 0;
            for (std::size_t k = open; k < close; ++k) {
                if (t_[k].is_symbol("(")) ++depth;
                else if (t_[k].is_symbol(")")) --depth;
                else if (depth == 1 && t_[k].is_word("as")) {
                    std::string type;
                    for (std::size_t m = k + 1; m < close; ++m) { type += t_[m].text; drop_[m] = true; }
                    has_repl_[i] = true;
                    repl_[i] = converter;
                    has_repl_[k] = true;
                    repl_[k] = ", " + quote_string(with_default_length(type));
                    for (std::size_t m = k + 1; m < close; ++m) skip_.push_back(m);
                    // A long number cast to an exact type keeps its digits, as a value
                    // assigned to such a column does.
                    if (ColumnInfo target; parse_type(type, target) && is_exact_decimal(target.type))
                        keep_exact_literal(open + 1, k, target);
                    break;
                }
            }
            return;
        }
        if (t_[i].is_word("convert") || t_[i].is_word("try_convert")) {
            // CONVERT names the type first and the rewritten call wants it behind the value, so
            // the type moves to just before the closing parenthesis: CONVERT(varchar(10), d, 120)
            // with a datetime d becomes rf_cvt ( d , 'varchar(10)', 120, 'datetime' ).
            const auto items = split_items(open + 1, close);
            if (items.size() < 2) return;
            std::string type;
            for (std::size_t m = items[0].first; m < items[0].second; ++m) { type += t_[m].text; drop_[m] = true; skip_.push_back(m); }
            drop_[items[0].second] = true;
            std::string style;
            if (items.size() > 2) {
                const auto [ss, se] = items[2];
                style = se - ss == 1 && t_[ss].kind == TokenKind::Number ? t_[ss].text : "NULL";
                const auto source = type_of(items[1].first, items[1].second);
                // The source type goes along with the style because one style number means
                // different formats for different types, such as a date and a money value.
                style = ", " + style + ", " + quote_string(source ? type_name(source->type) : "");
            }
            // The style and the comma before it are already part of the text written at the
            // closing parenthesis, so their own tokens must not appear again.
            for (std::size_t k = 2; k < items.size(); ++k)
                for (std::size_t m = items[k - 1].second; m < items[k].second; ++m) { drop_[m] = true; skip_.push_back(m); }
            has_repl_[i] = true;
            repl_[i] = converter;
            pre_[close] = ", " + quote_string(with_default_length(type)) + style + pre_[close];
            return;
        }
        // DATEADD(day, 1, d) becomes rf_dateadd ( 'day' , 1 , d ). The date part is quoted because
        // SQLite would read the bare word as a column name.
        if (contains(date_part_functions, t_[i].text)) {
            has_repl_[i] = true;
            repl_[i] = "rf_" + to_lower(t_[i].text);
            if (open + 1 < close && t_[open + 1].kind == TokenKind::Word) {
                has_repl_[open + 1] = true;
                repl_[open + 1] = quote_string(to_lower(t_[open + 1].text));
                skip_.push_back(open + 1);
            }
            return;
        }
        if (t_[i].is_word("iif") || t_[i].is_word("choose")) return rewrite_as_case(i, open, close);
        if (t_[i].is_word("format")) {
            error_ = not_supported("FORMAT");
            return;
        }
        if (t_[i].is_word("replicate")) {
            // A (max) text is repeated without the 8,000-byte limit of the other types.
            const auto text = type_of(open + 1, first_argument_end(open));
            has_repl_[i] = true;
            repl_[i] = text && text->type == SqlType::Text ? "rf_replicate_max" : "rf_replicate";
            return;
        }
        // A true result means that the call has its new name. Otherwise SUM and AVG keep their
        // own, which SQLite knows, and the search through the renames finds nothing for them.
        if (is_exact_aggregate(i, open, close)) return;
        for (const auto& f : renamed_functions) {
            if (t_[i].is_word(f.tsql)) {
                has_repl_[i] = true;
                repl_[i] = f.sqlite;
                return;
            }
        }
    }

    // IIF(c, a, b) is CASE WHEN c THEN a ELSE b END; CHOOSE(i, a, b, ...) is CASE i WHEN 1
    // THEN a WHEN 2 THEN b ... END.
    void rewrite_as_case(std::size_t i, std::size_t open, std::size_t close) {
        const bool iif = t_[i].is_word("iif");
        const auto items = split_items(open + 1, close);
        // Empty arguments were left out by split_items and so do not count towards the number
        // required.
        if (iif ? items.size() != 3 : items.size() < 2) {
            error_ = make_error(174, 15, 1, "The " + to_lower(t_[i].text) + " function requires " + (iif ? "3" : "at least 2") + " arguments.");
            return;
        }
        has_repl_[i] = true;
        repl_[i] = iif ? "CASE WHEN" : "CASE";
        // The parentheses are dropped or replaced as text only. rewrite_tokens counts them from
        // the tokens, so its depth stays right.
        drop_[open] = true;
        for (std::size_t k = 1; k < items.size(); ++k) {
            // An item starts right behind its comma, so the comma's token can carry THEN, ELSE or
            // WHEN k THEN.
            const std::size_t comma = items[k].first - 1;
            has_repl_[comma] = true;
            repl_[comma] = iif ? (k == 1 ? "THEN" : "ELSE") : "WHEN " + std::to_string(k) + " THEN";
        }
        has_repl_[close] = true;
        repl_[close] = "END";
    }

    // OFFSET n ROWS [FETCH FIRST|NEXT m ROWS ONLY] is SQLite's LIMIT m OFFSET n.
    void rewrite_offset(std::size_t i) {
        // OFFSET 10 ROWS FETCH NEXT 5 ROWS ONLY becomes LIMIT 5 OFFSET 10: the 10 stays in its
        // place, the 5 moves in front of it, and the other words are dropped. If no ROW or ROWS
        // follows, the word offset is some other name and is left alone.
        std::size_t rows = i + 1;
        while (rows < size() && !word_at(rows, "rows") && !word_at(rows, "row")) ++rows;
        if (rows >= size()) return;
        // SQLite has no OFFSET without LIMIT; a negative limit means no limit.
        std::string count = "-1";
        drop_[rows] = true;
        if (word_at(rows + 1, "fetch") && (word_at(rows + 2, "next") || word_at(rows + 2, "first"))) {
            std::size_t end = rows + 3;
            count.clear();
            while (end < size() && !word_at(end, "rows") && !word_at(end, "row")) {
                // These tokens are dropped afterwards, so the token pass will not put a variable
                // into lower case; that has to happen here.
                count += t_[end].kind == TokenKind::Variable ? to_lower(t_[end].text) : t_[end].text;
                ++end;
            }
            for (std::size_t k = rows + 1; k < std::min(size(), end + 2); ++k) {
                drop_[k] = true;
                skip_.push_back(k);
            }
            if (!word_at(end + 1, "only")) error_ = syntax_error(end < size() ? t_[end].text : t_.back().text);
        }
        has_repl_[i] = true;
        repl_[i] = "LIMIT " + count + " OFFSET";
    }

    // SUM and AVG of money and exact decimals add in 128-bit integers at the type's scale.
    bool is_exact_aggregate(std::size_t i, std::size_t open, std::size_t close) {
        const bool sum = t_[i].is_word("sum");
        // With DISTINCT or ALL the first token of the argument is no value, so these forms keep
        // SQLite's own function.
        if ((!sum && !t_[i].is_word("avg")) || word_at(open + 1, "distinct") || word_at(open + 1, "all")) return false;
        const auto arg = type_of(open + 1, close);
        if (sum && arg && is_integer(arg->type) && arg->type != SqlType::BigInt) {
            // SQLite sums in 64 bits; SQL Server's SUM of the smaller integers is an int. The
            // check goes inside whatever the statement already put after the call (an alias).
            pre_[i] = "rf_cvt(" + pre_[i];
            post_[close] = ", 'int')" + post_[close];
            // False although the call was edited: sum keeps its name inside the check, as in
            // rf_cvt(sum ( i ), 'int').
            return false;
        }
        if (!arg || !is_exact_decimal(arg->type)) return false;
        const int scale = decimal_shape(*arg).second;
        has_repl_[i] = true;
        repl_[i] = sum ? "rf_xsum" : "rf_xavg";
        const bool money = arg->type == SqlType::Money || arg->type == SqlType::SmallMoney;
        // The scale is an added last argument. AVG of a numeric(10,2) gets 6, AVG of money keeps
        // its 4, and SUM uses the scale of its argument.
        pre_[close] = ", " + std::to_string(sum || money ? scale : std::max(scale, 6)) + pre_[close];
        return true;
    }

    // CAST and CONVERT to char, varchar, binary or varbinary without a length mean 30.
    static std::string with_default_length(const std::string& type) {
        ColumnInfo c;
        // A type that already has a length, or that is not recognised, is returned as written.
        if (type.find('(') != std::string::npos || !parse_type(type, c)) return type;
        const bool sized = c.type == SqlType::Char || c.type == SqlType::VarChar || c.type == SqlType::Binary || c.type == SqlType::VarBinary;
        return sized ? type + "(30)" : type;
    }

    // Tokens whose replacement is final or whose text has moved elsewhere; the token pass leaves
    // them alone.
    bool skipped(std::size_t i) const { return std::find(skip_.begin(), skip_.end(), i) != skip_.end(); }

    void convert_comparison(std::size_t op) {
        if (op == 0 || op + 1 >= size()) return;
        // The operands are the two directly beside the operator, so in a + b = 5 the left one is
        // b. resolve gives a type for a column or a declared variable and null for anything else.
        const std::size_t left_begin = primary_begin(op - 1);
        const std::size_t right_end = primary_end(op + 1);
        const ColumnInfo* left = resolve(left_begin, op);
        const ColumnInfo* right = resolve(op + 1, right_end);
        auto textual = [&](std::size_t s, std::size_t e) {
            return e - s == 1 && (is_string_literal(s) || t_[s].kind == TokenKind::Variable);
        };
        // The first case that fits is used, and the conversion goes on the text, so the column
        // itself stays bare. A variable declared as a datetime counts as one by resolve and is not
        // converted again.
        if (left && is_datetime(left->type) && textual(op + 1, right_end) && !(right && is_datetime(right->type)))
            wrap(op + 1, right_end, "rf_dt");
        else if (right && is_datetime(right->type) && textual(left_begin, op) && !(left && is_datetime(left->type)))
            wrap(left_begin, op, "rf_dt");
        // Text meets a newer date type or a GUID in the stored form of the column's type.
        else if (left && (is_temporal(left->type) || left->type == SqlType::UniqueIdentifier) && textual(op + 1, right_end) && !right)
            wrap(op + 1, right_end, "rf_cvt", ", " + quote_string(declared_type(*left)));
        else if (right && (is_temporal(right->type) || right->type == SqlType::UniqueIdentifier) && textual(left_begin, op) && !left)
            wrap(left_begin, op, "rf_cvt", ", " + quote_string(declared_type(*right)));
        // A real meets another number as the 4-byte float that number converts to.
        else if (left && left->type == SqlType::Real && !(right && right->type == SqlType::Real))
            wrap(op + 1, right_end, "rf_real");
        else if (right && right->type == SqlType::Real && !(left && left->type == SqlType::Real))
            wrap(left_begin, op, "rf_real");
        // A long number meets a long exact value in the exact text form both are kept in.
        else if (left && is_exact_decimal(left->type) && !right)
            keep_exact_literal(op + 1, right_end, *left);
        else if (right && is_exact_decimal(right->type) && !left)
            keep_exact_literal(left_begin, op, *right);
        if (!left && !right) compare_as_text_columns(left_begin, op, right_end);
    }

    // Two values that are not columns (literals, variables, function results) compare as
    // text columns do: without regard to case or trailing blanks. The collation is named
    // only where the right operand ends the comparison, so that it binds to the whole operand.
    void compare_as_text_columns(std::size_t left_begin, std::size_t op, std::size_t right_end) {
        const auto left = type_of(left_begin, op);
        const auto right = type_of(op + 1, right_end);
        // One side has to be known as text; the other may be unknown but not of another type. So
        // @x = 5 does not get a text collation.
        const bool texts = (!left || is_character(left->type)) && (!right || is_character(right->type)) && (left || right);
        const bool ends = right_end >= size() || t_[right_end].is_symbol(")") || t_[right_end].is_symbol(",") ||
                          t_[right_end].is_symbol(";") || keyword_at(right_end);
        // In x = 'a' + 'b' the token behind 'a' is '+', so nothing is added: the collation would
        // bind to 'a' alone.
        if (texts && ends) post_[right_end - 1] += " COLLATE RF_CI";
    }

    void convert_between_or_in(std::size_t i) {
        if (i == 0) return;
        // The column stands before BETWEEN or IN, or one token further left when NOT lies between.
        // Just datetime columns are converted here; for other types the values stay as written.
        std::size_t k = i - 1;
        if (t_[k].is_word("not") && k > 0) --k;
        const ColumnInfo* column = resolve(primary_begin(k), k + 1);
        if (!column || !is_datetime(column->type)) return;
        // Converts one bound or list item if it is a literal or a variable, and returns where it
        // ends, which is how the AND of a BETWEEN is found.
        auto convert_one = [&](std::size_t s) {
            const std::size_t e = primary_end(s);
            if (e - s == 1 && (is_string_literal(s) || t_[s].kind == TokenKind::Variable)) wrap(s, e, "rf_dt");
            return e;
        };
        if (t_[i].is_word("between")) {
            const std::size_t e = convert_one(i + 1);
            if (word_at(e, "and")) convert_one(e + 1);
        } else if (symbol_at(i + 1, "(")) {
            // A subquery in the parentheses is an item of several tokens and is passed over.
            for (auto [s, e] : split_items(i + 2, match(i + 1)))
                if (e - s == 1) convert_one(s);
        }
    }

    // T-SQL puts the row count behind SELECT and SQLite puts LIMIT at the end of the query. The
    // count is taken out here and stored with the depth of its SELECT; rewrite_tokens writes it
    // when it reaches the end of that query.
    void rewrite_top(std::size_t select, std::vector<std::pair<int, std::string>>& limits, int depth) {
        std::size_t k = select + 1;
        if (word_at(k, "distinct") || word_at(k, "all")) ++k;
        if (!word_at(k, "top")) return;
        drop_[k] = true;
        std::string count;
        if (symbol_at(k + 1, "(")) {
            const std::size_t close = match(k + 1);
            // The parentheses are copied too, so TOP (@N) becomes LIMIT (@n). Dropped tokens are
            // not seen by rewrite_variable, so variables are put into lower case here.
            for (std::size_t m = k + 1; m <= close && m < size(); ++m) {
                count += t_[m].kind == TokenKind::Variable ? to_lower(t_[m].text) : t_[m].text;
                drop_[m] = true;
                skip_.push_back(m);
            }
            k = close + 1;
        } else if (k + 1 < size()) {
            count = t_[k + 1].kind == TokenKind::Variable ? to_lower(t_[k + 1].text) : t_[k + 1].text;
            drop_[k + 1] = true;
            skip_.push_back(k + 1);
            k += 2;
        }
        if (word_at(k, "percent")) error_ = not_supported("TOP ... PERCENT");
        if (word_at(k, "with") && word_at(k + 1, "ties")) error_ = not_supported("TOP ... WITH TIES");
        limits.emplace_back(depth, count);
    }

    void rewrite_tokens() {
        // Works as a stack: an inner SELECT is deeper and is finished before the one around it.
        std::vector<std::pair<int, std::string>> limits;   // depth of the SELECT, row count
        int depth = 0;
        for (std::size_t i = 0; i < size(); ++i) {
            Token& t = t_[i];
            if (t.is_symbol("(")) ++depth;
            if (t.is_symbol(")")) {
                // A SELECT inside parentheses has the depth that its opening one gave it, so the
                // test must come before the depth goes down. For ( SELECT TOP 1 a FROM t ) the
                // limit is stored at depth 1 and written just before the closing parenthesis.
                if (!limits.empty() && limits.back().first == depth) {
                    pre_[i] = " LIMIT " + limits.back().second + " " + pre_[i];
                    limits.pop_back();
                }
                --depth;
            }
            // Stands behind the counting of parentheses, because dropped ones count as well.
            if (drop_[i] || skipped(i)) continue;
            switch (t.kind) {
            case TokenKind::Bracketed:
                has_repl_[i] = true;
                repl_[i] = quote_identifier(t.text);
                break;
            case TokenKind::DoubleQuoted:
                has_repl_[i] = true;
                repl_[i] = options_.quoted_identifier ? quote_identifier(t.text) : quote_string(t.text);
                break;
            case TokenKind::String:
                has_repl_[i] = true;
                repl_[i] = quote_string(t.text);
                break;
            case TokenKind::Hex:
                has_repl_[i] = true;
                repl_[i] = "X'" + std::string(t.text.size() % 2 ? "0" : "") + t.text + "'";
                break;
            case TokenKind::Variable:
                rewrite_variable(i);
                break;
            case TokenKind::Word:
                // SQLite does not accept '#' in a bare name, so a temporary table's name is
                // quoted. The order of these tests matters: IN ( must be recognised before the
                // general test for a word and a parenthesis, which would take it for a function.
                if (t.text[0] == '#') { has_repl_[i] = true; repl_[i] = quote_identifier(t.text); }
                else if (t.is_word("select")) rewrite_top(i, limits, depth);
                else if (t.is_word("between") || (t.is_word("in") && symbol_at(i + 1, "("))) convert_between_or_in(i);
                else if (symbol_at(i + 1, "(")) rewrite_function(i);
                else if (t.is_word("current_timestamp")) { has_repl_[i] = true; repl_[i] = "rf_getdate()"; }
                else if (t.is_word("offset") && i > 0 && !t_[i - 1].is_symbol(".")) rewrite_offset(i);
                else if (t.is_word("within") && word_at(i + 1, "group")) error_ = not_supported("WITHIN GROUP");
                break;
            case TokenKind::Symbol:
                rewrite_symbol(i);
                break;
            case TokenKind::Number:
                break;
            }
        }
        // The limit of a SELECT that no parenthesis closes goes behind the last token of the
        // statement.
        if (!limits.empty()) {
            post_.back() += " LIMIT " + limits.back().second;
        }
    }

    void rewrite_symbol(std::size_t i) {
        const Token& t = t_[i];
        // The new spelling is recorded, and the code goes on to the comparison below, so the
        // operands are still converted.
        if (t.text == "!<") { has_repl_[i] = true; repl_[i] = ">="; }
        if (t.text == "!>") { has_repl_[i] = true; repl_[i] = "<="; }
        if (is_comparison(t) && !assignment_[i]) {
            // With ANSI_NULLS off, a = NULL is true for a null a. SQLite's = would give NULL, so
            // it becomes IS, and <> becomes IS NOT.
            if (!options_.ansi_nulls && word_at(i + 1, "null") && (t.text == "=" || t.text == "<>" || t.text == "!=")) {
                has_repl_[i] = true;
                repl_[i] = t.text == "=" ? "IS" : "IS NOT";
                return;
            }
            convert_comparison(i);
            return;
        }
        if (checked_.count(i)) return;
        // A division left here has operands of unknown type or needs no checked function; its
        // divisor passes through rf_nz.
        if ((t.text == "/" || t.text == "%") && i + 1 < size()) {
            wrap(i + 1, primary_end(i + 1), "rf_nz");
            return;
        }
        if (t.text == "+" && i > 0 && i + 1 < size() && !is_operator_before(i)) {
            const std::size_t left = primary_begin(i - 1);
            const std::size_t right_end = primary_end(i + 1);
            // '+' joins texts if one side is known as text and the other is not known as a number.
            // '1' + 2 stays an addition, because SQL Server converts the text to a number there.
            if ((is_stringy(left, i) && !is_numeric(i + 1, right_end)) ||
                (is_stringy(i + 1, right_end) && !is_numeric(left, i))) {
                has_repl_[i] = true;
                repl_[i] = "||";
                if (!options_.concat_null_yields_null) {
                    concatenate_null_as_empty(left, i);
                    concatenate_null_as_empty(i + 1, right_end);
                }
                concatenated_.insert(i + 1);
                concatenated_.insert(left);
            }
        }
    }

    // Without CONCAT_NULL_YIELDS_NULL a NULL operand of a concatenation is an empty string.
    // The operand may already be inside a conversion of the whole value (rf_fit of an
    // assignment), so its ifnull goes inside what its tokens carry.
    void concatenate_null_as_empty(std::size_t s, std::size_t e) {
        // The middle operand of a + b + c belongs to both operators, and the set keeps it from
        // being wrapped twice.
        if (!null_as_empty_.insert(s).second) return;
        // Added next to the token, not outside like wrap, so an assignment already inside rf_fit
        // gives rf_fit(ifnull(x, ''), 10).
        pre_[s] += "ifnull(";
        post_[e - 1] = ", '')" + post_[e - 1];
    }

    // A '+' after an operator or an opening is a sign, not an addition.
    bool is_operator_before(std::size_t i) const {
        // NULL is a keyword but also a value, so NULL + 'a' is still seen as an operation with two
        // sides.
        const Token& p = t_[i - 1];
        return (p.kind == TokenKind::Symbol && p.text != ")") || (keyword_at(i - 1) && !p.is_word("null"));
    }

    std::string emit(std::size_t& select_list_end) {
        std::string out;
        out.reserve(256);
        for (std::size_t i = 0; i < size(); ++i) {
            std::string piece = pre_[i];
            // Text around a dropped token is kept, so a function wrapped around a removed minus or
            // alias survives.
            if (!drop_[i]) piece += has_repl_[i] ? repl_[i] : t_[i].text;
            piece += post_[i];
            if (piece.empty()) continue;
            // Tokens are joined with a blank except around a dot that is written, so a . b comes
            // out as a.b. A dropped dot leaves no such tie to the next token.
            const bool tight = t_[i].is_symbol(".") || (i > 0 && t_[i - 1].is_symbol(".") && !drop_[i - 1]);
            if (!out.empty() && !tight) out += ' ';
            out += piece;
            if (i == select_list_last_ && !select_items_.empty()) select_list_end = out.size();
        }
        return out;
    }

    std::vector<Token> t_;
    Catalogue& catalogue_;
    const TranslateOptions& options_;
    std::vector<std::string> pre_, post_, repl_;
    // A text in repl_ counts where has_repl_ is set; elsewhere the token's own text is written.
    std::vector<bool> has_repl_, drop_, assignment_, keyword_;
    std::vector<std::size_t> skip_;
    // Start indexes of operands that are part of a || already; is_stringy and is_numeric look here
    // before they ask for a type.
    std::set<std::size_t> concatenated_;
    std::set<std::size_t> null_as_empty_;  // operands of a concatenation given '' for NULL
    std::set<std::size_t> checked_;         // operators computed by a checked function
    std::vector<TableRef> tables_;
    std::vector<std::pair<std::size_t, std::size_t>> select_items_;
    std::size_t select_list_last_ = std::string::npos;
    // Holds one error; a later one takes the place of an earlier one, and run returns what is
    // there at the end.
    std::optional<Message> error_;
};

// SELECT [DISTINCT | ALL] TOP n PERCENT ...: the tokens of n, and where PERCENT is.
struct TopPercent {
    // Indexes into the full token vector, not relative to the statement's start. The range of the
    // count leaves out the parentheses around it.
    std::size_t top, count_begin, count_end, percent;
};

std::optional<TopPercent> find_top_percent(const std::vector<Token>& t, std::size_t begin, std::size_t end) {
    std::size_t k = begin + 1;
    if (begin >= end || !t[begin].is_word("select")) return std::nullopt;
    if (k < end && (t[k].is_word("distinct") || t[k].is_word("all"))) ++k;
    if (k + 2 >= end || !t[k].is_word("top")) return std::nullopt;
    // Assumes a bare count of one token. With parentheses, SELECT TOP (10) PERCENT starting at 0
    // gives top 1, count 3 up to 4, and percent 5.
    TopPercent p{k, k + 1, k + 2, k + 2};
    if (t[k + 1].is_symbol("(")) {
        int depth = 0;
        std::size_t close = k + 1;
        for (; close < end; ++close) {
            if (t[close].is_symbol("(")) ++depth;
            else if (t[close].is_symbol(")") && --depth == 0) break;
        }
        if (close >= end) return std::nullopt;
        p = TopPercent{k, k + 2, close, close + 1};
    }
    if (p.percent >= end || !t[p.percent].is_word("percent")) return std::nullopt;
    // WITH TIES is left for the usual path, where rewrite_top refuses the statement.
    if (p.percent + 2 < end && t[p.percent + 1].is_word("with") && t[p.percent + 2].is_word("ties")) return std::nullopt;
    return p;
}

// TOP n PERCENT is the first n percent of the rows, rounded up: the query runs with a
// LIMIT that counts its rows first.
Translation translate_top_percent(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                  const TopPercent& p, Catalogue& catalogue, const TranslateOptions& options) {
    // Builds the query without TOP n PERCENT and translates it as a plain SELECT. The count is
    // translated apart from it, as an expression, so that a variable or a sum works as well.
    std::vector<Token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(p.top));
    rest.insert(rest.end(), tokens.begin() + static_cast<std::ptrdiff_t>(p.percent + 1), tokens.begin() + static_cast<std::ptrdiff_t>(end));
    Translation out = Rewriter(rest, 0, rest.size(), catalogue, options).run();
    if (out.error) return out;
    // A plain number above 100 can be refused now; for a variable or an expression the value is
    // not known yet.
    if (p.count_end - p.count_begin == 1 && tokens[p.count_begin].kind == TokenKind::Number &&
        std::strtod(tokens[p.count_begin].text.c_str(), nullptr) > 100) {
        out.error = make_error(1031, 15, 1, "Percent values must be between 0 and 100.");
        return out;
    }
    const std::string percent = Rewriter(tokens, p.count_begin, p.count_end, catalogue, options).run_expression();
    // The limit rounds up by adding 1 when there is a fraction: 25 percent of 10 rows is 2.5,
    // which is cut to 2 and raised to 3. The finished query appears twice, once to give the rows
    // and once inside the count.
    out.sql += " LIMIT (SELECT CAST(x AS INTEGER) + (x > CAST(x AS INTEGER)) FROM (SELECT count(*) * (" + percent +
               ") / 100.0 AS x FROM (" + out.sql + ")))";
    return out;
}

// INSERT, UPDATE or DELETE ... OUTPUT INSERTED.* | DELETED.* | INSERTED.column, ...: where
// the clause is, and what it names.
struct OutputClause {
    std::size_t begin, end;             // OUTPUT and one past its list
    std::vector<std::string> columns;   // as written; empty for *
    std::optional<Message> error;
};

std::optional<OutputClause> find_output(const std::vector<Token>& t, std::size_t begin, std::size_t end) {
    if (begin >= end || !(t[begin].is_word("insert") || t[begin].is_word("update") || t[begin].is_word("delete"))) return std::nullopt;
    int depth = 0;
    std::size_t o = begin;
    for (; o < end; ++o) {
        if (t[o].is_symbol("(")) ++depth;
        else if (t[o].is_symbol(")")) --depth;
        else if (depth == 0 && t[o].is_word("output") && o + 1 < end && (t[o + 1].is_word("inserted") || t[o + 1].is_word("deleted")))
            break;
    }
    if (o >= end) return std::nullopt;
    OutputClause c{o, o + 1, {}, std::nullopt};
    // The clause has no end mark of its own; it runs up to the first of these words, or to the end
    // of the statement.
    static constexpr std::string_view ends[] = {"values", "select", "default", "where", "from", "into", "exec", "execute"};
    while (c.end < end && !(t[c.end].kind == TokenKind::Word && contains(ends, t[c.end].text))) ++c.end;
    // Only the values SQLite can return after the statement: the new row of an INSERT or an
    // UPDATE, the removed row of a DELETE.
    const char* kept = t[begin].is_word("delete") ? "deleted" : "inserted";
    bool star = false;
    // One item is three tokens (inserted, dot, column) and a comma, hence the step of 4. An alias
    // or an expression breaks that pattern and is refused.
    for (std::size_t k = o + 1; k < c.end;) {
        if (k + 2 >= c.end || !t[k].is_word(kept) || !t[k + 1].is_symbol(".") || (k + 3 < c.end && !t[k + 3].is_symbol(","))) {
            c.error = not_supported("This form of the OUTPUT clause");
            return c;
        }
        if (t[k + 2].is_symbol("*")) star = true;
        else c.columns.push_back(t[k + 2].text);
        k += 4;
    }
    if (c.end < end && t[c.end].is_word("into")) c.error = not_supported("OUTPUT ... INTO");
    if (t[begin].is_word("update") && c.end < end && t[c.end].is_word("from")) c.error = not_supported("OUTPUT in an UPDATE ... FROM");
    if (star && !c.columns.empty()) c.error = not_supported("This form of the OUTPUT clause");
    return c;
}

// The statement without its OUTPUT clause, and SQLite's RETURNING for the clause, described
// with the target's column types.
Translation translate_output(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                             const OutputClause& c, Catalogue& catalogue, const TranslateOptions& options) {
    std::vector<Token> rest(tokens.begin() + static_cast<std::ptrdiff_t>(begin), tokens.begin() + static_cast<std::ptrdiff_t>(c.begin));
    rest.insert(rest.end(), tokens.begin() + static_cast<std::ptrdiff_t>(c.end), tokens.begin() + static_cast<std::ptrdiff_t>(end));
    Translation out = Rewriter(rest, 0, rest.size(), catalogue, options).run();
    // An error in the clause replaces one from the statement itself.
    if (c.error) out.error = c.error;
    if (out.error) return out;
    if (!out.target) {
        out.error = not_supported("OUTPUT on this target");
        return out;
    }
    std::vector<int> columns;
    for (const auto& name : c.columns) {
        const int k = out.target->find_column(name);
        if (k < 0) {
            out.error = invalid_column(name);
            return out;
        }
        columns.push_back(k);
    }
    // No names means a star: the target's columns in table order.
    if (c.columns.empty())
        for (std::size_t k = 0; k < out.target->columns.size(); ++k) columns.push_back(static_cast<int>(k));
    std::string list;
    // The rows returned come from RETURNING, so the hints describe its columns, with the names as
    // the table declares them.
    out.hints.clear();
    for (const int k : columns) {
        const ColumnInfo& column = out.target->columns[static_cast<std::size_t>(k)];
        list += (list.empty() ? "" : ", ") + quote_identifier(column.name);
        out.hints.push_back(ColumnHint{column, column.name});
    }
    out.sql += " RETURNING " + list;
    return out;
}

}  // namespace

Translation translate_statement(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                Catalogue& catalogue, const TranslateOptions& options) {
    // At most one of the two special forms can apply, since the first looks for INSERT, UPDATE or
    // DELETE as the first word and the second for SELECT. A statement with neither goes to the
    // Rewriter whole.
    if (const auto output = find_output(tokens, begin, end))
        return translate_output(tokens, begin, end, *output, catalogue, options);
    if (const auto percent = find_top_percent(tokens, begin, end))
        return translate_top_percent(tokens, begin, end, *percent, catalogue, options);
    return Rewriter(tokens, begin, end, catalogue, options).run();
}

std::string translate_expression(const std::vector<Token>& tokens, std::size_t begin, std::size_t end,
                                 Catalogue& catalogue, const TranslateOptions& options) {
    // Returns text alone, without kind, tables or hints.
    return Rewriter(tokens, begin, end, catalogue, options).run_expression();
}

}  // namespace rowfeed::server
