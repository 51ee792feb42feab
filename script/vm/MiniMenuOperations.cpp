// Mini-menu queries, targeting and event targets: reading the option menu,
// running an entry's action, binding an entry's target to the running state
// (as its event entity, object or location, or its active component), and
// two instructions that find a player by display name. None raises an
// error; a missing menu (no host) reads as an empty, closed menu.
#include <cstdint>

#include "script/vm/ScriptContext.h"
#include "script/vm/ScriptOpcodeTable.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// The first five constants are values of an entry's kind; the registrations at the end pass them
// to the templates, which compare them with the entry they find.
constexpr int32_t kComponentTarget = 1;
constexpr int32_t kObjectTarget = 2;
constexpr int32_t kLocationTarget = 3;
constexpr int32_t kCharacterTarget = 4;
constexpr int32_t kPlayerTarget = 7;
constexpr int32_t kInGameLoading = 40;
constexpr int32_t kLocalPlayerMask = 0x10;
constexpr int32_t kOtherPlayersMask = 0x08;

// The packets of player options 1 to 10.
constexpr int32_t kPlayerOptionPackets[10] = {3, 121, 35, 48, 100, 117, 51, 84, 56, 66};

// Null covers both a missing host and a group and index the host does not know. A non-null result
// therefore also proves that context.miniMenu is set, which is why callers use the host afterwards
// without testing it again.
const ScriptMenuEntry* FindEntry(ScriptContext& context, int32_t group, int32_t index) {
  const ScriptMenuEntry* entry = nullptr;
  if (context.miniMenu == nullptr || !context.miniMenu->FindEntry(group, index, entry)) return nullptr;
  return entry;
}

ScriptStatus SetMiniMenuValue3512(ScriptContext& context, ScriptState& state) {
  const int32_t value = state.PopInt();
  if (context.miniMenu != nullptr) context.miniMenu->SetScriptValue(value);
  return ScriptStatus::Continue;
}

// Pushes the entry count first and the second list's count on top of it; both are 0 without a
// host.
ScriptStatus CountMiniMenuLists(ScriptContext& context, ScriptState& state) {
  state.PushInt(context.miniMenu != nullptr ? context.miniMenu->EntryCount() : 0);
  state.PushInt(context.miniMenu != nullptr ? context.miniMenu->SecondListCount() : 0);
  return ScriptStatus::Continue;
}

ScriptStatus GetMiniMenuGroup(ScriptContext& context, ScriptState& state) {
  const int32_t group = state.PopInt();
  int32_t entries = 0;
  String name;
  // The range test comes before the host is asked. A group outside it keeps the defaults, so the
  // script still receives one int and one string: 0 and an empty name.
  if (context.miniMenu != nullptr && group >= 0 && group < context.miniMenu->GroupCount()) {
    context.miniMenu->Group(group, entries, name);
  }
  state.PushInt(entries);
  state.PushString(name);
  return ScriptStatus::Continue;
}

ScriptStatus GetMiniMenuEntryText(ScriptContext& context, ScriptState& state) {
  // Operands come off in reverse order of pushing: the script pushes group, then index.
  const int32_t index = state.PopInt();
  const int32_t group = state.PopInt();
  const ScriptMenuEntry* entry = FindEntry(context, group, index);
  // A missing entry pushes the same int, string, int sequence as a found one, so the script's
  // stacks have the same depth on both paths.
  if (entry == nullptr) {
    state.PushInt(-1);
    state.PushString(String());
    state.PushInt(-1);
    return ScriptStatus::Continue;
  }
  String text(entry->verb);
  // Joins the parts with single spaces and skips empty ones, so no double or trailing space
  // appears: "Use", "" and "Lamp" give "Use Lamp".
  for (const String* part : {&entry->target, &entry->third}) {
    if (part->Length() == 0) continue;
    text.PushBack(' ');
    text.Append(part->begin(), part->end());
  }
  // Kind 0 is reported as 5; other kinds pass unchanged. The kind lies below the entry's value on
  // the int stack.
  state.PushInt(entry->kind == 0 ? 5 : entry->kind);
  state.PushString(text);
  state.PushInt(entry->value);
  return ScriptStatus::Continue;
}

ScriptStatus InvokeMiniMenuEntry(ScriptContext& context, ScriptState& state) {
  const int32_t y = state.PopInt();
  const int32_t x = state.PopInt();
  const int32_t index = state.PopInt();
  const int32_t group = state.PopInt();
  const ScriptMenuEntry* entry = FindEntry(context, group, index);
  if (entry == nullptr) {
    state.PushInt(0);
    return ScriptStatus::Continue;
  }
  // The cancel flag is set before the action runs, and also when the client state below holds the
  // action back.
  if (entry->cancelAction) context.miniMenu->SetCancelFlag();
  if (context.miniMenu->ClientState() != kInGameLoading) context.miniMenu->InvokeEntry(*entry, x, y);
  // The 1 says that the entry was found, not that its action ran: in client state 40 nothing is
  // invoked and the script still gets 1.
  state.PushInt(1);
  return ScriptStatus::Continue;
}

// Binds the target of an entry of the kind; 1 when bound.
template <int32_t Kind>
ScriptStatus SelectMenuTarget(ScriptContext& context, ScriptState& state) {
  const int32_t index = state.PopInt();
  const int32_t group = state.PopInt();
  const ScriptMenuEntry* entry = FindEntry(context, group, index);
  int32_t result = 0;
  // The kind must match before anything is bound. Pointing the player instruction at an object
  // entry (kind 2, not 7) gives 0 and never reaches BindTarget.
  if (entry != nullptr && entry->kind == Kind) {
    // Only the component instruction asks the state for its secondary choice; for the other kinds
    // the test stops at the first operand and the primary one is used.
    const bool secondary = Kind == kComponentTarget && state.UseSecondary();
    result = context.miniMenu->BindTarget(*entry, state, secondary) == ScriptBindResult::Bound ? 1 : 0;
  }
  state.PushInt(result);
  return ScriptStatus::Continue;
}

template <int32_t Kind>
ScriptStatus SelectHoveredTarget(ScriptContext& context, ScriptState& state) {
  int32_t result = 0;
  ScriptMiniMenuHost* menu = context.miniMenu;
  const ScriptMenuEntry* entry = nullptr;
  // The order of the tests matters: the null checks guard the calls after them, and HoveredEntry
  // has to fill entry before its kind is read. An open menu gives 0 whatever is hovered.
  if (menu != nullptr && !menu->IsOpen() && context.interfaces != nullptr &&
      context.interfaces->Record().hoverSelection != 0 && menu->HoveredEntry(entry) && entry != nullptr &&
      entry->kind == Kind) {
    result = menu->BindTarget(*entry, state, false) == ScriptBindResult::Bound ? 1 : 0;
  }
  state.PushInt(result);
  return ScriptStatus::Continue;
}

ScriptStatus SetMiniMenuEnabled(ScriptContext& context, ScriptState& state) {
  // The operand is popped before the host check, so the stack ends up the same with or without a
  // menu.
  const int32_t value = state.PopInt();
  if (context.miniMenu == nullptr) return ScriptStatus::Continue;
  // An open menu is closed before the setting changes, even when the menu is being enabled. Only
  // the value 1 enables; 0, 2 or -1 all disable.
  if (context.miniMenu->IsOpen()) context.miniMenu->Close(1);
  context.miniMenu->SetEnabled(value == 1);
  return ScriptStatus::Continue;
}

ScriptStatus CloseMiniMenu(ScriptContext& context, ScriptState&) {
  // Close is called without asking whether the menu is open, unlike in SetMiniMenuEnabled.
  if (context.miniMenu != nullptr) context.miniMenu->Close(0);
  return ScriptStatus::Continue;
}

ScriptStatus HasMiniMenuEntryForComponent(ScriptContext& context, ScriptState& state) {
  const int32_t child = state.PopInt();
  const int32_t uid = state.PopInt();
  ScriptMiniMenuHost* menu = context.miniMenu;
  // A closed menu answers 0 without a lookup, even if the host still holds entries.
  state.PushInt(menu != nullptr && menu->IsOpen() && menu->HasEntryForComponent(uid, child) ? 1 : 0);
  return ScriptStatus::Continue;
}

ScriptStatus TargetPlayerByName(ScriptContext& context, ScriptState& state) {
  const String name(state.PopString());
  if (context.miniMenu == nullptr || context.interfaces == nullptr) return ScriptStatus::Continue;
  const ScriptInterfaceRecord& record = context.interfaces->Record();
  // Either bit is enough: the combined mask is 0x18, so a target mask of 0x08 passes while 0x07
  // stops here.
  if (record.targeting == 0 || (record.targetMask & (kLocalPlayerMask | kOtherPlayersMask)) == 0) {
    return ScriptStatus::Continue;
  }
  const int32_t player = context.miniMenu->FindPlayerByName(name);
  // Index 0 is a valid player; only a negative result means that the name was not found.
  if (player >= 0) context.miniMenu->ApplyTargetingToPlayer(player);
  return ScriptStatus::Continue;
}

ScriptStatus SendPlayerOptionByName(ScriptContext& context, ScriptState& state) {
  const String name(state.PopString());
  const int32_t option = state.PopInt();
  // The range test also protects the table lookup below, which uses option - 1: option 1 picks
  // packet 3 and option 10 picks packet 66.
  if (context.miniMenu == nullptr || context.requests == nullptr || option < 1 || option > 10) {
    return ScriptStatus::Continue;
  }
  const int32_t player = context.miniMenu->FindPlayerByName(name);
  if (player < 0) return ScriptStatus::Continue;
  // The first byte is 128, or 129 when the option flag bit is set. The player index follows with
  // its low byte first: 300 (0x012C) is sent as 0x2C, 0x01.
  const uint8_t payload[3] = {static_cast<uint8_t>(128 + (context.miniMenu->OptionFlagBit() != 0 ? 1 : 0)),
                              static_cast<uint8_t>(player), static_cast<uint8_t>(player >> 8)};
  context.requests->SendRequest(ScriptConnection::Active, kPlayerOptionPackets[option - 1], 3, payload, 3);
  return ScriptStatus::Continue;
}

}  // namespace

void RegisterMiniMenuOperations(ScriptOpcodeTable& table) {
  using Op = ScriptOp;
  table.Register(Op::SetMiniMenuValue3512, &SetMiniMenuValue3512);
  table.Register(Op::CountMiniMenuLists, &CountMiniMenuLists);
  table.Register(Op::GetMiniMenuGroup, &GetMiniMenuGroup);
  table.Register(Op::GetMiniMenuEntryText, &GetMiniMenuEntryText);
  table.Register(Op::InvokeMiniMenuEntry, &InvokeMiniMenuEntry);
  // One template serves several opcodes, and its argument alone decides which entries each
  // accepts. Hover selection is registered for kinds 7 and 4 only.
  table.Register(Op::SelectMenuPlayerAsEventEntity, &SelectMenuTarget<kPlayerTarget>);
  table.Register(Op::SelectMenuNpcAsEventEntity, &SelectMenuTarget<kCharacterTarget>);
  table.Register(Op::SelectMenuObjectAsEventObject, &SelectMenuTarget<kObjectTarget>);
  table.Register(Op::SelectMenuLocationAsEventLocation, &SelectMenuTarget<kLocationTarget>);
  table.Register(Op::SelectMenuComponentAsActive, &SelectMenuTarget<kComponentTarget>);
  table.Register(Op::SelectHoveredPlayerAsEventEntity, &SelectHoveredTarget<kPlayerTarget>);
  table.Register(Op::SelectHoveredNpcAsEventEntity, &SelectHoveredTarget<kCharacterTarget>);
  table.Register(Op::SetMiniMenuEnabled, &SetMiniMenuEnabled);
  table.Register(Op::CloseMiniMenu, &CloseMiniMenu);
  table.Register(Op::HasMiniMenuEntryForComponent, &HasMiniMenuEntryForComponent);
  table.Register(Op::TargetPlayerByName, &TargetPlayerByName);
  table.Register(Op::SendPlayerOptionByName, &SendPlayerOptionByName);
}

}  // namespace hlx
