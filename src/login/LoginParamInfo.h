#pragma once
// The records the session exchanges with the data-server transport (they belong to the link).

#include "connect/SDBParamInfo.h"
