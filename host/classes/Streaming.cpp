#include "host/classes/Streaming.h"
#include "host/classes/Errors.h"
