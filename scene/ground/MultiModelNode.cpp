#include "scene/ground/MultiModelNode.h"
#include "scene/node/SceneDrawPass.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "model/mesh/MeshRenderable.h"
#include "scene/node/RoofMask.h"
#include "scene/picking/PointerPicking.h"

namespace hlx {

PileEntries::Slot PileEntries::Insert(PileItem entry) {
  Slot s;
  if (!freeSlots_.empty()) {
    s = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    s = static_cast<Slot>(chunks_.size() * kChunk);
    chunks_.push_back(std::make_unique<Stored[]>(kChunk));
    // The chunk's other slots wait, the lowest handed out first.
    for (Slot k = kChunk - 1; k > 0; --k) freeSlots_.push_back(s + k);
  }
  At(s) = std::move(entry);
  Link(s);
  return s;
}

void PileEntries::Erase(Slot s) {
  Unlink(s);
  freeSlots_.push_back(s);
}

void PileEntries::ChangeCount(Slot s, int32_t count) {
  PileItem& e = At(s);
  if (e.worthKnown && e.stackable) {
    // The count moves the entry as far as its worth moves, which is most
    // often not past a neighbour of its id: then each index takes the new
    // key where the old one was, one search each instead of a removal's
    // and an insertion's.
    const Ref idWas = IdRefOf(s);
    const Ref orderWas = OrderRefOf(s);
    const int32_t was = e.count;
    e.count = count;
    const Ref idNow = IdRefOf(s);
    const Ref orderNow = OrderRefOf(s);
    e.count = was;
    if (!byId_.replace_in_place(idWas, idNow)) {
      Rekey(s, [count](PileItem& entry) { entry.count = count; });
      return;
    }
    // Still the same place among its id's entries: the id's first and last
    // are the entries they were.
    LeaveCount(s);
    e.count = count;
    JoinCount(s);
    order_.replace(orderWas, orderNow);
    const IdEnds& ends = *ends_.Find(static_cast<uint32_t>(e.definitionId));
    if (ends.first == s) heads_.replace(orderWas, orderNow);
    if (ends.last == s) tails_.replace(orderWas, orderNow);
    return;
  }
  // The count orders nothing here: only the count's index changes.
  LeaveCount(s);
  e.count = count;
  JoinCount(s);
}

void PileEntries::ClearIndexes() {
  countGroups_.Clear();
  ends_.Clear();
  heads_.clear();
  tails_.clear();
  byId_.clear();
  order_.clear();
}

void PileEntries::Clear() {
  ClearIndexes();
  chunks_.clear();
  freeSlots_.clear();
}

uint64_t PileEntries::RenumberArrivals() {
  std::vector<std::pair<uint64_t, Slot>> byArrival;
  byArrival.reserve(order_.size());
  for (const Ref& r : order_) byArrival.emplace_back(At(r.slot()).arrival, r.slot());
  std::sort(byArrival.begin(), byArrival.end());
  ClearIndexes();
  uint64_t next = 0;
  for (const auto& [arrival, s] : byArrival) At(s).arrival = next++;
  for (const auto& [arrival, s] : byArrival) Link(s);
  return next;
}

void PileEntries::JoinCount(Slot s) {
  const PileItem& e = At(s);
  const uint64_t key = CountKey(e.definitionId, e.count);
  Stored& mine = StoredAt(s);
  mine.countPrev = kNone;
  if (Slot* head = countGroups_.Find(key)) {
    // Second in the group: the group's map entry stays as it is.
    Stored& first = StoredAt(*head);
    mine.countNext = first.countNext;
    mine.countPrev = *head;
    if (first.countNext != kNone) StoredAt(first.countNext).countPrev = s;
    first.countNext = s;
    return;
  }
  mine.countNext = kNone;
  countGroups_.Add(key, s);
}

void PileEntries::LeaveCount(Slot s) {
  Stored& mine = StoredAt(s);
  if (mine.countNext != kNone) StoredAt(mine.countNext).countPrev = mine.countPrev;
  if (mine.countPrev != kNone) {
    StoredAt(mine.countPrev).countNext = mine.countNext;
  } else {
    const uint64_t key = CountKey(mine.entry.definitionId, mine.entry.count);
    if (mine.countNext != kNone) {
      *countGroups_.Find(key) = mine.countNext;
    } else {
      countGroups_.Remove(key);
    }
  }
  mine.countPrev = mine.countNext = kNone;
}

// An id's first entry is the one without an entry of the same id before it
// in the id index, its last the one without one after it; heads_, tails_
// and ends_ change only where those do.
void PileEntries::Link(Slot s) {
  const Ref ref = OrderRefOf(s);
  order_.insert(ref);
  const int32_t id = At(s).definitionId;
  const auto at = byId_.insert(IdRefOf(s));
  const auto after = std::next(at);
  const bool hasAfter = after != byId_.end() && IdOf(*after) == id;
  const bool hasBefore = at != byId_.begin() && IdOf(*std::prev(at)) == id;
  IdEnds* ends = hasBefore || hasAfter ? ends_.Find(static_cast<uint32_t>(id)) : &ends_.Add(static_cast<uint32_t>(id), IdEnds{});
  // The id's old first (or last) entry gives its place to the new one,
  // which most often takes it as it is: entries of an id share a worth.
  if (!hasBefore) {
    if (!hasAfter || !heads_.replace(OrderRefOfIdRef(*after), ref)) heads_.insert(ref);
    ends->first = s;
  }
  if (!hasAfter) {
    if (!hasBefore || !tails_.replace(OrderRefOfIdRef(*std::prev(at)), ref)) tails_.insert(ref);
    ends->last = s;
  }
  JoinCount(s);
}

void PileEntries::Unlink(Slot s) {
  const Ref ref = OrderRefOf(s);
  const Ref mine = IdRefOf(s);
  const auto at = byId_.find(mine);
  if (at == byId_.end()) return;
  LeaveCount(s);
  const int32_t id = IdOf(mine);
  const bool hasBefore = at != byId_.begin() && IdOf(*std::prev(at)) == id;
  const auto next = std::next(at);
  const bool hasAfter = next != byId_.end() && IdOf(*next) == id;
  const Ref before = hasBefore ? OrderRefOfIdRef(*std::prev(at)) : Ref{};
  const Ref after = hasAfter ? OrderRefOfIdRef(*next) : Ref{};
  byId_.erase(at);
  order_.erase(ref);
  if (!hasBefore && !hasAfter) {
    heads_.erase(ref);
    tails_.erase(ref);
    ends_.Remove(static_cast<uint32_t>(id));
    return;
  }
  IdEnds& ends = *ends_.Find(static_cast<uint32_t>(id));
  if (!hasBefore) {
    heads_.replace(ref, after);
    ends.first = after.slot();
  }
  if (!hasAfter) {
    tails_.replace(ref, before);
    ends.last = before.slot();
  }
}

PileEntries::Slot PileEntries::FirstOf(int32_t id) const {
  const IdEnds* ends = ends_.Find(static_cast<uint32_t>(id));
  return ends == nullptr ? kNone : ends->first;
}

void PileEntries::WithCount(int32_t id, int32_t count, std::vector<Slot>& out) const {
  out.clear();
  const Slot* head = countGroups_.Find(CountKey(id, count));
  for (Slot s = head == nullptr ? kNone : *head; s != kNone; s = StoredAt(s).countNext) out.push_back(s);
}

void PileEntries::Unanswered(int32_t id, std::vector<Slot>& out) const {
  out.clear();
  for (auto at = byId_.lower_bound(IdStart(id)); at != byId_.end() && IdOf(*at) == id; ++at) {
    if (!At(at->slot()).worthKnown) out.push_back(at->slot());
  }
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

bool MultiModelNode::ItemGoesBefore(const PileItem& a, const PileItem& b) {
  if (!a.worthKnown) return b.worthKnown;
  if (!b.worthKnown) return false;
  return b.Worth() < a.Worth();
}

void MultiModelNode::AskWorth(PileItem& e) {
  bool stackable = false;
  int32_t value = 0;
  if (definitions == nullptr || !definitions->Lookup(e.definitionId, stackable, value)) return;
  e.worthKnown = true;
  e.stackable = stackable;
  e.value = value;
}

PileItem MultiModelNode::NewEntry(int32_t id, int32_t count) {
  PileItem e;
  e.definitionId = id;
  e.count = count;
  if (nextArrival_ >= PileEntries::kArrivalLimit) RenumberArrivals();
  e.arrival = nextArrival_++;
  // Entries of one id share a definition: one that has its answers lends
  // them, and an id that had none waits for its turn to be asked again.
  const PileEntries::Slot first = entries.FirstOf(id);
  const PileItem* same = first != PileEntries::kNone ? &entries.At(first) : nullptr;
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
  std::vector<PileEntries::Slot>& waiting = entries.changing_;
  entries.Unanswered(id, waiting);
  // Each entry learns its answer once in its life, so this is paid once per entry.
  for (const PileEntries::Slot e : waiting) {
    entries.Rekey(e, [&](PileItem& entry) {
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
    PileItem asked;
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
  if (entries.FirstOf(id) == PileEntries::kNone) unknownIds_.erase(id);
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
  const PileEntries::Slot first = entries.FirstOf(id);
  if (first == PileEntries::kNone) return false;
  entries.Erase(first);
  ForgetIfGone(id);
  RebuildModels();
  return true;
}

int32_t MultiModelNode::ChangeCount(int32_t id, int32_t oldCount, int32_t newCount) {
  std::vector<PileEntries::Slot>& changed = entries.changing_;
  entries.WithCount(id, oldCount, changed);
  if (changed.empty()) return 0;
  const int32_t count = static_cast<int32_t>(changed.size());
  for (const PileEntries::Slot e : changed) entries.ChangeCount(e, newCount);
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
  const PileItem& first = entries.front();
  drawnEntries.emplace_back(first);
  if (entries.heads_.size() < 2) return;
  const PileItem& second = entries.At(std::next(entries.heads_.begin())->slot());
  drawnEntries.emplace_back(second);
  for (auto it = entries.tails_.rbegin(); it != entries.tails_.rend(); ++it) {
    const PileItem& last = entries.At(it->slot());
    if (last.definitionId != first.definitionId && last.definitionId != second.definitionId) {
      drawnEntries.emplace_back(last);
      break;
    }
  }
}

void MultiModelNode::ClearModels() { drawnEntries.clear(); }

void MultiModelNode::RenumberArrivals() { nextArrival_ = entries.RenumberArrivals(); }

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
