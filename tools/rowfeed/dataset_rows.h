// Reading the current result of a query dataset into the shell's result model: the columns
// from its fields, each row's cells in the text form the output formats start from.
#pragma once

#include "tools/rowfeed/result.h"

namespace rowfeed {
class TRowfeed;
}

namespace rowfeed::shell {

std::vector<Column> columns_of(const TRowfeed& query);

// The current record into row, whose cells are reused from one row to the next. Text
// values are text; image values are bytes shown in hexadecimal.
void read_row(TRowfeed& query, Row& row);

}  // namespace rowfeed::shell
