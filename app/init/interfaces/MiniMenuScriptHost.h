// Owns: two entry slots (held by the interface runtime).
// Binds: the menu, the interface set and the entity tables to the scripts' mini-menu queries.
// Order: made with the interface runtime (client init step 11).
//
// MiniMenuScriptHost: the client's right-click menu as client scripts read
// and drive it. It answers the script machine's mini-menu queries over the
// real MiniMenu: the entries the scripts index (the list a scripted menu
// showed when it opened, else the menu's live list, with its groups),
// running an entry's action, opening state and the flags scripts set, and
// binding an entry's target to the running script -- a player or NPC of the
// entity tables as the event entity, the entry's scene object or location as
// the event object or location, a component of the interface set as the
// active (or secondary) component.
//
// Entries are handed to the instructions as ScriptMenuEntry copies kept in
// two slots of the host (the last found entry and the hovered one); a copy
// stays valid until the next lookup of its slot. Each copy keeps a shared
// reference to the menu entry it was made from, so binding and invoking act
// on that entry even when the menu rebuilt its lists in between.
//
// The event entities, objects and locations it binds answer the scripts'
// screen questions (their screen box, a point above them in the game
// view's pixels) through the game view's scene view: the camera of the last
// world frame and the game view's box, reached through a callable (null:
// no world frame drawn yet, so nothing has a screen position).
//
// The menu, the interface set and the entity tables are not owned; the
// entity tables are reached through a callable because the client init
// replaces them (null: no players, no NPCs). Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/containers/SharedRef.h"
#include "interface/menu/MiniMenu.h"
#include "script/vm/ScriptClientHosts.h"

namespace hlx {

class Actor;
class InterfaceSet;
class MenuSceneView;
class SceneNode;
class ScriptEventEntity;
struct ClientEntities;

class MiniMenuScriptHost final : public ScriptMiniMenuHost {
 public:
  // How many parent links the component test follows at most.
  static constexpr int32_t kMaxParentLinks = 100;

  MiniMenuScriptHost(MiniMenu& menu, InterfaceSet* components, std::function<ClientEntities*()> entities,
                     std::function<int32_t()> clientState, std::function<const MenuSceneView*()> sceneView)
      : menu_(menu),
        components_(components),
        entities_(std::move(entities)),
        clientState_(std::move(clientState)),
        sceneView_(std::move(sceneView)) {}

  bool FindEntry(int32_t group, int32_t index, const ScriptMenuEntry*& entry) override;
  int32_t EntryCount() override { return static_cast<int32_t>(menu_.MainList().size()); }
  int32_t SecondListCount() override { return static_cast<int32_t>(menu_.OverrideList().size()); }
  int32_t GroupCount() override { return static_cast<int32_t>(Groups().size()); }
  void Group(int32_t group, int32_t& entries, String& name) override;
  // A natively open list, or a scripted menu its scripts show.
  bool IsOpen() override { return menu_.IsOpen() || menu_.ScriptMenuOpen(); }
  void SetEnabled(bool enabled) override { menu_.enabled = enabled; }
  void Close(int32_t how) override { menu_.Close(how); }
  void SetCancelFlag() override { menu_.cancelFlag = 1; }
  void SetScriptValue(int32_t value) override { menu_.scriptValue = value; }
  void InvokeEntry(const ScriptMenuEntry& entry, int32_t x, int32_t y) override;
  bool HoveredEntry(const ScriptMenuEntry*& entry) override;
  ScriptBindResult BindTarget(const ScriptMenuEntry& entry, ScriptState& state, bool secondary) override;
  // A script's event entity for an NPC or a player, and its event target for
  // a location's or a ground object's scene node, as the menu's entries bind
  // them (the trigger scripts of the world entities bind the same).
  std::shared_ptr<ScriptEventEntity> ActorEventEntity(const SharedRef<Actor>& actor);
  std::shared_ptr<ScriptEventEntity> LocationEventTarget(const SharedRef<SceneNode>& node);
  std::shared_ptr<ScriptEventEntity> ObjectEventTarget(const SharedRef<SceneNode>& node);
  bool HasEntryForComponent(int32_t uid, int32_t child) override;
  int32_t FindPlayerByName(const StringBase& name) override;
  void ApplyTargetingToPlayer(int32_t playerIndex) override;
  int32_t OptionFlagBit() override { return menu_.Host().ModifierFlag() ? 1 : 0; }
  int32_t ClientState() override { return clientState_ ? clientState_() : 0; }

 private:
  struct Slot {
    ScriptMenuEntry copy;
    SharedRef<MiniMenuEntry> source;
  };

  // The lists the scripts index: a scripted menu's snapshot while its
  // scripts show it, else the live ones.
  const MiniMenu::EntryList& Entries() const;
  const std::vector<SharedRef<MiniMenuGroup>>& Groups() const;
  // Fills the slot from a menu entry; the slot's copy.
  const ScriptMenuEntry* Fill(Slot& slot, const SharedRef<MiniMenuEntry>& source);
  // The menu entry behind a copy handed out by this host; empty otherwise.
  SharedRef<MiniMenuEntry> SourceOf(const ScriptMenuEntry& entry) const;
  bool ComponentIsOrLiesBelow(int32_t entryUid, int32_t uid);

  MiniMenu& menu_;
  InterfaceSet* components_;
  std::function<ClientEntities*()> entities_;
  std::function<int32_t()> clientState_;
  std::function<const MenuSceneView*()> sceneView_;
  Slot found_;
  Slot hovered_;
};

}  // namespace hlx
