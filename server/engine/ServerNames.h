// The names of the server's own objects and functions, resolved over a batch's tokens before
// it is translated: catalogue views (sys.databases, INFORMATION_SCHEMA.TABLES, ...) become the
// single names the session's connection holds them under, and the metadata functions
// (DB_NAME, OBJECT_ID, ...) the server's implementations of them.
#pragma once

#include "server/engine/Tokenizer.h"

#include <vector>

namespace rowfeed::server {

void resolve_server_names(std::vector<Token>& tokens);

}  // namespace rowfeed::server
