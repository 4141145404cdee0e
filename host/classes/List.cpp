#include "host/classes/List.h"
#include "host/classes/Errors.h"
