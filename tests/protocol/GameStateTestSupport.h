// Helpers of the game-state packet tests: the definitions, item containers,
// variable domains and console a GameState reaches (simple real stores over
// maps and the script machine's VariableDomain), a fixture that wires them
// into a decoder set, and a text dump of the whole game state, so that a
// refused packet can be shown to change nothing.
#pragma once

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "protocol/GameState.h"
#include "protocol/HuffmanCodec.h"
#include "tests/protocol/ProtocolTestSupport.h"

namespace hlx::test {

// Status codes as the tests compare them.
constexpr int32_t kHandled = 0;
constexpr int32_t kRetry = 1;
constexpr int32_t kFailed = 3;

// Variables: ids 0-99 int in every domain, 100-109 long, 110-119 string.
// Variable bits: id n covers bits (n % 32).. of variable n / 32 for ids
// below 1024 as laid out by AddVarBit; skills 0-4 with thresholds 0,10,20,...
class TestDefinitions final : public GameDefinitions {
 public:
  TestDefinitions() {
    // Domains 0, 2, 4 and 5 each get their own 120 variable objects; FindVariable returns null for
    // another domain, such as 1 or 3.
    for (int32_t domain : {0, 2, 4, 5}) {
      for (int32_t id = 0; id < 120; ++id) {
        auto v = std::make_shared<ScriptVariable>();
        v->id = id;
        v->domainId = static_cast<uint32_t>(domain);
        v->type = id < 100 ? ScriptValueType::Int : id < 110 ? ScriptValueType::Long : ScriptValueType::String;
        // Only int variables get an explicit default of 0; long and string ones keep whatever a
        // new TypedValue holds.
        if (v->type == ScriptValueType::Int) v->defaultValue.SetInt(0);
        variables[{domain, id}] = v;
      }
    }
    // The variables must exist by now, because AddVarBit looks up its base in domain 0. Two bits,
    // 4 and 5, give this one the values 0 to 3.
    AddVarBit(1, 5, 4, 5);    // bits 4-5 of variable 5
    AddVarBit(2, 6, 0, 31);   // the whole of variable 6
    AddVarBit(3, 7, 8, 15);
    AddVarBit(4, 8, 20, 10);  // an invalid range: low above high
    AddVarBit(5, 9, 0, 32);   // an invalid range: beyond bit 31
    for (int32_t i = 0; i < 5; ++i) {
      SkillDefinition skill;
      skill.maxLevel = 5;
      skill.firstLevel = 1;
      // Skill 1 is the only one with tenths set, so tests can compare it with the others.
      skill.tenths = i == 1;
      skill.thresholds = {10, 20, 30, 40, 50, 60};
      skills.push_back(skill);
    }
    // Skills 0 and 1 trade the small table for large thresholds and a maxLevel of 99 with only
    // four entries, so here the table is much shorter than the level range. Skills 2 to 4 keep
    // maxLevel 5 and six thresholds, 10 to 60.
    skills[0].thresholds = {100, 200, 25000000, 200000000};
    skills[0].maxLevel = 99;
    skills[1].thresholds = {100, 25000000, 200000000, 250000000};
    skills[1].maxLevel = 99;
  }
  // Adds the bit range without checking it, which lets the constructor register invalid ranges on
  // purpose. An id used twice replaces the earlier entry.
  void AddVarBit(int32_t id, int32_t base, int32_t low, int32_t high) {
    auto bits = std::make_shared<ScriptVarBit>();
    bits->id = id;
    // This shares the very object FindVariable returns for domain 0. The base must be 0 to 119:
    // operator[] would insert a null pointer for an unknown id.
    bits->base = variables[{0, base}];
    bits->lowBit = low;
    bits->highBit = high;
    varBits[id] = bits;
  }
  const ScriptVariable* FindVariable(int32_t domain, int32_t id) override {
    // While ready is false even known ids give null, so a test can play the case where definitions
    // have not arrived.
    if (!ready) return nullptr;
    auto it = variables.find({domain, id});
    return it == variables.end() ? nullptr : it->second.get();
  }
  const ScriptVarBit* FindVarBit(int32_t id) override {
    if (!ready) return nullptr;
    auto it = varBits.find(id);
    return it == varBits.end() ? nullptr : it->second.get();
  }
  // Container 93 is the only one with a defined size; every other id reports 0.
  int32_t ItemContainerSize(int32_t id) override { return id == 93 ? 28 : 0; }
  // The pointer goes into the skills vector, so adding a skill later may invalidate pointers
  // handed out before.
  const SkillDefinition* FindSkill(int32_t id) override {
    return id >= 0 && static_cast<size_t>(id) < skills.size() ? &skills[static_cast<size_t>(id)] : nullptr;
  }
  int32_t SkillCount() override { return static_cast<int32_t>(skills.size()); }
  // Phrase n: its text is "phrase n" followed by one u16 value per
  // dynamic part; phrase 7 has two parts; phrase 9 is not loaded yet.
  PhraseLookup BuildPhraseText(int32_t phraseId, ByteBuffer& payload, String& text) override {
    // The return comes before any read, so the payload position and text stay as they were and the
    // same packet can be tried again.
    if (phraseId == 9 && !phrase9Loaded) return PhraseLookup::Pending;
    std::string out = "phrase " + std::to_string(phraseId);
    const int parts = phraseId == 7 ? 2 : 0;
    // For phrase 7 with the values 3 and 500 the result is "phrase 7 3 500". Phrases without parts
    // leave the payload untouched.
    for (int i = 0; i < parts; ++i) out += " " + std::to_string(payload.ReadUInt16());
    text = String(std::string_view(out));
    return PhraseLookup::Ready;
  }

  // Gates variables and variable bits only; skills, container sizes and phrases answer regardless.
  bool ready = true;
  bool phrase9Loaded = false;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<ScriptVariable>> variables;
  std::map<int32_t, std::shared_ptr<ScriptVarBit>> varBits;
  std::vector<SkillDefinition> skills;
};

// Containers live in one map under a key built from id and flag. Exists and Remove never create an
// entry, but every method that goes through At does, even a plain SlotCount, after which Exists
// returns true.
class MapContainers final : public ItemContainerTarget {
 public:
  struct Container {
    // Each slot is an (item, amount) pair; a slot that Grow added but nobody set is (-1, 0).
    std::vector<std::pair<int32_t, int32_t>> slots;
    // One key-to-value map per slot. This list may be shorter than slots, since Grow extends it
    // only on request.
    std::vector<std::map<int32_t, int32_t>> variables;
  };
  bool Exists(int32_t id, int32_t flag) override { return containers.count(Key(id, flag)) != 0; }
  // Replaces any old contents with a container of zero slots, creating it if needed; Grow must run
  // before a slot can be set.
  void Reset(int32_t id, int32_t flag) override { containers[Key(id, flag)] = Container(); }
  bool Remove(int32_t id, int32_t flag) override { return containers.erase(Key(id, flag)) != 0; }
  uint32_t SlotCount(int32_t id, int32_t flag) override { return static_cast<uint32_t>(At(id, flag).slots.size()); }
  uint32_t VariableSlotCount(int32_t id, int32_t flag) override {
    return static_cast<uint32_t>(At(id, flag).variables.size());
  }
  void Grow(int32_t id, int32_t flag, uint32_t length, bool variables) override {
    Container& c = At(id, flag);
    // Grow never shrinks. With 2 slots, a length of 4 keeps both and appends two (-1, 0) slots;
    // with 5 slots, a length of 3 changes nothing.
    if (length >= c.slots.size()) c.slots.resize(length, {-1, 0});
    if (variables && length >= c.variables.size()) c.variables.resize(length);
  }
  // The slot must already be covered by Grow: at() throws std::out_of_range instead of extending
  // the list.
  void SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) override {
    At(id, flag).slots.at(slot) = {item, amount};
  }
  // Needs an earlier Grow with variables set to true; having the slot itself is not enough,
  // because at() checks the separate variables list.
  void ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) override { At(id, flag).variables.at(slot).clear(); }
  void SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) override {
    At(id, flag).variables.at(slot)[key] = value;
  }
  // Only the low bit of flag counts: container 93 gets key 186 for flag 0 and 187 for flag 1.
  // Widening id first keeps the doubling from overflowing 32 bits.
  static int64_t Key(int32_t id, int32_t flag) { return int64_t{id} * 2 + (flag & 1); }
  Container& At(int32_t id, int32_t flag) { return containers[Key(id, flag)]; }

  std::map<int64_t, Container> containers;
};

// Player and client values sit in separate stores, and ClearPlayerVariables leaves the client
// store alone.
class TestVariables final : public VariableTargets {
 public:
  VariableStorage* PlayerVariables() override { return &player; }
  void ClearPlayerVariables() override { player.Clear(); }
  VariableStorage* ClientVariables() override { return &client; }
  VariableDomain player;
  VariableDomain client;
};

// Records what it is told and runs nothing. Lines and commands pile up in order, while the input
// line keeps just the latest text.
class TestConsole final : public ConsoleSink {
 public:
  void Print(int32_t level, const StringBase& text) override { lines.push_back(std::to_string(level) + ":" + std::string(text.View())); }
  void ReplaceInputLine(const StringBase& text) override { input = std::string(text.View()); }
  void ExecuteCommand(const StringBase& command) override { executed.push_back(std::string(command.View())); }
  std::vector<std::string> lines;
  std::string input;
  std::vector<std::string> executed;
};

// A codec whose 256 symbols all have 8-bit codes: each code is the byte.
inline void BuildPlainCodec(HuffmanCodec& codec) {
  // 256 codes of 8 bits fill the code space exactly, leaving no bit pattern unassigned.
  std::vector<uint8_t> lengths(256, 8);
  codec.Build(lengths.data(), lengths.size());
}

// The game state receives plain pointers to this fixture's own members, so the fixture must stay
// in place while the state is used; a copy's state would still point into the original.
struct GameStateFixture : DecoderFixture {
  GameStateFixture() {
    BuildPlainCodec(codec);
    GameState& s = client.gameState;
    s.huffman = &codec;
    s.definitions = &definitions;
    s.containers = &containers;
    s.variables = &variables;
    s.console = &console;
  }
  // Dispatches one payload to the opcode's handler as the read loop does
  // (a buffer of exactly the payload; a read past it fails the packet).
  int32_t Run(int32_t opcode, const std::vector<uint8_t>& bytes) {
    ByteBuffer payload;
    payload.Resize(bytes.size());
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(payload.Data(), bytes.data(), bytes.size());
    payload.SetPosition(0);
    const PacketStatus& status = decoders.Handler(opcode)(payload, static_cast<int32_t>(bytes.size()), nullptr);
    // Checked after the handler, since its reads are what can fail the buffer. A failed buffer
    // overrides the handler's status, even one that says handled.
    return payload.Failed() ? PacketStatus::Failed.code : status.code;
  }
  GameState& State() { return client.gameState; }

  HuffmanCodec codec;
  TestDefinitions definitions;
  MapContainers containers;
  TestVariables variables;
  TestConsole console;
};

// Runs the read loop until `count` packets have completed, or 20 s passed.
inline void ReadUntilCompleted(PacketDecoderSet& decoders, uint64_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Running out of time is not reported, so the caller has to check TotalCompleted afterwards.
  while (decoders.TotalCompleted() < count && std::chrono::steady_clock::now() < deadline) {
    decoders.Update(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

inline std::string Text(const StringBase& s) { return std::string(s.View()); }

// The form shows the type as well as the value: int 5 prints 5, long 5 prints 5L, string "5"
// prints '5', and an empty value prints a dash. A change of type alone therefore alters a dump.
inline std::string ValueText(const TypedValue& v) {
  if (v.IsEmpty()) return "-";
  if (const String* s = v.GetString()) return "'" + Text(*s) + "'";
  if (const int64_t* l = v.Get<int64_t>()) return std::to_string(*l) + "L";
  return std::to_string(TypedValueAsInt(v));
}

inline std::string DomainText(const VariableDomain& domain) {
  std::map<int32_t, std::string> sorted;
  // Sorting by id first makes the text independent of the order in which the domain visits its
  // values.
  domain.ForEachValue([&](int32_t id, const TypedValue& v) { sorted[id] = ValueText(v); });
  std::string out = "{";
  for (const auto& [k, v] : sorted) out += std::to_string(k) + "=" + v + " ";
  return out + "}";
}

// Takes any map with integer keys and TypedValue values, and sorts it so that equal maps give
// equal text, such as {3=5 7='x' }.
template <class Map>
std::string MapText(const Map& map) {
  std::map<int32_t, std::string> sorted;
  for (const auto& [k, v] : map) sorted[k] = ValueText(v);
  std::string out = "{";
  for (const auto& [k, v] : sorted) out += std::to_string(k) + "=" + v + " ";
  return out + "}";
}

// Everything the state packets can change, as text.
inline std::string Dump(GameStateFixture& f) {
  // Some stores appear only as a count, among them client variables, friend status changes,
  // console lines and executed commands. A change that keeps the count does not show here, so a
  // test that cares must look at the store itself.
  GameState& s = f.State();
  std::ostringstream o;
  // Walks the map directly, because At could add containers while dumping. Container 93, flag 0,
  // holding 3 of item 7 with variable 1 set to 2 prints C186[7x3 |1=2,;].
  for (auto& [key, c] : f.containers.containers) {
    o << "C" << key << "[";
    for (auto& [item, amount] : c.slots) o << item << "x" << amount << " ";
    o << "|";
    for (auto& vars : c.variables) {
      for (auto& [k, v] : vars) o << k << "=" << v << ",";
      o << ";";
    }
    o << "]\n";
  }
  static const ScriptVariable* const kNone = nullptr;
  (void)kNone;
  o << "P" << f.variables.player.Size() << " C" << f.variables.client.Size() << "\n";
  for (int32_t id = 0; id < 120; ++id) {
    // Reads the definitions map rather than FindVariable, so the dump also works while ready is
    // false. Ids 0 to 119 must all be present in domain 0, as the pointer is dereferenced
    // unchecked.
    const ScriptVariable& v = *f.definitions.variables[{0, id}];
    const TypedValue& value = f.variables.player.GetValue(v);
    if (TypedValueAsInt(value) != 0) o << "p" << id << "=" << ValueText(value) << " ";
  }
  o << "\nR" << s.properties.changeCount << s.properties.changed << " " << s.properties.Size() << ":";
  // Lists kinds 1 and 2 with ids below 120; an entry under another key shows only in the total
  // size.
  for (int32_t kind : {1, 2}) {
    for (int32_t id = 0; id < 120; ++id) {
      if (const ComponentPropertyEntry* e = s.properties.Find(kind, id)) {
        o << kind << "/" << id << "=" << (e->values[0].isString ? "'" + e->values[0].text + "'" : std::to_string(e->values[0].intValue))
          << static_cast<int>(e->valid) << " ";
      }
    }
  }
  // A missing store prints "none", which keeps it distinct from one that exists with size 0.
  o << "\nD4:" << (s.domain4 ? std::to_string(s.domain4->Size()) : "none");
  if (s.domain4) {
    for (int32_t id = 0; id < 120; ++id) {
      const ScriptVariable& v = *f.definitions.variables[{4, id}];
      const TypedValue& value = s.domain4->GetValue(v);
      // Compares addresses, not contents: a stored value equal to the default is still listed.
      // Binding value by reference is essential, since a copy would make every id look stored.
      if (&value != &v.defaultValue) o << " " << id << "=" << ValueText(value);
    }
  }
  o << "\nSK" << s.skills.firstValue << ":";
  for (const SkillState& e : s.skills.entries) o << e.experience << "/" << e.level << "/" << e.levelByte << " ";
  o << "\nM" << s.chatMode1 << "," << s.social.chatMode2 << "," << s.chatMode3 << " F" << s.social.friendsState << ":";
  for (const FriendEntry& e : s.social.friends) {
    o << Text(e.name) << "(" << Text(e.previousName) << ")w" << e.world << Text(e.worldName) << "r" << e.rank << "b" << e.worldByte
      << e.flagBit0 << e.flagBit1 << "v" << e.worldValue << Text(e.extraText) << " ";
  }
  o << " I:";
  for (const IgnoreEntry& e : s.social.ignores) o << Text(e.name) << "(" << Text(e.previousName) << ")" << Text(e.extraText) << e.flagBit1 << " ";
  o << " S" << s.social.statusChanges.size();
  const ChatChannel& ch = s.chatChannel;
  o << "\nCH" << Text(ch.name) << "/" << Text(ch.ownerName) << " " << ch.ownRank << " " << ch.kickRank << ":";
  for (const ChatChannelMember& m : ch.members) o << Text(m.name) << "w" << m.world << "r" << m.rank << Text(m.worldName) << " ";
  // Both slots always print their labels, so a group or channel that disappears changes the text
  // too.
  for (int i = 0; i < 2; ++i) {
    o << "\nG" << i << ":";
    if (const GroupSettings* g = s.groups.settings[i].get()) {
      o << g->updateNumber << Text(g->name) << " t" << g->timeValue << " s" << g->secondValue << " o" << g->option1 << g->option2
        << g->option3 << g->option4 << g->option5 << " own" << g->ownerIndex << "/" << g->secondRankIndex << " [";
      for (const GroupMember& m : g->members) o << Text(m.name) << "r" << m.rank << "b" << m.bitField << "v" << m.value << m.flag << " ";
      o << "] ban[";
      for (const String& b : g->bannedNames) o << Text(b) << " ";
      o << "] " << MapText(g->variables);
    }
    o << "\nGC" << i << ":";
    if (const GroupChannel* c = s.groups.channels[i].get()) {
      o << c->updateNumber << Text(c->name) << " " << c->optionFlag << c->optionA << c->optionB << " [";
      for (const ChannelMember& m : c->members) o << Text(m.name) << "r" << m.rank << "w" << m.world << "v" << m.value << m.flag << " ";
      o << "]";
    }
  }
  o << "\nKT:";
  // Each grid: its column ids, then each row with its id, slot and cells.
  for (const ValueGrid& t : s.valueGrids.grids) {
    o << t.id << "{rows";
    // Ids print as unsigned, so -1 appears as 4294967295.
    for (int32_t k : t.columnIds) o << " " << static_cast<uint32_t>(k);
    o << " cols";
    // rowIds, rowSlots and cells are parallel lists: index r must be valid in all three.
    for (size_t r = 0; r < t.rowIds.size(); ++r) {
      o << " " << static_cast<uint32_t>(t.rowIds[r]) << "@" << t.rowSlots[r] << "(";
      // A cell without a value prints as an underscore and so differs from 0; a row holding 5 and
      // an unset cell gives (5,_,).
      for (int32_t cell : t.cells[r]) o << (cell == ValueGrid::kNoValue ? std::string("_") : std::to_string(cell)) << ",";
      o << ")";
    }
    o << "} ";
  }
  o << "\nPG:";
  if (const PlayerGroup* g = s.playerGroup.get()) {
    o << Text(g->name) << " seq" << g->sequence << " top" << g->topRankIndex << " f" << g->flag << " " << g->firstValue << "/"
      << g->shortValue << "/" << g->secondValue << "/" << g->secondWide << " vars" << DomainText(g->variables) << " names[";
    for (const String& n : g->names) o << Text(n) << " ";
    o << "] members[";
    for (const PlayerGroupMember& m : g->members) {
      // The int casts matter for 8-bit fields, which a stream would otherwise write as characters.
      o << Text(m.name) << " r" << int(m.rank) << " s" << m.status << " x" << int(m.extraByte) << " p" << m.present << m.placeId
        << " f" << m.flag << " sk";
      for (const SkillValue& v : m.skills) o << v.experience << "/" << v.level << ",";
      // The two variable maps print under separate labels, so a value that lands in the wrong one
      // is noticed.
      o << " rv" << MapText(m.recordVariables) << " mv" << MapText(m.memberVariables) << "; ";
    }
    o << "]";
  }
  o << "\nCHAT" << s.chat.nextNumber << ":";
  // Message numbers for which Find returns null are skipped. nextNumber is printed as well, so
  // using up a number shows even if no message is kept.
  for (int32_t n = 0; n < s.chat.nextNumber; ++n) {
    if (const ChatMessage* m = s.chat.Find(n)) {
      o << m->number << "t" << m->type << "f" << m->flags << "[" << Text(m->nameA) << "|" << Text(m->nameB) << "|" << Text(m->nameC)
        << "|" << Text(m->channelText) << "|" << m->phraseId << "|" << Text(m->text) << "|" << (m->icon ? m->icon->key : -1) << "] ";
    }
  }
  o << "\nCON" << f.console.lines.size() << f.console.input << f.console.executed.size() << s.consoleCommands.size()
    << s.refusedConsoleCommands;
  o << "\nMK";
  for (uint32_t c : s.marks.counts) o << c << ",";
  for (uint32_t st : s.marks.stamps) o << st << ",";
  for (const auto& ring : s.marks.rings) o << ring[0] << "/" << ring[1] << ",";
  return o.str();
}

}  // namespace hlx::test
