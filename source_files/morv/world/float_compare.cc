#include "morv/world/float_compare.h"

#include <cmath>
#include <cstring>

