#include "tests/support/GlLeakSuppressions.h"
