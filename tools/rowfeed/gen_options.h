// The command line of `rowfeed gen`: which generator (update-sql or update-params), the table
// and fields it writes for, the update mode, and the connection options of the shell.
#pragma once

#include "tools/rowfeed/options.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rowfeed::shell {

enum class GenKind { update_sql, update_params };
// all: the where clause compares every update field; changed: the changed fields (update
// parameters only); key: the key fields.
enum class GenMode { all, changed, key };

struct GenOptions {
    GenKind kind = GenKind::update_sql;
    std::string table;
    std::vector<std::string> keys;
    std::vector<std::string> updates;
    GenMode mode = GenMode::key;
    Options connection;
};

// The arguments after "gen". Without --mode: key for update-sql and changed for
// update-params when key fields are given, all otherwise, as the builders switch to.
GenOptions parse_gen_options(std::span<const std::string_view> args);

std::string gen_usage_text();

}  // namespace rowfeed::shell
