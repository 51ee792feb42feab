// Owns: the MiniMenu and its host (held by the interface runtime).
// Binds: the interface manager's input, the 2-D font and the game connection to the menu.
// Order: made with the interface runtime (client init step 11).
//
// MenuRuntime: the right-click menu as the running client holds it -- the
// MiniMenu with its host over the client (language, state, the interface
// manager's input and selection, the 2-D font, the game connection), fed by
// the tree pass (component options, as the manager's menu sink), by the game
// view's scene view (world options, when one is set) and by this tick's
// left and right presses; updated once per tick after the tree pass and
// drawn over the interfaces.
//
// Bindings: a left press selects (and chooses a row while the menu is
// open), a right press opens. The menu's font is the client's 2-D font once
// it is loaded, or a font registered with it by id. Scripted menus run
// their trigger scripts through the hook scripts once trigger names are
// readable; until then the trigger lookups fail and nothing runs.
//
// Owned by the InterfaceRuntime; it points at the parts of the application
// it reads (MenuRuntimeParts), the manager and the scene view, which outlive
// it. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "interface/ComponentClientServices.h"
#include "interface/InterfaceManager.h"
#include "interface/menu/MiniMenu.h"
#include "ops/EventTargetOperations.h"
#include "scene/actors/ActorHighlight.h"

namespace hlx {

class Actor;
class ClientState;
struct TickSubsystems;
struct ClientCacheUpdate;
struct ClientGameProtocol;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSignInSession;
struct ScriptInterfaceRecord;

// An actor of the entity tables as the world option builder picks it; its
// options are those of the NPC definition (or the player's name) the
// entity wiring gives it. The pointer finds it through the scene's picking:
// its footprint is the pick shape the scene pass projected for the actor
// (the menu offers only the frame's pick candidates), and an actor with a
// precise hit test is hit only where its model's triangles are. The
// picking's workers stamp its highlight with what the scene view took of
// the world when it made the entity (highlight settings, whether the world
// asks for outlines, the player's highlight view); each entity is stamped
// by one worker while the main thread waits.
struct ActorHighlightStamp {
  const HighlightStyleTable* styles = nullptr;  // the categories' modes; null: nothing is stamped
  int32_t worldState = 0;                       // 1: the world asks for outlines
  PlayerHighlightView player;
};

// A pickable found through the scene's picking: its footprint is the pick
// shape the scene pass projected for its node (the menu offers only the
// frame's pick candidates), inside it is a hit for a node without a precise
// hit test, and a node with one is hit only where its model's triangles
// are.
class NodeMenuEntity : public MenuWorldEntity {
 public:
  explicit NodeMenuEntity(const SharedRef<SceneNode>& node) : node_(node) {}
  SharedRef<SceneNode> Node() const override { return node_; }
  bool BoundsCentre(Vector3& centre) const override;
  // The node's pick shape as the footprint (capsule or circle).
  void UpdateFootprint(int32_t stamp) override;
  bool QuickTest(int32_t x, int32_t y) const override;
  // The pointer or a probe segment against the node's model on the screen.
  bool PreciseTest(const PickTestRecord& record) const override;

 protected:
  SharedRef<SceneNode> node_;
};

class ActorMenuEntity final : public NodeMenuEntity {
 public:
  explicit ActorMenuEntity(const SharedRef<Actor>& actor);
  ActorMenuEntity(const SharedRef<Actor>& actor, const ActorHighlightStamp& highlight);
  int32_t GetKind() const override;
  Vector3 WorldPosition() const override;
  int32_t Plane() const override;
  int32_t Size() const override;
  bool Stacked() const override;
  bool NpcInfo(MenuNpcInfo& out) const override;
  bool PlayerInfo(MenuPlayerInfo& out) const override;
  // An actor is neither a pile nor a location.
  bool PileItems(std::vector<int32_t>& items) const override;
  const MenuLocationDefinition* Location(int32_t& id, int32_t& tileX, int32_t& tileZ) const override;
  // The actor's highlight stamp (NPC or player rule).
  void StampHighlight(int32_t stamp, double distanceSquared) override;
  // What the next stamps are made with (an entity kept across refreshes).
  void SetHighlight(const ActorHighlightStamp& highlight) { highlight_ = highlight; }
  // The entity of another actor, as if made for it: nothing of the actor
  // it stood for (name, level, options, footprint, highlight) stays, and
  // its texts keep their room.
  void Reuse(const SharedRef<Actor>& actor, const ActorHighlightStamp& highlight);

  std::string name;
  int32_t combatLevel = 0;
  const MenuNpcDefinition* definition = nullptr;

 private:
  ActorHighlightStamp highlight_;
  SharedRef<Actor> actor_;
};

// Queues a client packet of the opcode on the game connection; false when
// no game connection is up or the payload does not fit the packet's size.
bool SendGamePacket(const ClientSignInSession& session, int32_t opcode, const std::vector<uint8_t>& payload);

// The parts of the application the menu reads; the client members' slot is
// read at each use.
struct MenuRuntimeParts {
  const ClientState& clientState;
  const ClientCacheUpdate& cacheUpdate;
  const ClientRendering& rendering;
  const ClientGameProtocol& gameProtocol;
  const ClientSignInSession& signInSession;
  const TickSubsystems& subsystems;  // the definitions
  const ClientRunOptions& runOptions;  // the debug lines
  const std::unique_ptr<ClientMembers>& members;
};

// As the MouseOverMenu it is what the mouse-over text describes: the main
// list's entries, the top entry and the display language's texts. As the
// scripts' MouseOverTargets it gives the two entries a click on what the
// pointer is over would perform: record A the default entry (a select
// click), record B the second entry (a secondary click); while the menu is
// open the records are hidden (0 for the native list, 6 for a menu the
// scripts show).
class MenuRuntime final : public InterfaceMenuSink, public MouseOverMenu, public MouseOverTargets {
 public:
  // record: the scripts' interface record, whose rectangle admits the
  // menu's clicks.
  MenuRuntime(const MenuRuntimeParts& parts, InterfaceManager& manager, const int32_t& ticks,
              const ScriptInterfaceRecord& record);
  ~MenuRuntime() override;

  // InterfaceMenuSink
  bool AcceptsOptions() const override { return !menu_->IsOpen() || menu_->Scripted(); }
  void ClearOptions() override { menu_->Clear(false); }
  void AddComponentOptions(const SharedRef<Component>& component) override { menu_->AddComponentOptions(component); }

  // MouseOverMenu
  int32_t EntryCount() const override { return static_cast<int32_t>(menu_->MainList().size()); }
  bool TopEntry(MenuEntryText& entry) const override;
  std::string SeparatorText() const override { return menu_->Texts().separator; }
  std::string MoreOptionsText() const override { return menu_->Texts().moreOptions; }
  bool IsOpen() const override { return menu_->IsOpen(); }
  bool ScriptDisplay() const override { return menu_->Scripted(); }

  // MouseOverTargets
  bool MenuOpen(int32_t& value) override;
  bool Target(bool second, MouseOverTarget& target) override;

  // A press of this tick (0 left, 2 right), in virtual units.
  void OnPress(float x, float y, int32_t button);
  // The world of the game view's scene under (x, y) of the view, with the
  // local player as the client holds it (the game view's update calls it).
  void AddWorldOptions(MenuSceneView& scene, int32_t x, int32_t y, int32_t width, int32_t height);
  // The builders' view of the local player, from the entity tables.
  void RefreshPlayerContext();
  // The client left the world: the menu keeps nothing of it.
  void ForgetWorld();
  // Once per tick after the tree pass; the press it looked at is delivered.
  void Update();
  void Draw();

  // The client's menu indicator: set while a menu is open, natively or by
  // the scripts.
  bool MenuIndicator() const;
  void RegisterFont(text::Font* font);
  MiniMenu& Menu() { return *menu_; }

 private:
  class Host;

  MenuRuntimeParts parts_;
  InterfaceManager& manager_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<MiniMenu> menu_;
};

}  // namespace hlx
