#include "scene/ground/MultiModelNode.h"
#include "scene/node/SceneDrawPass.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "model/mesh/MeshRenderable.h"
#include "scene/node/RoofMask.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

bool PileEntries::Order::operator()(const MultiModelEntry& a, const MultiModelEntry& b) const {
  if (MultiModelNode::ItemGoesBefore(a, b)) return true;
  if (MultiModelNode::ItemGoesBefore(b, a)) return false;
  return a.arrival < b.arrival;
}

PileEntries::const_iterator PileEntries::InsertHint(const MultiModelEntry& entry) const {
  // Entries without a worth order by arrival alone, ahead of the answered
  // ones: the newest goes last while none is answered.
  if (!entry.worthKnown) return set_.end();
  auto found = byId_.find(entry.definitionId);
  if (found == byId_.end() || found->second.members.empty()) return set_.end();
  return std::next(found->second.members.rbegin()->at);
}

PileEntries::const_iterator PileEntries::Insert(MultiModelEntry entry) {
  const const_iterator hint = InsertHint(entry);
  const const_iterator at = set_.insert(hint, std::move(entry));
  Link(at);
  return at;
}

void PileEntries::Erase(const_iterator at) {
  Unlink(at);
  set_.erase(at);
}

void PileEntries::ChangeCount(const_iterator at, int32_t count) {
  if (at->worthKnown && at->stackable) {
    Rekey(at, [count](MultiModelEntry& entry) { entry.count = count; });
    return;
  }
  // The count orders nothing here: only the count's index changes.
  const Ref ref = RefOf(at);
  auto group = byCount_.find(CountKey(at->definitionId, at->count));
  if (group != byCount_.end()) {
    group->second.erase(ref);
    if (group->second.empty()) byCount_.erase(group);
  }
  at->count = count;
  byCount_[CountKey(at->definitionId, count)].insert(ref);
}

void PileEntries::Clear() {
  byCount_.clear();
  heads_.clear();
  tails_.clear();
  byId_.clear();
  set_.clear();
}

// Called with the entry already in the set, in its place. An id's new first
// or last entry most often takes the place its old one had in heads_ or
// tails_ (the entries of an id share their worth), which the insertion is
// told, so that it costs no walk of those either.
void PileEntries::Link(const_iterator e) {
  const Ref ref = RefOf(e);
  auto [found, fresh] = byId_.try_emplace(e->definitionId);
  IdEntries& mine = found->second;
  const Refs::iterator at = mine.members.insert(ref).first;
  if (at == mine.members.begin()) {
    Refs::iterator hint = heads_.end();
    if (!fresh) hint = heads_.erase(mine.head);
    mine.head = heads_.insert(hint, ref);
  }
  if (std::next(at) == mine.members.end()) {
    Refs::iterator hint = tails_.end();
    if (!fresh) {
      const Refs::iterator after = tails_.erase(mine.tail);
      // Unanswered entries order by arrival alone: a new last one goes last.
      if (ref.known != 0) hint = after;
    }
    mine.tail = tails_.insert(hint, ref);
  }
  byCount_[CountKey(e->definitionId, e->count)].insert(ref);
}

// Called while the entry still holds the order fields it was linked with.
void PileEntries::Unlink(const_iterator e) {
  const Ref ref = RefOf(e);
  auto group = byCount_.find(CountKey(e->definitionId, e->count));
  if (group != byCount_.end()) {
    group->second.erase(ref);
    if (group->second.empty()) byCount_.erase(group);
  }
  auto found = byId_.find(e->definitionId);
  if (found == byId_.end()) return;
  IdEntries& mine = found->second;
  const Refs::iterator at = mine.members.find(ref);
  if (at == mine.members.end()) return;
  const bool wasFirst = at == mine.members.begin();
  const bool wasLast = std::next(at) == mine.members.end();
  mine.members.erase(at);
  if (mine.members.empty()) {
    heads_.erase(mine.head);
    tails_.erase(mine.tail);
    byId_.erase(found);
    return;
  }
  if (wasFirst) {
    const Refs::iterator hint = heads_.erase(mine.head);
    mine.head = heads_.insert(hint, *mine.members.begin());
  }
  if (wasLast) {
    const Refs::iterator hint = tails_.erase(mine.tail);
    mine.tail = tails_.insert(hint, *mine.members.rbegin());
  }
}

PileEntries::const_iterator PileEntries::FirstOf(int32_t id) const {
  auto found = byId_.find(id);
  return found == byId_.end() || found->second.members.empty() ? set_.end() : found->second.members.begin()->at;
}

void PileEntries::WithCount(int32_t id, int32_t count, std::vector<const_iterator>& out) const {
  out.clear();
  auto group = byCount_.find(CountKey(id, count));
  if (group == byCount_.end()) return;
  for (const Ref& r : group->second) out.push_back(r.at);
}

MultiModelNode::MultiModelNode(SharedRef<SceneOwner> o, int32_t lvl, int32_t tx, int32_t ty, ItemWorthLookup* defs)
    : SceneNode(TransformNode::Create(TransformNode::kInlineChildren), std::move(o), kNodeKind, lvl),
      definitions(defs),
      tileX(tx),
      tileY(ty) {
  ownsTransform = true;
  drawnEntries.reserve(4);
  if (transform != nullptr) {
    transform->position[0] = static_cast<float>(tx * 512 + 256);
    transform->position[2] = static_cast<float>(ty * 512 + 256);
    transform->SetFlags(static_cast<uint8_t>(transform->Flags() & ~0x80u));
  }
}

MultiModelNode::~MultiModelNode() = default;

bool MultiModelNode::ItemGoesBefore(const MultiModelEntry& a, const MultiModelEntry& b) {
  if (!a.worthKnown) return b.worthKnown;
  if (!b.worthKnown) return false;
  return b.Worth() < a.Worth();
}

void MultiModelNode::AskWorth(MultiModelEntry& e) {
  bool stackable = false;
  int32_t value = 0;
  if (definitions == nullptr || !definitions->Lookup(e.definitionId, stackable, value)) return;
  e.worthKnown = true;
  e.stackable = stackable;
  e.value = value;
}

MultiModelEntry MultiModelNode::NewEntry(int32_t id, int32_t count) {
  MultiModelEntry e;
  e.definitionId = id;
  e.count = count;
  e.arrival = nextArrival_++;
  // Entries of one id share a definition: one that has its answers lends
  // them, and an id that had none waits for its turn to be asked again.
  const PileEntries::const_iterator first = entries.FirstOf(id);
  const MultiModelEntry* same = first != entries.end() ? &*first : nullptr;
  if (same != nullptr && same->worthKnown) {
    e.worthKnown = true;
    e.stackable = same->stackable;
    e.value = same->value;
  } else if (unknownIds_.count(id) == 0) {
    AskWorth(e);
    if (!e.worthKnown) unknownIds_.insert(id);
  }
  return e;
}

void MultiModelNode::LearnWorth(int32_t id, bool stackable, int32_t value) {
  std::vector<PileEntries::const_iterator>& waiting = entries.changing_;
  waiting.clear();
  auto found = entries.byId_.find(id);
  if (found != entries.byId_.end()) {
    for (const PileEntries::Ref& r : found->second.members) {
      if (!r.entry->worthKnown) waiting.push_back(r.at);
    }
  }
  // Each entry learns its answer once in its life, so this is paid once per entry.
  for (const PileEntries::const_iterator e : waiting) {
    entries.Rekey(e, [&](MultiModelEntry& entry) {
      entry.worthKnown = true;
      entry.stackable = stackable;
      entry.value = value;
    });
  }
}

void MultiModelNode::AskUnknownAgain() {
  // A pile of items whose definitions do not answer would otherwise cost a
  // walk of the pile per change and per tick: a few ids are asked each
  // time, in turn, so every id is asked again within a bounded number of sorts.
  const size_t asks = std::min(unknownIds_.size(), static_cast<size_t>(kAsksPerSort));
  auto it = unknownIds_.lower_bound(askCursor_);
  for (size_t i = 0; i < asks && !unknownIds_.empty(); ++i) {
    if (it == unknownIds_.end()) it = unknownIds_.begin();
    const int32_t id = *it;
    MultiModelEntry asked;
    asked.definitionId = id;
    AskWorth(asked);
    if (asked.worthKnown) {
      it = unknownIds_.erase(it);
      LearnWorth(id, asked.stackable, asked.value);
    } else {
      ++it;
    }
  }
  askCursor_ = it == unknownIds_.end() ? std::numeric_limits<int32_t>::min() : *it;
}

void MultiModelNode::ForgetIfGone(int32_t id) {
  if (entries.FirstOf(id) == entries.end()) unknownIds_.erase(id);
}

void MultiModelNode::FinishSort() {
  if (!entries.empty() && entries.back().worthKnown) entriesChanged = 1;
  RebuildModels();
}

void MultiModelNode::AddItem(int32_t id, int32_t count) {
  AskUnknownAgain();
  entries.Insert(NewEntry(id, count));
  entriesChanged = 0;
  FinishSort();
}

bool MultiModelNode::RemoveItem(int32_t id) {
  const PileEntries::const_iterator first = entries.FirstOf(id);
  if (first == entries.end()) return false;
  entries.Erase(first);
  ForgetIfGone(id);
  RebuildModels();
  return true;
}

int32_t MultiModelNode::ChangeCount(int32_t id, int32_t oldCount, int32_t newCount) {
  std::vector<PileEntries::const_iterator>& changed = entries.changing_;
  entries.WithCount(id, oldCount, changed);
  if (changed.empty()) return 0;
  const int32_t count = static_cast<int32_t>(changed.size());
  for (const PileEntries::const_iterator e : changed) entries.ChangeCount(e, newCount);
  entriesChanged = 0;
  SortEntries();
  return count;
}

void MultiModelNode::SetItems(const std::vector<std::pair<int32_t, int32_t>>& items) {
  entries.Clear();
  unknownIds_.clear();
  for (auto [id, count] : items) entries.Insert(NewEntry(id, count));
  entriesChanged = 0;
  FinishSort();
}

void MultiModelNode::SortEntries() {
  AskUnknownAgain();
  FinishSort();
}

// The top item, the first item of another id, and the last item of a third
// id: each id's first and last entries in order give them without a walk.
void MultiModelNode::RebuildModels() {
  if (!owner) return;
  drawnEntries.clear();
  groundHeight = -1.0f;
  if (entries.empty()) return;
  const MultiModelEntry& first = entries.front();
  drawnEntries.push_back(first);
  if (entries.heads_.size() < 2) return;
  const MultiModelEntry& second = *std::next(entries.heads_.begin())->entry;
  drawnEntries.push_back(second);
  for (auto it = entries.tails_.rbegin(); it != entries.tails_.rend(); ++it) {
    const int32_t id = it->entry->definitionId;
    if (id != first.definitionId && id != second.definitionId) {
      drawnEntries.push_back(*it->entry);
      break;
    }
  }
}

void MultiModelNode::ClearModels() { drawnEntries.clear(); }

bool MultiModelNode::IsDrawable() {
  if (placed == 0 || transform == nullptr || transform->position[1] == -1.0f) return false;
  return std::any_of(drawnEntries.begin(), drawnEntries.end(), [](const MultiModelEntry& e) { return bool(e.model); });
}

bool MultiModelNode::CollectPick(PickFrame& frame) {
  if (!IsDrawable()) return false;
  // The node's bounds as they stand (empty before the first pick step gave it some).
  Aabb capsule;
  if ((transform->Flags() & TransformNode::kHasBounds) != 0) capsule = TransformNode::GetWorldBounds(transform);
  Aabb models;
  // Only placed entries are drawn; an entry not placed yet (its matrix still
  // zero, as after the pile's items change) would shrink the union to the
  // world's origin, and a node whose bounds lie there is never seen again.
  for (const MultiModelEntry& e : drawnEntries) {
    if (!e.model || !e.Placed()) continue;
    Aabb box = e.model->bounds;
    if (box.IsEmpty()) continue;
    Matrix placement;
    std::copy(e.placement, e.placement + 16, placement.m);
    box.Transform(placement);
    models.Merge(box);
  }
  if (models.IsEmpty()) return false;
  if (capsule.IsEmpty()) capsule = models;
  const bool offered = hlx::CollectPick(*this, frame, capsule, models, SharedRef<SceneNode>(SharedThis()));
  // The union, relative to the node, is its bounds from now on.
  const Vector3 at = GetWorldPosition(transform);
  Aabb local(models.min - at, models.max - at);
  TransformNode::SetLocalBounds(transform, local);
  return offered;
}

void MultiModelNode::BuildRenderItem(const ItemPass& pass, RenderItem& item) {
  LevelVisibility view;
  if (owner) {
    view.roofMask = owner->GetRoofMask();
    view.roofHiding = view.roofMask != nullptr;
    view.visibleLevel = owner->VisibleLevel();
  }
  for (const MultiModelEntry* entry : EntriesToDraw(pass.flags, view)) {
    Matrix world;
    std::copy(entry->placement, entry->placement + 16, world.m);
    item.Add(*entry->model, world);
  }
}

bool MultiModelNode::EntryHidden(const MultiModelEntry& e, const LevelVisibility& view) {
  if (view.roofHiding) {
    const RoofMask* mask = view.roofMask;
    if (mask == nullptr || mask->markedCount <= 0 || mask->generation == 0 || level == -1 || !owner) return false;
    const int32_t tx = static_cast<int32_t>(e.placement[12] / 512.0f);
    const int32_t tz = static_cast<int32_t>(e.placement[14] / 512.0f);
    return mask->IsTileMarked(*owner, level, tx, tz);
  }
  return roofLevel != -1 && view.visibleLevel < level && roofLevel >= view.visibleLevel;
}

std::vector<const MultiModelEntry*> MultiModelNode::EntriesToDraw(uint32_t passFlags, const LevelVisibility& view) {
  std::vector<const MultiModelEntry*> out;
  if (!IsDrawable() || (passFlags & 3u) != 0) return out;
  for (auto it = drawnEntries.rbegin(); it != drawnEntries.rend(); ++it) {
    if (!it->model || !it->Placed() || EntryHidden(*it, view)) continue;
    out.push_back(&*it);
  }
  return out;
}

void MultiModelNode::SetModelFlag(bool on) {
  for (MultiModelEntry& e : drawnEntries) {
    if (e.model) e.model->SetMeshMark(on);
  }
}

bool MultiModelNode::HasModelFlag() const {
  for (const MultiModelEntry& e : drawnEntries) {
    if (!e.model) continue;
    for (const MeshHandle& mesh : e.model->meshes) {
      if ((mesh->drawMode & 8u) != 0) return true;
    }
  }
  return false;
}

void MultiModelNode::UpdateHighlight(int32_t frame, bool force, float value, int32_t styleMode, int32_t viewState) {
  if (!(styleMode == 2 || (styleMode == 1 && viewState == 1))) return;
  if (force || frame == lastHighlightCycle + 1) lastHighlightCycle = frame;
  if (value >= 0.0f) highlightIntensity = value;
}

void MultiModelNode::ReleaseRenderResources() {
  entries.Clear();
  unknownIds_.clear();
  drawnEntries.clear();
  if (transform != nullptr) TransformNode::Detach(transform);
  owner.Reset();
  groundHeight = -1.0f;
  placed = 0;
}

}  // namespace hlx
