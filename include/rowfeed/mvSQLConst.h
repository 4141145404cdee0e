// The system's messages, for programs that compare or show them.
#pragma once

#include "client/mvSQLConst.h"
