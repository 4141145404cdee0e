// The checks a batch passes before any of it runs: parentheses that pair up in every
// statement, CASE closed by END, BEGIN ... END blocks and TRY ... CATCH constructs that nest
// and close. A batch that fails one runs no statement at all, as SQL Server rejects it.
#pragma once

#include "server/engine/Batch.h"
#include "server/engine/Session.h"

#include <optional>

namespace rowfeed::server {

std::optional<Message> batch_syntax_error(const std::vector<Token>& tokens, const std::vector<StatementRange>& statements);

}  // namespace rowfeed::server
