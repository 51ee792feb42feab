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
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/containers/ReusedNodeMap.h"
#include "core/containers/SortedBlocks.h"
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

// A pile's record: what names and orders an item of the pile. The drawn
// copies (MultiModelEntry) add the model and the placement, which only they
// are given, so the pile's records stay small: a change reads a few of them.
struct PileItem {
  uint64_t arrival = 0;  // the order among items of equal worth: the earlier first
  int32_t definitionId = 0;
  int32_t count = 0;
  int32_t value = 0;
  // The definition's answers as the entry got them; worthKnown false while
  // the definition had none.
  bool worthKnown = false;
  bool stackable = false;

  // The value, times (count + 1) when stackable, in 32-bit wrapping arithmetic
  // as the server's values are meant.
  int32_t Worth() const {
    if (!stackable) return value;
    return static_cast<int32_t>(static_cast<uint32_t>(value) * (static_cast<uint32_t>(count) + 1u));
  }
};

struct MultiModelEntry : PileItem {
  MultiModelEntry() = default;
  explicit MultiModelEntry(const PileItem& item) : PileItem(item) {}

  SharedRef<RenderModel> model;
  float placement[16] = {};  // row-major; row 3 is the translation; zero until placed
  int32_t kindFlag = 2;

  bool Placed() const { return placement[12] != 0.0f || placement[13] != 0.0f || placement[14] != 0.0f; }
};

// A pile's entries in display order, with the indexes that find the drawn
// entries and the entries a count change reaches without walking the pile:
// each id's entries in order (their first and last), the first and the last
// entry of every id in order, and the entries of each id and count.
//
// The entries themselves stay in slots that never move; the order and the
// indexes are sorted sets of small records (the entry's place in the order,
// its id or its id and count, and its slot) in blocks of many records, so
// that a change's searches read a few contiguous lines rather than one
// scattered tree node per level, and an insertion or a removal costs the
// logarithm of the pile plus the move of one block's records. Read-only to
// everyone but the node, which keeps the indexes in step.
class PileEntries {
 public:
  using Slot = uint32_t;

 private:
  // The records of the order and the indexes: a key of two words, compared
  // as one 128-bit number, whose low word ends with the entry's slot (16
  // bytes a record, so that a block's records share few cache lines). The
  // arrival takes 31 bits of it: a pile that counts that many arrivals
  // numbers its entries again (RenumberArrivals).
  struct Ref {
    uint64_t high = 0;
    uint64_t low = 0;  // ends with the slot
    Slot slot() const { return static_cast<Slot>(low); }
  };
  struct RefLess {
    bool operator()(const Ref& a, const Ref& b) const {
      return (a.high < b.high) | ((a.high == b.high) & (a.low < b.low));
    }
  };
  using Order = SortedBlocks<Ref, RefLess>;

 public:
  class const_iterator {
   public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = PileItem;
    using difference_type = std::ptrdiff_t;
    using pointer = const PileItem*;
    using reference = const PileItem&;

    const_iterator() = default;
    reference operator*() const { return owner_->At(at_->slot()); }
    pointer operator->() const { return &owner_->At(at_->slot()); }
    const_iterator& operator++() {
      ++at_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator was = *this;
      ++at_;
      return was;
    }
    const_iterator& operator--() {
      --at_;
      return *this;
    }
    const_iterator operator--(int) {
      const_iterator was = *this;
      --at_;
      return was;
    }
    bool operator==(const const_iterator& o) const { return at_ == o.at_; }
    bool operator!=(const const_iterator& o) const { return at_ != o.at_; }

   private:
    friend class PileEntries;
    const_iterator(const PileEntries* owner, Order::const_iterator at) : owner_(owner), at_(at) {}
    const PileEntries* owner_ = nullptr;
    Order::const_iterator at_;
  };
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  PileEntries() = default;
  PileEntries(const PileEntries&) = delete;  // the indexes name the entries' slots
  PileEntries& operator=(const PileEntries&) = delete;

  const_iterator begin() const { return const_iterator(this, order_.begin()); }
  const_iterator end() const { return const_iterator(this, order_.end()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const PileItem& front() const { return At(order_.front().slot()); }
  const PileItem& back() const { return At(order_.back().slot()); }

 private:
  friend class MultiModelNode;
  static constexpr Slot kNone = ~Slot{0};
  static constexpr uint32_t kChunk = 64;  // entries per slot chunk
 public:
  // Arrivals are below this; the records hold 31 bits of them.
  static constexpr uint64_t kArrivalLimit = uint64_t{1} << 31;

 private:

  // The display order: answered entries after the others, the more worth
  // first, then the earlier arrival (a total order, arrival being unique).
  // OrderOf is 0 while not answered, else 1 + (the highest worth - worth):
  // 33 bits.
  static uint64_t OrderOf(const PileItem& e) {
    if (!e.worthKnown) return 0;
    return 1 + static_cast<uint64_t>(int64_t{0x7FFFFFFF} - e.Worth());
  }
  static uint64_t CountKey(int32_t id, int32_t count) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32) | static_cast<uint32_t>(count);
  }
  // The entry's place in the display order.
  Ref OrderRefOf(Slot s) const {
    const PileItem& e = At(s);
    return Ref{OrderOf(e), e.arrival << 32 | s};
  }
  // Its id, then its place in the display order (the order's lowest bit
  // above the arrival).
  Ref IdRefOf(Slot s) const {
    const PileItem& e = At(s);
    const uint64_t order = OrderOf(e);
    return Ref{(static_cast<uint64_t>(static_cast<uint32_t>(e.definitionId)) << 32) | (order >> 1),
               ((order & 1u) << 63) | e.arrival << 32 | s};
  }
  // The place in the display order an id index record holds.
  static Ref OrderRefOfIdRef(const Ref& idRef) {
    const uint64_t order = ((idRef.high & 0xFFFFFFFFu) << 1) | (idRef.low >> 63);
    return Ref{order, idRef.low & ~(uint64_t{1} << 63)};
  }
  static int32_t IdOf(const Ref& idRef) { return static_cast<int32_t>(static_cast<uint32_t>(idRef.high >> 32)); }
  // The first possible key of an id in byId_.
  static Ref IdStart(int32_t id) { return Ref{static_cast<uint64_t>(static_cast<uint32_t>(id)) << 32, 0}; }
  // A slot: the entry, and its neighbours among the entries of its id and
  // count (in no particular order: a count change reaches them all alike).
  struct Stored {
    PileItem entry;
    Slot countPrev = kNone, countNext = kNone;
  };
  const Stored& StoredAt(Slot s) const { return chunks_[s / kChunk][s % kChunk]; }
  Stored& StoredAt(Slot s) { return chunks_[s / kChunk][s % kChunk]; }
  const PileItem& At(Slot s) const { return StoredAt(s).entry; }
  PileItem& At(Slot s) { return StoredAt(s).entry; }

  Slot Insert(PileItem entry);
  void Erase(Slot s);
  // Changes an entry's order fields (the entry keeps its slot).
  template <typename Change>
  void Rekey(Slot s, Change&& change) {
    Unlink(s);
    change(At(s));
    Link(s);
  }
  // Changes an entry's count: in place where the count does not order the
  // entries; where it does, each index takes the new key in the old one's
  // place while the entry stays between the same entries of its id, else
  // as Rekey.
  void ChangeCount(Slot s, int32_t count);
  void Clear();
  // Empties the order and the indexes; the entries keep their slots.
  void ClearIndexes();
  // Numbers the entries' arrivals 0, 1, 2, ... in the order they had and
  // enters them again; answers the next arrival. The order is unchanged.
  uint64_t RenumberArrivals();
  // Enters a slot's entry, as it holds its fields now, in the order and the indexes.
  void Link(Slot s);
  // Called while the entry still holds the fields it was linked with.
  void Unlink(Slot s);
  // The first entry of an id in display order; kNone when the pile has none.
  Slot FirstOf(int32_t id) const;
  // The entries of an id holding a count, into out (emptied first).
  void WithCount(int32_t id, int32_t count, std::vector<Slot>& out) const;
  // The entries of an id still without answers, into out (emptied first).
  void Unanswered(int32_t id, std::vector<Slot>& out) const;

  void JoinCount(Slot s);
  void LeaveCount(Slot s);

  // Maps whose nodes a removal keeps for the next insertion, so that ids
  // and counts coming and going take nothing from the heap.
  template <typename Value>
  using ReusedMap = ReusedNodeMap<uint64_t, Value>;
  struct IdEnds {
    Slot first = kNone, last = kNone;  // in display order
  };

  std::vector<std::unique_ptr<Stored[]>> chunks_;
  std::vector<Slot> freeSlots_;
  Order order_;  // OrderRefOf
  Order byId_;   // IdRefOf: each id's entries in display order
  Order heads_;  // every id's first entry (OrderRefOf)
  Order tails_;  // every id's last entry (OrderRefOf)
  ReusedMap<IdEnds> ends_;        // by id: byId_'s first and last of each id
  ReusedMap<Slot> countGroups_;   // by CountKey: one entry of the id and count, the others linked from it
  mutable std::vector<Slot> changing_;  // a count change's entries, kept for its storage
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
  static bool ItemGoesBefore(const PileItem& a, const PileItem& b);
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
  // Gives the entries arrivals 0, 1, 2, ... in their arrival order, which the
  // pile does by itself when its arrivals reach PileEntries::kArrivalLimit;
  // the order and the drawn entries stay as they are.
  void RenumberArrivals();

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
  PileItem NewEntry(int32_t id, int32_t count);
  void AskWorth(PileItem& e);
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
