// Loading the scripted provider through the real loader.
#include "client/mvSQLdb.h"
#include "tests/client/ScriptedProvider.h"

#include <cstdlib>

namespace scripted {

std::string ProviderPath() {
    return SCRIPTED_PROVIDER_FILE;
}

void Load() {
    setenv("ROWFEED_DBLIB", SCRIPTED_PROVIDER_FILE, 1);
    mvSQLdb::InitializeDBLIB();
}

}  // namespace scripted
