#include "host/sysutils/System.h"
