#include "host/sysutils/Currency.h"
