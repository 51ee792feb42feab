// MiniMenu: the client's right-click option menu. Every tick the option
// builders add one entry per thing the player could do with what lies under
// the pointer (world options, an interface component's options, "Cancel");
// the menu keeps the entries in insertion order, groups the entries of one
// target (rank order inside a group, groups ranked in the group order),
// ranks the list once per tick (deprioritised, normal, then selection
// entries; the last entry is the top row and the default of a select
// click), turns this tick's mouse input into actions, opens as a list at the
// pointer (flat, or grouped with a sub-menu) or through client scripts, and
// draws itself through its current style.
//
// Choosing an entry runs the callable the menu bound to the entry's action
// (codes and kinds are the static MiniMenuAction table); the world and tile
// actions send their client packet through the host.
//
// Bounds: at most 500 entries in the main list per tick (further additions
// are refused silently); the sprite texture cache keeps at most 20 textures
// and lets go of one unused for 200 ticks. Ownership: one menu per client,
// owned by the client; it owns its lists, groups, styles and the sprite
// cache; the host and the interface manager are not owned. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/containers/SharedRef.h"
#include "interface/menu/EntityPicking.h"
#include "interface/menu/MenuWorld.h"
#include "interface/menu/MiniMenuAction.h"
#include "interface/menu/MiniMenuEntry.h"
#include "interface/menu/MiniMenuHost.h"
#include "interface/menu/MiniMenuStyle.h"

namespace hlx {

class Component;
class InterfaceManager;
class Renderer2D;
class ThreadPool;

// The localised words of one display language.
struct MiniMenuTexts {
  const char* title;
  const char* walk;
  const char* alternativeWalk;
  const char* cancel;
  const char* separator;
  const char* moreOptions;
  const char* continueWord;
  const char* levelPrefix;
  const char* self;
  const char* skillPrefix;
  const char* attack;
  const char* examine;
};

// Column 0 English, 1 German, 2 French, 3 Portuguese, 6 Spanish; 4, 5 and
// any other language give empty texts.
const MiniMenuTexts& MiniMenuTextsFor(int32_t language);

// The colour tag of a level difference (local minus other).
const char* LevelColourTag(int32_t difference);

class MiniMenu {
 public:
  using Handler = std::function<void(MiniMenu& menu, const SharedRef<MiniMenuEntry>& entry)>;
  using EntryList = std::vector<SharedRef<MiniMenuEntry>>;

  static constexpr int32_t kMaxEntries = 500;
  static constexpr int32_t kBuilderEntryLimit = 399;
  static constexpr int32_t kSpriteCacheLimit = 20;
  static constexpr int32_t kSpriteExpiryTicks = 200;
  static constexpr int32_t kMenuTriggerType = 30;
  static constexpr int32_t kScriptLimit = 500000;

  struct PlayerOptionSlot {
    std::string text;
    int32_t cursor = -1;
    uint8_t deprioritise = 0;
  };

  explicit MiniMenu(MiniMenuHost& host, InterfaceManager* interfaces = nullptr);
  virtual ~MiniMenu();
  MiniMenu(const MiniMenu&) = delete;
  MiniMenu& operator=(const MiniMenu&) = delete;
  // Clear with the retained lists dropped.
  virtual void Reset() { Clear(true); }

  // --- Entries.
  void AddEntry(const std::string& verb, const std::string& target, int32_t cursor, const MiniMenuAction* action,
                const SharedRef<SceneNode>& targetNode, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                int32_t groupKey, bool ungrouped, bool retain);
  void AddEntryEx(const std::string& verb, const std::string& target, int32_t cursor, const MiniMenuAction* action,
                  const SharedRef<SceneNode>& targetNode, int32_t a0, int32_t a1, int32_t a2, int32_t a3,
                  int32_t groupKey, bool ungrouped, bool retain, const std::vector<int32_t>* spriteIds,
                  bool override, int32_t category, const SharedRef<Component>& targetComponent = {});
  size_t InsertEntry(const SharedRef<MiniMenuEntry>& entry, bool retain, bool override);
  void AddWalkHere(int32_t tileX, int32_t tileZ, int32_t subject);
  void Clear(bool dropRetained);
  // The retained entries (the last world build) go into the lists again:
  // the main ones, then the override ones. A new build drops them first.
  void InsertRetained();
  void DropRetained() {
    retainedMain_.clear();
    retainedOverride_.clear();
  }
  // The world went: the menu lets go of every entity and node of it (its
  // lists and retained entries, the last pick, a click still pending, and
  // the targets of rows held outside the menu), so that nothing of the
  // world outlives the tables that own it.
  void ForgetWorld();
  void Close(int32_t argument);
  int32_t HitTestEntry(int32_t count, int32_t top, float x, float y);
  std::string GetEntryLabel(const MiniMenuEntry& entry) const;
  int32_t MeasureEntry(const MiniMenuEntry& entry, text::Font* font);
  // The cached sprite texture, or an empty reference while it is not loaded.
  SharedRef<MenuSprite> GetSpriteTexture(int32_t id);

  // --- Tick.
  void Update();
  void Open(float x, float y);
  void ProcessPendingClick(float x, float y);
  void PerformEntry(const SharedRef<MiniMenuEntry>& entry, float x, float y);
  // Runs only the callable bound to the entry's action: no click marker, no
  // follow-up (the scripts' targeting of a player found by name).
  void RunAction(const SharedRef<MiniMenuEntry>& entry);
  // The cancel entry every rebuilt list ends with.
  const SharedRef<MiniMenuEntry>& CancelEntry() const { return cancel_; }
  // The frame's overlay pass: draws the open, native menu.
  void Draw(Renderer2D& renderer);

  // --- Option builders.
  void AddNpcOptionEntry(const SharedRef<SceneNode>& npc, const MenuNpcInfo& info, int32_t slot, int32_t cursor,
                         const std::string& target, const std::string& verb, bool deprioritised,
                         const std::vector<int32_t>& spriteIds, bool override, int32_t category);
  void AddNpcOptions(const MenuWorldEntity& npc, bool override, int32_t stamp);
  void AddPlayerOptions(const MenuWorldEntity& player, int32_t stamp);
  void AddComponentOptions(const SharedRef<Component>& component);
  std::string GetComponentOpText(const Component& component, int32_t i) const;
  void AddWorldOptions(MenuSceneView* scene, int32_t pointerX, int32_t pointerY, int32_t viewWidth,
                       int32_t viewHeight);
  float PickGround(const MenuSceneView& scene, const Vector3& start, const Vector3& end, int32_t steps);
  std::vector<int32_t> ResolveOptionIcons(const std::vector<int32_t>& iconIds) const;
  // Whether the selection passes the target filter for mask bit m.
  bool TargetFilter(int32_t maskBit) const;

  // The handler of action 58.
  void UseOnComponent(const MiniMenuEntry& entry);
  // The 16 bytes of the use-on-component packet.
  static std::vector<uint8_t> UseOnComponentPayload(int32_t selectedChild, int32_t selectedObject,
                                                    int32_t targetObject, int32_t targetUid, int32_t targetChild,
                                                    int32_t selectedUid);

  // --- State read by the builders, the drawing and the tests.
  MiniMenuHost& Host() { return host_; }
  InterfaceManager* Interfaces() { return interfaces_; }
  const MiniMenuTexts& Texts() const { return *texts_; }
  bool IsOpen() const { return open_; }
  bool Grouped() const { return grouped_; }
  bool Scripted() const { return scripted_; }
  void SetScripted(bool on) { scripted_ = on; }
  bool ScriptMenuOpen() const { return scriptMenuOpen_; }
  void SetAlternativeWalk(bool on) { alternativeWalk_ = on; }
  // The server's text and cursor of the walk entry (cursor -1: none).
  void SetWalkOption(const std::string& verb, int32_t cursor) {
    walkVerb_ = verb;
    walkCursor_ = cursor;
  }
  bool AlternativeWalk() const { return alternativeWalk_; }
  void SetGroupThreshold(int32_t value) { groupThreshold_ = value; }
  void SetSkipNextInput() { skipNextInput_ = true; }
  const EntryList& MainList() const { return main_; }
  const EntryList& OverrideList() const { return override_; }
  const EntryList& RetainedMain() const { return retainedMain_; }
  const std::vector<SharedRef<MiniMenuGroup>>& GroupOrder() const { return groupOrder_; }
  const SharedRef<MiniMenuGroup>& OpenGroup() const { return openGroup_; }
  const SharedRef<MiniMenuEntry>& DefaultEntry() const { return defaultEntry_; }
  const SharedRef<MiniMenuEntry>& TopEntry() const { return topEntry_; }
  const SharedRef<MiniMenuEntry>& SecondEntry() const { return secondEntry_; }
  const EntryList& ScriptEntries() const { return scriptEntries_; }
  const std::vector<SharedRef<MiniMenuGroup>>& ScriptGroups() const { return scriptGroups_; }
  const MenuRect& Rect() const { return rect_; }
  const MenuRect& SubRect() const { return subRect_; }
  int32_t PendingClick() const { return pendingClick_; }
  int32_t ClickMarkerKind() const { return markerKind_; }
  int32_t ClickMarkerAge() const { return markerAge_; }
  void ClickMarkerPosition(int32_t& x, int32_t& y) const { x = markerX_; y = markerY_; }
  // The marker's frames have run out.
  void ClearClickMarker() { markerKind_ = markerAge_ = markerX_ = markerY_ = 0; }
  MiniMenuStyle& CurrentStyle() { return *current_; }
  FullMiniMenuStyle& FullStyle() { return *full_; }
  void UseFullStyle(bool on) { current_ = on ? static_cast<MiniMenuStyle*>(full_.get()) : simple_.get(); }
  // The script operations on the style.
  void SetStyle(const int32_t values[12]);
  void ResetStyle();
  size_t CachedSpriteCount() const { return spriteNodes_.size(); }
  const MiniMenuAction* PlayerSlotAction(int32_t index) const { return playerSlots_[index]; }
  const MiniMenuAction* GroundItemSlotAction(int32_t index) const { return groundItemSlots_[index]; }
  const MiniMenuAction* LocationSlotAction(int32_t index) const { return locationSlots_[index]; }
  // Binds another callable to an action (the client's packet senders, tests).
  void BindHandler(int32_t code, Handler handler);

  PlayerContext playerContext;
  ThreadPool* pool = nullptr;  // the picking's workers; null: the process-wide pool
  std::array<PlayerOptionSlot, 8> playerOptions;
  // The slot (0-7) whose text is the attack text; -1 when none.
  int32_t attackOptionIndex = -1;
  // The server's option of one slot (1-8; any other slot changes nothing):
  // "null" or an empty text removes it. The remembered attack slot follows:
  // it is dropped when its slot stops being the attack text, and taken only
  // while none is remembered.
  void SetPlayerOption(int32_t slot, std::string text, int32_t cursor, bool onTop);
  int32_t defaultItemColours[2] = {0xFFFFFF, 0xFF9040};
  float groundPick[3] = {};
  int32_t lastActionX = 0, lastActionY = 0;
  // What client scripts set: the enabled flag, the flag raised when a
  // script invokes the cancel entry, and a value kept for them.
  bool enabled = true;
  uint8_t cancelFlag = 0;
  int32_t scriptValue = 0;

 private:
  struct SpriteNode {
    int32_t id = 0;
    int32_t cost = 1;
    uint64_t stamp = 0;
    SharedRef<MenuSprite> handle;
  };
  // A named group of this build by its entries' group key: the index is
  // ordered by key, then by the group's name.
  struct GroupRecord {
    int32_t key = 0;
    SharedRef<MiniMenuGroup> group;
  };
  // At most this many groups are kept for later builds; a build that needs
  // more takes the rest from the pool and lets them go.
  static constexpr size_t kMaxKeptGroups = 2 * kMaxEntries;

  void BindHandlers();
  void PlaceInGroup(const SharedRef<MiniMenuEntry>& entry);
  void PlaceGroup(const SharedRef<MiniMenuGroup>& group);
  // An empty group named `name` for this build: a kept one nothing else
  // holds, else a new one (kept while there is room); empty on a failed
  // allocation.
  SharedRef<MiniMenuGroup> TakeGroup(const std::string& name);
  bool StampSeen(int32_t kind, int32_t index, int32_t stamp);
  int32_t HeaderHeight();
  void OpenSubMenu(int32_t groupPosition);
  void EvictSprite(std::list<SpriteNode>::iterator node);
  void AddNpcFromInfo(const MenuWorldEntity& npc, const MenuNpcInfo& info, bool override);
  void VisitColocated(const MenuWorldEntity& picked, int32_t stamp, MenuSceneView& scene);

  MiniMenuHost& host_;
  InterfaceManager* interfaces_;
  // Update's ranking lists, kept from tick to tick for their storage.
  std::vector<SharedRef<MiniMenuEntry>> rankStaging_, ranked_;
  // What a world-options build picks, kept from build to build.
  EntityPickWork pickWork_;
  std::vector<SharedRef<MenuWorldEntity>> picked_;
  const MiniMenuTexts* texts_;
  std::array<Handler, kMiniMenuActionCount> handlers_;

  bool open_ = false;
  bool grouped_ = false;
  bool alternativeWalk_ = false;
  SharedRef<MiniMenuGroup> openGroup_;
  SharedRef<MiniMenuEntry> cancel_;
  EntryList main_, override_, normalStaging_, selectionStaging_, retainedMain_, retainedOverride_;
  std::vector<GroupRecord> groupIndex_;  // ascending keys, then names
  // Every group the menu made, for its next builds; the build takes them
  // from groupKeptNext_ on.
  std::vector<SharedRef<MiniMenuGroup>> groupsKept_;
  size_t groupKeptNext_ = 0;
  std::vector<SharedRef<MiniMenuGroup>> groupOrder_;
  int32_t groupThreshold_ = -1;
  MenuRect rect_, subRect_;
  SharedRef<MiniMenuEntry> defaultEntry_, topEntry_, secondEntry_;
  std::vector<int32_t> defaultSprites_;
  bool scripted_ = false;
  EntryList scriptEntries_;
  std::vector<SharedRef<MiniMenuGroup>> scriptGroups_;
  bool scriptMenuOpen_ = false;
  bool skipNextInput_ = false;
  int32_t pendingClick_ = 0;
  SharedRef<MiniMenuEntry> pendingEntry_;
  int32_t markerKind_ = 0, markerAge_ = 0, markerX_ = 0, markerY_ = 0;
  std::unique_ptr<SimpleMiniMenuStyle> simple_;
  std::unique_ptr<FullMiniMenuStyle> full_;
  MiniMenuStyle* current_ = nullptr;
  std::array<const MiniMenuAction*, 20> playerSlots_{};
  std::array<const MiniMenuAction*, 6> groundItemSlots_{};
  std::array<const MiniMenuAction*, 6> locationSlots_{};
  std::string walkVerb_, alternativeWalkVerb_;
  int32_t walkCursor_ = -1, alternativeWalkCursor_ = -1;
  // Sprite texture cache: most recently used at the back.
  std::list<SpriteNode> spriteLru_;
  std::unordered_map<int32_t, std::list<SpriteNode>::iterator> spriteNodes_;
  int32_t spriteBudget_ = kSpriteCacheLimit;
  uint64_t spriteTicks_ = 0;
  // The build stamp of every entity that got options: kind << 16 | index.
  std::unordered_map<uint32_t, int32_t> stamps_;
};

// Whether an entity lies far enough inside the picked square to be offered.
bool IsEntityInSceneRange(const MenuWorldEntity& entity, int32_t limit, int32_t offset, int32_t minX, int32_t minZ);
// Sorts by depth key, largest first.
void SortByViewDepth(std::vector<SharedRef<MenuWorldEntity>>& list);

}  // namespace hlx
