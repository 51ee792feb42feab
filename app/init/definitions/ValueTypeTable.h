// The value-type table lives with the definitions, its first users.
#pragma once

#include "definitions/ValueTypeTable.h"
