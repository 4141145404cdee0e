#include "host/sysutils/Format.h"
