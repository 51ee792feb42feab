// Decoders of the packets that keep the client's game state in step: item
// containers, variables of domains 0, 2 and 4, skills, chat settings, the
// friends and ignore lists, the chat channel, group settings and channels,
// value grids, the player group (zone) with its variables and updates, and
// console commands. Each decodes its whole payload first and applies nothing
// when it is cut short or an index lies outside its list (Failed).
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "core/buffer/ByteBuffer.h"
#include "protocol/GameState.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolReaders.h"
#include "protocol/ProtocolClient.h"
#include "protocol/ValueGridPackets.h"

namespace hlx {
namespace {

using Status = const PacketStatus&;

// Maps 0..127 to itself and 128..255 to -128..-1, so 0xFF gives -1.
int32_t Signed8(uint32_t b) { return static_cast<int8_t>(static_cast<uint8_t>(b)); }
// Negation modulo 256: 1 becomes 255 and 0 stays 0. The mask is what turns 256 - 0 back into 0.
uint32_t Negated(uint32_t b) { return (256 - b) & 0xFF; }
// Wraps within 0..255, so 128 gives 0 and 0 gives 128. The result is unsigned; ValueForm::Minus128
// subtracts in signed arithmetic instead and yields -128..127.
uint32_t Minus128(uint32_t b) { return (b - 128) & 0xFF; }
// Also wraps within 0..255: 128 gives 0, 100 gives 28, and 129 gives 255 rather than -1.
uint32_t From128(uint32_t b) { return (128 - b) & 0xFF; }

// 16-bit forms whose low byte is stored minus 128.
uint32_t ReadLEPlus(ByteBuffer& p) {
  // The low byte goes into a local first because C++ does not fix the order in which the two sides
  // of | are evaluated, and each read advances the buffer. Bytes 0x82 0x01 give 0x0102, or 258.
  const uint32_t low = Minus128(p.ReadUInt8());
  return (p.ReadUInt8() << 8) | low;
}
// The high byte comes first, so 258 arrives here as 0x01 0x82.
uint32_t ReadBEPlus(ByteBuffer& p) {
  const uint32_t high = p.ReadUInt8();
  return (high << 8) | Minus128(p.ReadUInt8());
}
uint32_t ReadLE16(ByteBuffer& p) {
  const uint32_t low = p.ReadUInt8();
  return (p.ReadUInt8() << 8) | low;
}
// Entry i of shift is the bit position of the i-th byte read. With {8, 0, 24, 16}, the value
// 0x11223344 arrives as 33 44 11 22. Bytes are widened to unsigned before shifting, so a shift by
// 24 cannot overflow a signed int.
int32_t ReadBytesInOrder(ByteBuffer& p, const int (&shift)[4]) {
  uint32_t value = 0;
  for (int s : shift) value |= static_cast<uint32_t>(p.ReadUInt8()) << s;
  return static_cast<int32_t>(value);
}
// Amounts up to 254 take one byte. The byte 255 is an escape for a 32-bit amount after it, so 255
// itself needs the long form of five bytes.
int32_t ReadAmount(ByteBuffer& p) {
  const uint32_t b = p.ReadUInt8();
  return b == 255 ? static_cast<int32_t>(p.ReadUInt32()) : static_cast<int32_t>(b);
}

// Adapts a two-argument decoder to the handler signature and drops the random generator argument.
// Decoders are copied into the set, so the pointers they capture must live as long as the set
// does. They spell out -> Status because plain return deduction would yield a copy instead of a
// reference to the shared status object.
template <class Fn>
void On(PacketDecoderSet& set, int32_t opcode, Fn fn) {
  set.SetHandler(opcode, [fn](ByteBuffer& payload, int32_t size, IsaacRandom*) -> Status { return fn(payload, size); });
}

// ---- Item containers ----

struct SlotWrite {
  uint32_t slot = 0;
  int32_t item = -1;
  int32_t amount = 0;
  std::vector<std::pair<int32_t, int32_t>> variables;
};

// Appends count key/value pairs of 2 and 4 bytes. Both callers take count from a single byte, so
// the loop is short even on a truncated payload; the failure is reported once at the end.
bool ReadSlotVariables(ByteBuffer& p, uint32_t count, SlotWrite& write) {
  for (uint32_t v = 0; v < count; ++v) {
    const int32_t key = p.ReadUInt16();
    write.variables.emplace_back(key, static_cast<int32_t>(p.ReadUInt32()));
  }
  return !p.Failed();
}

// Shared by the full and the partial container packets. Bit 0 of flags selects one of two
// containers under the same id, and bit 1 tells that slots carry variables. The target must not be
// null; both callers check that first.
void ApplySlotWrites(GameState& state, int32_t id, int32_t flags, const std::vector<SlotWrite>& writes) {
  ItemContainerTarget& target = *state.containers;
  const int32_t flag = flags & 1;
  const bool withVariables = (flags & 2) != 0;
  for (const SlotWrite& write : writes) {
    // Both counts are fetched again for each write because Grow may have changed them for an
    // earlier one.
    const uint32_t slots = target.SlotCount(id, flag);
    const uint32_t variableSlots = target.VariableSlotCount(id, flag);
    // Storage grows when there is none, when the slot lies past its end, or when variables are
    // needed and their own storage does not reach the slot.
    if (slots == 0 || write.slot >= slots || (withVariables && (variableSlots == 0 || write.slot >= variableSlots))) {
      const int32_t defined = state.definitions != nullptr ? state.definitions->ItemContainerSize(id) : 0;
      // The new length is the defined size or just enough for this slot, whichever is larger. A
      // defined size of 28 gives 28 for slot 3 and 31 for slot 30. A negative size is raised to 0
      // before the cast, where it would otherwise turn into a huge length.
      const uint32_t length = std::max<uint32_t>(static_cast<uint32_t>(std::max(defined, 0)), write.slot + 1);
      target.Grow(id, flag, length, withVariables);
    }
    target.SetSlot(id, flag, write.slot, write.item, write.amount);
    // Old variables go even when the packet brings none for the slot, so a write replaces them
    // rather than merging with them.
    if (write.slot < target.VariableSlotCount(id, flag)) target.ClearSlotVariables(id, flag, write.slot);
    for (const auto& [key, value] : write.variables) target.SetSlotVariable(id, flag, write.slot, key, value);
  }
  // One ring entry covers the whole packet, however many slots it wrote.
  state.marks.Push(ChangeMarks::kContainerRing, id);
}

// Slots are implicit here: the i-th record is slot i. An amount follows each item, even an empty
// one, unlike in ContainerSlots.
Status ContainerFull(GameState& state, ByteBuffer& p) {
  const int32_t id = p.ReadUInt16();
  const int32_t flags = p.ReadUInt8();
  const uint32_t count = p.ReadUInt16();
  std::vector<SlotWrite> writes;
  // The Failed test ends the loop early when a count of up to 65535 promises more than the payload
  // holds.
  for (uint32_t i = 0; i < count && !p.Failed(); ++i) {
    SlotWrite write;
    write.slot = i;
    write.item = static_cast<int32_t>(p.ReadUInt16()) - 1;
    write.amount = ReadAmount(p);
    const uint32_t variables = (flags & 2) != 0 ? p.ReadUInt8() : 0;
    if (!ReadSlotVariables(p, variables, write)) break;
    writes.push_back(std::move(write));
  }
  if (p.Failed()) return PacketStatus::Failed;
  // Without a container target the packet is still accepted; its contents are dropped.
  if (state.containers == nullptr) return PacketStatus::Handled;
  // The container is reset even if it exists, because this packet describes it from slot 0 on. It
  // happens after decoding so that a short payload leaves the old contents in place.
  state.containers->Reset(id, flags & 1);
  ApplySlotWrites(state, id, flags, writes);
  return PacketStatus::Handled;
}

// Updates named slots of a container. There is no count: records run until the read position
// reaches the payload size.
Status ContainerSlots(GameState& state, ByteBuffer& p, int32_t size) {
  const int32_t id = p.ReadUInt16();
  const int32_t flags = p.ReadUInt8();
  std::vector<SlotWrite> writes;
  while (!p.Failed() && p.Position() < static_cast<uint64_t>(size)) {
    SlotWrite write;
    write.slot = p.ReadSmart();
    const int32_t item = p.ReadUInt16();
    write.item = item - 1;
    // An item of 0 ends its record. No amount or variables follow, and reading them would take
    // bytes of the next slot.
    if (item != 0) {
      write.amount = ReadAmount(p);
      const uint32_t variables = (flags & 2) != 0 ? p.ReadUInt8() : 0;
      if (!ReadSlotVariables(p, variables, write)) break;
    }
    writes.push_back(std::move(write));
  }
  if (p.Failed()) return PacketStatus::Failed;
  if (state.containers == nullptr) return PacketStatus::Handled;
  // An existing container is not reset, since this packet lists just the slots that changed.
  if (!state.containers->Exists(id, flags & 1)) state.containers->Reset(id, flags & 1);
  ApplySlotWrites(state, id, flags, writes);
  return PacketStatus::Handled;
}

// The flags come before the id here, the reverse of the other two container packets.
Status ContainerDelete(GameState& state, ByteBuffer& p) {
  const int32_t flags = p.ReadUInt8();
  const int32_t id = p.ReadUInt16();
  if (p.Failed()) return PacketStatus::Failed;
  if (state.containers != nullptr) state.containers->Remove(id, flags & 1);
  state.marks.Push(ChangeMarks::kContainerRing, id);
  return PacketStatus::Handled;
}

// ---- Variables ----

const ScriptVariable* FindVariable(GameState& state, int32_t domain, int32_t id) {
  return state.definitions != nullptr ? state.definitions->FindVariable(domain, id) : nullptr;
}
const ScriptVarBit* FindVarBit(GameState& state, int32_t id) {
  const ScriptVarBit* bits = state.definitions != nullptr ? state.definitions->FindVarBit(id) : nullptr;
  // A bit range without a base variable counts as unknown, so callers may dereference bits->base
  // after a null check.
  return bits != nullptr && bits->base ? bits : nullptr;
}

// Stores a domain 2 value in the property registry, not in the player's variable store. An unknown
// id is ignored, and the packet still counts as handled.
void RegistrySet(GameState& state, int32_t id, const TypedValue& value, int32_t kind) {
  const ScriptVariable* variable = FindVariable(state, 2, id);
  if (variable == nullptr) return;
  state.properties.MarkChanged();
  ComponentPropertyEntry& entry = state.properties.GetOrCreate(kind, variable->id);
  state.properties.Begin(entry);
  // The value's own type decides how it is stored; kind is chosen by the caller to match, and
  // forms the registry key together with the id.
  const String* text = value.GetString();
  entry.values[0] = text != nullptr ? ComponentPropertyValue::Text(std::string(text->View()))
                                    : ComponentPropertyValue::Int(TypedValueAsInt(value));
}

void RegistrySetBits(GameState& state, int32_t bitId, int32_t value) {
  const ScriptVarBit* bits = FindVarBit(state, bitId);
  if (bits == nullptr) return;
  // The client's current value seeds an entry made by this write.
  VariableStorage* client = state.variables != nullptr ? state.variables->ClientVariables() : nullptr;
  // Without client variables the base variable's default value serves as the current value.
  const int32_t current = TypedValueAsInt(client != nullptr ? client->GetValue(*bits->base) : bits->base->defaultValue);
  state.properties.WriteVariableBits(bits->base->id, current, bits->lowBit, bits->highBit, value);
  state.properties.MarkChanged();
}

// Stores a whole domain 0 variable in the player's variables and records its id as changed. It
// does nothing when the definition or the store is absent.
void StoreSet(GameState& state, int32_t id, int32_t value) {
  const ScriptVariable* variable = FindVariable(state, 0, id);
  VariableStorage* store = state.variables != nullptr ? state.variables->PlayerVariables() : nullptr;
  if (variable == nullptr || store == nullptr) return;
  TypedValue typed;
  typed.SetInt(value);
  store->SetValue(*variable, typed);
  state.marks.Push(ChangeMarks::kVariableRing, variable->id);
}

void StoreSetBits(GameState& state, int32_t bitId, int32_t value) {
  const ScriptVarBit* bits = FindVarBit(state, bitId);
  VariableStorage* store = state.variables != nullptr ? state.variables->PlayerVariables() : nullptr;
  if (bits == nullptr || store == nullptr) return;
  // SetBits reports through this flag whether it wrote. A ring entry is pushed on success alone,
  // and it names the base variable, not the bit range.
  bool stored = false;
  store->SetBits(*bits, value, stored);
  if (stored) state.marks.Push(ChangeMarks::kVariableRing, bits->base->id);
}

// The ten variable packets differ only in their field forms, their order
// and where the value goes.
enum class IdForm : uint8_t { BE16, LE16, LEPlus, BEPlus };
// How the value bytes are laid out. Negated8, Minus128 and Signed8 give -128..127, From128 gives
// 0..255, and Text is a string rather than a number.
enum class ValueForm : uint8_t { BE32, LE32, Order2301, Order1032, Negated8, Minus128, From128, Signed8, Text };
// Registry targets go to the property registry through domain 2, Store targets to the player's
// variables through domain 0. The Bits forms treat the id as that of a bit range.
enum class VariableTarget : uint8_t { RegistryValue, RegistryBits, Store, StoreBits };

// One row describes a whole packet: valueFirst tells whether the value precedes the id on the
// wire.
struct VariablePacket {
  int32_t opcode;
  bool valueFirst;
  IdForm id;
  ValueForm value;
  VariableTarget target;
};

// The handlers keep pointers to these rows, so the table must have static lifetime. A further
// variable packet of a known shape needs just one more row.
constexpr VariablePacket kVariablePackets[] = {
    {125, true, IdForm::BE16, ValueForm::BE32, VariableTarget::RegistryValue},
    {67, false, IdForm::BE16, ValueForm::Negated8, VariableTarget::RegistryValue},
    {57, false, IdForm::LEPlus, ValueForm::Text, VariableTarget::RegistryValue},
    {71, true, IdForm::LEPlus, ValueForm::Text, VariableTarget::RegistryValue},
    {59, false, IdForm::LEPlus, ValueForm::Order2301, VariableTarget::RegistryBits},
    {46, false, IdForm::BEPlus, ValueForm::Minus128, VariableTarget::RegistryBits},
    {19, false, IdForm::BE16, ValueForm::Order1032, VariableTarget::Store},
    {113, true, IdForm::BEPlus, ValueForm::Signed8, VariableTarget::Store},
    {126, false, IdForm::LE16, ValueForm::LE32, VariableTarget::StoreBits},
    {24, true, IdForm::BE16, ValueForm::From128, VariableTarget::StoreBits},
};

int32_t ReadId(ByteBuffer& p, IdForm form) {
  switch (form) {
    case IdForm::BE16: return p.ReadUInt16();
    case IdForm::LE16: return static_cast<int32_t>(ReadLE16(p));
    case IdForm::LEPlus: return static_cast<int32_t>(ReadLEPlus(p));
    // The default stands for BEPlus. An IdForm added without its own case would silently be read
    // that way.
    default: return static_cast<int32_t>(ReadBEPlus(p));
  }
}

// A short payload leaves a meaningless value here; VariableSet checks the buffer before it uses
// the result.
void ReadValue(ByteBuffer& p, ValueForm form, TypedValue& value) {
  switch (form) {
    case ValueForm::Text: {
      String text;
      p.ReadGameString(text);
      value.TakeString(text);
      return;
    }
    case ValueForm::BE32: value.SetInt(static_cast<int32_t>(p.ReadUInt32())); return;
    case ValueForm::LE32: value.SetInt(ReadBytesInOrder(p, {0, 8, 16, 24})); return;
    case ValueForm::Order2301: value.SetInt(ReadBytesInOrder(p, {8, 0, 24, 16})); return;
    case ValueForm::Order1032: value.SetInt(static_cast<int32_t>(ReadUInt32MixedAlt(p))); return;
    // The byte is negated first and sign-extended after: 1 becomes 255 and then -1.
    case ValueForm::Negated8: value.SetInt(Signed8(Negated(p.ReadUInt8()))); return;
    // Signed subtraction, so byte 0 gives -128 and byte 255 gives 127.
    case ValueForm::Minus128: value.SetInt(static_cast<int32_t>(p.ReadUInt8()) - 128); return;
    // This form is not sign-extended: byte 129 gives 255.
    case ValueForm::From128: value.SetInt(static_cast<int32_t>(From128(p.ReadUInt8()))); return;
    default: value.SetInt(Signed8(p.ReadUInt8())); return;
  }
}

// Reads id and value in the order the row gives, checks for a short payload once after both, and
// then hands them to the target's setter.
Status VariableSet(GameState& state, const VariablePacket& packet, ByteBuffer& p) {
  int32_t id = 0;
  TypedValue value;
  if (!packet.valueFirst) id = ReadId(p, packet.id);
  ReadValue(p, packet.value, value);
  if (packet.valueFirst) id = ReadId(p, packet.id);
  if (p.Failed()) return PacketStatus::Failed;
  switch (packet.target) {
    case VariableTarget::RegistryValue: {
      // Text is kept under a registry kind of its own, apart from numbers.
      const bool text = packet.value == ValueForm::Text;
      RegistrySet(state, id, value,
                  text ? ComponentPropertyRegistry::kStringVariableKind : ComponentPropertyRegistry::kVariableKind);
      break;
    }
    case VariableTarget::RegistryBits: RegistrySetBits(state, id, TypedValueAsInt(value)); break;
    case VariableTarget::Store: StoreSet(state, id, TypedValueAsInt(value)); break;
    default: StoreSetBits(state, id, TypedValueAsInt(value)); break;
  }
  return PacketStatus::Handled;
}

void RegisterVariablePackets(PacketDecoderSet& set, GameState& s) {
  GameState* state = &s;
  for (const VariablePacket& packet : kVariablePackets) {
    // References an element of the static table, not the loop variable, so the pointer stays valid
    // after registration.
    const VariablePacket* v = &packet;
    On(set, packet.opcode, [state, v](ByteBuffer& p, int32_t) -> Status { return VariableSet(*state, *v, p); });
  }
  // Empties domain 4 by replacing it with a new object; pointers into the old domain do not
  // survive this packet.
  On(set, 52, [state](ByteBuffer&, int32_t) -> Status {
    state->domain4 = std::make_unique<VariableDomain>();
    return PacketStatus::Handled;
  });
  On(set, 75, [state](ByteBuffer&, int32_t) -> Status {
    if (state->variables != nullptr) state->variables->ClearPlayerVariables();
    // A clear may touch any number of variables, so no ids are pushed. The count jumps by one more
    // than the ring holds, which puts a reader comparing counts further behind than the ring can
    // list.
    state->marks.counts[ChangeMarks::kVariableRing] += ChangeMarks::kRingSize + 1;
    return PacketStatus::Handled;
  });
  On(set, 70, [state](ByteBuffer& p, int32_t) -> Status {
    int32_t id = 0;
    TypedValue value;
    if (!ReadTypedVariable(state->definitions, 4, p, id, value)) return PacketStatus::Failed;
    // The domain is created on first use, since a value may arrive before packet 52 has made one.
    if (!state->domain4) state->domain4 = std::make_unique<VariableDomain>();
    // A temporary variable with just id and domain serves as the key.
    ScriptVariable variable;
    variable.id = id;
    variable.domainId = 4;
    state->domain4->SetValue(variable, value);
    state->marks.Push(ChangeMarks::kDomain4Ring, id);
    return PacketStatus::Handled;
  });
}

// ---- Skills and chat settings ----

void RegisterSkillAndSettingPackets(PacketDecoderSet& set, GameState& s) {
  GameState* state = &s;
  // Fields arrive as level byte, experience, id. The id is negated, so byte 255 means skill 1.
  On(set, 41, [state](ByteBuffer& p, int32_t) -> Status {
    const int32_t levelByte = static_cast<int32_t>(Minus128(p.ReadUInt8()));
    const uint32_t experience = p.ReadUInt32();
    const int32_t id = static_cast<int32_t>(Negated(p.ReadUInt8()));
    if (p.Failed()) return PacketStatus::Failed;
    // A skill the definitions do not describe (or before they are there)
    // still takes the server's values: it has no thresholds, so its level is
    // the first level. The table grows to hold it; an id is one byte.
    static const SkillDefinition kUndescribedSkill;
    const SkillDefinition* definition = state->definitions != nullptr ? state->definitions->FindSkill(id) : nullptr;
    if (definition == nullptr) definition = &kUndescribedSkill;
    const int32_t known = state->definitions != nullptr ? state->definitions->SkillCount() : 0;
    // With no definitions and id 5 the table gets 6 entries. It grows and does not shrink here,
    // and the entry reference is taken after the resize because resizing can move the entries.
    const size_t count = static_cast<size_t>(std::max(known, id + 1));
    if (state->skills.entries.size() < count) state->skills.entries.resize(count);
    SkillState& entry = state->skills.entries[static_cast<size_t>(id)];
    // The cap is 200,000,000 points. A skill counted in tenths stores ten times that, which still
    // fits a signed 32-bit integer.
    entry.experience = std::min<uint32_t>(experience, definition->tenths ? 2000000000u : 200000000u);
    // Thresholds are compared in whole points, so 1,234,567 tenths count as 123,456.
    entry.level = SkillLevelFor(*definition, definition->tenths ? entry.experience / 10 : entry.experience);
    entry.levelByte = levelByte;
    // Called after all fields of the entry are set, so the target sees the complete new state.
    if (state->skillTarget != nullptr) state->skillTarget->SkillUpdated(id, entry, definition->tenths);
    state->marks.Push(ChangeMarks::kSkillRing, id);
    return PacketStatus::Handled;
  });
  On(set, 13, [state](ByteBuffer& p, int32_t) -> Status {
    const int32_t value = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    state->skills.firstValue = value;
    state->marks.Mark(ChangeMarks::kSkillTableStamp);
    return PacketStatus::Handled;
  });
  On(set, 120, [state](ByteBuffer& p, int32_t) -> Status {
    const uint32_t b0 = p.ReadUInt8();
    const uint32_t b1 = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    // Nothing is stored until both bytes are known to be there, so the two modes change together.
    state->chatMode1 = static_cast<int32_t>(Negated(b0));
    state->chatMode3 = static_cast<int32_t>(Negated(b1));
    return PacketStatus::Handled;
  });
  On(set, 74, [state](ByteBuffer& p, int32_t) -> Status {
    const int32_t mode = p.ReadUInt8();
    if (p.Failed()) return PacketStatus::Failed;
    state->social.chatMode2 = mode;
    return PacketStatus::Handled;
  });
  On(set, 107, [state](ByteBuffer&, int32_t) -> Status {
    // FriendsUpdate moves this state on to 2 once a list has been applied.
    state->social.friendsState = 1;
    state->marks.Mark(ChangeMarks::kSocialStamp);
    return PacketStatus::Handled;
  });
}

// ---- Friends, ignores, chat channel ----

int64_t MonotonicSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Does not report failure itself; callers must check the buffer before using the text.
String ReadText(ByteBuffer& p) {
  String text;
  p.ReadGameString(text);
  return text;
}

// Updates a friend found by name, renames one found by its previous name, or appends a new one.
// The list is walked once and both tests are made per friend, so the first friend that meets
// either wins. Kind 1 skips the plain name test.
void ApplyFriend(GameState& state, int32_t kind, FriendEntry&& entry) {
  SocialLists& social = state.social;
  for (FriendEntry& existing : social.friends) {
    if (kind != 1 && existing.name == entry.name) {
      if (existing.world != entry.world) {
        bool removed = false;
        for (auto it = social.statusChanges.begin(); it != social.statusChanges.end(); ++it) {
          // A queued change in the opposite direction cancels against the new one: with world 5
          // queued and world 0 arriving, the queued change is erased and nothing is added. A move
          // from world 5 to 7 has no opposite and is queued.
          if (it->name == entry.name && ((entry.world == 0 && it->world != 0) || (entry.world != 0 && it->world == 0))) {
            social.statusChanges.erase(it);
            removed = true;
            // The erase invalidates the iterator, so the loop must end here.
            break;
          }
        }
        if (!removed) social.statusChanges.push_back({MonotonicSeconds(), entry.name, entry.world});
      }
      // Moved last, because the status change above still needs the name and world.
      existing = std::move(entry);
      return;
    }
    const String previous = CanonicalName(entry.previousName, state.nameMode);
    // An empty previous name must not match, or an entry without one could rename a friend whose
    // canonical name is empty. A rename keeps the friend's world, rank and flags.
    if (!previous.IsEmpty() && previous == CanonicalName(existing.name, state.nameMode)) {
      existing.name = entry.name;
      existing.previousName = entry.previousName;
      return;
    }
  }
  // A new friend is dropped silently once the list is full; updates and renames above still work
  // then.
  if (social.friends.size() < SocialLists::kMaxEntries) social.friends.push_back(std::move(entry));
}

// Decodes records until the payload ends, then applies them in wire order.
Status FriendsUpdate(GameState& state, ByteBuffer& p, int32_t size) {
  std::vector<std::pair<int32_t, FriendEntry>> entries;
  while (!p.Failed() && p.Position() < static_cast<uint64_t>(size)) {
    const int32_t kind = p.ReadUInt8();
    FriendEntry entry;
    entry.name = ReadText(p);
    entry.previousName = ReadText(p);
    entry.world = p.ReadUInt16();
    entry.rank = p.ReadUInt8();
    const int32_t flags = p.ReadUInt8();
    entry.flagBit0 = (flags & 1) != 0;
    entry.flagBit1 = (flags & 2) != 0;
    // World 0 has no world details on the wire; reading them would misalign the remaining fields.
    if (entry.world != 0) {
      entry.worldName = ReadText(p);
      entry.worldByte = p.ReadUInt8();
      entry.worldValue = static_cast<int32_t>(p.ReadUInt32());
    }
    entry.extraText = ReadText(p);
    entries.emplace_back(kind, std::move(entry));
  }
  if (p.Failed()) return PacketStatus::Failed;
  for (auto& [kind, entry] : entries) ApplyFriend(state, kind, std::move(entry));
  state.social.friendsState = 2;
  state.marks.Mark(ChangeMarks::kSocialStamp);
  // Sorted once after all entries are in, as names and worlds may have changed.
  state.social.SortFriends(state.currentWorld);
  if (state.entities != nullptr) state.entities->RefreshFriendMarkers();
  return PacketStatus::Handled;
}

// Follows the same decode-then-apply pattern as FriendsUpdate, without the sorting.
Status IgnoreUpdate(GameState& state, ByteBuffer& p, int32_t size) {
  std::vector<std::pair<int32_t, IgnoreEntry>> entries;
  while (!p.Failed() && p.Position() < static_cast<uint64_t>(size)) {
    const int32_t flags = p.ReadUInt8();
    IgnoreEntry entry;
    entry.name = ReadText(p);
    entry.previousName = ReadText(p);
    entry.extraText = ReadText(p);
    entry.flagBit1 = (flags & 2) != 0;
    entries.emplace_back(flags, std::move(entry));
  }
  if (p.Failed()) return PacketStatus::Failed;
  SocialLists& social = state.social;
  for (auto& [flags, entry] : entries) {
    bool matched = false;
    for (IgnoreEntry& existing : social.ignores) {
      // Bit 0 of the flags allows a match on the previous name, which is how a renamed player
      // keeps the same list entry. A match on the current name counts in either case.
      if (((flags & 1) != 0 && NamesEqual(entry.previousName, existing.name, state.nameMode)) ||
          NamesEqual(entry.name, existing.name, state.nameMode)) {
        existing.name = entry.name;
        existing.previousName = entry.previousName;
        existing.extraText = entry.extraText;
        matched = true;
        break;
      }
    }
    // The size limit applies to new entries; a matched one was already updated in place.
    if (!matched && social.ignores.size() < SocialLists::kMaxEntries) social.ignores.push_back(std::move(entry));
  }
  state.marks.Mark(ChangeMarks::kSocialStamp);
  if (state.entities != nullptr) state.entities->RefreshFriendMarkers();
  return PacketStatus::Handled;
}

// A player name and its optional second form (read and discarded).
String ReadChannelName(ByteBuffer& p) {
  String name = ReadText(p);
  // The second text must be consumed although it is not kept, or the following fields would be
  // read from the wrong place.
  if (p.ReadUInt8() == 1) ReadText(p);
  return name;
}

// The world name is optional because the single-member packet must look at the rank first to know
// whether a name follows. The canonical name is built with the fixed mode 1, not with the state's
// name mode.
ChatChannelMember ReadChannelMember(ByteBuffer& p, bool withWorldName) {
  ChatChannelMember member;
  member.name = ReadChannelName(p);
  member.canonicalName = CanonicalName(member.name, 1);
  member.world = p.ReadUInt16();
  member.rank = Signed8(p.ReadUInt8());
  if (withWorldName) member.worldName = ReadText(p);
  return member;
}

// False while there is no local player, so the own rank then stays as it was.
bool IsLocalName(ProtocolClient& client, const StringBase& name) {
  return client.localPlayer != nullptr && client.localPlayer->GetDisplayName() == name;
}

// An empty payload means leaving the channel. Otherwise it carries the owner, name, kick rank and
// a member count, where 255 means that no member list follows.
Status ChannelUpdate(ProtocolClient& client, ByteBuffer& p, int32_t size) {
  GameState& state = client.gameState;
  ChatChannel& channel = state.chatChannel;
  if (size == 0) {
    state.marks.Mark(ChangeMarks::kChatChannelStamp);
    channel.Leave();
    return PacketStatus::Handled;
  }
  String owner = ReadChannelName(p);
  String name = ReadText(p);
  const int32_t kickRank = Signed8(p.ReadUInt8());
  const uint32_t count = p.ReadUInt8();
  std::vector<ChatChannelMember> members;
  if (count != 255) {
    for (uint32_t i = 0; i < count && !p.Failed(); ++i) members.push_back(ReadChannelMember(p, true));
  }
  if (p.Failed()) return PacketStatus::Failed;
  state.marks.Mark(ChangeMarks::kChatChannelStamp);
  channel.ownerName = std::move(owner);
  channel.name = std::move(name);
  channel.kickRank = kickRank;
  // Owner, name and kick rank are updated by now. The members stay as they are and onChanged is
  // not called.
  if (count == 255) return PacketStatus::Handled;
  for (ChatChannelMember& member : members) {
    // The name is compared before the member is moved from on the next line.
    if (IsLocalName(client, member.name)) channel.ownRank = member.rank;
    channel.members.push_back(std::move(member));
  }
  channel.SortMembers();
  if (channel.onChanged) channel.onChanged();
  return PacketStatus::Handled;
}

// Adds, replaces or removes one member. Rank -128 marks a removal, and such a packet ends before
// the world name.
Status ChannelMemberUpdate(ProtocolClient& client, ByteBuffer& p) {
  GameState& state = client.gameState;
  ChatChannel& channel = state.chatChannel;
  ChatChannelMember member = ReadChannelMember(p, false);
  const bool leaves = member.rank == -128;
  if (!leaves) member.worldName = ReadText(p);
  if (p.Failed()) return PacketStatus::Failed;
  state.marks.Mark(ChangeMarks::kChatChannelStamp);
  if (leaves) {
    for (auto it = channel.members.begin(); it != channel.members.end(); ++it) {
      // The world must match as well. If a player has already been replaced by an entry on world
      // 7, a late removal for world 5 leaves the new entry alone.
      if (it->name == member.name && it->world == member.world) {
        channel.members.erase(it);
        break;
      }
    }
    if (channel.onChanged) channel.onChanged();
    return PacketStatus::Handled;
  }
  if (IsLocalName(client, member.name)) channel.ownRank = member.rank;
  if (member.name.IsEmpty()) return PacketStatus::Handled;
  bool replaced = false;
  for (ChatChannelMember& existing : channel.members) {
    if (existing.name == member.name) {
      // Copied rather than moved because the loop goes on comparing member.name and replaces
      // further entries of that name too.
      existing = member;
      replaced = true;
    }
  }
  if (!replaced) channel.members.push_back(std::move(member));
  if (channel.members.size() > 1) channel.SortMembers();
  if (channel.onChanged) channel.onChanged();
  return PacketStatus::Handled;
}

// ---- Groups, value grids, zone ----

void RegisterGroupPackets(PacketDecoderSet& set, GameState& s) {
  GameState* state = &s;
  On(set, 83, [state](ByteBuffer& p, int32_t size) -> Status {
    int32_t slot = 0;
    std::shared_ptr<GroupSettings> record;
    if (!DecodeGroupSettings(p, size, slot, record)) return PacketStatus::Failed;
    // The stamp is set after a successful decode, so a failed packet does not signal a change.
    state->marks.Mark(ChangeMarks::kGroupSettingsStamp);
    state->groups.settings[slot] = std::move(record);
    return PacketStatus::Handled;
  });
  On(set, 31, [state](ByteBuffer& p, int32_t) -> Status {
    if (!ApplyGroupSettingsDelta(p, state->groups)) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kGroupSettingsStamp);
    return PacketStatus::Handled;
  });
  On(set, 85, [state](ByteBuffer& p, int32_t size) -> Status {
    int32_t slot = 0;
    std::shared_ptr<GroupChannel> record;
    if (!DecodeGroupChannel(p, size, slot, record)) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kGroupChannelStamp);
    // Must be taken before the move, which leaves record empty. A null record clears the slot and
    // does not trigger the hook below, which is tied to slot 0.
    const bool replaced = record != nullptr;
    state->groups.channels[slot] = std::move(record);
    if (slot == 0 && replaced && state->groups.onSlot1ChannelReplaced) state->groups.onSlot1ChannelReplaced();
    return PacketStatus::Handled;
  });
  On(set, 86, [state](ByteBuffer& p, int32_t) -> Status {
    if (!ApplyGroupChannelDelta(p, state->groups)) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kGroupChannelStamp);
    return PacketStatus::Handled;
  });
  On(set, 151, [state](ByteBuffer& p, int32_t size) -> Status {
    std::shared_ptr<PlayerGroup> group;
    if (!DecodePlayerGroup(p, size, state->definitions, group)) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kPlayerGroupStamp);
    state->playerGroup = std::move(group);
    return PacketStatus::Handled;
  });
  On(set, 174, [state](ByteBuffer& p, int32_t) -> Status {
    // The group is null until packet 151 has delivered one, and the pointer is passed on as it is.
    // Result 1 fails without a stamp; result 2 fails too, but after the stamp is set.
    const int32_t result = ApplyPlayerGroupUpdate(p, state->definitions, state->playerGroup.get());
    if (result == 1) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kZoneDeltaStamp);
    return result == 2 ? PacketStatus::Failed : PacketStatus::Handled;
  });
  // Sets domain 5 variables of the group member at index. Values are collected until the payload
  // ends, so a bad one in the middle leaves the member's map untouched.
  On(set, 177, [state](ByteBuffer& p, int32_t size) -> Status {
    const uint32_t index = p.ReadUInt16();
    const bool clear = p.ReadUInt8() == 1;
    std::vector<std::pair<int32_t, TypedValue>> values;
    while (!p.Failed() && p.Position() < static_cast<uint64_t>(size)) {
      int32_t id = 0;
      TypedValue value;
      if (!ReadTypedVariable(state->definitions, 5, p, id, value)) return PacketStatus::Failed;
      values.emplace_back(id, std::move(value));
    }
    if (p.Failed()) return PacketStatus::Failed;
    state->marks.Mark(ChangeMarks::kZoneVariablesStamp);
    PlayerGroup* zone = state->playerGroup.get();
    if (zone == nullptr || index >= zone->members.size()) return PacketStatus::Failed;
    auto& map = zone->members[index].memberVariables;
    // With the clear flag the new values replace the map; otherwise they are merged into it. For
    // an id sent twice the later value wins.
    if (clear) map.clear();
    for (auto& [id, value] : values) map[id] = std::move(value);
    return PacketStatus::Handled;
  });
}

// The value-grid packets of one to three transformed bytes; an index
// outside the current grids, rows or columns fails the packet unapplied.
enum class ByteForm : uint8_t { Plain, Negated, Minus128, From128 };

// Yields 0..255 for all four forms, so these indices cannot be negative.
int32_t ReadByteForm(ByteBuffer& p, ByteForm form) {
  const uint32_t b = p.ReadUInt8();
  switch (form) {
    case ByteForm::Negated: return static_cast<int32_t>(Negated(b));
    case ByteForm::Minus128: return static_cast<int32_t>(Minus128(b));
    case ByteForm::From128: return static_cast<int32_t>(From128(b));
    default: return static_cast<int32_t>(b);
  }
}

// forms lists the bytes in wire order, and apply puts them into the argument order of the grid
// function. count must not exceed 3, the size of both arrays. Forms a row omits are zero, which is
// Plain, and are not read.
struct TableBytePacket {
  int32_t opcode;
  int32_t count;
  ByteForm forms[3];
  bool (*apply)(ValueGridSet& grids, const int32_t* b);
};

// The rows have static lifetime because handlers point to them. As an example, packet 133 with
// bytes 254 and 3 decodes to b = {2, 3} and calls RemoveValueGridColumn with 3 and then 2.
const TableBytePacket kTableBytePackets[] = {
    {185, 1, {ByteForm::From128}, [](ValueGridSet& g, const int32_t* b) { return RemoveValueGrid(g, b[0]); }},
    {133, 2, {ByteForm::Negated, ByteForm::Plain}, [](ValueGridSet& g, const int32_t* b) { return RemoveValueGridColumn(g, b[1], b[0]); }},
    {171, 3, {ByteForm::Minus128, ByteForm::Negated, ByteForm::Negated},
     [](ValueGridSet& g, const int32_t* b) { return MoveValueGridColumn(g, b[0], b[2], b[1]); }},
    {149, 3, {ByteForm::From128, ByteForm::Negated, ByteForm::Negated},
     [](ValueGridSet& g, const int32_t* b) { return SetValueGridCell(g, b[0], b[2], b[1], ValueGrid::kNoValue); }},
    {184, 3, {ByteForm::Minus128, ByteForm::Minus128, ByteForm::Plain},
     [](ValueGridSet& g, const int32_t* b) { return SetValueGridRowSlot(g, b[1], b[0], b[2] == 1); }},
    {158, 2, {ByteForm::From128, ByteForm::Minus128}, [](ValueGridSet& g, const int32_t* b) { return RemoveValueGridRow(g, b[1], b[0]); }},
    {166, 3, {ByteForm::Negated, ByteForm::From128, ByteForm::From128},
     [](ValueGridSet& g, const int32_t* b) { return MoveValueGridRow(g, b[0], b[1], b[2]); }},
};

void RegisterValueGridPackets(PacketDecoderSet& set, GameState& s) {
  ValueGridSet* tables = &s.valueGrids;
  for (const TableBytePacket& packet : kTableBytePackets) {
    const TableBytePacket* t = &packet;
    On(set, packet.opcode, [tables, t](ByteBuffer& p, int32_t) -> Status {
      int32_t fields[3] = {};
      for (int32_t i = 0; i < t->count; ++i) fields[i] = ReadByteForm(p, t->forms[i]);
      if (p.Failed()) return PacketStatus::Failed;
      return t->apply(*tables, fields) ? PacketStatus::Handled : PacketStatus::Failed;
    });
  }
  On(set, 164, [tables](ByteBuffer& p, int32_t) -> Status {
    // Decoded into a local list first, so a malformed packet does not cost the current grids.
    std::vector<ValueGrid> decoded;
    if (!DecodeValueGrids(p, decoded)) return PacketStatus::Failed;
    tables->Clear();
    for (ValueGrid& grid : decoded) tables->Insert(grid, -1);
    return PacketStatus::Handled;
  });
  On(set, 165, [tables](ByteBuffer& p, int32_t) -> Status {
    // The position is biased by 128: byte 128 is position 0 and byte 127 is -1, the value packet
    // 164 passes when it inserts its grids in turn.
    const int32_t position = static_cast<int32_t>(p.ReadUInt8()) - 128;
    // The id 0x11223344 arrives as 22 11 44 33.
    const int32_t id = ReadBytesInOrder(p, {16, 24, 0, 8});
    if (p.Failed()) return PacketStatus::Failed;
    // A position equal to the count is allowed, as it names the place just after the last grid.
    if (position > tables->Count()) return PacketStatus::Failed;
    ValueGrid grid(id);
    tables->Insert(grid, position);
    return PacketStatus::Handled;
  });
  On(set, 189, [tables](ByteBuffer& p, int32_t) -> Status {
    const uint32_t key = p.ReadUInt32();
    // The position may be negative, while the index on the next line is in 0..255.
    const int32_t position = Signed8(p.ReadUInt8());
    const int32_t index = static_cast<int32_t>(From128(p.ReadUInt8()));
    if (p.Failed()) return PacketStatus::Failed;
    return InsertValueGridColumn(*tables, index, static_cast<int32_t>(key), position) ? PacketStatus::Handled
                                                                                      : PacketStatus::Failed;
  });
  // Three nested lists, each ended by 0xFF: tables, columns in a table, rows in a column. The
  // bytes 00 02 01 00000007 FF FF FF set one cell: table 0, column 2, row 1, value 7.
  On(set, 162, [tables](ByteBuffer& p, int32_t) -> Status {
    struct Cell {
      int32_t table, column, row, value;
    };
    std::vector<Cell> cells;
    for (;;) {
      const int32_t t = p.ReadUInt8();
      // The Failed test is needed to leave the endless loop on a short payload, where the end
      // marker may not turn up.
      if (p.Failed() || t == 0xFF) break;
      for (;;) {
        const int32_t c = p.ReadUInt8();
        if (p.Failed() || c == 0xFF) break;
        for (;;) {
          const int32_t r = p.ReadUInt8();
          if (p.Failed() || r == 0xFF) break;
          // The indices are taken as signed, so bytes 0x80 to 0xFE turn negative and are refused
          // by the range check below.
          cells.push_back({Signed8(t), Signed8(c), Signed8(r), static_cast<int32_t>(p.ReadUInt32())});
        }
      }
    }
    if (p.Failed()) return PacketStatus::Failed;
    // Every index is checked before any cell is written.
    for (const Cell& cell : cells) {
      if (cell.table < 0 || cell.table >= tables->Count()) return PacketStatus::Failed;
      const ValueGrid& grid = tables->grids[static_cast<size_t>(cell.table)];
      if (cell.column < 0 || cell.column >= grid.RowCount() || cell.row < 0 || cell.row >= grid.ColumnCount()) {
        return PacketStatus::Failed;
      }
    }
    for (const Cell& cell : cells) SetValueGridCell(*tables, cell.table, cell.column, cell.row, cell.value);
    return PacketStatus::Handled;
  });
  On(set, 190, [tables](ByteBuffer& p, int32_t) -> Status {
    const uint32_t id = p.ReadUInt32();
    const int32_t table = static_cast<int32_t>(Negated(p.ReadUInt8()));
    const int32_t positionByte = p.ReadUInt8();
    // Byte 127 becomes -1, 128 becomes 0 and 255 becomes 127; anything lower would give a position
    // below -1 and is refused.
    if (p.Failed() || positionByte < 127) return PacketStatus::Failed;
    const bool applied =
        InsertValueGridRow(*tables, table, static_cast<int32_t>(id), positionByte == 127 ? -1 : positionByte - 128);
    return applied ? PacketStatus::Handled : PacketStatus::Failed;
  });
}

}  // namespace

// Registers the decoders by opcode. The handlers keep pointers to client and its game state, so
// client must outlive set and must not move. The chat channel handlers take the whole client
// because they compare names with the local player.
void RegisterGameStatePackets(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  GameState& state = client.gameState;
  GameState* s = &state;
  On(set, 98, [s](ByteBuffer& p, int32_t) -> Status { return ContainerFull(*s, p); });
  On(set, 72, [s](ByteBuffer& p, int32_t size) -> Status { return ContainerSlots(*s, p, size); });
  On(set, 20, [s](ByteBuffer& p, int32_t) -> Status { return ContainerDelete(*s, p); });
  RegisterVariablePackets(set, state);
  RegisterSkillAndSettingPackets(set, state);
  On(set, 119, [s](ByteBuffer& p, int32_t size) -> Status { return FriendsUpdate(*s, p, size); });
  On(set, 88, [s](ByteBuffer& p, int32_t size) -> Status { return IgnoreUpdate(*s, p, size); });
  On(set, 16, [c](ByteBuffer& p, int32_t size) -> Status { return ChannelUpdate(*c, p, size); });
  On(set, 103, [c](ByteBuffer& p, int32_t) -> Status { return ChannelMemberUpdate(*c, p); });
  RegisterGroupPackets(set, state);
  RegisterValueGridPackets(set, state);
  On(set, 152, [s](ByteBuffer& p, int32_t) -> Status {
    String raw;
    p.ReadGameString(raw);
    if (p.Failed()) return PacketStatus::Failed;
    std::string command;
    for (char ch : raw.View()) {
      // Zero characters are dropped before the check, so the text that is checked is exactly the
      // text that is queued.
      if (ch != '\0') command += ch;
    }
    if (command.empty()) return PacketStatus::Handled;
    if (!ConsoleCommandAllowed(String(std::string_view(command)))) {
      // A refused command is counted, but the packet itself was well formed and is reported as
      // handled.
      ++s->refusedConsoleCommands;
      return PacketStatus::Handled;
    }
    // The game tick hands the kept commands to the console; running them here
    // as well would run each twice.
    s->consoleCommands.Push(command);
    return PacketStatus::Handled;
  });
  RegisterChatPackets(set, client);
}

}  // namespace hlx
