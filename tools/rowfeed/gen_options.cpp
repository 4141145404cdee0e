// Parsing `rowfeed gen`; see gen_options.h.
#include "tools/rowfeed/gen_options.h"

#include <optional>

namespace rowfeed::shell {

namespace {

// Names are kept exactly as typed, spaces included: "a, b" gives "a" and " b". An empty name
// anywhere ("", "a,,b", "a,") is a usage error, so the returned list has at least one name.
std::vector<std::string> split_names(std::string_view option, std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // After a trailing comma start equals the text's length, where substr still gives an empty
        // view, so this check catches that case too.
        if (name.empty())
            throw UsageError(std::string(option) + " takes names separated by commas, not '" + std::string(text) + "'");
        names.emplace_back(name);
        if (comma == std::string_view::npos)
            return names;
        start = comma + 1;
    }
}

GenKind parse_kind(std::string_view text) {
    if (text == "update-sql")
        return GenKind::update_sql;
    if (text == "update-params")
        return GenKind::update_params;
    throw UsageError("gen makes update-sql or update-params, not '" + std::string(text) + "'");
}

// The kind decides what is accepted: "changed" passes for update_params only, and the error text
// lists just the modes that fit the kind.
GenMode parse_mode(GenKind kind, std::string_view text) {
    if (text == "all")
        return GenMode::all;
    if (text == "key")
        return GenMode::key;
    if (text == "changed" && kind == GenKind::update_params)
        return GenMode::changed;
    throw UsageError(kind == GenKind::update_sql ? "--mode takes all or key, not '" + std::string(text) + "'"
                                                 : "--mode takes all, changed or key, not '" + std::string(text) + "'");
}

}  // namespace

// The kind must be the first argument. The generator's own options are picked out of the others,
// and what remains goes to the shell's parser in its original order. Checks on the whole command
// line come after the loop, so options may stand in any order.
GenOptions parse_gen_options(std::span<const std::string_view> args) {
    if (args.empty())
        throw UsageError("gen needs what to make: update-sql or update-params");
    GenOptions gen;
    gen.kind = parse_kind(args[0]);
    // Held as text until the end: an empty optional means --mode was not given, which selects the
    // default below.
    std::optional<std::string_view> mode;
    std::vector<std::string_view> rest;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const auto [name, attached] = split_long(args[i]);
        if (name != "--table" && name != "--key" && name != "--update" && name != "--mode") {
            rest.push_back(args[i]);
            continue;
        }
        std::string_view value = attached;
        // "--table T" takes the next argument, while "--table=" keeps its empty value and leaves
        // the next argument alone. The search for '=' tells the two apart.
        if (value.empty() && args[i].find('=') == std::string_view::npos) {
            if (i + 1 == args.size())
                throw UsageError(std::string(name) + " needs a value");
            // Advancing i here keeps the loop from reading the value as an option of its own.
            value = args[++i];
        }
        // A repeated option replaces the earlier value: "--key a --key b" leaves only b.
        if (name == "--table")
            gen.table = std::string(value);
        else if (name == "--key")
            gen.keys = split_names(name, value);
        else if (name == "--update")
            gen.updates = split_names(name, value);
        else
            mode = value;
    }
    gen.connection = parse_options(rest);
    const Options& c = gen.connection;
    if (c.query || c.input_file || !c.params.empty() || c.format != OutputFormat::table)
        throw UsageError("gen takes connection options only besides its own (-Q, -i, --param and --format "
                         "are the shell's)");
    // Help returns before the required options are checked, so a caller must look at
    // connection.help before using the table, fields or mode.
    if (c.help)
        return gen;
    if (gen.table.empty())
        throw UsageError("gen needs --table");
    if (gen.keys.empty() && gen.updates.empty())
        throw UsageError("gen needs --key or --update fields");
    // An explicit mode wins over the defaults. Without one, "update-params --table T --key id"
    // gives changed, and the same with only --update fields gives all, as there is no key to
    // compare.
    if (mode)
        gen.mode = parse_mode(gen.kind, *mode);
    else if (gen.keys.empty())
        gen.mode = GenMode::all;
    else
        gen.mode = gen.kind == GenKind::update_sql ? GenMode::key : GenMode::changed;
    return gen;
}

// The modes and defaults described here restate parse_mode and the end of parse_gen_options, so a
// change there needs one here.
std::string gen_usage_text() {
    return "usage: rowfeed gen update-sql    [connection] --table T --key K[,..] --update F[,..] [--mode all|key]\n"
           "       rowfeed gen update-params [connection] --table T --key K[,..] --update F[,..]\n"
           "                                 [--mode all|changed|key]\n"
           "\n"
           "Checks the table and its fields against the server's catalogue and prints what the\n"
           "design-time builders make of them: update-sql the insert, modify and delete\n"
           "statements of an update object, update-params the UpdateParams lines of a query in a\n"
           "stored form. Fields are taken in the table's column order. Without --mode the where\n"
           "clause compares the key fields (update-sql) or the changed fields (update-params)\n"
           "when key fields are given, every update field otherwise.\n"
           "\n"
           "Connection: -S, -d, -U, -E, -P, -t as for the shell (rowfeed --help).\n";
}

}  // namespace rowfeed::shell
