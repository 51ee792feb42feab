#include "app/init/interfaces/MiniMenuScriptHost.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "app/init/world/EntityWiring.h"
#include "app/init/definitions/NpcDefinitionWiring.h"
#include "definitions/types/CharacterDefinition.h"
#include "interface/Component.h"
#include "interface/ComponentOperationAdapter.h"
#include "interface/InterfaceSet.h"
#include "interface/menu/MenuWorld.h"
#include "model/node/TransformNode.h"
#include "protocol/EntityBlocks.h"
#include "scene/actors/Actor.h"
#include "scene/locations/Location.h"
#include "script/vm/ScriptState.h"
#include "world/update/ScreenPoint.h"

namespace hlx {
namespace {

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
  if (box.min.y > box.max.y) return 0;
  return static_cast<int32_t>((box.min.y + box.max.y) * 0.5f);
}

// The game view's scene view of the last world frame; null before one.
using SceneViewSource = std::function<const MenuSceneView*()>;

// A world point in the game view's pixels with its view depth, as the
// script operations take it: sx = x + 1 and sy = y + 1 of the projected
// point, scaled to the scene box. A point behind the eye keeps its own x and
// y there and gets depth 1; false for it.
bool ViewPixel(const MenuSceneView& v, float wx, float wy, float wz, int32_t& x, int32_t& y, int32_t& depth) {
  ScreenPoint point;
  point.x = wx;
  point.y = wy;
  const bool front = ScreenPoint::Project(point, v.view, v.viewProjection, wx, wy, wz, true);
  x = static_cast<int32_t>(static_cast<float>(v.viewWidth) * 0.5f * (point.x + 1.0f) + static_cast<float>(v.viewX));
  y = static_cast<int32_t>(static_cast<float>(v.viewHeight) * 0.5f * (point.y + 1.0f) + static_cast<float>(v.viewY));
  depth = static_cast<int32_t>(point.depth);
  return front;
}

// The node's world position raised by `height` and moved by `offsetXZ` in X
// and Z, in the game view's pixels; false without a world frame.
bool ProjectNode(const SceneViewSource& views, SceneNode& node, int32_t height, int32_t offsetXZ, int32_t& x,
                 int32_t& y, int32_t& depth) {
  const MenuSceneView* view = views ? views() : nullptr;
  if (view == nullptr || node.transform == nullptr) return false;
  const Vector3 p = SceneNode::GetWorldPosition(node.transform);
  ViewPixel(*view, p.x + static_cast<float>(offsetXZ), p.y + static_cast<float>(height),
            p.z + static_cast<float>(offsetXZ), x, y, depth);
  return true;
}

// The screen box of the node's bounds: the pixels of their eight corners.
// None for a hidden node, empty bounds, no world frame, or bounds reaching
// behind the eye. No margin widens it: nothing in the client gives one.
bool NodeScreenRect(const SceneViewSource& views, SceneNode& node, int32_t& left, int32_t& top, int32_t& right,
                    int32_t& bottom) {
  const MenuSceneView* view = views ? views() : nullptr;
  if (view == nullptr || node.transform == nullptr) return false;
  auto* location = dynamic_cast<Location*>(&node);
  if (location != nullptr ? location->IsHidden() : !node.IsDrawable()) return false;
  const Aabb& box = TransformNode::GetWorldBounds(node.transform);
  if (box.IsEmpty()) return false;
  for (int corner = 0; corner < 8; ++corner) {
    const Vector3 c{(corner & 1) != 0 ? box.max.x : box.min.x, (corner & 2) != 0 ? box.max.y : box.min.y,
                    (corner & 4) != 0 ? box.max.z : box.min.z};
    int32_t x = 0, y = 0, depth = 0;
    if (!ViewPixel(*view, c.x, c.y, c.z, x, y, depth)) return false;
    left = corner == 0 ? x : std::min(left, x);
    right = corner == 0 ? x : std::max(right, x);
    top = corner == 0 ? y : std::min(top, y);
    bottom = corner == 0 ? y : std::max(bottom, y);
  }
  return true;
}

// The variables the server keeps on an actor (its update blocks' variable
// entries), as the store of the event entity's domain: a script reads what
// the last update gave (the variable's default while it gave nothing) and
// its writes stay on the actor until an update replaces or clears them.
class ActorVariableStore final : public VariableStorage {
 public:
  explicit ActorVariableStore(Actor& actor) : actor_(actor) {}

  const TypedValue& GetValue(const ScriptVariable& variable) override {
    const auto it = actor_.updates.variables.find(variable.id);
    if (it == actor_.updates.variables.end()) return variable.defaultValue;
    const ActorVariable& v = it->second;
    switch (v.type) {
      case 0: read_.SetInt(static_cast<int32_t>(v.integer)); break;
      case 1: read_.SetInt64(v.integer); break;
      case 2: read_.SetString(String(std::string_view(v.text))); break;
      case 3: {
        ValuePoint point;
        point.w = v.coordByte;
        point.x = v.coord[0];
        point.y = v.coord[1];
        point.z = v.coord[2];
        read_.SetPoint(point);
        break;
      }
      default: return variable.defaultValue;
    }
    return read_;
  }

  void SetValue(const ScriptVariable& variable, const TypedValue& value) override {
    ActorVariable v;
    if (const int32_t* i = value.Get<int32_t>()) {
      v.type = 0;
      v.integer = *i;
    } else if (const int64_t* l = value.Get<int64_t>()) {
      v.type = 1;
      v.integer = *l;
    } else if (const String* text = value.GetString()) {
      v.type = 2;
      v.text = std::string(text->View());
    } else if (const ValuePoint* point = value.Get<ValuePoint>()) {
      v.type = 3;
      v.coordByte = static_cast<uint8_t>(point->w);
      v.coord[0] = point->x;
      v.coord[1] = point->y;
      v.coord[2] = point->z;
    } else {
      // No value the actor's entries can hold: the variable reads its default again.
      actor_.updates.variables.erase(variable.id);
      return;
    }
    actor_.updates.variables[variable.id] = std::move(v);
  }

 private:
  Actor& actor_;
  TypedValue read_;
};

// An actor of the entity tables as the script's event entity: its index,
// entity key, name (a player's with its title), bounds, screen box and
// projection, the script flag kept on the actor itself, and the variables
// the server keeps on it. For an NPC also the fields of its update blocks
// and of its definitions, through the entity tables' NPC definitions
// (reached when asked: the client init may replace the tables).
class MenuActorEventEntity final : public ScriptEventEntity {
 public:
  MenuActorEventEntity(SharedRef<Actor> actor, int32_t kind, SceneViewSource views,
                       std::function<ClientEntities*()> entities)
      : actor_(std::move(actor)),
        kind_(kind),
        views_(std::move(views)),
        entities_(std::move(entities)),
        variables_(*actor_) {}
  int32_t Kind() const override { return kind_; }
  int32_t Index() const override { return actor_->index; }
  VariableStorage* Variables() override { return &variables_; }
  bool NpcFields(ScriptNpcFields& fields) override {
    if (kind_ != kMenuEventNpc || actor_->IsPlayer()) return false;
    const auto& npc = static_cast<const NpcActor&>(*actor_);
    const ActorUpdateState& updates = npc.updates;
    fields.value3864 = updates.valueV1;
    fields.value4096 = updates.valueV2;
    for (int i = 0; i < 6; ++i) {
      fields.first[i] = updates.slotPairA[i];
      fields.second[i] = updates.slotPairB[i];
    }
    ClientEntities* entities = entities_ ? entities_() : nullptr;
    const ClientNpcDefinitions* definitions = entities != nullptr ? entities->npcDefinitions.get() : nullptr;
    const CharacterDefinition* own = definitions != nullptr ? definitions->DefinitionOf(npc) : nullptr;
    fields.hasDefinition = npc.hasDefinition;
    fields.definitionByte = own != nullptr ? static_cast<uint8_t>(own->value140) : 0;
    // The variant the player's variables choose stands for the NPC when there is one.
    const CharacterDefinition* variant = definitions != nullptr ? definitions->VariantOf(npc) : nullptr;
    const CharacterDefinition* effective = variant != nullptr ? variant : own;
    fields.name = effective != nullptr ? effective->name : String();
    return true;
  }
  int32_t BoundsValue() const override { return NodeBoundsValue(*actor_); }
  uint32_t Key() const override { return actor_->GetEntityKey(); }
  bool ScriptFlag() const override { return actor_->scriptFlag != 0; }
  void SetScriptFlag(bool flag) override { actor_->scriptFlag = flag ? 1 : 0; }
  String DisplayName() override {
    const std::string name = actor_->IsPlayer() ? TitledName(actor_->name, actor_->updates.look.nameFormat)
                                                : actor_->name;
    return String(std::string_view(name));
  }
  bool ScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override {
    return NodeScreenRect(views_, *actor_, left, top, right, bottom);
  }
  bool ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) override {
    return ProjectNode(views_, *actor_, height, offsetXZ, x, y, depth);
  }
  // What the actor says overhead; a player's text only as the first chat
  // mode lets it through (0 and 3 every player, 1 only those marked as
  // friends, any other mode none).
  bool OverheadChatText(int32_t chatMode, String& text) override {
    if (actor_->overheadText.empty()) return false;
    if (actor_->IsPlayer()) {
      const bool marked = static_cast<const PlayerActor&>(*actor_).contactFlag;
      const bool shown = chatMode == 0 || chatMode == 3 || (chatMode == 1 && marked);
      if (!shown) return false;
    }
    text = String(std::string_view(actor_->overheadText));
    return true;
  }

 private:
  SharedRef<Actor> actor_;
  int32_t kind_;
  SceneViewSource views_;
  std::function<ClientEntities*()> entities_;
  ActorVariableStore variables_;
};

// The scene node of a menu entry's object or location as the script's event
// target, named as the entry names it; empty when the node is gone. It is
// no character and says nothing overhead.
class MenuSceneEventTarget final : public ScriptEventEntity {
 public:
  MenuSceneEventTarget(SharedRef<SceneNode> node, int32_t kind, SceneViewSource views, std::string name)
      : node_(std::move(node)), kind_(kind), views_(std::move(views)), name_(std::move(name)) {}
  int32_t Kind() const override { return kind_; }
  bool NpcFields(ScriptNpcFields&) override { return false; }
  String DisplayName() override { return String(std::string_view(name_)); }
  bool OverheadChatText(int32_t, String&) override { return false; }
  int32_t Index() const override { return node_ ? node_->GetIndex() : -1; }
  // Objects and locations carry no variables of their own.
  VariableStorage* Variables() override { return nullptr; }
  int32_t BoundsValue() const override { return node_ ? NodeBoundsValue(*node_) : 0; }
  uint32_t Key() const override { return node_ ? node_->GetEntityKey() : SceneNode::kDefaultEntityKey; }
  bool ScriptFlag() const override { return node_ && node_->scriptFlag != 0; }
  void SetScriptFlag(bool flag) override {
    if (node_) node_->scriptFlag = flag ? 1 : 0;
  }
  bool ScreenRect(int32_t& left, int32_t& top, int32_t& right, int32_t& bottom) override {
    return node_ && NodeScreenRect(views_, *node_, left, top, right, bottom);
  }
  bool ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) override {
    return node_ && ProjectNode(views_, *node_, height, offsetXZ, x, y, depth);
  }

 private:
  SharedRef<SceneNode> node_;
  int32_t kind_;
  SceneViewSource views_;
  std::string name_;
};

void MenuCopyText(String& out, const std::string& text) {
  out = String();
  out.Append(text.data(), text.data() + text.size());
}

}  // namespace

const MiniMenu::EntryList& MiniMenuScriptHost::Entries() const {
  return menu_.ScriptMenuOpen() ? menu_.ScriptEntries() : menu_.MainList();
}

const std::vector<SharedRef<MiniMenuGroup>>& MiniMenuScriptHost::Groups() const {
  return menu_.ScriptMenuOpen() ? menu_.ScriptGroups() : menu_.GroupOrder();
}

const ScriptMenuEntry* MiniMenuScriptHost::Fill(Slot& slot, const SharedRef<MiniMenuEntry>& source) {
  const MiniMenuEntry& e = *source;
  ScriptMenuEntry& out = slot.copy;
  out = ScriptMenuEntry();
  out.kind = e.action != nullptr ? e.action->Kind : 0;
  MenuCopyText(out.verb, e.verb);
  MenuCopyText(out.target, e.target);
  MenuCopyText(out.third, e.suffix);
  out.value = e.targetValue;
  out.index = e.args[1];
  out.child = e.args[2];
  out.uid = e.args[3];
  out.objectKey[0] = e.args[1];
  out.objectKey[1] = e.args[2];
  out.objectKey[2] = e.args[3];
  out.location = e.args[1];
  out.tileX = e.args[2];
  out.tileZ = e.args[3];
  out.cancelAction = source == menu_.CancelEntry() || e.Code() == menu_.CancelEntry()->Code();
  slot.source = source;
  return &out;
}

SharedRef<MiniMenuEntry> MiniMenuScriptHost::SourceOf(const ScriptMenuEntry& entry) const {
  if (&entry == &found_.copy) return found_.source;
  if (&entry == &hovered_.copy) return hovered_.source;
  return {};
}

bool MiniMenuScriptHost::FindEntry(int32_t group, int32_t index, const ScriptMenuEntry*& entry) {
  entry = nullptr;
  found_.source.Reset();
  if (index < 0) return false;
  if (group == -1) {
    const MiniMenu::EntryList& list = Entries();
    if (static_cast<size_t>(index) >= list.size()) return false;
    const SharedRef<MiniMenuEntry>& source = list[list.size() - 1 - static_cast<size_t>(index)];
    if (!source) return false;
    entry = Fill(found_, source);
    return true;
  }
  const auto& groups = Groups();
  if (group < 0 || static_cast<size_t>(group) >= groups.size()) return false;
  const SharedRef<MiniMenuGroup>& chosen = groups[groups.size() - 1 - static_cast<size_t>(group)];
  if (!chosen || static_cast<size_t>(index) >= chosen->entries.size()) return false;
  // Counted from the last entry of the group.
  auto it = chosen->entries.rbegin();
  std::advance(it, index);
  if (!*it) return false;
  entry = Fill(found_, *it);
  return true;
}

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
  const SharedRef<MiniMenuEntry> source = SourceOf(entry);
  if (source) menu_.PerformEntry(source, static_cast<float>(x), static_cast<float>(y));
}

bool MiniMenuScriptHost::HoveredEntry(const ScriptMenuEntry*& entry) {
  entry = nullptr;
  hovered_.source.Reset();
  // The top row is the entry under the pointer: what a select click runs.
  const SharedRef<MiniMenuEntry>& top = menu_.TopEntry();
  if (!top) return false;
  entry = Fill(hovered_, top);
  return true;
}

std::shared_ptr<ScriptEventEntity> MiniMenuScriptHost::ActorEventEntity(const SharedRef<Actor>& actor) {
  if (!actor) return nullptr;
  return std::make_shared<MenuActorEventEntity>(actor, actor->IsPlayer() ? kMenuEventPlayer : kMenuEventNpc,
                                                sceneView_, entities_);
}

std::shared_ptr<ScriptEventEntity> MiniMenuScriptHost::LocationEventTarget(const SharedRef<SceneNode>& node) {
  if (!node) return nullptr;
  return std::make_shared<MenuSceneEventTarget>(node, kMenuLocationKind, sceneView_, std::string());
}

std::shared_ptr<ScriptEventEntity> MiniMenuScriptHost::ObjectEventTarget(const SharedRef<SceneNode>& node) {
  if (!node) return nullptr;
  return std::make_shared<MenuSceneEventTarget>(node, kMenuObjectKind, sceneView_, std::string());
}

ScriptBindResult MiniMenuScriptHost::BindTarget(const ScriptMenuEntry& entry, ScriptState& state, bool secondary) {
  ClientEntities* entities = entities_ ? entities_() : nullptr;
  switch (entry.kind) {
    case kMenuPlayerKind: {
      if (entities == nullptr) return ScriptBindResult::Missing;
      const SharedRef<PlayerActor>& player = entities->players.Find(entry.index);
      if (!player) return ScriptBindResult::Missing;
      state.eventEntity = std::make_shared<MenuActorEventEntity>(SharedRef<Actor>(player), kMenuEventPlayer, sceneView_,
                                                                entities_);
      return ScriptBindResult::Bound;
    }
    case kMenuNpcKind: {
      if (entities == nullptr) return ScriptBindResult::Missing;
      const SharedRef<NpcActor>& npc = entities->npcs.Find(entry.index);
      if (!npc) return ScriptBindResult::Missing;
      state.eventEntity = std::make_shared<MenuActorEventEntity>(SharedRef<Actor>(npc), kMenuEventNpc, sceneView_, entities_);
      return ScriptBindResult::Bound;
    }
    case kMenuObjectKind: {
      // The entry holds the object it was built for; an object no longer in
      // the scene is not bound.
      const SharedRef<MiniMenuEntry> source = SourceOf(entry);
      if (!source || !source->targetNode) return ScriptBindResult::Missing;
      state.eventObject = std::make_shared<MenuSceneEventTarget>(source->targetNode, kMenuObjectKind, sceneView_,
                                                               source->target);
      return ScriptBindResult::Bound;
    }
    case kMenuLocationKind: {
      // A location whose owner is gone binds as an empty reference.
      const SharedRef<MiniMenuEntry> source = SourceOf(entry);
      if (source && source->targetNode) {
        state.eventLocation = std::make_shared<MenuSceneEventTarget>(source->targetNode, kMenuLocationKind, sceneView_,
                                                                   source->target);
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
          components_->Get(static_cast<int32_t>(static_cast<uint32_t>(entry.uid) >> 16), owner);
        }
      }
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

bool MiniMenuScriptHost::ComponentIsOrLiesBelow(int32_t entryUid, int32_t uid) {
  int32_t current = entryUid;
  for (int32_t link = 0; link <= kMaxParentLinks; ++link) {
    if (current == uid) return true;
    if (components_ == nullptr || current == -1) return false;
    SharedRef<Component> component;
    if (components_->GetComponent(current, component) != InterfaceStatus::Ready || !component) return false;
    if (component->parentIndex == Component::kNone16) return false;
    current = static_cast<int32_t>(static_cast<uint32_t>(component->interfaceId) << 16 | component->parentIndex);
  }
  return false;
}

bool MiniMenuScriptHost::HasEntryForComponent(int32_t uid, int32_t child) {
  for (const SharedRef<MiniMenuEntry>& e : Entries()) {
    if (!e || e->action == nullptr || e->action->Kind != kMenuComponentKind) continue;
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
    if (records[i] == nullptr || !records[i]->actor) continue;
    if (records[i]->actor->name == wanted) return static_cast<int32_t>(i);
  }
  return -1;
}

void MiniMenuScriptHost::ApplyTargetingToPlayer(int32_t playerIndex) {
  SharedRef<MiniMenuEntry> entry = NewMiniMenuEntry();
  if (!entry) return;
  entry->action = FindMiniMenuAction(kMenuUseOnPlayerCode);
  entry->args[0] = -1;
  entry->args[1] = playerIndex;
  menu_.RunAction(entry);
}

}  // namespace hlx
