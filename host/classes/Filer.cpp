#include "host/classes/Filer.h"
#include "host/classes/Errors.h"
