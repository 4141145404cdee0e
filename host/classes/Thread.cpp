#include "host/classes/Thread.h"
#include "host/classes/Errors.h"
