// Finds where the statements of a batch begin and end: at semicolons, and where a statement
// keyword starts a new statement after a complete one, as SQL Server reads a batch. The body
// of CREATE PROCEDURE runs to the end of the batch. ELSE, and the BEGIN and END of a block,
// are statements of their own, so that IF can choose which statements run; so are BEGIN TRY,
// END TRY, BEGIN CATCH and END CATCH.
#pragma once

#include "server/engine/Tokenizer.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace rowfeed::server {

using StatementRange = std::pair<std::size_t, std::size_t>;     // [first token, one past last)

std::vector<StatementRange> split_statements(const std::vector<Token>& tokens);

}  // namespace rowfeed::server
