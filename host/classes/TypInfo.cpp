#include "host/classes/TypInfo.h"
#include "host/classes/Errors.h"
