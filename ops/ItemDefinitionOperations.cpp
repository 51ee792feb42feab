// Item definition queries: names, descriptions, option texts, flags, small
// numbers and linked item ids of an item's definition (kind 10).
#include <cstdint>
#include <vector>

#include "definitions/DefinitionManager.h"
#include "definitions/types/ItemDefinition.h"
#include "ops/DefinitionOperations.h"
#include "script/vm/ScriptClientHosts.h"
#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

constexpr uint32_t kItemKind = 10;
// An all-ones field means "not set". The readers below turn it into -1 for scripts.
constexpr uint16_t kItemFieldAbsent = 0xFFFF;
constexpr uint8_t kItemByteAbsent = 0xFF;
// Both option groups live in one array: the first uses entries 0 to 4 and the second entries 6 to
// 10. Entry 5 belongs to neither group.
constexpr int32_t kItemOptionTexts = 5;
constexpr size_t kItemSecondOptionBase = 6;  // second option text 1 is option 7

// The members-only message by display language (0 to 6).
constexpr const char* kItemMembersMessages[] = {
    "Login to a members' server to use this object.",
    "Du musst auf einer Mitglieder-Welt sein, um diesen Gegenstand zu benutzen.",
    "Connectez-vous \xC3\xA0 un serveur d'abonn\xC3\xA9s pour utiliser cet objet.",
    "Acesse um servidor para membros para usar este objeto.",
    "",
    "",
    "Accede a un servidor para miembros para usar este objeto.",
};

// A copy: the definition keeps its text.
void PushItemText(ScriptState& state, const StringBase& text) { state.PushString(text); }

// Pops the item id; empty (and the id pushed back) while the definition
// cannot be supplied.
DefinitionRef<ItemDefinition> PopWaitingItem(ScriptState& state) {
  // The id goes back on the stack when the lookup is empty, so the suspended operation finds its
  // argument again when it is run once more. A caller must therefore return Suspend on an empty
  // result and must not have popped or pushed anything before the call.
  const int32_t id = state.PopInt();
  DefinitionRef<ItemDefinition> item = DefinitionLookupAs<ItemDefinition>(kItemKind, id);
  if (!item) state.PushInt(id);
  return item;
}

// A waiting operation that pushes one int read from the item.
template <int32_t (*Read)(const ItemDefinition&)>
ScriptStatus ItemIntField(ScriptContext&, ScriptState& state) {
  // Read is a template argument, so each reader below becomes its own operation without a lookup
  // at run time. A reader runs only once the definition is present and so needs no null check. The
  // reference held here keeps the item in hand during the read.
  DefinitionRef<ItemDefinition> item = PopWaitingItem(state);
  if (!item) return ScriptStatus::Suspend;
  state.PushInt(Read(*item));
  return ScriptStatus::Continue;
}

// 255 answers -1; 0 to 254 pass unchanged.
int32_t ItemByteOrNone(uint8_t v) { return v == kItemByteAbsent ? -1 : v; }
// The field is unsigned, so 40000 stays 40000 and only 65535 answers -1.
int32_t ItemShortOrNone(uint16_t v) { return v == kItemFieldAbsent ? -1 : v; }

int32_t ReadItemDefinitionId(const ItemDefinition& d) { return d.Id(); }
// Any nonzero value answers 1, unlike the flag readers below, which hand on the stored number.
int32_t ReadItemMembersOnly(const ItemDefinition& d) { return d.restricted != 0 ? 1 : 0; }
// This and the next reader test one byte for two values, so at most one of them answers 1 for an
// item.
int32_t ReadItemKind1(const ItemDefinition& d) { return d.modeByte == 1 ? 1 : 0; }
int32_t ReadItemKind2(const ItemDefinition& d) { return d.modeByte == 2 ? 1 : 0; }
int32_t ReadItemValue12(const ItemDefinition& d) { return d.value; }
int32_t ReadItemFlag15(const ItemDefinition& d) { return d.flag642; }
int32_t ReadItemFlag168(const ItemDefinition& d) { return d.flag654; }
int32_t ReadItemHasValue43(const ItemDefinition& d) { return d.flag645; }
// An item's own value counts only when flag645 is set. Otherwise the answer comes from the bound
// defaults, members or free according to the item's restricted field, so it can change with the
// bound hosts. Scripts can ask ReadItemHasValue43 to tell the two cases apart.
int32_t ReadItemValue43(const ItemDefinition& d) {
  if (d.flag645 != 0) return static_cast<int32_t>(d.value43);
  const ItemValueDefaults& defaults = BoundDefinitionOperationHosts().itemDefaults;
  return d.restricted != 0 ? defaults.members : defaults.free;
}
// The cast turns a signed -1 into 65535, which the helper then answers as -1. Any other negative
// would come out as a large positive number: -2 reads as 65534.
int32_t ReadItemValue94(const ItemDefinition& d) { return ItemShortOrNone(static_cast<uint16_t>(d.value94)); }
int32_t ReadItemValue163(const ItemDefinition& d) { return ItemShortOrNone(d.divisor); }
int32_t ReadItemByte13(const ItemDefinition& d) { return ItemByteOrNone(d.byteValue13); }
int32_t ReadItemByte14(const ItemDefinition& d) { return ItemByteOrNone(d.byteValue14); }
int32_t ReadItemByte27(const ItemDefinition& d) { return ItemByteOrNone(d.byteValue27); }

// A template field is set unless it reads -1 as a signed 16-bit value.
bool ItemTemplateSet(uint16_t templ) { return static_cast<int16_t>(templ) != -1; }
// Answers the link only when the item's template state is the one asked for and the link is set;
// otherwise the item's own id. With link 500 and template 1200, the templated form answers 500 and
// the plain form the own id. With template 0xFFFF the two swap. Scripts can compare the answer
// with the id they passed to see whether a link applied.
int32_t ItemLinkOrOwn(const ItemDefinition& d, uint16_t link, uint16_t templ, bool templated) {
  return ItemTemplateSet(templ) == templated && link != kItemFieldAbsent ? link : d.Id();
}
int32_t ReadItemLink97Templated(const ItemDefinition& d) { return ItemLinkOrOwn(d, d.link1, d.base1, true); }
int32_t ReadItemLink97Plain(const ItemDefinition& d) { return ItemLinkOrOwn(d, d.link1, d.base1, false); }
int32_t ReadItemLink161Templated(const ItemDefinition& d) { return ItemLinkOrOwn(d, d.link4, d.base4, true); }
int32_t ReadItemLink161Plain(const ItemDefinition& d) { return ItemLinkOrOwn(d, d.link4, d.base4, false); }

// Operations 192, 525 and 928 read the item without waiting: an item that
// cannot be supplied answers like an index outside the list.
ScriptStatus GetItemNumberedValue(ScriptContext&, ScriptState& state) {
  // The number was pushed last, so it is popped before the id.
  const int32_t n = state.PopInt();
  const int32_t id = state.PopInt();
  DefinitionRef<ItemDefinition> item = DefinitionLookupAs<ItemDefinition>(kItemKind, id);
  int32_t value = -1;
  // Numbers count from 1, so n = 1 reads element 0. The test for n >= 1 matters for 0, which would
  // pass the size test and then index before the start of the list.
  if (item && n >= 1 && static_cast<size_t>(n) <= item->idListB.size()) value = item->idListB[static_cast<size_t>(n - 1)];
  state.PushInt(value);
  return ScriptStatus::Continue;
}

// kBase selects the option group. For the second group, n = 1 reads entry 6 and n = 5 reads entry
// 10.
template <size_t kBase>
ScriptStatus GetItemOptionText(ScriptContext&, ScriptState& state) {
  const int32_t n = state.PopInt();
  const int32_t id = state.PopInt();
  DefinitionRef<ItemDefinition> item = DefinitionLookupAs<ItemDefinition>(kItemKind, id);
  if (item && n >= 1 && n <= kItemOptionTexts) {
    PushItemText(state, item->optionTexts[kBase + static_cast<size_t>(n - 1)]);
  } else {
    // A string is pushed on this path too, so the script's stack keeps the same shape when the
    // item or the option is not there.
    state.PushString(String());
  }
  return ScriptStatus::Continue;
}

ScriptStatus GetItemName(ScriptContext&, ScriptState& state) {
  DefinitionRef<ItemDefinition> item = PopWaitingItem(state);
  if (!item) return ScriptStatus::Suspend;
  PushItemText(state, item->name);
  return ScriptStatus::Continue;
}

// Waits for the definition first, because the restricted field decides which text is pushed. An
// unrestricted item, or one on a members world, shows its own text; the rest show the members-only
// message.
ScriptStatus GetItemDescription(ScriptContext& context, ScriptState& state) {
  DefinitionRef<ItemDefinition> item = PopWaitingItem(state);
  if (!item) return ScriptStatus::Suspend;
  // Without client values the world counts as not a members world, so restricted items get the
  // message.
  const bool membersWorld = context.clientValues != nullptr && context.clientValues->MembersWorld();
  if (membersWorld || item->restricted == 0) {
    // thirdText takes precedence, and secondName is used only when thirdText is empty.
    PushItemText(state, !item->thirdText.View().empty() ? item->thirdText : item->secondName);
    return ScriptStatus::Continue;
  }
  const int32_t language = context.displayLanguage;
  // The sign is tested before the cast to size_t. A language outside 0 to 6 takes the fallback
  // text instead of reading past the table.
  const bool known = language >= 0 && static_cast<size_t>(language) < std::size(kItemMembersMessages);
  state.PushString(String(known ? kItemMembersMessages[language] : ""));
  return ScriptStatus::Continue;
}

}  // namespace

// The number and option operations are registered directly and never suspend; the name,
// description and ItemIntField ones wait for the definition.
void RegisterItemDefinitionOperations(ScriptOpcodeTable& table) {
  table.Register(ScriptOp::GetItemNumberedValue, GetItemNumberedValue);
  table.Register(ScriptOp::GetItemFirstOptionText, GetItemOptionText<0>);
  table.Register(ScriptOp::GetItemSecondOptionText, GetItemOptionText<kItemSecondOptionBase>);
  table.Register(ScriptOp::GetItemName, GetItemName);
  table.Register(ScriptOp::GetItemDescription, GetItemDescription);
  table.Register(ScriptOp::GetItemDefinitionId, ItemIntField<ReadItemDefinitionId>);
  table.Register(ScriptOp::IsItemMembersOnly, ItemIntField<ReadItemMembersOnly>);
  table.Register(ScriptOp::IsItemKind1, ItemIntField<ReadItemKind1>);
  table.Register(ScriptOp::IsItemKind2, ItemIntField<ReadItemKind2>);
  table.Register(ScriptOp::GetItemValue12, ItemIntField<ReadItemValue12>);
  table.Register(ScriptOp::GetItemFlag15, ItemIntField<ReadItemFlag15>);
  table.Register(ScriptOp::GetItemFlag168, ItemIntField<ReadItemFlag168>);
  table.Register(ScriptOp::HasItemValue43, ItemIntField<ReadItemHasValue43>);
  table.Register(ScriptOp::GetItemValue43, ItemIntField<ReadItemValue43>);
  table.Register(ScriptOp::GetItemValue94, ItemIntField<ReadItemValue94>);
  table.Register(ScriptOp::GetItemValue163, ItemIntField<ReadItemValue163>);
  table.Register(ScriptOp::GetItemByte13, ItemIntField<ReadItemByte13>);
  table.Register(ScriptOp::GetItemByte14, ItemIntField<ReadItemByte14>);
  table.Register(ScriptOp::GetItemByte27, ItemIntField<ReadItemByte27>);
  table.Register(ScriptOp::GetItemLink97ForTemplatedItem, ItemIntField<ReadItemLink97Templated>);
  table.Register(ScriptOp::GetItemLink97ForPlainItem, ItemIntField<ReadItemLink97Plain>);
  table.Register(ScriptOp::GetItemLink161ForTemplatedItem, ItemIntField<ReadItemLink161Templated>);
  table.Register(ScriptOp::GetItemLink161ForPlainItem, ItemIntField<ReadItemLink161Plain>);
}

}  // namespace hlx
