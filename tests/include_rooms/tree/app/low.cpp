#include "low.h"

#include "posix/host.h"
