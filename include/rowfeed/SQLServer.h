// The header a program includes to use the components: the connection (TSQLServer), the
// query dataset (TRowfeed), the update object (TSQLUpdate), the parameters (TParams, TParam)
// and their errors.
#pragma once

#include "components/SQLServer.h"
