/*
 * Rewrites a batch's tokens in one pass so that catalogue views and metadata functions carry the
 * names the connection knows. view_at() looks ahead for schema, dot and view, which are merged
 * into one word; the other tokens are moved across, and a listed function name gains a prefix when
 * a bracket follows it. The new vector replaces the caller's at the end.
 */
#include "server/engine/ServerNames.h"


#include <algorithm>
#include <array>
#include <string_view>

namespace rowfeed::server {

namespace {

struct Schema {
    std::string_view name;
    std::vector<std::string_view> views;
};

const std::array<Schema, 2>& view_schemas() {
    static const std::array<Schema, 2> schemas = {{
        {"sys", {"databases", "objects", "tables", "columns", "types"}},
        {"information_schema", {"tables", "columns", "routines"}},
    }};
    return schemas;
}

constexpr std::array<std::string_view, 10> metadata_functions = {
    "db_id", "db_name", "object_id", "object_name", "col_length", "schema_name",
    "suser_sname", "user_name", "host_name", "app_name"};

// Views are looked up under their own schema, so sys.routines is not recognised and stays as
// written.
bool listed(std::string_view name, const std::vector<std::string_view>& names) {
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return iequals(name, n); });
}

// The schema.view at i, as the one name that holds it, or empty.
std::string view_at(const std::vector<Token>& t, std::size_t i) {
    if (i + 2 >= t.size() || !t[i].is_name() || !t[i + 1].is_symbol(".") || !t[i + 2].is_name()) return {};
    for (const auto& schema : view_schemas())
        if (iequals(t[i].text, schema.name) && listed(t[i + 2].text, schema.views))
            return to_lower(std::string(schema.name)) + "_" + to_lower(t[i + 2].text);
    return {};
}

}  // namespace

void resolve_server_names(std::vector<Token>& tokens) {
    std::vector<Token> out;
    out.reserve(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const std::string view = view_at(tokens, i); !view.empty()) {
            // A database before the schema stays, as db.dbo.view, for the check of names of
            // other databases.
            if (out.size() >= 2 && out.back().is_symbol(".") && out[out.size() - 2].is_name()) {
                // master.sys.objects thus becomes master.dbo.sys_objects.
                Token dot = out.back();
                Token schema = dot;
                schema.kind = TokenKind::Word;
                schema.text = "dbo";
                out.push_back(std::move(schema));
                out.push_back(std::move(dot));
            }
            Token merged = tokens[i];
            merged.kind = TokenKind::Word;
            merged.text = view;
            // Starting at the schema and ending at the view, the merged token spans the whole name
            // in the source.
            merged.end = tokens[i + 2].end;
            out.push_back(std::move(merged));
            // Skips the dot and the view; the loop's own step passes the schema.
            i += 2;
            continue;
        }
        Token token = std::move(tokens[i]);
        // The name must be a plain word with a bracket after it, so a column called db_name is
        // left alone.
        const bool call = i + 1 < tokens.size() && tokens[i + 1].is_symbol("(") && token.kind == TokenKind::Word;
        if (call && std::any_of(metadata_functions.begin(), metadata_functions.end(), [&](std::string_view f) { return iequals(token.text, f); }))
            token.text = "rf_" + to_lower(token.text);
        out.push_back(std::move(token));
    }
    tokens = std::move(out);
}

}  // namespace rowfeed::server
