// Pair-list definitions (kind 28: a name and two lists of (value, key)
// pairs) and the single fields that scripts read of map elements (kind 36)
// and animations (kind 12).
#include <cstdint>
#include <vector>

#include "definitions/types/AnimationDefinition.h"
#include "definitions/types/MapElementDefinition.h"
#include "definitions/types/MessageTemplateDefinition.h"
#include "ops/DefinitionOperations.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// Answers script opcodes by popping operands from the script stack, fetching a definition by kind
// and id, and pushing one result. The pair-list operations share one fetch that puts the operands
// back when the definition is not there, so a Suspend leaves the stack as the opcode found it. The
// map element and animation reads don't wait: a missing definition gives a fallback value at once.
// Which list, field or number an opcode reads is fixed by template arguments at registration, and
// nothing is kept here between calls.
constexpr uint32_t kPairListKind = 28;
constexpr uint32_t kMapElementKind = 36;
constexpr uint32_t kAnimationKind = 12;
// A search for this key is answered without a lookup. Key 255 is a different request: it narrows
// to the same signed byte but does search, and finds a pair whose code is 255.
constexpr int32_t kPairListNoKey = -1;

enum class PairListSide : uint8_t { First, Second };

// The result refers into the definition, so a caller must hold its DefinitionRef for as long as it
// reads the vector.
const std::vector<IdCode>& PairListOf(const PairListDefinition& list, PairListSide side) {
  return side == PairListSide::First ? list.firstList : list.secondList;
}

// Pops the id (after the operand above it); empty, with both pushed back,
// while the list cannot be supplied.
DefinitionRef<PairListDefinition> PopWaitingPairList(ScriptState& state, const int32_t* above) {
  // The caller must already have popped the operand that lay above the id and pass its address
  // here, or null if there was none.
  const int32_t id = state.PopInt();
  DefinitionRef<PairListDefinition> list = DefinitionLookupAs<PairListDefinition>(kPairListKind, id);
  if (!list) {
    // The id goes back first so that the operand ends on top again: id 5 below operand 2 is
    // restored as 5, then 2.
    state.PushInt(id);
    if (above != nullptr) state.PushInt(*above);
  }
  return list;
}

ScriptStatus GetPairListName(ScriptContext&, ScriptState& state) {
  DefinitionRef<PairListDefinition> list = PopWaitingPairList(state, nullptr);
  if (!list) return ScriptStatus::Suspend;
  state.PushString(String(std::string_view(list->name)));
  return ScriptStatus::Continue;
}

// The side is a template argument because an opcode handler takes only the context and the state;
// each side becomes a handler of its own.
template <PairListSide kSide>
ScriptStatus CountPairList(ScriptContext&, ScriptState& state) {
  DefinitionRef<PairListDefinition> list = PopWaitingPairList(state, nullptr);
  if (!list) return ScriptStatus::Suspend;
  state.PushInt(static_cast<int32_t>(PairListOf(*list, kSide).size()));
  return ScriptStatus::Continue;
}

// Value or key of pair j; -1 outside the list. Keys read as signed bytes.
template <PairListSide kSide, bool kKey>
ScriptStatus GetPairListEntry(ScriptContext&, ScriptState& state) {
  const int32_t j = state.PopInt();
  DefinitionRef<PairListDefinition> list = PopWaitingPairList(state, &j);
  if (!list) return ScriptStatus::Suspend;
  const std::vector<IdCode>& pairs = PairListOf(*list, kSide);
  int32_t answer = -1;
  // The sign is tested before the cast to size_t. With three pairs, 0 to 2 are accepted and 3 or
  // -1 leave the answer at -1.
  if (j >= 0 && static_cast<size_t>(j) < pairs.size()) {
    const IdCode& pair = pairs[static_cast<size_t>(j)];
    // A code of 200 is pushed as -56. A code of 255 is pushed as -1, the same number as the answer
    // for an index outside the list.
    answer = kKey ? static_cast<int32_t>(static_cast<int8_t>(pair.code)) : pair.id;
  }
  state.PushInt(answer);
  return ScriptStatus::Continue;
}

// The value of the first pair whose key has the low 8 bits of `key`; -1 at
// once for key -1, even while the list cannot be supplied.
template <PairListSide kSide>
ScriptStatus FindPairListValue(ScriptContext&, ScriptState& state) {
  const int32_t key = state.PopInt();
  if (key == kPairListNoKey) {
    // The id is still popped, so that both operands are used up and one answer takes their place.
    state.PopInt();
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  DefinitionRef<PairListDefinition> list = PopWaitingPairList(state, &key);
  if (!list) return ScriptStatus::Suspend;
  // Both sides of the comparison are narrowed the same way: key 456 is 0x1C8, keeps 0xC8 and
  // becomes -56, which matches a stored code of 200.
  const auto wanted = static_cast<int8_t>(key & 0xFF);
  int32_t answer = -1;
  // The scan follows the stored order and stops at the first match, so later pairs with the same
  // key are never reported. An empty list gives -1.
  for (const IdCode& pair : PairListOf(*list, kSide)) {
    if (static_cast<int8_t>(pair.code) == wanted) {
      answer = pair.id;
      break;
    }
  }
  state.PushInt(answer);
  return ScriptStatus::Continue;
}

// Map element numbers: the element's value 1, label class and category.
int32_t MapElementFirst(const MapElementDefinition& d) { return d.value1; }
int32_t MapElementSecond(const MapElementDefinition& d) { return d.labelClass; }
int32_t MapElementThird(const MapElementDefinition& d) { return d.category; }

// The reader is a template argument, so one body serves three opcodes. A missing element pushes
// -1; the id is not put back, since the operation does not wait.
template <int32_t (*Read)(const MapElementDefinition&)>
ScriptStatus GetMapElementNumber(ScriptContext&, ScriptState& state) {
  DefinitionRef<MapElementDefinition> element = DefinitionLookupAs<MapElementDefinition>(kMapElementKind,
                                                                                           state.PopInt());
  state.PushInt(element ? Read(*element) : -1);
  return ScriptStatus::Continue;
}

ScriptStatus GetMapElementText(ScriptContext&, ScriptState& state) {
  DefinitionRef<MapElementDefinition> element = DefinitionLookupAs<MapElementDefinition>(kMapElementKind,
                                                                                           state.PopInt());
  // Both arms are cast to one reference type so that the conditional yields a reference. The
  // temporary empty String lives until the full expression ends, which is after PushString has
  // returned.
  state.PushString(element ? static_cast<const StringBase&>(element->label) : static_cast<const StringBase&>(String()));
  return ScriptStatus::Continue;
}

// The animation's total duration; 0 for an animation that is missing.
ScriptStatus GetAnimationNumber(ScriptContext&, ScriptState& state) {
  DefinitionRef<AnimationDefinition> animation = DefinitionLookupAs<AnimationDefinition>(kAnimationKind,
                                                                                           state.PopInt());
  state.PushInt(animation ? animation->totalDuration : 0);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterPairListOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetPairListName, GetPairListName);
  table.Register(ScriptOp::CountPairListFirst, CountPairList<PairListSide::First>);
  table.Register(ScriptOp::CountPairListSecond, CountPairList<PairListSide::Second>);
  // The second template argument picks what is pushed: false for the pair's value, true for its
  // key.
  table.Register(ScriptOp::GetPairListFirstValue, GetPairListEntry<PairListSide::First, false>);
  table.Register(ScriptOp::GetPairListFirstKey, GetPairListEntry<PairListSide::First, true>);
  table.Register(ScriptOp::GetPairListSecondValue, GetPairListEntry<PairListSide::Second, false>);
  table.Register(ScriptOp::GetPairListSecondKey, GetPairListEntry<PairListSide::Second, true>);
  table.Register(ScriptOp::FindPairListFirstValue, FindPairListValue<PairListSide::First>);
  table.Register(ScriptOp::FindPairListSecondValue, FindPairListValue<PairListSide::Second>);
  table.Register(ScriptOp::GetDefinition36FirstNumber, GetMapElementNumber<MapElementFirst>);
  table.Register(ScriptOp::GetDefinition36SecondNumber, GetMapElementNumber<MapElementSecond>);
  table.Register(ScriptOp::GetDefinition36ThirdNumber, GetMapElementNumber<MapElementThird>);
  table.Register(ScriptOp::GetDefinition36Text, GetMapElementText);
  table.Register(ScriptOp::GetDefinition12Number, GetAnimationNumber);
}

}  // namespace hlx
