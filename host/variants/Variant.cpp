#include "host/variants/Variant.h"
