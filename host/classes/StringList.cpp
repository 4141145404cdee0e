#include "host/classes/StringList.h"
#include "host/classes/Errors.h"
