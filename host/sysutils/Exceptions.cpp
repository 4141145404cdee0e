#include "host/sysutils/Exceptions.h"
