// The tables the streaming benchmarks read: rows of (int, varchar(20), float, datetime)
// written straight into a local-server database file, in the forms the server stores, so a
// million rows take seconds instead of a million INSERT statements over the wire.
#pragma once

#include <filesystem>

namespace rowfeed::bench {

// Appends rows 0..rows-1 to table t of the database file, in one transaction. The table is
// created through the server first, so that its catalogue knows the declared types:
// create table t (i int, s varchar(20), f float, d datetime).
void fill_wide_table(const std::filesystem::path& file, long rows);

// The same rows with two exact columns more, into table x:
// create table x (i int, s varchar(20), f float, d datetime, b bigint, m decimal(18,4)).
// b holds values beyond 32 bits, m values with four decimals.
void fill_exact_table(const std::filesystem::path& file, long rows);

}  // namespace rowfeed::bench
