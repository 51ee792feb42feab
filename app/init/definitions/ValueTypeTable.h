// Owns: nothing; forwards the definitions' value-type table.
// Binds: nothing.
// Order: read from the boot's definitions stage (14) on.
//
// The value-type table lives with the definitions, its first users.
#pragma once

#include "definitions/ValueTypeTable.h"
