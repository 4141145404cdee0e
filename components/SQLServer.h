// The components' chief header: the connection, its errors, the parameters, the query dataset
// and the update object.
#pragma once

#include "components/Connection.h"
#include "components/Params.h"
#include "components/ServerErrors.h"
#include "components/Rowfeed.h"
#include "components/SQLUpdate.h"
