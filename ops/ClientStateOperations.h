// ClientStateOperations: the script operations that read (and in a few
// cases set) client state outside the protocol's game state: the calendar
// and clock, interface support (top-level size, script sub-interfaces,
// component texture references, option keys), the mini-menu style, the
// visible world-map elements and completed goal points, text search and
// position values, the graphics setting queries and presets, friends,
// ignore and chat channel entry fields, group settings and event record
// values, input, login, launch and world values, progress values, search
// cursors and table row queries, and the entity highlight styles.
//
// The operations are plain functions of the script context; what they read
// is bound here once by the application (ClientStateHosts). Each piece sits
// behind a small interface whose owner implements it (the clock, the goal
// points and the progress values have no default answers; the older pieces
// still default to the neutral answer: nothing, 0, -1, the empty text), and
// an unbound piece (null) makes the operations answer their neutral values
// and change nothing, as before its owner exists. Nothing bound is owned here; the
// application unbinds (BindClientStateHosts({})) before the objects go.
// Main thread only, like every script operation.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/text/String.h"

namespace hlx {

class GraphicsSettings;
class MiniMenu;
class ScriptOpcodeTable;
class ScriptRunner;
struct HighlightStyleTable;

// --- Clock and client texts ---

class ClientClockSource {
 public:
  virtual ~ClientClockSource() = default;
  // The computer's clock, seconds since 1970 (time(NULL)).
  virtual int64_t NowSeconds() = 0;
  // The correction from the local clock to the server's, milliseconds.
  virtual int64_t ServerTimeOffsetMs() = 0;
  // The name the game login reply carried (empty before it).
  virtual void LoginReplyName(String& name) = 0;
  // The client context's text kept with the value number 30.
  virtual void TextParameter30(String& text) = 0;
};

// --- Interface support ---

class InterfaceSupportHost {
 public:
  virtual ~InterfaceSupportHost() = default;
  // The computed size of the component the interface manager keeps with
  // its top-level interface; false when there is none.
  virtual bool TopLevelComponentSize(int32_t& width, int32_t& height) = 0;
  // The texture manager: one more use of every record held under the key,
  // and the texture asked for (loaded when absent).
  virtual void CountTextureUse(int64_t key) = 0;
  virtual void RequestTexture(int64_t key) = 0;
};

// The component uid -> texture keys map the texture manager keeps for
// components; a key is recorded (and its use counted) once per component.
class ComponentTextureReferences {
 public:
  // False when the component already had the key.
  bool Add(int32_t uid, int64_t key);
  const std::vector<int64_t>* Keys(int32_t uid) const;
  void Clear() { keys_.clear(); }

 private:
  std::unordered_map<int32_t, std::vector<int64_t>> keys_;
};

// --- World map elements and goals ---

struct WorldMapWalkElement {
  int32_t level = 0;
  int32_t first = 0;
  int32_t second = 0;
  int32_t element = -1;
};

// The world map state's part that the element walk reads and moves.
struct WorldMapElementWalk {
  int32_t originFirst = 0;
  int32_t originSecond = 0;
  std::vector<WorldMapWalkElement> elements;  // of the current area
  int32_t cursor = -1;                            // -1 before the first
};

class WorldMapElementSource {
 public:
  virtual ~WorldMapElementSource() = default;
  // The world map state; null before the first world map component exists.
  virtual WorldMapElementWalk* Walk() = 0;
  // The element's definition exists, is enabled and its condition holds for
  // the player's variables.
  virtual bool IsElementVisible(int32_t element) = 0;
};

// Goal evaluations by goal id, shared by the evaluations of one operation.
using GoalEvaluations = std::unordered_map<int32_t, int32_t>;

class GoalPointSource {
 public:
  static constexpr int32_t kComplete = -2;
  virtual ~GoalPointSource() = default;
  virtual int32_t GoalCount() = 0;
  // The goal's point value; false when it is unavailable or empty.
  virtual bool GoalPoints(int32_t goal, int32_t& points) = 0;
  // The goal's evaluation with the player's stats and variables, day 0;
  // goals its requirements name are evaluated through (and stored in) the
  // table.
  virtual int32_t Evaluate(int32_t goal, GoalEvaluations& evaluations) = 0;
};

// --- Graphics settings ---

class GraphicsQueryHost {
 public:
  virtual ~GraphicsQueryHost() = default;
  // The window the scene renderer draws into is in full screen.
  virtual bool IsFullScreen() = 0;
  // Makes the client send its window state report again.
  virtual void ClearReportFlag() = 0;
};

// --- Group settings and event records ---

// The local player's entity key; false when there is no local player.
using LocalPlayerKeyQuery = std::function<bool(uint32_t& key)>;

// --- Client input, login, launch and world values ---

struct ClientInputValues {
  // Client object.
  float pointerX = 0.0f, pointerY = 0.0f;
  uint8_t buttons[3] = {0, 0, 0};
  uint32_t flagWord = 0;
  int32_t statusValue = 0;  // 16-bit signed
  int32_t statusByte = 0;
  bool hasServerVariables = false;
  // Login replies (false: no local player; every login value reads 0).
  bool hasLocalPlayer = false;
  int32_t replyByte0 = -1, replyByte1 = 0, replySignedValue = -1;
  bool headFlag = false, flagA = false, flagB = false, flagC = false;
  int32_t wordA = -1, wordB = -1, wordC = -1, wordD = -1, wordE = -1;
  int32_t byteC = -1, byteD = 0;
  int32_t valueA = -1, valueB = -1, valueC = -1;
  int64_t loginValueA = 0, loginValueB = 0;
  // Launch, world and client values.
  int32_t launchValueA = 0, launchValueB = 0;
  int32_t worldPropertyByte = 0, membersWorld = 0, worldPropertyFlags = 0;
  int32_t currentWorldId = 0;
  int32_t displayLanguageId = 0;
  int32_t gpuVendorCode = -1;
  int32_t clientValueA = 0, clientValueB = 0, clientFlagB = 0;
};

class ClientInputSource {
 public:
  virtual ~ClientInputSource() = default;
  virtual void Read(ClientInputValues& values) = 0;
  // The map cell grid: flag, mode (1 or 2) and whether its current entry's
  // scene is loaded far enough (load state 2 or less).
  virtual bool GridFlag() = 0;
  virtual void SetGridFlag(bool flag) = 0;
  virtual int32_t GridMode() = 0;
  virtual void SetGridMode(int32_t mode) = 0;
  virtual bool CurrentGridReady() = 0;
};

// --- Progress values, search cursors and table rows ---

struct CacheRequestProgress {
  bool inUse = false;
  uint64_t size = 0;
  uint32_t received = 0, expected = 0, valueY = 0, valueX = 0;
  float weight = 0.0f;
};

struct CacheUpdateProgress {
  int32_t state = 0;  // below 2 preparing, else fetching
  int32_t stepCount = 0;
  int32_t stepIndex = 0;
  float rate = 0.0f;
  std::vector<CacheRequestProgress> requests;
};

// The script search results (filled by the searches, walked by cursors).
struct ScriptSearchResults {
  std::vector<int32_t> items;  // item ids; -1 for a result without definition
  int32_t itemCursor = 0;
  std::vector<int32_t> rows;   // table row ids
  int32_t rowCursor = 0;
  int32_t rowTable = -1;       // the table the rows belong to
};

class ProgressSource {
 public:
  virtual ~ProgressSource() = default;
  virtual void CacheProgress(CacheUpdateProgress& out) = 0;
  virtual void SetCacheProgressFlag(bool flag) = 0;
  // The GPU benchmark: state (1 ready, 0 running, 2 finished), tests, queued.
  virtual void GpuBenchmark(int32_t& state, uint64_t& tests, uint64_t& queued) = 0;
  virtual void ScenePreparation(uint32_t& done, uint32_t& entries) = 0;
  virtual void SetSceneRendererFlag(bool flag) = 0;
  // The world-load values: the loading percentage, its cap, the scripts' two
  // values and flag.
  virtual int32_t WorldLoadPercent() = 0;
  virtual int32_t WorldLoadCap() = 0;
  virtual bool WorldLoadFlag() = 0;
  virtual void SetWorldLoadValues(int32_t s1, int32_t s2, bool flag) = 0;
};

// Table rows (kind 41), tables (kind 40) and weighted values (kind 32); the
// empty definition answers while a definition is missing or not ready.
class TableRowSource {
 public:
  virtual ~TableRowSource() = default;
  // The table the row belongs to (0 when the row is missing).
  virtual int32_t RowHeaderValue(int32_t row) = 0;
  // The number of value types of the table's column (0 when none).
  virtual uint32_t ColumnTypeCount(int32_t table, int32_t column) = 0;
  // The row's value list length for the column (0 when none), and the
  // table's default list length.
  virtual uint32_t RowValueCount(int32_t row, int32_t column) = 0;
  virtual uint32_t DefaultValueCount(int32_t table, int32_t column) = 0;
  virtual void WeightedValues(int32_t id, int32_t& defaultValue, std::vector<int32_t>& values,
                              std::vector<uint32_t>& weights) {
    defaultValue = 0;
    values.clear();
    weights.clear();
  }
};

struct ClientStateHosts {
  ClientClockSource* clock = nullptr;
  InterfaceSupportHost* interfaceSupport = nullptr;
  ComponentTextureReferences* textureReferences = nullptr;
  std::function<MiniMenu*()> miniMenu;  // null while the menu does not exist
  WorldMapElementSource* worldMap = nullptr;
  GoalPointSource* goals = nullptr;
  std::function<GraphicsSettings*()> graphics;  // null while the settings do not exist
  GraphicsQueryHost* graphicsHost = nullptr;
  LocalPlayerKeyQuery localPlayerKey;
  ClientInputSource* input = nullptr;
  ProgressSource* progress = nullptr;
  ScriptSearchResults* searchResults = nullptr;
  TableRowSource* tableRows = nullptr;
  const ScriptRunner* runner = nullptr;
  HighlightStyleTable* highlightStyles = nullptr;  // null: the process-wide table
};

ClientStateHosts& BoundClientStateHosts();
void BindClientStateHosts(const ClientStateHosts& hosts);

void RegisterCalendarOperations(ScriptOpcodeTable& table);
void RegisterInterfaceSupportOperations(ScriptOpcodeTable& table);
void RegisterMiniMenuStyleOperations(ScriptOpcodeTable& table);
void RegisterWorldMapElementOperations(ScriptOpcodeTable& table);
void RegisterTextSearchOperations(ScriptOpcodeTable& table);
void RegisterGraphicsQueryOperations(ScriptOpcodeTable& table);
void RegisterSocialEntryOperations(ScriptOpcodeTable& table);
void RegisterGroupRecordOperations(ScriptOpcodeTable& table);
void RegisterClientInputValueOperations(ScriptOpcodeTable& table);
void RegisterProgressOperations(ScriptOpcodeTable& table);
void RegisterHighlightStyleOperations(ScriptOpcodeTable& table);

// Every operation above.
void RegisterClientStateOperations(ScriptOpcodeTable& table);

}  // namespace hlx
