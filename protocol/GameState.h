// GameState: the game state that the server's state packets keep in step
// (chat history, social lists, chat channel, group slots, value grids, the
// player group, skills, domain-4 variables, the component property registry
// with the server's writes of the client's variables, and the change marks), and the interfaces through which those packets reach
// what other subsystems own.
//
// Ownership: the ProtocolClient owns one GameState; the GameState owns every
// store declared here. The interface pointers (definitions, item containers,
// variable stores, console, entity notices) are not owned: the application
// sets them once the subsystem behind each exists; a null one means the
// subsystem is absent and the packets that need it change nothing of it.
//
// Bounds: every handler decodes its whole payload first; a payload that runs
// out, or an index outside its list, drops the packet whole (Failed) with
// nothing applied. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/TypedValue.h"
#include "core/text/String.h"
#include "interface/ComponentPropertyRegistry.h"
#include "protocol/ChatHistory.h"
#include "protocol/ClientServices.h"
#include "protocol/ConsoleCommandBacklog.h"
#include "protocol/GroupState.h"
#include "scene/misc/ValueGrid.h"
#include "protocol/PlayerGroup.h"
#include "protocol/SocialLists.h"
#include "script/vm/Variables.h"

namespace hlx {

class ByteBuffer;
class HuffmanCodec;

// Which ids changed and when: rings of the last 64 changed ids, and stamps
// that take the current sequence value when a kind of state changes. The
// tick advances the sequence; scripts and interfaces compare.
struct ChangeMarks {
  static constexpr uint32_t kRingSize = 64;
  static constexpr int32_t kRingCount = 6;
  static constexpr int32_t kStampCount = 12;
  // Rings.
  static constexpr int32_t kVariableRing = 0;
  static constexpr int32_t kClientVariableRing = 1;        // the client's integer variables
  static constexpr int32_t kClientStringVariableRing = 2;  // the client's string variables
  static constexpr int32_t kDomain4Ring = 3;
  static constexpr int32_t kContainerRing = 4;
  static constexpr int32_t kSkillRing = 5;
  // Stamps.
  static constexpr int32_t kChatStamp = 0;
  static constexpr int32_t kSocialStamp = 1;
  static constexpr int32_t kSkillTableStamp = 2;
  static constexpr int32_t kGroupSettingsStamp = 4;
  static constexpr int32_t kGroupChannelStamp = 5;
  static constexpr int32_t kZoneDeltaStamp = 7;
  static constexpr int32_t kZoneVariablesStamp = 8;
  // Stamps of their own for the chat channel and the player group (3 and 6
  // belong to other client state).
  static constexpr int32_t kChatChannelStamp = 9;
  static constexpr int32_t kPlayerGroupStamp = 10;
  // The receipt stamp of the camera control packet: every packet that was
  // applied whole takes the sequence, even one that changes nothing else.
  static constexpr int32_t kCameraControlStamp = 11;

  void Push(int32_t ring, int32_t id) { rings[ring][counts[ring]++ & (kRingSize - 1)] = id; }
  void Mark(int32_t stamp) { stamps[stamp] = sequence; }

  std::array<std::array<int32_t, kRingSize>, kRingCount> rings{};
  std::array<uint32_t, kRingCount> counts{};
  std::array<uint32_t, kStampCount> stamps{};
  uint32_t sequence = 1;
};

// A skill as the definitions describe it.
struct SkillDefinition {
  int32_t maxLevel = 99;
  int32_t firstLevel = 1;
  bool tenths = false;                // experience is kept in tenths
  std::vector<uint32_t> thresholds;   // ascending
};

// The level of an experience value: first level plus the number of
// thresholds not above it, limited to the maximum.
int32_t SkillLevelFor(const SkillDefinition& definition, uint32_t levelInput);

struct SkillState {
  uint32_t experience = 0;
  int32_t level = 0;
  int32_t levelByte = 0;
};

struct SkillTable {
  std::vector<SkillState> entries;  // sized by the definitions' skill count
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};

// Where a skill update goes besides the game state's own table: the
// application's stat table, which scripts and interfaces read.
class SkillTarget {
 public:
  virtual ~SkillTarget() = default;
  virtual void SkillUpdated(int32_t id, const SkillState& skill, bool tenths) = 0;
};

// What the packets look up in the game definitions. The definition layer
// implements it; every lookup answers null / Pending while it is not ready.
// A phrase the definitions can never build (no template has its id)
// is Unavailable: its line is consumed unshown instead of waiting forever.
enum class PhraseLookup : uint8_t { Ready, Pending, Unavailable };
class GameDefinitions {
 public:
  virtual ~GameDefinitions() = default;
  // A variable of a domain (0 player, 2 client, 4 client object, 5 primary).
  virtual const ScriptVariable* FindVariable(int32_t domain, int32_t id) = 0;
  virtual const ScriptVarBit* FindVarBit(int32_t id) = 0;
  // The size of an item container definition, 0 when unknown.
  virtual int32_t ItemContainerSize(int32_t id) = 0;
  virtual const SkillDefinition* FindSkill(int32_t id) = 0;
  virtual int32_t SkillCount() = 0;
  // Builds a quick-chat phrase's text, reading its dynamic values from the
  // payload (the text layer's phrase builder); Pending while the phrase
  // definition is not loaded. A read past the payload fails the buffer.
  virtual PhraseLookup BuildPhraseText(int32_t phraseId, ByteBuffer& payload, String& text) = 0;
};

// The application's item containers (their store lives above the protocol).
class ItemContainerTarget {
 public:
  virtual ~ItemContainerTarget() = default;
  virtual bool Exists(int32_t id, int32_t flag) = 0;
  // Creates the container, or empties it (slots and slot variables).
  virtual void Reset(int32_t id, int32_t flag) = 0;
  virtual bool Remove(int32_t id, int32_t flag) = 0;
  virtual uint32_t SlotCount(int32_t id, int32_t flag) = 0;
  virtual uint32_t VariableSlotCount(int32_t id, int32_t flag) = 0;
  // Grows the slot array (new slots empty) and, with variables, the slot
  // variable array to length; never shrinks.
  virtual void Grow(int32_t id, int32_t flag, uint32_t length, bool variables) = 0;
  virtual void SetSlot(int32_t id, int32_t flag, uint32_t slot, int32_t item, int32_t amount) = 0;
  virtual void ClearSlotVariables(int32_t id, int32_t flag, uint32_t slot) = 0;
  virtual void SetSlotVariable(int32_t id, int32_t flag, uint32_t slot, int32_t key, int32_t value) = 0;
};

// The variable domains that live above the protocol: the player's
// variables (domain 0) and the client's own (domain 2, which seeds the
// property registry).
class VariableTargets {
 public:
  virtual ~VariableTargets() = default;
  virtual VariableStorage* PlayerVariables() = 0;
  virtual void ClearPlayerVariables() = 0;
  virtual VariableStorage* ClientVariables() = 0;
};

// The developer console (a layer above): lines printed, the input line
// replaced, and the server's console commands that passed the allow-list.
class ConsoleSink {
 public:
  virtual ~ConsoleSink() = default;
  virtual void Print(int32_t level, const StringBase& text) = 0;
  virtual void ReplaceInputLine(const StringBase& text) = 0;
  virtual void ExecuteCommand(const StringBase& command) = 0;
};

// The scene's entities (a layer above): friend markers follow the lists.
class EntityNotices {
 public:
  virtual ~EntityNotices() = default;
  virtual void RefreshFriendMarkers() = 0;
};

class ServerScriptRunner;
class ConsoleCompletionTarget;
class ServerUrlTarget;
class InterfacePacketHost;
struct GameState;

// The property registry's variable entries as they reach the client's own
// variables (domain 2): the definition looked up, the value stored, and the
// id written to the change marks' ring of its kind, which the interfaces'
// change-log hooks watch.
class RegistryClientVariables final : public RegistryVariableHost {
 public:
  explicit RegistryClientVariables(GameState& state) : state_(state) {}
  // False while the definitions or the client's variables are not there.
  bool SetVariable(int32_t kind, int32_t id, const ComponentPropertyValue& value) override;

 private:
  GameState& state_;
};

// Console commands the server may run on the client: none reads
// credentials, the environment or files, or changes the server address.
bool ConsoleCommandAllowed(const StringBase& command);

struct GameState {
  ChangeMarks marks;
  ChatHistory chat{marks};
  MessageUidRing uidRing;
  SocialLists social;
  ChatChannel chatChannel;
  GroupSlots groups;
  ValueGridSet valueGrids;  // the server's value grids, edited by its packets and read by scripts
  std::shared_ptr<PlayerGroup> playerGroup;  // the zone: absent outside one
  SkillTable skills;
  std::unique_ptr<VariableDomain> domain4;  // absent until the first use
  // The server's pending changes of components and client variables, and
  // the count of changes the interfaces watch. The interface runtime binds
  // its interface set and applies the entries once per tick.
  RegistryClientVariables registryVariables{*this};
  ComponentPropertyRegistry properties{nullptr, &registryVariables};
  // Console commands that passed the allow-list, kept (bounded) until the
  // developer console takes them.
  ConsoleCommandBacklog consoleCommands;
  uint64_t refusedConsoleCommands = 0;

  int32_t chatMode1 = 0;
  int32_t chatMode3 = 0;
  bool chatFilter = false;  // the chat-filter settings flag
  int32_t nameMode = 0;      // the client-wide name mode
  int32_t currentWorld = 0;  // the world the client is on, 0 outside one

  HuffmanCodec* huffman = nullptr;
  GameDefinitions* definitions = nullptr;
  ItemContainerTarget* containers = nullptr;
  VariableTargets* variables = nullptr;
  ConsoleSink* console = nullptr;
  SkillTarget* skillTarget = nullptr;
  EntityNotices* entities = nullptr;
  ServerScriptRunner* scripts = nullptr;
  ConsoleCompletionTarget* completions = nullptr;
  ServerUrlTarget* urls = nullptr;
  InterfacePacketHost* interfaceHost = nullptr;  // the interface runtime, once it exists
  // The client-state and game-control packets' values and their host.
  ClientValues clientValues;
  ClientServiceHost* services = nullptr;
};

}  // namespace hlx
