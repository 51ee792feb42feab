// The client state that library instructions read and change, each piece
// behind a small host interface that the subsystem owning it implements
// above this layer: item containers, outgoing requests, the login
// controller, the mini-menu, the interface manager with the scene view, the
// member group, and a handful of client values (slot table, stats, fonts'
// metrics, the clipboard, process-wide settings, the loading screen).
//
// The context (ScriptContext) points at the hosts; a null host makes the
// instructions that need it answer their neutral values (0, -1, the empty
// string) and change nothing, as before the owning subsystem exists.
//
// Records handed out by reference (ScriptLoginRecord, the interface
// manager's and the view's records) belong to the host and stay valid while
// the host lives. Hosts answer for indexes the script passes in only after
// the instructions have checked them against the counts the host reports,
// except where a method says it checks. Main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/containers/TypedValue.h"
#include "core/math/InterfaceScale.h"
#include "core/text/String.h"

namespace hlx {

class ScriptState;
struct ScriptVariable;

// --- Item containers ---

struct ScriptItemSlot {
  int32_t item = -1;  // -1: empty
  int32_t count = 0;
};

class ScriptItemContainers {
 public:
  virtual ~ScriptItemContainers() = default;
  // The number of slots of container (id, flag); -1 when there is none.
  virtual int32_t SlotCount(int32_t id, int32_t flag) = 0;
  // Slot `slot` (0 <= slot < SlotCount) of an existing container.
  virtual ScriptItemSlot Slot(int32_t id, int32_t flag, int32_t slot) = 0;
  // The value of a variable held by the slot's variable holder (the
  // variable's definition looked up by id); 0 when the slot holds none.
  virtual int32_t SlotVariable(int32_t id, int32_t flag, int32_t slot, int32_t variableId) = 0;
  // The container definition's size (the empty default's when missing).
  virtual int32_t DefinitionSize(int32_t id) = 0;
  // The value under key in the container definition's map; false when absent.
  virtual bool DefinitionEntry(int32_t id, int32_t key, int32_t& value) = 0;
  // The item definition's 16-bit group value (65535 read as -1).
  virtual int32_t ItemGroup(int32_t item) = 0;
  // The parameter's default (from its definition, looked up once per query).
  virtual int32_t ParamDefault(int32_t param) = 0;
  // The item's value of the parameter; false when the item lacks it.
  virtual bool ItemParam(int32_t item, int32_t param, int32_t& value) = 0;
};

// --- Outgoing requests ---

enum class ScriptConnection : uint8_t {
  Active,  // the game connection when connected, else the lobby one, else none
  Lobby,   // the lobby connection only
};

class ScriptRequestSender {
 public:
  virtual ~ScriptRequestSender() = default;
  // Sends packet `number` with the payload exactly as given (the bytes after
  // the packet number; for a size kind of -1 the payload starts with the
  // length byte the instruction wrote). Nothing is sent, and nothing fails,
  // when the chosen connection is not connected, or when the payload is not
  // exactly what its size kind frames (a fixed size, or a length field that
  // names the bytes after it).
  virtual void SendRequest(ScriptConnection connection, int32_t number, int32_t sizeKind, const uint8_t* payload,
                           uint32_t size) = 0;
};

// --- Login controller ---

// The controller's fields that the login instructions read and write.
struct ScriptLoginRecord {
  int32_t loginState = 0;  // 0 idle
  int32_t loginMode = 0;   // 1 lobby, 2 world
  int32_t lobbyResult = -2;
  int32_t worldResult = -2;
  int32_t replyValue1 = 0;
  int32_t replyValue2 = -1;
  int32_t replyValue3 = -1;
  int32_t replyValue4 = 0;
  int32_t savedResult = -2;
  int32_t savedThird = 0;
  int32_t savedSecond = -1;
  int32_t reply1407 = 0;
  uint8_t requestFlag = 0;
  uint8_t retryFlag = 0;
  bool retryMarker = false;
  bool tokenLogin = false;
  int32_t chosenWorld = -1;
  int32_t savedKey = -1;
  int32_t valueBesideName = 0;
};

// A host whose controller keeps these fields elsewhere mirrors them: Record()
// answers the mirror as it stands now, every other call and Commit() hand
// the controller what an instruction changed in it. An instruction that
// writes the record after its last host call ends with Commit().
class ScriptLoginHost {
 public:
  virtual ~ScriptLoginHost() = default;
  virtual ScriptLoginRecord& Record() = 0;
  virtual void Commit() {}
  virtual int32_t ClientState() = 0;
  // The lobby session has a request in progress.
  virtual bool LobbyRequestInProgress() = 0;
  virtual bool HasSignInToken() = 0;
  // Copies the credentials into the controller and starts the login in the
  // mode on the lobby-capable connection.
  virtual void DirectLogin(int32_t mode, const StringBase& name, const StringBase& password, const StringBase& code,
                           bool flag) = 0;
  virtual void LoginWithToken(const StringBase& code, bool flag) = 0;
  virtual void WorldLoginWithToken(const StringBase& code, bool flag) = 0;
  // Empties the stored name and password.
  virtual void ClearCredentials() = 0;
  virtual void ResetConnection() = 0;
  // Abandons the login in the controller's own state machine.
  virtual void Cancel() = 0;
  // Clears the pending lobby reply and marks its interface record for refresh.
  virtual void ClearPendingLobbyReply() = 0;
  // The packet decoder set's retry word.
  virtual int32_t ConnectionRetryWord() = 0;
  virtual void SetConnectionRetryWord(int32_t value) = 0;
  // The last login name kept in the controller's settings store under the
  // key; false when the key is absent.
  virtual bool ReadLoginName(const std::string& key, String& name) = 0;
  // The controller's key name for the last login name.
  virtual std::string LoginNameKey() = 0;
  // True when the display language is not in the first language group.
  virtual bool SecondLanguageGroup() = 0;
  virtual int32_t LaunchKind() = 0;
};

// --- Mini-menu ---

struct ScriptMenuEntry {
  int32_t kind = 0;  // 1 component, 2 scene object, 3 location, 4 character, 7 player
  String verb;
  String target;
  String third;
  int32_t value = 0;
  int32_t index = -1;       // player or character index
  int32_t uid = -1;         // component uid
  int32_t child = -1;       // child index, -1 the component itself
  int32_t objectKey[3] = {0, 0, 0};
  int32_t tileX = 0;
  int32_t tileZ = 0;
  int32_t level = 0;
  int32_t location = -1;    // the location record's id
  bool cancelAction = false;
};

enum class ScriptBindResult : uint8_t { Bound, Missing, Pending };

class ScriptMiniMenuHost {
 public:
  virtual ~ScriptMiniMenuHost() = default;
  // The entry of a group (-1 the top-level list) by index from the last;
  // false when absent.
  virtual bool FindEntry(int32_t group, int32_t index, const ScriptMenuEntry*& entry) = 0;
  virtual int32_t EntryCount() = 0;
  virtual int32_t SecondListCount() = 0;
  virtual int32_t GroupCount() = 0;
  // Group `group` counted from the last (0 <= group < GroupCount).
  virtual void Group(int32_t group, int32_t& entries, String& name) = 0;
  virtual bool IsOpen() = 0;
  virtual void SetEnabled(bool enabled) = 0;
  virtual void Close(int32_t how) = 0;
  virtual void SetCancelFlag() = 0;
  virtual void SetScriptValue(int32_t value) = 0;
  virtual void InvokeEntry(const ScriptMenuEntry& entry, int32_t x, int32_t y) = 0;
  // The hovered entry; false when there is none.
  virtual bool HoveredEntry(const ScriptMenuEntry*& entry) = 0;
  // Binding the entry's target to the state: as eventEntity (kinds 4, 7),
  // eventObject (2), eventLocation (3) or the active or secondary component
  // (1). Bound when done, Missing when the target does not exist (the
  // component pair is cleared), Pending while a component is loading.
  virtual ScriptBindResult BindTarget(const ScriptMenuEntry& entry, ScriptState& state, bool secondary) = 0;
  // Whether an entry of an open menu targets the component (child -1: the
  // component or one below it, at most 100 parent links up).
  virtual bool HasEntryForComponent(int32_t uid, int32_t child) = 0;
  // The index of the first player whose display name is the name; -1 none.
  virtual int32_t FindPlayerByName(const StringBase& name) = 0;
  // The menu-action sender applying the pending targeting action to a player.
  virtual void ApplyTargetingToPlayer(int32_t playerIndex) = 0;
  // Bit 2 of the client object's flag word.
  virtual int32_t OptionFlagBit() = 0;
  virtual int32_t ClientState() = 0;
};

// --- Interface manager and scene view ---

struct ScriptInterfaceRecord {
  uint8_t hoverSelection = 0;
  uint8_t targeting = 0;
  int32_t targetMask = 0;  // 0x10 the local player, 0x08 other players
  String targetText1;
  String targetText2;
  int32_t rect[4] = {0, 0, 0, 0};
  uint8_t flag440 = 0;
  uint8_t flag440Sticky = 0;
  uint8_t flag780 = 0;
  int32_t value676 = 0;
  int32_t currentInterface = -1;
  int32_t currentIndex = 65535;
};

struct ScriptViewRecord {
  int32_t fixedRect[4] = {0, 0, 0, 0};
  float scale = 1.0f;
  int32_t viewRect[4] = {0, 0, 0, 0};
  int32_t windowWidth = 0;
  int32_t windowHeight = 0;
  int32_t scaleBase = 0;            // the application's integer scale base
  float appPair[2] = {0.0f, 0.0f};  // the application's float pair
  float interfaceScale = 1.0f;

  // The view rectangle's margins inside the window in interface units: its
  // left and top, and its right and bottom as distances from the window's
  // far edges.
  void Margins(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) const {
    const float s = interfaceScale > 0.0f ? interfaceScale : 1.0f;
    left = ScaleToInterface(s, viewRect[0]);
    top = ScaleToInterface(s, viewRect[1]);
    right = ScaleToInterface(s, windowWidth) - ScaleToInterface(s, viewRect[2]);
    bottom = ScaleToInterface(s, windowHeight) - ScaleToInterface(s, viewRect[3]);
  }
};

class ScriptInterfaceHost {
 public:
  virtual ~ScriptInterfaceHost() = default;
  virtual ScriptInterfaceRecord& Record() = 0;
  virtual ScriptViewRecord& View() = 0;
  // Runs the targeting source's hook 16 and resets targeting.
  virtual void RunFocusedComponentHook() = 0;
  virtual bool HasTargetingSource() = 0;
  virtual bool HasSecondReference() = 0;
  virtual void ResetDragState() = 0;
  // The sub-interface attached at the component uid (ignoring those being
  // closed); false when none.
  virtual bool FindSubInterface(int32_t uid, int32_t& interfaceId, int32_t& type) = 0;
  virtual void ProcessSubInterface(int32_t uid) = 0;
  // Derives the view rectangle and render resolution from the record.
  virtual void RecomputeView() = 0;
  // The 2D renderer's copy of the fixed rectangle, and its viewport update.
  virtual void SetRendererRect(const int32_t rect[4]) = 0;
  // The three values of the client's value triple.
  virtual void ClientValueTriple(float& a, int32_t& b, int64_t& c) = 0;
};

// --- Member group ---

struct ScriptGroupMember {
  String name;
  std::vector<std::pair<int32_t, int32_t>> subRecords;
  uint8_t byte56 = 0;
  uint8_t byte60 = 0;
  uint8_t byte61 = 0;
  uint8_t byte68 = 0;
  int16_t short58 = 0;
  int32_t status = 0;
};

struct ScriptGroupRecord {
  uint64_t timeStamp = 0;  // steady-clock milliseconds
  String name;
  uint8_t byte40 = 0;
  int16_t value168 = 0;
  int16_t value42 = 0;
  std::vector<String> texts;
  std::vector<ScriptGroupMember> members;
};

class ScriptMemberGroupQueries {
 public:
  virtual ~ScriptMemberGroupQueries() = default;
  // The current group; null when there is none.
  virtual const ScriptGroupRecord* Group() = 0;
  // The member's stored value of the variable (an int, a long or a string;
  // any other payload makes the instruction fail).
  virtual void MemberVariable(int32_t member, const ScriptVariable& variable, TypedValue& value) = 0;
  virtual uint64_t NowMs() = 0;
  // The local player's time offset (0 without a local player).
  virtual int64_t LocalPlayerTimeOffset() = 0;
};

// --- Client values ---

struct ScriptSlotRecord {
  int32_t state = 0;  // 0 empty
  int32_t flag = 0;
  int32_t id = -1;
  int32_t values[4] = {0, 0, 0, 0};
};

struct ScriptStatRecord {
  uint8_t flag = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  bool hasDetail = false;
  uint8_t detailFlag = 0;
  int32_t detailCap1 = -1;  // -1 none
  int32_t detailCap2 = 0;
};

class ScriptClientValues {
 public:
  virtual ~ScriptClientValues() = default;
  // The slot of a row (rows and slots 0..7 that the server filled); false
  // outside the table.
  virtual bool Slot(int32_t row, int32_t slot, ScriptSlotRecord& record) = 0;
  // A stat record; false outside the table.
  virtual bool Stat(int32_t stat, ScriptStatRecord& record) = 0;
  virtual bool MembersWorld() = 0;
  virtual int32_t LocalPlayerIndex() = 0;
  // The clipboard's text (empty when empty).
  virtual void ClipboardText(String& text) = 0;
  virtual int32_t MenuOptionSetting() = 0;
  virtual void SetMenuOptionSetting(int32_t value) = 0;
  virtual void SetInputSetting(int64_t value) = 0;
  virtual int32_t LoginBlockValue() = 0;
  virtual void ClearClientFlagA() = 0;
  virtual void ConfigureLoadingScreenList(int32_t selection, bool loadingFlag, int32_t steps) = 0;
  virtual void ConfigureLoadingScreen(const int32_t values[11]) = 0;
};

}  // namespace hlx
