// The components' chief header: the connection, its errors and the parameters; the query
// dataset and the update object join here.
#pragma once

#include "components/Connection.h"
#include "components/Params.h"
#include "components/ServerErrors.h"
#include "components/Rowfeed.h"
