// The generators of `rowfeed gen`, reading the catalogue as the builder dialogs do and
// generating with their code.
#include "tools/rowfeed/gen_command.h"

#include "components/SQLServer.h"
#include "design/mvCatalogue.h"
#include "design/mvUpdateSQL.h"
#include "host/classes/FormText.h"
#include "host/classes/Streaming.h"
#include "host/db/DBError.h"
#include "host/sysutils/Strings.h"

namespace rowfeed::shell {

namespace {

struct CheckedChoice {
    std::string table;
    std::vector<std::string> keys;
    std::vector<std::string> updates;
};

// The table and fields as the catalogue spells them (names compare without regard to case,
// as on a server of the default collation), fields in column order.
CheckedChoice check_against_catalogue(const GenOptions& gen, TSQLServer& server) {
    host::TComponent owner(nullptr);
    TmvCatalogueLink catalogue;
    catalogue.Open(owner, &server);
    CheckedChoice choice;
    for (const std::string& table : catalogue.Tables())
        if (host::SameText(table, gen.table))
            choice.table = table;
    if (choice.table.empty())
        host::DatabaseError("Table " + gen.table + " not found in the database", nullptr);
    const auto columns = catalogue.Columns(choice.table);
    choice.keys = InColumnOrder(columns, gen.keys, choice.table);
    choice.updates = InColumnOrder(columns, gen.updates, choice.table);
    return choice;
}

void write_lines(std::ostream& out, const char* heading, const std::vector<std::string>& lines) {
    out << "-- " << heading << '\n';
    for (const auto& line : lines)
        out << line << '\n';
}

TUpdateMode update_mode(GenMode mode) {
    switch (mode) {
    case GenMode::all: return upWhereAll;
    case GenMode::changed: return upWhereChanged;
    case GenMode::key: break;
    }
    return upWhereKeyOnly;
}

// The UpdateParams lines of a query in a stored form, as the form writer writes them.
void write_update_params(std::ostream& out, const TUpdateParams& params) {
    TRowfeed query(nullptr);
    query.SetName("Query1");
    query.SetUpdateParams(&params);
    host::TFormObject form = host::ParseFormText(host::WriteComponentToText(query));
    std::erase_if(form.Properties, [](const host::TFormProperty& p) { return !p.Name.starts_with("UpdateParams."); });
    form.Children.clear();
    const std::string text = host::PrintFormText(form);
    // Only the property lines, between the object's first and last line.
    const std::size_t first = text.find('\n') + 1;
    const std::size_t last = text.rfind("end");
    out << text.substr(first, last - first);
}

}  // namespace

void run_gen(const GenOptions& gen, TSQLServer& server, std::ostream& out) {
    const CheckedChoice choice = check_against_catalogue(gen, server);
    if (gen.kind == GenKind::update_sql) {
        const auto sql = GenerateUpdateSQL(choice.table, choice.updates, choice.keys, gen.mode == GenMode::key);
        write_lines(out, "InsertSQL", sql.InsertSQL);
        write_lines(out, "ModifySQL", sql.ModifySQL);
        write_lines(out, "DeleteSQL", sql.DeleteSQL);
        return;
    }
    TUpdateParams params;
    StoreUpdateChoice(params, choice.table, true, choice.keys, choice.updates, update_mode(gen.mode));
    write_update_params(out, params);
}

}  // namespace rowfeed::shell
