// `rowfeed gen`: the design-time builders' generators on the command line.
#pragma once

#include "tools/rowfeed/gen_options.h"

#include <ostream>

namespace rowfeed {
class TSQLServer;
}

namespace rowfeed::shell {

// Checks the table and fields against the catalogue of the connected server and writes what
// the builder makes of them to out. A table or field that is not there raises
// EDatabaseError naming it.
void run_gen(const GenOptions& gen, TSQLServer& server, std::ostream& out);

}  // namespace rowfeed::shell
