// The sample database of the embedded default: customers, their orders and the products
// ordered, a few hundred rows generated the same way on every machine, so that the first
// command a new user types shows real data.
#pragma once

#include <string>
#include <string_view>

namespace rowfeed::shell {

// The database the embedded default uses when no -d is given.
inline constexpr std::string_view sample_database_name = "sample";

// Table counts of the sample, as the message after its creation names them.
inline constexpr int sample_customers = 120;
inline constexpr int sample_products = 40;
inline constexpr int sample_orders = 300;

// One batch that creates the three tables and fills them.
std::string sample_database_script();

// Whether a server name means the embedded server ("local" or "local:DIR"; "local:1433"
// is a host called local).
bool is_embedded_server(std::string_view server_name);

}  // namespace rowfeed::shell
