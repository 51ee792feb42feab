// ComponentClientServices and MouseOverMenu: what component classes reach of the
// rest of the client through their interface set -- the option menu that
// the mouse-over text describes, the targeting state (an item or spell
// selected and waiting for its target), the camera's yaw that rotated
// sprites turn by, the default media ids, the sprite archive's images a
// component keeps for itself and the developer overlays' anchor.
//
// The client implements them above this layer (the option menu is its own
// subsystem); an interface set without services gives its components none
// (the mouse-over text stays empty). Borrowed, main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interface/InterfaceCanvas.h"

namespace hlx {

class Component;
struct TextureRecord;

struct ItemIconServices;
struct ModelComponentServices;
class MinimapServices;
class GameViewServices;

namespace components {
class EntityIdTable;
}

// The top entry of the option menu as the mouse-over text shows it.
struct MenuEntryText {
  std::string verb, target, extra;
  std::vector<int32_t> icons;  // sprite ids, in order
};

class MouseOverMenu {
 public:
  virtual ~MouseOverMenu() = default;
  virtual int32_t EntryCount() const = 0;
  // False when the menu has no top entry.
  virtual bool TopEntry(MenuEntryText& entry) const = 0;
  // The display language's separator and " more options" texts.
  virtual std::string SeparatorText() const = 0;
  virtual std::string MoreOptionsText() const = 0;
  virtual bool IsOpen() const = 0;
  // Scripts keep the mouse-over text shown while the menu is open.
  virtual bool ScriptDisplay() const = 0;
};

class ComponentClientServices {
 public:
  virtual ~ComponentClientServices() = default;
  // The option menu the mouse-over text describes; null: none.
  virtual MouseOverMenu* OptionMenu() = 0;
  // True while a selection waits for its target, with its verb and name.
  virtual bool Targeting(std::string& verb, std::string& name) = 0;
  // The camera's yaw in radians; false (angle 0) while no camera has one.
  virtual bool GetCameraYaw(float& angle) = 0;
  // An entry of the client's default media ids (-1: none).
  virtual int32_t DefaultMediaId(int32_t index) = 0;
  // The first image of sprite `id` of the sprite archive as a texture the
  // component keeps: Ready with `texture` set once the file is local,
  // decoded and uploaded; Pending while it is on its way (the component
  // asks again on a later update); Failed when it never will be (no such
  // file, or no image in it). Called from component updates.
  virtual CanvasStatus LoadSpriteTexture(int32_t id, std::shared_ptr<TextureRecord>& texture) = 0;
  // The world entities by id that model sprites show; null: none.
  virtual components::EntityIdTable* EntityIds() = 0;
  // What model components draw with; null: they draw nothing.
  virtual ModelComponentServices* ModelSprites() = 0;
  // What the minimap draws and reads; null: the minimap shows only its children.
  virtual MinimapServices* Minimap() = 0;
  // What sprite components showing items draw their icons with; null: none.
  virtual ItemIconServices* ItemIcons() = 0;
  // True while `component` is the one whose continue waits for the server's
  // answer (a text component shows the loading text meanwhile).
  virtual bool AwaitsServerReply(const Component& component) = 0;
  // The client's display language, 0 to 6.
  virtual int32_t DisplayLanguage() = 0;
  // What the game view drives; null: it draws only its children.
  virtual GameViewServices* GameView() = 0;
  // The developer overlays' column: an overlay anchor component marks its
  // right edge and top on every update. While the overlays are not shown,
  // components of the anchors' kind are neither updated nor drawn.
  virtual void SetOverlayAnchor(int32_t right, int32_t top) = 0;
  virtual bool OverlaysShown() = 0;
};

// The mouse-over text: the targeting line, or the top entry's verb, target,
// extra text and icons; then, past two entries, how many more there are.
std::string BuildMouseOverText(const MouseOverMenu* menu, bool targeting, const std::string& verb,
                               const std::string& name);

}  // namespace hlx
