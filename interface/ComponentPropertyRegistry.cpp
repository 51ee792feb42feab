#include "interface/ComponentPropertyRegistry.h"

#include <algorithm>
#include <utility>

#include "interface/ComponentClasses.h"
#include "interface/InterfaceSet.h"
#include "interface/minimap/MinimapMarkers.h"
#include "scene/markers/DestinationMarker.h"

namespace hlx {

ComponentPropertyEntry& ComponentPropertyRegistry::GetOrCreate(int32_t kind, int32_t id, bool* created) {
  if (created != nullptr) *created = false;
  auto [it, inserted] = entries_.try_emplace({kind, id});
  if (inserted) {
    it->second.kind = kind;
    it->second.id = id;
    it->second.sequence = sequence_++;
    if (created != nullptr) *created = true;
  }
  return it->second;
}

const ComponentPropertyEntry* ComponentPropertyRegistry::Find(int32_t kind, int32_t id) const {
  auto it = entries_.find({kind, id});
  return it != entries_.end() ? &it->second : nullptr;
}

void ComponentPropertyRegistry::Begin(ComponentPropertyEntry& entry) {
  entry.valid = 1;
  // A stopped entry keeps its due time: started again, it stays timed.
  if (entry.dueTime != 0) return;
  // Both sets order by the entry's creation: a node moves from one to the
  // other as it is.
  if (entry.inTimedSet) {
    auto node = timed_.extract(&entry);
    if (node) immediate_.insert(std::move(node));
  }
  immediate_.insert(&entry);  // takes nothing from the heap when it is there
  entry.inTimedSet = 0;
  entry.inImmediateSet = 1;
}

void ComponentPropertyRegistry::End(ComponentPropertyEntry& entry, uint64_t nowMs) {
  entry.dueTime = nowMs + kStopDelayMs;
  // The timed set orders by creation, not by the due time: an entry in it
  // keeps its place; one started moves its node across.
  if (entry.inImmediateSet) {
    auto node = immediate_.extract(&entry);
    if (node) timed_.insert(std::move(node));
  }
  timed_.insert(&entry);  // takes nothing from the heap when it is there
  entry.inImmediateSet = 0;
  entry.inTimedSet = 1;
}

void ComponentPropertyRegistry::SetThree(int32_t kind, bool start, int32_t uid, int32_t v1, int32_t v2, int32_t v3,
                                         uint64_t nowMs) {
  ComponentPropertyEntry& entry = GetOrCreate(kind, uid);
  if (!start) {
    End(entry, nowMs);
    return;
  }
  Begin(entry);
  entry.values[0] = ComponentPropertyValue::Int(v1);
  entry.values[1] = ComponentPropertyValue::Int(v2);
  entry.values[2] = ComponentPropertyValue::Int(v3);
}

void ComponentPropertyRegistry::SetKind4(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs) {
  SetThree(4, start, uid, b, a, c, nowMs);
}
void ComponentPropertyRegistry::SetKind8(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs) {
  SetThree(8, start, uid, a, b, c, nowMs);
}
void ComponentPropertyRegistry::SetKind10(bool start, int32_t uid, int32_t a, int32_t b, int32_t c, uint64_t nowMs) {
  SetThree(10, start, uid, a, b, c, nowMs);
}

void ComponentPropertyRegistry::WriteVariableBits(int32_t id, int32_t current, int32_t lo, int32_t hi,
                                                  int32_t value) {
  bool created = false;
  ComponentPropertyEntry& entry = GetOrCreate(kVariableKind, id, &created);
  // The write starts the entry, whether or not the value fits.
  Begin(entry);
  if (created) entry.values[0] = ComponentPropertyValue::Int(current);
  int32_t v = entry.values[0].intValue;
  // A field outside 0..31 or a value wider than the field leaves v as it was.
  if (lo >= 0 && hi >= lo && hi < 32 && value >= 0) {
    const uint64_t mask = (uint64_t{1} << (hi - lo + 1)) - 1;
    if (static_cast<uint64_t>(value) <= mask) {
      const uint32_t uv = static_cast<uint32_t>(v);
      const uint32_t shifted = static_cast<uint32_t>(value) << lo;
      v = static_cast<int32_t>(uv ^ (static_cast<uint32_t>(mask << lo) & (uv ^ shifted)));
    }
  }
  entry.values[0] = ComponentPropertyValue::Int(v);
}

void ComponentPropertyRegistry::SetKind14(bool start, int32_t p, int32_t q, int32_t u, int32_t v, int32_t s,
                                          int32_t t, int32_t r, uint64_t nowMs) {
  ComponentPropertyEntry& entry = GetOrCreate(kDestinationKind, 0);
  if (!start) {
    End(entry, nowMs);
    return;
  }
  Begin(entry);
  entry.values[0] = ComponentPropertyValue::Record(-1, p, q);
  entry.values[1] = ComponentPropertyValue::Pair(u, v);
  entry.values[2] = ComponentPropertyValue::Record(r, s, t);
}

namespace {

// A model source field the change writes: a change drops what the next
// model is built from.
void SetModelSourceField(ModelComponent& m, int32_t& field, int32_t value) {
  if (field == value) return;
  m.ReleaseModelHandles();
  field = value;
}

}  // namespace

void ComponentPropertyRegistry::ApplyComponentChange(const ComponentPropertyEntry& entry, Component& c) {
  const ComponentPropertyValue* v = entry.values;
  auto* model = c.type == 6 ? static_cast<ModelComponent*>(&c) : nullptr;
  auto* text = c.type == 4 ? static_cast<TextComponent*>(&c) : nullptr;
  auto* sprite = c.type == 5 ? static_cast<SpriteComponent*>(&c) : nullptr;
  switch (entry.kind) {
    case 3:
      if (text != nullptr) text->text = v[0].text;
      break;
    case 4:
      if (model != nullptr) {
        SetModelSourceField(*model, model->modelId, v[0].intValue);
        if (v[1].set) SetModelSourceField(*model, model->modelKind, v[1].intValue);
        if (v[2].set) SetModelSourceField(*model, model->sourceParameter, v[2].intValue);
        // The model is fetched again.
        if (model->requestModel) model->ReleaseModelHandles();
      }
      break;
    case 5:
      if (model != nullptr && v[0].intValue != model->animationId) {
        model->animationId = v[0].intValue;
        model->modelDirty = true;
        model->animationDirty = false;  // the new animation starts from its beginning
      }
      break;
    case 6:
      c.colour = v[0].intValue;
      break;
    case 7: {
      const uint8_t hidden = v[0].intValue != 0 ? 1 : 0;
      c.hidden = hidden;
      SharedRef<Interface> owner;
      if (interfaces_->Get(static_cast<int32_t>(static_cast<uint32_t>(entry.id) >> 16), owner) ==
              InterfaceStatus::Ready &&
          owner) {
        owner->SetComponentHidden(entry.id & 0xFFFF, -1, hidden);
      }
      break;
    }
    case 8:
      if (model != nullptr) {
        model->rotationX = v[0].intValue;
        model->rotationY = v[1].intValue;
        model->zoom = v[2].intValue;
        // An item's zoom is given for a 32-unit wide view.
        if (c.GetObject() != -1) {
          if (model->designWidth >= 1) {
            model->zoom = model->zoom * 32 / model->designWidth;
          } else if (c.baseWidth >= 1) {
            model->zoom = model->zoom * 32 / c.baseWidth;
          }
        }
      }
      break;
    case 9:
      if (c.type == 4 || c.type == 5 || c.type == 6) {
        c.SetObject(v[0].intValue);
        c.SetObjectCount(v[1].intValue);
      }
      break;
    case 10:
      // The view's two offsets and its third angle: whole numbers (an item's
      // view values or a script's), which this client's model view keeps
      // as integers and its draw turns into floats.
      if (model != nullptr) {
        model->offsetX = v[0].intValue;
        model->offsetY = v[1].intValue;
        model->rotationZ = v[2].intValue;
      }
      break;
    case 11:
      c.xMode = c.yMode = 0;
      c.baseX = c.x = v[0].intValue;
      c.baseY = c.y = v[1].intValue;
      break;
    case 12:
      if (c.IsContainer()) {
        auto* layer = static_cast<LayerComponent*>(&c);
        int32_t wanted = std::min(v[0].intValue, layer->GetScrollHeight() - layer->height);
        wanted = std::max(wanted, 0);
        if (wanted != layer->GetScrollY()) layer->scrollY = wanted;
      }
      break;
    case 13:
      if (sprite != nullptr) {
        sprite->spriteId = v[0].intValue;
        sprite->textureKey = -1;
      }
      break;
    case 15:
      if (text != nullptr) text->fontId = v[0].intValue;
      break;
    case 17: {
      const int32_t slot = v[0].intValue;
      if (model == nullptr || slot < 0 || slot > 15) break;
      if (model->recolourFind.empty()) {
        model->recolourFind.assign(16, 0);
        model->recolourReplace.assign(16, 0);
      }
      model->recolourFind[slot] = static_cast<uint16_t>(v[1].intValue);
      model->recolourReplace[slot] = static_cast<uint16_t>(v[2].intValue);
      model->ReleaseModelHandles();
      break;
    }
    case 18:
      if (model != nullptr && model->SetRetexture(v[0].intValue, v[1].intValue, v[2].intValue)) {
        model->ReleaseModelHandles();
      }
      break;
    case 19:
      if (text != nullptr) text->versionFlag = v[0].intValue != 0;
      break;
    case 20:
      if (sprite != nullptr) sprite->deferredObject = v[0].intValue != 0;
      break;
    case 21:
      if (text != nullptr) text->extraFlag = v[0].intValue != 0;
      break;
    default:
      break;  // 16 and any later kind: no effect
  }
}

void ComponentPropertyRegistry::ApplyDestination(const ComponentPropertyEntry& entry) {
  if (destinations_ == nullptr) return;
  const ComponentPropertyValue* v = entry.values;
  ServerDestination d;
  d.x = static_cast<int32_t>(v[0].record.second);
  d.z = static_cast<int32_t>(v[0].record.fourth);
  d.targetClass = static_cast<int32_t>(static_cast<uint32_t>(v[1].pair));
  d.targetId = static_cast<int32_t>(static_cast<uint32_t>(v[1].pair >> 32));
  d.targetLevel = v[2].record.first;
  d.targetX = v[2].record.second;
  d.targetZ = v[2].record.fourth;
  // 1. The minimap's flag, in the second style.
  if (MinimapMarkers* flag = destinations_->DestinationFlag()) flag->SetDestination(d.x, d.z, 1);
  SharedRef<SceneOwner> map;
  DestinationMarkerList* markers = destinations_->DestinationMarkers(map);
  if (markers == nullptr) return;
  if (d.x == -1 || d.z == -1) {
    MarkServerDestination(*markers, map, 0, d, frameTimeMs_);
    return;
  }
  int32_t level = 0;
  if (!destinations_->LocalPlayerLevel(level)) return;
  MarkServerDestination(*markers, map, level, d, frameTimeMs_);
}

bool ComponentPropertyRegistry::Apply(ComponentPropertyEntry& entry) {
  if (entry.valid && (entry.kind == kVariableKind || entry.kind == kStringVariableKind)) {
    if (variables_ == nullptr || !variables_->SetVariable(entry.kind, entry.id, entry.values[0])) {
      return false;
    }
  } else if (entry.valid && entry.kind == kDestinationKind) {
    ApplyDestination(entry);
  } else if (entry.valid && interfaces_ != nullptr) {
    SharedRef<Component> found;
    const int32_t uid = entry.componentUid != -1 ? entry.componentUid : entry.id;
    if (interfaces_->GetComponent(uid, found) == InterfaceStatus::Ready && found) {
      ApplyComponentChange(entry, *found);
    }
  }
  entry.inImmediateSet = 0;
  entry.inTimedSet = 0;
  return true;
}

void ComponentPropertyRegistry::ApplyAll(uint64_t frameTimeMs) {
  frameTimeMs_ = frameTimeMs;
  // The lists are kept from call to call; an entry's Apply may start or
  // stop entries, so each step walks a copy of its set.
  std::vector<std::pair<int32_t, int32_t>>& immediateKeys = immediateKeys_;
  std::vector<std::pair<int32_t, int32_t>>& timedKeys = timedKeys_;
  immediateKeys.clear();
  timedKeys.clear();
  // 1. Started entries, in creation order.
  std::vector<ComponentPropertyEntry*>& immediate = walk_;
  immediate.assign(immediate_.begin(), immediate_.end());
  for (ComponentPropertyEntry* entry : immediate) {
    if (!Apply(*entry)) continue;
    immediate_.erase(entry);
    immediateKeys.emplace_back(entry->kind, entry->id);
  }
  // 2. Stopped entries that are due.
  std::vector<ComponentPropertyEntry*>& timed = walk_;
  timed.assign(timed_.begin(), timed_.end());
  for (ComponentPropertyEntry* entry : timed) {
    if (entry->dueTime > frameTimeMs) continue;
    if (!Apply(*entry)) continue;
    timed_.erase(entry);
    timedKeys.emplace_back(entry->kind, entry->id);
  }
  // 3.
  EraseApplied(timedKeys);
  EraseApplied(immediateKeys);
  // 4. The acknowledgement the server asked for, once a connection takes it.
  if (acknowledgementFlag != 0 && sendPacket) {
    const uint32_t v = acknowledgement;
    const std::vector<uint8_t> payload = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                                          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    if (sendPacket(kAcknowledgementOpcode, payload)) acknowledgementFlag = 0;
  }
}

void ComponentPropertyRegistry::EraseApplied(const std::vector<std::pair<int32_t, int32_t>>& keys) {
  for (const auto& key : keys) {
    auto it = entries_.find(key);
    if (it == entries_.end()) continue;
    immediate_.erase(&it->second);
    timed_.erase(&it->second);
    entries_.erase(it);
  }
}

void ComponentPropertyRegistry::Reset() {
  immediate_.clear();
  timed_.clear();
  entries_.clear();
  acknowledgement = 0;
  acknowledgementFlag = 0;
}

}  // namespace hlx
