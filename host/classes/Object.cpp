#include "host/classes/Object.h"
#include "host/classes/Errors.h"
