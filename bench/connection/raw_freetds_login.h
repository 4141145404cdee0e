// The baseline of the connection benchmark: what Open and one new process do, written
// directly against FreeTDS's DB-Library. Its header clashes with the system's declarations,
// so the baseline lives in a translation unit of its own behind this plain interface.
#pragma once

#include <string>

namespace bench {

// One round: log in, open and close a test connection with the same 10 ms pause, open a
// process, make the database current and send the text-size option batch, close everything.
// Throws std::runtime_error when a step fails.
void raw_open_and_new_process(const std::string& server, const std::string& user,
                              const std::string& password, const std::string& database);

}  // namespace bench
