// MultiModelNode: one tile's pile of ground items (or any list of objects
// given by definition id and count), sorted most valuable first, of which
// at most three are drawn: the top item, the first item of another kind and
// the last item of a third kind.
//
// The node owns its entries and the copies it draws; each drawn copy holds
// its model. Item values come from an ItemWorthLookup that the definitions
// implement (no answer: not loaded yet; such items sort first). Each entry
// keeps the answers it got, asked once when it came; the ids that had none
// are asked again a few per sort, in turn, so the order compares stored
// worths and never the definitions, and a pile whose definitions do not
// answer costs no walk of the pile per change or per tick. A
// change costs one insertion into the ordered entries: a pile holds what the
// server puts there, with no bound of its own, so no change walks the whole
// pile. The node's transform node is its own. Main thread only.
#pragma once

#include <cstdint>
#include <iterator>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/math/Matrix.h"
#include "model/RenderModel.h"
#include "scene/node/SceneNode.h"

namespace hlx {

class RoofMask;

class ItemWorthLookup {
 public:
  virtual ~ItemWorthLookup() = default;
  // False while the item's definition is not loaded.
  virtual bool Lookup(int32_t id, bool& stackable, int32_t& value) = 0;
};

struct MultiModelEntry {
  // What the pile's order reads stands first, on one cache line with the
  // tree's links: a change walks the logarithm of the pile through these.
  int32_t definitionId = 0;
  // Changed in place in the pile's ordered entries where it does not order
  // them (an entry whose worth is not stackable, or not known).
  mutable int32_t count = 0;
  // The definition's answers as the entry got them; worthKnown false while
  // the definition had none.
  bool worthKnown = false;
  bool stackable = false;
  int32_t value = 0;
  uint64_t arrival = 0;  // the order among items of equal worth: the earlier first
  SharedRef<RenderModel> model;
  float placement[16] = {};  // row-major; row 3 is the translation; zero until placed
  int32_t kindFlag = 2;

  // The value, times (count + 1) when stackable, in 32-bit wrapping arithmetic
  // as the server's values are meant.
  int32_t Worth() const {
    if (!stackable) return value;
    return static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(count) + 1u));
  }
  bool Placed() const { return placement[12] != 0.0f || placement[13] != 0.0f || placement[14] != 0.0f; }
};

// A pile's entries in display order (a balanced tree: an insertion or a
// removal costs the logarithm of the pile), with the indexes that find the
// drawn entries and the entries a count change reaches without walking the
// pile: each id's entries in order (their first and last), the first and the
// last entry of every id in order, and the entries of each id and count.
// Read-only to everyone but the node, which keeps the indexes in step.
class PileEntries {
 public:
  // Display order, then arrival: a total order.
  struct Order {
    bool operator()(const MultiModelEntry& a, const MultiModelEntry& b) const;
  };
  using Set = std::set<MultiModelEntry, Order>;
  using const_iterator = Set::const_iterator;
  using const_reverse_iterator = Set::const_reverse_iterator;

  PileEntries() = default;
  PileEntries(const PileEntries&) = delete;  // the indexes point into the entries
  PileEntries& operator=(const PileEntries&) = delete;

  const_iterator begin() const { return set_.begin(); }
  const_iterator end() const { return set_.end(); }
  const_reverse_iterator rbegin() const { return set_.rbegin(); }
  const_reverse_iterator rend() const { return set_.rend(); }
  size_t size() const { return set_.size(); }
  bool empty() const { return set_.empty(); }
  const MultiModelEntry& front() const { return *set_.begin(); }
  const MultiModelEntry& back() const { return *set_.rbegin(); }

 private:
  friend class MultiModelNode;
  // An index's element: the entry with its place in the display order
  // copied beside it, so that an index is walked without reading the
  // entries (scattered over the heap: one cache miss each).
  struct Ref {
    uint8_t known = 0;     // answered entries go after the others
    int64_t negWorth = 0;  // the more worth first; 0 while not answered
    uint64_t arrival = 0;
    const MultiModelEntry* entry = nullptr;
    Set::const_iterator at;  // the entry's place in the display order: no walk finds it
  };
  static Ref RefOf(const_iterator at) {
    const MultiModelEntry* e = &*at;
    return Ref{static_cast<uint8_t>(e->worthKnown ? 1 : 0), e->worthKnown ? -static_cast<int64_t>(e->Worth()) : 0,
               e->arrival, e, at};
  }
  static bool SameOrder(const Ref& a, const Ref& b) {
    return a.known == b.known && a.negWorth == b.negWorth && a.arrival == b.arrival;
  }
  struct ByOrder {
    bool operator()(const Ref& a, const Ref& b) const {
      if (a.known != b.known) return a.known < b.known;
      if (a.negWorth != b.negWorth) return a.negWorth < b.negWorth;
      return a.arrival < b.arrival;
    }
  };
  using Refs = std::set<Ref, ByOrder>;

  const_iterator Insert(MultiModelEntry entry);
  void Erase(const_iterator at);
  // Changes an entry's order fields (the entry keeps its address).
  template <typename Change>
  void Rekey(const_iterator at, Change&& change) {
    Unlink(at);
    Set::node_type node = set_.extract(at);
    change(node.value());
    Link(set_.insert(std::move(node)).position);
  }
  // Changes an entry's count: in place where the count does not order the
  // entries, else as Rekey.
  void ChangeCount(const_iterator at, int32_t count);
  void Clear();
  void Link(const_iterator at);
  void Unlink(const_iterator at);
  // The first entry of an id in display order; end() when the pile has none.
  const_iterator FirstOf(int32_t id) const;
  // The entries of an id holding a count, into out (emptied first).
  void WithCount(int32_t id, int32_t count, std::vector<const_iterator>& out) const;
  // Where a new entry most likely goes (an insertion there costs no walk of
  // the pile): after its id's last entry, whose worth it shares, or at the end.
  const_iterator InsertHint(const MultiModelEntry& entry) const;

  struct IdEntries {
    Refs members;
    Refs::iterator head, tail;  // the members' first in heads_ and last in tails_
  };
  static uint64_t CountKey(int32_t id, int32_t count) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(count);
  }

  Set set_;
  std::unordered_map<int32_t, IdEntries> byId_;
  Refs heads_;  // every id's first entry
  Refs tails_;  // every id's last entry
  std::unordered_map<uint64_t, Refs> byCount_;  // the entries of an id and count (CountKey)
  mutable std::vector<const_iterator> changing_;  // a count change's entries, kept for its storage
};

// Where a drawn entry may be hidden by the upper levels: what the world knows.
struct LevelVisibility {
  bool roofHiding = false;
  const RoofMask* roofMask = nullptr;
  int32_t visibleLevel = 3;
};

class MultiModelNode : public SceneNode, public SharedFromThis<MultiModelNode> {
 public:
  static constexpr int32_t kNodeKind = 3;
  static constexpr int32_t kMaxDrawn = 3;
  // How many unanswered ids one sort asks again.
  static constexpr int32_t kAsksPerSort = 8;

  MultiModelNode(SharedRef<SceneOwner> owner, int32_t level, int32_t tileX, int32_t tileY,
                 ItemWorthLookup* definitions);
  ~MultiModelNode() override;

  // The display order on the entries' stored answers: items without a
  // definition first, then the more worth first; equal worth gives no order
  // (the pile takes the earlier arrival first).
  static bool ItemGoesBefore(const MultiModelEntry& a, const MultiModelEntry& b);
  // Adds an item as the decoder does: appended, then the pile is sorted.
  void AddItem(int32_t id, int32_t count);
  // Removes the first item of an id (in display order) and rebuilds the drawn entries.
  bool RemoveItem(int32_t id);
  // Every item of an id holding oldCount holds newCount, and the pile is
  // sorted again (as a quantity packet leaves it); answers how many changed.
  int32_t ChangeCount(int32_t id, int32_t oldCount, int32_t newCount);
  // The pile becomes these items (id, count), as adding them in this order
  // would leave it, with one rebuild of the drawn entries.
  void SetItems(const std::vector<std::pair<int32_t, int32_t>>& items);
  // Asks again the entries that had no answer, then the entries-changed
  // byte and the drawn entries.
  void SortEntries();
  void RebuildModels();
  void ClearModels() override;

  bool IsDrawable() override;
  // The pile's pick step: the capsule from the node's world bounds, the
  // circle round the union of its drawn models (each at its placement),
  // which then becomes the node's bounds.
  bool CollectPick(PickFrame& frame) override;
  // The entries EntriesToDraw gives for the pass, each at its placement.
  void BuildRenderItem(const ItemPass& pass, RenderItem& item) override;
  // The drawn entries to show in a pass with flag word passFlags (back to front).
  std::vector<const MultiModelEntry*> EntriesToDraw(uint32_t passFlags, const LevelVisibility& view);
  void SetModelFlag(bool on);
  bool HasModelFlag() const;
  void StartHighlight(int32_t f) {
    lastHighlightCycle = f;
    highlightMark = highlightBase - 1.0f;
  }
  void TouchHighlight(int32_t f) { lastHighlightCycle = f; }
  void UpdateHighlight(int32_t frame, bool force, float value, int32_t styleMode, int32_t viewState);
  void ReleaseRenderResources() override;

  float groundHeight = -1.0f;
  PileEntries entries;
  std::vector<MultiModelEntry> drawnEntries;
  ItemWorthLookup* definitions = nullptr;  // not owned
  int32_t tileX = 0, tileY = 0;
  uint8_t entriesChanged = 0;
  float highlightIntensity = 0.0f;
  int32_t lastHighlightCycle = 0;
  float highlightBase = 0.0f;
  float highlightMark = -2.0f;

 private:
  bool EntryHidden(const MultiModelEntry& e, const LevelVisibility& view);
  // A new entry with its answers (those of an entry of the same id that has them, else asked).
  MultiModelEntry NewEntry(int32_t id, int32_t count);
  void AskWorth(MultiModelEntry& e);
  // Asks again at most kAsksPerSort of the ids that had no answer, in turn;
  // the entries of an id answered move to their place.
  void AskUnknownAgain();
  // Every entry of the id still without answers takes these.
  void LearnWorth(int32_t id, bool stackable, int32_t value);
  // An id the pile no longer holds is not asked again.
  void ForgetIfGone(int32_t id);
  // Steps 2 and 3 of the sort: the entries-changed byte, then the drawn entries.
  void FinishSort();

  uint64_t nextArrival_ = 0;
  std::set<int32_t> unknownIds_;  // the ids whose definitions gave no answer yet
  int32_t askCursor_ = std::numeric_limits<int32_t>::min();  // the next unknown id to ask
};

}  // namespace hlx
