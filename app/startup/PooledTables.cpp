/*
 * Checks a bit range and its value, then merges them into a word.
 */
#include "app/startup/PooledTables.h"

namespace hlx {

uint32_t ReplaceVariableBits(uint32_t word, int32_t low, int32_t high, int32_t value, bool& accepted) {
  accepted = false;
  if (low < 0 || high > 31 || low > high) return word;
  const uint64_t mask = (uint64_t{1} << (high - low + 1)) - 1;
  if (value < 0 || static_cast<uint64_t>(value) > mask) return word;
  accepted = true;
  const uint32_t shifted = static_cast<uint32_t>(value) << low;
  // With word 0xFF, low 4, high 7 and value 3, shifted is 0x30, the masked difference 0xC0 and the
  // result 0x3F.
  return word ^ (static_cast<uint32_t>(mask << low) & (word ^ shifted));
}

}  // namespace hlx
