#include "host/sysutils/Strings.h"
