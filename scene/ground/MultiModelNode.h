// MultiModelNode: one tile's pile of ground items (or any list of objects
// given by definition id and count), sorted most valuable first, of which
// at most three are drawn: the top item, the first item of another kind and
// the last item of a third kind.
//
// The node owns its entries and the copies it draws; each drawn copy holds
// its model. Item values come from an ItemWorthLookup that the definitions
// implement (no answer: not loaded yet; such items sort first). The node's
// transform node is its own. Main thread only.
#pragma once

#include <cstdint>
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
  int32_t definitionId = 0;
  int32_t count = 0;
  SharedRef<RenderModel> model;
  float placement[16] = {};  // row-major; row 3 is the translation; zero until placed
  int32_t kindFlag = 2;

  bool Placed() const { return placement[12] != 0.0f || placement[13] != 0.0f || placement[14] != 0.0f; }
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

  MultiModelNode(SharedRef<SceneOwner> owner, int32_t level, int32_t tileX, int32_t tileY,
                 ItemWorthLookup* definitions);
  ~MultiModelNode() override;

  bool ItemGoesBefore(const MultiModelEntry& a, const MultiModelEntry& b);
  // Adds an item as the decoder does: appended, then the pile is sorted.
  void AddItem(int32_t id, int32_t count);
  // Removes the first item of an id and rebuilds the drawn entries.
  bool RemoveItem(int32_t id);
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
  std::vector<MultiModelEntry> entries;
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
};

}  // namespace hlx
