/*
 * Shows the mini menu to scripts: it picks the rows a script sees, copies a row into a
 * ScriptMenuEntry, runs it, and binds its target to the script state. Two slots, found_ and
 * hovered_, each hold such a copy together with a reference to the menu entry it came from.
 * InvokeEntry and part of BindTarget return from copy to entry by the copy's address, so callers
 * must pass back the very object they were given, before the next lookup refills its slot. Event
 * targets made here keep their node alive and project through the game view's camera.
 */
#include "app/init/MiniMenuScriptHost.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/ClientApplication.h"
#include "app/init/EntityWiring.h"
#include "app/init/GameViewWiring.h"
#include "app/init/InterfaceRuntime.h"
#include "interface/Component.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/InterfaceSet.h"
#include "model/node/TransformNode.h"
#include "protocol/EntityBlocks.h"
#include "scene/actors/Actor.h"
#include "world/update/ScreenPoint.h"
#include "script/vm/ScriptState.h"

namespace hlx {
namespace {

// These kinds are compared with the Kind of an entry's action. The event kinds further down are a
// separate numbering: a player is 7 as a menu entry but 2 as an event entity. Object and location
// targets carry their menu kind as event kind too.
constexpr int32_t kMenuComponentKind = 1;
constexpr int32_t kMenuObjectKind = 2;
constexpr int32_t kMenuLocationKind = 3;
constexpr int32_t kMenuNpcKind = 4;
constexpr int32_t kMenuPlayerKind = 7;
// The action that applies the pending targeting to a player.
constexpr int32_t kMenuUseOnPlayerCode = 15;
// The event entity kinds the runner binds variables for.
constexpr int32_t kMenuEventNpc = 1;
constexpr int32_t kMenuEventPlayer = 2;

// The bounds value of an event entity or object: the second component of
// its node's bounds, from their centre, while the node has valid bounds.
int32_t NodeBoundsValue(SceneNode& node) {
  TransformNode* transform = node.transform;
  if (transform == nullptr || (transform->Flags() & TransformNode::kHasBounds) == 0) return 0;
  const Aabb& box = transform->worldBounds;
  // An inverted box counts as having no bounds. A box from y 100 to y 300 gives 200.
  if (box.min.y > box.max.y) return 0;
  return static_cast<int32_t>((box.min.y + box.max.y) * 0.5f);
}

// An actor of the entity tables as the script's event entity: its index,
// entity key, name (a player's with its title) and bounds, and the script
// flag kept on the actor itself. It keeps the actor alive while the script
// holds it; actors carry no variables of their own in this client. Its
// screen box and projection are the game view's camera of the last world
// frame, on the game view's box.
class MenuActorEventEntity final : public ScriptEventEntity {
 public:
  // The actor must not be null, since the accessors use it unchecked; BindTarget creates this only
  // after the table lookup has found one.
  MenuActorEventEntity(SharedRef<Actor> actor, int32_t kind) : actor_(std::move(actor)), kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  int32_t Index() const override { return actor_->index; }
  VariableStorage* Variables() override { return nullptr; }
  int32_t BoundsValue() const override { return NodeBoundsValue(*actor_); }
  uint32_t Key() const override { return actor_->GetEntityKey(); }
  bool ScriptFlag() const override { return actor_->scriptFlag != 0; }
  // Since the flag is stored on the actor, it outlives this wrapper and shows in any later one
  // made for the same actor.
  void SetScriptFlag(bool flag) override { actor_->scriptFlag = flag ? 1 : 0; }
  String DisplayName() override {
    const std::string name = actor_->IsPlayer() ? TitledName(actor_->name, actor_->updates.look.nameFormat)
                                                : actor_->name;
    return String(std::string_view(name));
  }
  bool ScreenRect(int32_t&, int32_t&, int32_t&, int32_t&) override;
  bool ProjectToScreen(int32_t, int32_t, int32_t&, int32_t&, int32_t&) override;

 private:
  SharedRef<Actor> actor_;
  int32_t kind_;
};

// The scene node of a menu entry's object or location as the script's event
// target; empty when the node is gone.
class MenuSceneEventTarget final : public ScriptEventEntity {
 public:
  MenuSceneEventTarget(SharedRef<SceneNode> node, int32_t kind) : node_(std::move(node)), kind_(kind) {}
  int32_t Kind() const override { return kind_; }
  int32_t Index() const override { return node_ ? node_->GetIndex() : -1; }
  // Objects and locations carry no variables of their own.
  VariableStorage* Variables() override { return nullptr; }
  int32_t BoundsValue() const override { return node_ ? NodeBoundsValue(*node_) : 0; }
  uint32_t Key() const override { return node_ ? node_->GetEntityKey() : SceneNode::kDefaultEntityKey; }
  bool ScriptFlag() const override { return node_ && node_->scriptFlag != 0; }
  void SetScriptFlag(bool flag) override {
    if (node_) node_->scriptFlag = flag ? 1 : 0;
  }
  bool ScreenRect(int32_t&, int32_t&, int32_t&, int32_t&) override;
  bool ProjectToScreen(int32_t, int32_t, int32_t&, int32_t&, int32_t&) override;

 private:
  SharedRef<SceneNode> node_;
  int32_t kind_;
};

// The game view's scene view with the last world frame's camera; null while
// no game view has drawn a frame of the world.
const ClientGameSceneView* CameraView() {
  auto* app = dynamic_cast<ClientApplication*>(GetApplication());
  auto* runtime = app != nullptr ? dynamic_cast<InterfaceRuntime*>(app->subsystems.interfaces.get()) : nullptr;
  auto* game = runtime != nullptr ? dynamic_cast<ClientGameView*>(runtime->GameView()) : nullptr;
  if (game == nullptr || !game->Scene().RefreshView()) return nullptr;
  return &game->Scene();
}

// A world point on the game view's box. Behind the eye the point's own x and
// y stand in for the projected ones, with depth 1.
void ProjectPoint(const ClientGameSceneView& view, float wx, float wy, float wz, int32_t& x, int32_t& y,
                  int32_t& depth) {
  ScreenPoint point;
  point.x = wx;
  point.y = wy;
  ScreenPoint::Project(point, view.view, view.viewProjection, wx, wy, wz, true);
  // Projected coordinates run from -1 to 1, and adding 1 moves them to 0 to 2 before scaling by
  // half the view's size. In a view 800 wide at x 10, a projected x of -1 lands on 10, 0 on 410
  // and 1 on 810. The y axis is not flipped here, so -1 lands on viewY. The casts drop the
  // fraction.
  const float sx = point.x + 1.0f;
  const float sy = 1.0f + point.y;
  x = static_cast<int32_t>(static_cast<float>(view.viewWidth) * 0.5f * sx + static_cast<float>(view.viewX));
  y = static_cast<int32_t>(static_cast<float>(view.viewHeight) * 0.5f * sy + static_cast<float>(view.viewY));
  depth = static_cast<int32_t>(point.depth);
}

// The height is added to the node's world y, and the one offset to both x and z. The outputs are
// left untouched when the node or the view is missing.
bool ProjectNode(SceneNode* node, int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) {
  const ClientGameSceneView* view = CameraView();
  if (node == nullptr || view == nullptr) return false;
  const Vector3 p = SceneNode::GetWorldPosition(node->transform);
  const float offset = static_cast<float>(offsetXZ);
  ProjectPoint(*view, p.x + offset, p.y + static_cast<float>(height), p.z + offset, x, y, depth);
  return true;
}

// The node's world bounds projected corner by corner; none while it has no
// bounds or a corner lies behind the eye.
bool NodeScreenRect(SceneNode* node, int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  const ClientGameSceneView* view = CameraView();
  TransformNode* transform = node != nullptr ? node->transform : nullptr;
  if (view == nullptr || transform == nullptr || (transform->Flags() & TransformNode::kHasBounds) == 0) return false;
  const Aabb& box = transform->worldBounds;
  // An inverted axis means the box holds nothing to project.
  if (box.max.x < box.min.x || box.max.y < box.min.y || box.max.z < box.min.z) return false;
  for (int32_t corner = 0; corner < 8; ++corner) {
    // The three bits of the corner number choose between minimum and maximum per axis: corner 5,
    // binary 101, takes the maximum x, the minimum y and the maximum z.
    const float cx = (corner & 1) ? box.max.x : box.min.x;
    const float cy = (corner & 2) ? box.max.y : box.min.y;
    const float cz = (corner & 4) ? box.max.z : box.min.z;
    const float in[4] = {cx, cy, cz, 1.0f};
    float clip[4];
    view->viewProjection.TransformVector4(in, clip);
    // Tested before ProjectPoint, which would put the world x and y in place of a projected point
    // and so stretch the rectangle to a meaningless size. The outputs may already hold values from
    // earlier corners at this point, so callers must ignore them on false.
    if (clip[3] <= 0.0f) return false;
    int32_t x = 0, y = 0, depth = 0;
    ProjectPoint(*view, cx, cy, cz, x, y, depth);
    // The first corner sets all four edges, because the incoming values are arbitrary; the later
    // corners only widen them.
    left = corner == 0 ? x : std::min(left, x);
    right = corner == 0 ? x : std::max(right, x);
    top = corner == 0 ? y : std::min(top, y);
    bottom = corner == 0 ? y : std::max(bottom, y);
  }
  return true;
}

bool MenuActorEventEntity::ScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  return NodeScreenRect(actor_.get(), left, top, right, bottom);
}
bool MenuActorEventEntity::ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) {
  return ProjectNode(actor_.get(), height, offsetXZ, x, y, depth);
}
bool MenuSceneEventTarget::ScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) {
  return NodeScreenRect(node_.get(), left, top, right, bottom);
}
bool MenuSceneEventTarget::ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) {
  return ProjectNode(node_.get(), height, offsetXZ, x, y, depth);
}

void MenuCopyText(String& out, const std::string& text) {
  // Emptied first, because Append adds to what is already there.
  out = String();
  out.Append(text.data(), text.data() + text.size());
}

}  // namespace

// Groups makes the same choice, so row and group numbers refer to one menu. The choice is made
// anew on each call: a number taken before a script menu opens or closes may mean a different row
// afterwards.
const MiniMenu::EntryList& MiniMenuScriptHost::Entries() const {
  return menu_.ScriptMenuOpen() ? menu_.ScriptEntries() : menu_.MainList();
}

const std::vector<SharedRef<MiniMenuGroup>>& MiniMenuScriptHost::Groups() const {
  return menu_.ScriptMenuOpen() ? menu_.ScriptGroups() : menu_.GroupOrder();
}

// The source must not be null. The returned pointer is the slot's own copy, so the next Fill of
// the same slot overwrites what an earlier caller still points at.
const ScriptMenuEntry* MiniMenuScriptHost::Fill(Slot& slot, const SharedRef<MiniMenuEntry>& source) {
  const MiniMenuEntry& e = *source;
  ScriptMenuEntry& out = slot.copy;
  out = ScriptMenuEntry();
  out.kind = e.action != nullptr ? e.action->Kind : 0;
  MenuCopyText(out.verb, e.verb);
  MenuCopyText(out.target, e.target);
  MenuCopyText(out.third, e.suffix);
  out.value = e.targetValue;
  // Arguments 1 to 3 go out under several names because their meaning depends on the kind.
  // BindTarget reads argument 1 as the index of a player or NPC, and for a component argument 2 as
  // the child and argument 3 as the uid.
  out.index = e.args[1];
  out.child = e.args[2];
  out.uid = e.args[3];
  out.objectKey[0] = e.args[1];
  out.objectKey[1] = e.args[2];
  out.objectKey[2] = e.args[3];
  out.location = e.args[1];
  out.tileX = e.args[2];
  out.tileZ = e.args[3];
  // An entry that merely shares the cancel entry's code counts as cancel too. The menu's cancel
  // entry must exist, as its code is read for every other entry.
  out.cancelAction = source == menu_.CancelEntry() || e.Code() == menu_.CancelEntry()->Code();
  slot.source = source;
  return &out;
}

// Matched by address and not by content. A duplicate of the struct made elsewhere yields an empty
// reference; InvokeEntry then does nothing, an object is Missing and a location binds empty.
SharedRef<MiniMenuEntry> MiniMenuScriptHost::SourceOf(const ScriptMenuEntry& entry) const {
  if (&entry == &found_.copy) return found_.source;
  if (&entry == &hovered_.copy) return hovered_.source;
  return {};
}

bool MiniMenuScriptHost::FindEntry(int32_t group, int32_t index, const ScriptMenuEntry*& entry) {
  entry = nullptr;
  // Dropped before any check, so after a failed lookup a pointer from an earlier one no longer
  // leads to a runnable entry.
  found_.source.Reset();
  if (index < 0) return false;
  // Group -1 addresses the flat list instead of a group.
  if (group == -1) {
    const MiniMenu::EntryList& list = Entries();
    if (static_cast<size_t>(index) >= list.size()) return false;
    // Scripts count from the end of the list: of five entries, index 0 is element 4 and index 4 is
    // element 0. The range check above keeps the subtraction from wrapping.
    const SharedRef<MiniMenuEntry>& source = list[list.size() - 1 - static_cast<size_t>(index)];
    if (!source) return false;
    entry = Fill(found_, source);
    return true;
  }
  const auto& groups = Groups();
  if (group < 0 || static_cast<size_t>(group) >= groups.size()) return false;
  // Groups are counted from the end as well: of three, group 0 is element 2.
  const SharedRef<MiniMenuGroup>& chosen = groups[groups.size() - 1 - static_cast<size_t>(group)];
  if (!chosen || static_cast<size_t>(index) >= chosen->entries.size()) return false;
  // Counted from the last entry of the group.
  auto it = chosen->entries.rbegin();
  // The size check above keeps this step short of the reverse end.
  std::advance(it, index);
  if (!*it) return false;
  entry = Fill(found_, *it);
  return true;
}

// Here -1 has no special meaning, unlike in FindEntry: any group out of range gives zero entries
// and an empty name.
void MiniMenuScriptHost::Group(int32_t group, int32_t& entries, String& name) {
  entries = 0;
  name = String();
  const auto& groups = Groups();
  if (group < 0 || static_cast<size_t>(group) >= groups.size()) return;
  const SharedRef<MiniMenuGroup>& chosen = groups[groups.size() - 1 - static_cast<size_t>(group)];
  if (!chosen) return;
  entries = static_cast<int32_t>(chosen->entries.size());
  MenuCopyText(name, chosen->name);
}

void MiniMenuScriptHost::InvokeEntry(const ScriptMenuEntry& entry, int32_t x, int32_t y) {
  // A reference of its own keeps the entry alive through PerformEntry, even if the action refills
  // or clears the slot it came from.
  const SharedRef<MiniMenuEntry> source = SourceOf(entry);
  if (source) menu_.PerformEntry(source, static_cast<float>(x), static_cast<float>(y));
}

bool MiniMenuScriptHost::HoveredEntry(const ScriptMenuEntry*& entry) {
  entry = nullptr;
  // The hovered row has its own slot, so asking for it does not disturb an entry returned by
  // FindEntry.
  hovered_.source.Reset();
  // The top row is the entry under the pointer: what a select click runs.
  const SharedRef<MiniMenuEntry>& top = menu_.TopEntry();
  if (!top) return false;
  entry = Fill(hovered_, top);
  return true;
}

// What happens to an earlier binding depends on the kind. A missing player, NPC or object leaves
// the state's former event target in place, a missing component clears its binding, and a missing
// location clears the reference yet still answers Bound. Only components can answer Pending, and
// only for them does secondary matter.
ScriptBindResult MiniMenuScriptHost::BindTarget(const ScriptMenuEntry& entry, ScriptState& state, bool secondary) {
  ClientEntities* entities = entities_ ? entities_() : nullptr;
  switch (entry.kind) {
    case kMenuPlayerKind: {
      if (entities == nullptr) return ScriptBindResult::Missing;
      // Looked up by index at the time of binding, so the result is whoever holds that index now,
      // not necessarily the player the row was built for.
      const SharedRef<PlayerActor>& player = entities->players.Find(entry.index);
      if (!player) return ScriptBindResult::Missing;
      state.eventEntity = std::make_shared<MenuActorEventEntity>(SharedRef<Actor>(player), kMenuEventPlayer);
      return ScriptBindResult::Bound;
    }
    case kMenuNpcKind: {
      if (entities == nullptr) return ScriptBindResult::Missing;
      const SharedRef<NpcActor>& npc = entities->npcs.Find(entry.index);
      if (!npc) return ScriptBindResult::Missing;
      state.eventEntity = std::make_shared<MenuActorEventEntity>(SharedRef<Actor>(npc), kMenuEventNpc);
      return ScriptBindResult::Bound;
    }
    case kMenuObjectKind: {
      // The entry holds the object it was built for; an object no longer in
      // the scene is not bound.
      const SharedRef<MiniMenuEntry> source = SourceOf(entry);
      if (!source || !source->targetNode) return ScriptBindResult::Missing;
      state.eventObject = std::make_shared<MenuSceneEventTarget>(source->targetNode, kMenuObjectKind);
      return ScriptBindResult::Bound;
    }
    case kMenuLocationKind: {
      // A location whose owner is gone binds as an empty reference.
      const SharedRef<MiniMenuEntry> source = SourceOf(entry);
      if (source && source->targetNode) {
        state.eventLocation = std::make_shared<MenuSceneEventTarget>(source->targetNode, kMenuLocationKind);
      } else {
        state.eventLocation.reset();
      }
      return ScriptBindResult::Bound;
    }
    case kMenuComponentKind: {
      ComponentBinding& binding = secondary ? SelectionOf(state).secondary : SelectionOf(state).active;
      SharedRef<Component> component;
      SharedRef<Interface> owner;
      InterfaceStatus status = InterfaceStatus::Failed;
      if (components_ != nullptr && entry.uid != -1) {
        status = components_->GetComponentOrChild(entry.uid, entry.child, component);
        if (status == InterfaceStatus::Ready) {
          // The upper 16 bits of a uid are the interface id: 0x00050003 is component 3 of
          // interface 5. Going through unsigned keeps the shift from copying the sign bit.
          components_->Get(static_cast<int32_t>(static_cast<uint32_t>(entry.uid) >> 16), owner);
        }
      }
      // The earlier binding stays as it is while the component is pending; it is cleared only once
      // the lookup has failed.
      if (status == InterfaceStatus::Pending) return ScriptBindResult::Pending;
      if (status != InterfaceStatus::Ready || !component) {
        binding = {};
        return ScriptBindResult::Missing;
      }
      binding.component = component;
      binding.owner = owner;
      return ScriptBindResult::Bound;
    }
    default:
      return ScriptBindResult::Missing;
  }
}

// Climbs from the entry's component through its parents until it meets uid. A component that is
// not ready ends the climb with false, just like one without a parent.
bool MiniMenuScriptHost::ComponentIsOrLiesBelow(int32_t entryUid, int32_t uid) {
  int32_t current = entryUid;
  // The limit ends the walk even if the parent links form a loop.
  for (int32_t link = 0; link <= kMaxParentLinks; ++link) {
    if (current == uid) return true;
    if (components_ == nullptr || current == -1) return false;
    SharedRef<Component> component;
    if (components_->GetComponent(current, component) != InterfaceStatus::Ready || !component) return false;
    if (component->parentIndex == Component::kNone16) return false;
    // A parent lies in the same interface, so its uid joins that interface id with the parent
    // index: interface 5 and parent 2 give 0x00050002.
    current = static_cast<int32_t>(static_cast<uint32_t>(component->interfaceId) << 16 | component->parentIndex);
  }
  return false;
}

bool MiniMenuScriptHost::HasEntryForComponent(int32_t uid, int32_t child) {
  for (const SharedRef<MiniMenuEntry>& e : Entries()) {
    if (!e || e->action == nullptr || e->action->Kind != kMenuComponentKind) continue;
    // With a child given, both child and uid must match exactly. With -1, a row for the component
    // itself or for anything below it is enough.
    if (child != -1) {
      if (e->args[2] == child && e->args[3] == uid) return true;
    } else if (ComponentIsOrLiesBelow(e->args[3], uid)) {
      return true;
    }
  }
  return false;
}

int32_t MiniMenuScriptHost::FindPlayerByName(const StringBase& name) {
  ClientEntities* entities = entities_ ? entities_() : nullptr;
  if (entities == nullptr) return -1;
  const std::string_view wanted = name.View();
  const auto& records = entities->players.records;
  for (size_t i = 0; i < records.size(); ++i) {
    // The table may have gaps, and a record may be without an actor.
    if (records[i] == nullptr || !records[i]->actor) continue;
    // Compares the plain name without title, exactly and with case; the first match wins.
    if (records[i]->actor->name == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

void MiniMenuScriptHost::ApplyTargetingToPlayer(int32_t playerIndex) {
  // This entry is never put in a menu list; it only carries the arguments to RunAction. The
  // player's index goes into argument 1, where Fill and BindTarget also expect it.
  SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
  if (!entry) return;
  entry->action = FindMiniMenuAction(kMenuUseOnPlayerCode);
  entry->args[0] = -1;
  entry->args[1] = playerIndex;
  menu_.RunAction(entry);
}

}  // namespace hlx
