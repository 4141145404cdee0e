#include "host/classes/Stream.h"
#include "host/classes/Errors.h"
