// HashName: the hash that the data formats give names: reference-table group
// names and the table names of the file-system stores.
//
// h = h * 31 + c over the name's bytes taken as signed 8-bit values, from 0,
// wrapping in 32 bits. The same name must hash the same wherever a file
// written by one side is read by another, so every user of these formats
// calls this one function. Stateless and reentrant.
#pragma once

#include <cstdint>
#include <string_view>

namespace hlx {

constexpr uint32_t HashName(std::string_view name) {
  uint32_t hash = 0;
  for (char c : name) hash = hash * 31u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)));
  return hash;
}

// The data sets name their first group "main"; its hash is fixed.
inline constexpr uint32_t kMainNameHash = HashName("main");
static_assert(kMainNameHash == 3343801u);

}  // namespace hlx
