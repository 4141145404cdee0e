#include "host/classes/Persistent.h"
#include "host/classes/Errors.h"
