/*
 * Fills the default graphics set from the definitions' ids when it is not ready yet, and answers
 * whether it can be used.
 */
#include "app/tick/DefaultGraphicsRefresh.h"

#include <array>

#include "definitions/DefinitionManager.h"
#include "text/DefaultGraphicsSet.h"

namespace hlx {

// The ids array below is sized for both classes.
static_assert(DefinitionManager::kGraphicsDefaultCount == DefaultGraphicsSet::kDefaultCount);

bool RefreshDefaultGraphics(DefaultGraphicsSet* set, const DefinitionManager* definitions) {
  if (set == nullptr) return false;
  if (set->Ready()) return true;
  std::array<int32_t, DefaultGraphicsSet::kDefaultCount> ids{};
  if (definitions == nullptr || !definitions->GraphicsDefaults(ids)) return false;
  return set->Refresh(ids);
}

}  // namespace hlx
