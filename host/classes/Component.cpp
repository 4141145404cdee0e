#include "host/classes/Component.h"
#include "host/classes/Errors.h"
