// MiniMenuHost: what the right-click menu needs of the client around it --
// the display language, client state and tick, the virtual screen, this
// tick's mouse input and the five menu bindings, the selection mode of the
// interface manager, cursors, fonts and sprites, the scripted-menu trigger
// scripts, definitions the option builders read, and the game connection.
//
// The client implements it above this layer; every operation has a neutral
// answer, so a missing service reads as "nothing there" (no font: the menu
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

  virtual int32_t DisplayLanguage() const { return 0; }
  virtual int32_t ClientState() const { return 30; }
  virtual int32_t TickCount() const { return 0; }
  virtual int32_t ScreenWidth() const { return 0; }
  virtual int32_t ScreenHeight() const { return 0; }

  // The pointer in virtual units.
  virtual void PointerPosition(float& x, float& y) const { x = y = 0.0f; }
  // The oldest press queued this tick; false when none is queued.
  virtual bool OldestPress(MenuPress& press) const { return false; }
  // Whether a binding fired for the press (null: no press); an absent
  // binding never fires.
  virtual bool BindingFired(int32_t binding, const MenuPress* press) const { return false; }
  // The interface manager's input rectangle; all zero admits everywhere.
  virtual void InputRectangle(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const { x = y = width = height = 0; }
  virtual bool OpenOnSelect() const { return false; }
  virtual bool AlwaysOpen() const { return false; }
  // A drag, a held press gesture or the client's press-hold counter defer clicks.
  virtual bool ClickDeferred() const { return false; }

  // Selection mode.
  virtual MenuSelection Selection() const { return {}; }
  virtual void CancelSelection() {}
  virtual void RunFocusedComponentHook() {}
  virtual bool SelectedComponentExists() const { return false; }

  virtual int32_t DefaultCursor() const { return -1; }
  virtual int32_t DefaultOptionCursor() const { return -1; }
  virtual void SetMenuIndicator(bool open) {}

  // Runs the client script of the trigger type and key with the integer
  // arguments (at once, or queued behind the runner's requests); false when
  // there is none.
  virtual bool RunTrigger(int32_t type, int32_t key, const std::vector<int32_t>& arguments) { return false; }

  // Fonts and sprites; -1 or not loaded gives null.
  virtual int32_t DefaultFontId() const { return -1; }
  virtual text::Font* FindFont(int32_t id) { return nullptr; }
  // The sprite's texture; empty while it is not loaded.
  virtual SharedRef<MenuSprite> FindSprite(int32_t id) { return {}; }
  // The marker sprite drawn after marked labels; empty when not loaded.
  virtual SharedRef<MenuSprite> MarkerSprite() { return {}; }

  // Definitions the builders read.
  virtual int32_t IconSprite(int32_t iconId) const { return -1; }
  // The icon ids of an item definition; empty without one.
  virtual std::vector<int32_t> ItemIcons(int32_t item) const { return {}; }
  // An item definition for the ground-item options; null without one.
  virtual const struct MenuItemDefinition* ItemDefinition(int32_t item) const { return nullptr; }
  virtual const KeyValueDefinition* TargetRule(int32_t id) const { return nullptr; }

  // The game connection; false when none is connected.
  virtual bool SendClientPacket(int32_t opcode, const std::vector<uint8_t>& payload) { return false; }
  // Bit 2 of the client's modifier flags.
  virtual bool ModifierFlag() const { return false; }

  // The destination marker of a walk or use order, on the local player's
  // level (nothing without a local player entity): at a point in world
  // units (a tile's centre), at the clicked entity (spriteMode from the
  // entry's cursor), or at the player of a table index (on that player's
  // own level; nothing when the slot holds none).
  virtual void MarkDestinationAtTile(int32_t x, int32_t z) {}
  virtual void MarkDestinationAtEntity(const SharedRef<SceneNode>& entity, int32_t spriteMode) {}
  virtual void MarkDestinationAtPlayer(int32_t index) {}
};

}  // namespace hlx
