// Goal definition files from arbitrary bytes, then evaluation, eligibility
// and the goal's own id as its prerequisite (no provider store: prerequisites
// count as not met).
#include "definitions/types/GoalDefinition.h"
#include "definitions/types/GoalLists.h"
#include "fuzz/WorldKindFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace hlx;
  if (size == 0) return 0;
  static const DefinitionKindKey key{85, 7};
  GoalDefinitionProvider provider(CachePolicy::kNone, nullptr, nullptr, &key, 0);
  DefinitionRef<Definition> made = fuzz::DecodeInput(provider, data, size);
  if (!made) return 0;
  const auto& goal = static_cast<const GoalDefinition&>(*made);
  fuzz::FuzzState state(static_cast<uint32_t>(size));
  goal.EvaluateOnce(state, data[0] * 40);
  GoalEligibility(goal, state, 0);
  goal.EligibilityEntryCount();
  return 0;
}
