// Another program as a benchmark's peer: run with its input given, its output thrown away.
#pragma once

#include "bench/common/Pairs.h"

#include <string>
#include <vector>

namespace rowfeed::bench {

// The directory on PATH that holds Program, or empty when there is none.
std::string find_program(const std::string& program);

// Runs Argv (Argv[0] found on PATH) with Input on its standard input and its standard output
// and error on /dev/null (a failure shows in its exit status); the sample's CPU is the child's own. Throws std::runtime_error when it cannot
// start or does not exit with 0.
Sample run_command(const std::vector<std::string>& argv, const std::string& input);

}  // namespace rowfeed::bench
