#include "host/sysutils/DateTime.h"
