#include "app/input/TouchHandler.h"

namespace hlx {

int64_t LongPressTime = 600;

}  // namespace hlx
