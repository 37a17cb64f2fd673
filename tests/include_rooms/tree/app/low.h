#pragma once

#include "high.h"
#include "shared.h"
