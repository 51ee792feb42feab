// MiniMenuHost: what the right-click menu needs of the client around it --
// the display language, client state and tick, the virtual screen, this
// tick's mouse input and the five menu bindings, the selection mode of the
// interface manager, cursors, fonts and sprites, the scripted-menu trigger
// scripts, definitions the option builders read, and the game connection.
//
// The client implements every operation above this layer with its own
// data; where it lacks a service the answer says so (no font: the menu
// never opens; no connection: no packet). The host outlives the menu.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/SharedRef.h"

namespace hlx {

class GlTexture;
class SceneNode;
namespace text {
class Font;
}

// A sprite's texture region and atlas offsets, as the menu measures and
// draws it.
struct MenuSprite {
  int32_t width = 0, height = 0;
  int32_t leftOffset = 0, rightOffset = 0;  // padding left and right of the drawn pixels
  int32_t xOffset = 0, yOffset = 0;
  GlTexture* texture = nullptr;
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  std::shared_ptr<const void> keep;  // keeps `texture` alive while the sprite is held (may be empty)
};

// One mouse press of this tick: position in virtual units and the button
// (0 left, 1 middle, 2 right).
struct MenuPress {
  float x = 0.0f, y = 0.0f;
  int32_t button = 0;
};

// The interface manager's selection mode as the option builders read it.
struct MenuSelection {
  bool active = false;
  int32_t targetMask = 0;   // 1 ground items, 2 NPCs, 4 locations, 8 players, 0x10 self, 0x20 components, 0x40 tiles
  int32_t targetParam = -1;
  std::string targetVerb;
  std::string selectedName;
  int32_t cursor = -1;      // the second selection value
  int32_t selectedUid = -1;
  int32_t selectedChild = -1;
  int32_t selectedObject = -1;
};

// A sorted key-value list with its default value (the target rule
// definitions the selection filters read).
struct KeyValueDefinition {
  int32_t defaultValue = 0;
  bool hasList = false;
  std::vector<std::pair<int32_t, int32_t>> list;  // ascending by key

  // The records with the key: [first, last).
  static std::pair<size_t, size_t> EqualRange(const std::vector<std::pair<int32_t, int32_t>>& list, int32_t key);
  // The value under key, or the given default.
  static int32_t GetInt(const KeyValueDefinition* definition, int32_t key, int32_t defaultValue);
};

class MiniMenuHost {
 public:
  enum Binding : int32_t { kSelect = 0, kSecondarySelect = 1, kOpen = 2, kChoose = 3, kDefaultShift = 4 };

  virtual ~MiniMenuHost() = default;

  virtual int32_t DisplayLanguage() const = 0;
  virtual int32_t ClientState() const = 0;
  virtual int32_t TickCount() const = 0;
  virtual int32_t ScreenWidth() const = 0;
  virtual int32_t ScreenHeight() const = 0;

  // The pointer in virtual units.
  virtual void PointerPosition(float& x, float& y) const = 0;
  // The oldest press queued this tick; false when none is queued.
  virtual bool OldestPress(MenuPress& press) const = 0;
  // Whether a binding fired for the press (null: no press); an absent
  // binding never fires.
  virtual bool BindingFired(int32_t binding, const MenuPress* press) const = 0;
  // The interface manager's input rectangle; all zero admits everywhere.
  virtual void InputRectangle(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const = 0;
  // The client configuration's open-on-select option (a select click with
  // three or more entries opens the menu) and always-open byte (the menu
  // opens even with Cancel alone).
  virtual bool OpenOnSelect() const = 0;
  virtual bool AlwaysOpen() const = 0;
  // A drag, a held press gesture or the client's press-hold counter defer clicks.
  virtual bool ClickDeferred() const = 0;

  // Selection mode.
  virtual MenuSelection Selection() const = 0;
  virtual void CancelSelection() = 0;
  virtual void RunFocusedComponentHook() = 0;
  virtual bool SelectedComponentExists() const = 0;

  // The interface manager's two cursor defaults: the one an entry added
  // with cursor -1 takes (its default cursor), and the one an entity option
  // without a cursor of its own takes (its option cursor default).
  virtual int32_t DefaultCursor() const = 0;
  virtual int32_t DefaultOptionCursor() const = 0;
  // The client's menu indicator: set while a menu is open (natively or by
  // the scripts), cleared when it closes.
  virtual void SetMenuIndicator(bool open) = 0;

  // Runs the client script of the trigger type and key with the integer
  // arguments (at once, or queued behind the runner's requests); false when
  // there is none.
  virtual bool RunTrigger(int32_t type, int32_t key, const std::vector<int32_t>& arguments) = 0;

  // Fonts and sprites; -1 or not loaded gives null.
  virtual int32_t DefaultFontId() const = 0;
  virtual text::Font* FindFont(int32_t id) = 0;
  // The sprite's texture; empty while it is not loaded.
  virtual SharedRef<MenuSprite> FindSprite(int32_t id) = 0;
  // The marker sprite drawn after marked labels; empty when not loaded.
  virtual SharedRef<MenuSprite> MarkerSprite() = 0;

  // Definitions the builders read: the sprite of an icon definition (-1:
  // none).
  virtual int32_t IconSprite(int32_t iconId) const = 0;
  // The icon ids of an item definition; empty without one.
  virtual std::vector<int32_t> ItemIcons(int32_t item) const = 0;
  // An item definition for the ground-item options; null without one.
  virtual const struct MenuItemDefinition* ItemDefinition(int32_t item) const = 0;
  // The target rule definition the selection's target parameter names;
  // null without one.
  virtual const KeyValueDefinition* TargetRule(int32_t id) const = 0;

  // The game connection; false when none is connected.
  virtual bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) = 0;
  // Bit 2 of the client's modifier flags.
  virtual bool ModifierFlag() const = 0;

  // The destination marker of a walk or use order, on the local player's
  // level (nothing without a local player entity): at a point in world
  // units (a tile's centre), at the clicked entity (spriteMode from the
  // entry's cursor), or at the player of a table index (on that player's
  // own level; nothing when the slot holds none).
  virtual void MarkDestinationAtTile(int32_t x, int32_t z) = 0;
  virtual void MarkDestinationAtEntity(const SharedRef<SceneNode>& entity, int32_t spriteMode) = 0;
  virtual void MarkDestinationAtPlayer(int32_t index) = 0;
};

}  // namespace hlx
