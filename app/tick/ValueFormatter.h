// FormatVariableValue: the value formatter the game tick installs on the
// message templates' provider once the definitions are loaded, so that a
// server message names what its values stand for instead of printing ids.
//
// Three families of template parameter types (the type index of the
// message template file):
//   - types whose single extra value names a key-value table (0, 4, 7, 8
//     and 9): the table turns the value into its entry, and the entry's text
//     (or the table's default text when the value has none) is shown;
//   - types whose value is itself a definition id: type 1 an item, type 10
//     an NPC; the definition's name is shown;
//   - any other type: the value in decimal.
// Before the definitions are loaded every lookup answers the empty
// definition, whose text is empty. An entry or default that is a number is
// shown in decimal.
//
// Stateless; main thread (it reads the definition caches).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

class DefinitionManager;

inline constexpr uint32_t kFormatterTableSlot = 8;   // key-value tables
inline constexpr uint32_t kFormatterItemSlot = 10;   // item definitions
inline constexpr uint32_t kFormatterNpcSlot = 9;     // NPC definitions

std::string FormatVariableValue(DefinitionManager* manager, int32_t type, const std::vector<int32_t>& extras,
                                int32_t value);

}  // namespace hlx
