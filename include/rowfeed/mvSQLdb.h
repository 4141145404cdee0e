// The DB-Library binding for programs that call the client library directly: the loader, one
// traced wrapper per entry point (namespace mvSQLdb) and the trace switch and callback.
#pragma once

#include "client/mvSQLdb.h"
