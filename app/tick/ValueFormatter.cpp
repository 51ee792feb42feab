/*
 * Turns a template parameter into display text, choosing by type between a table entry, a
 * definition's name and the plain number. Lookups give empty text unless the manager has reached
 * its loaded stage; the plain number needs no manager at all.
 */
#include "app/tick/ValueFormatter.h"

#include "definitions/DefinitionManager.h"
#include "definitions/types/CharacterDefinition.h"
#include "definitions/types/ItemDefinition.h"
#include "definitions/types/KeyValueTableDefinition.h"

namespace hlx {
namespace {

constexpr int32_t kLoadedStage = 4;

bool NamesTable(int32_t type) { return type == 0 || type == 4 || type == 7 || type == 8 || type == 9; }

// Text is tried first, then the two integer widths; a value holding none of them gives empty text.
std::string ValueText(const TypedValue& value) {
  if (const String* text = value.GetString()) return std::string(text->View());
  if (const int32_t* number = value.Get<int32_t>()) return std::to_string(*number);
  if (const int64_t* number = value.Get<int64_t>()) return std::to_string(*number);
  return std::string();
}

}  // namespace

std::string FormatVariableValue(DefinitionManager* manager, int32_t type, const std::vector<int32_t>& extras,
                                int32_t value) {
  const bool loaded = manager != nullptr && manager->State() == kLoadedStage;
  if (NamesTable(type)) {
    if (!loaded || extras.empty()) return std::string();
    // The first extra is the table's id and the value is the key: extras {50} with value 3 looks
    // up key 3 in table 50. The check above keeps extras[0] in range.
    DefinitionRef<KeyValueTableDefinition> table = manager->LookupAs<KeyValueTableDefinition>(kFormatterTableSlot, extras[0]);
    if (!table) return std::string();
    bool found = false;
    const TypedValue& entry = table->Find(value, found);
    return ValueText(found ? entry : table->Default());
  }
  // From here on extras is not read.
  if (type == 1) {
    if (!loaded) return std::string();
    DefinitionRef<ItemDefinition> item = manager->LookupAs<ItemDefinition>(kFormatterItemSlot, value);
    return item ? std::string(item->name.View()) : std::string();
  }
  if (type == 10) {
    if (!loaded) return std::string();
    DefinitionRef<CharacterDefinition> npc = manager->LookupAs<CharacterDefinition>(kFormatterNpcSlot, value);
    return npc ? std::string(npc->name.View()) : std::string();
  }
  return std::to_string(value);
}

}  // namespace hlx
