#include "host/classes/Registry.h"
#include "host/classes/Errors.h"
