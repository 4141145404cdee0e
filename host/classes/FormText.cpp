#include "host/classes/FormText.h"
#include "host/classes/Errors.h"
