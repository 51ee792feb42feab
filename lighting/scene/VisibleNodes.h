// Visible-node collection: the walk of a TransformNode tree that gathers the
// drawable scene nodes one view sees, with per-view stamps and projected-size
// culling, and the collection of several views at once on a thread pool.
//
// A walk only reads the tree, except for the node's stamp of its own view
// kind, so walks of different view kinds may run at the same time as long as
// nobody changes the tree meanwhile: CollectViews brings every bound up to
// date on the calling thread first, runs the views that stand on their own in
// parallel, then the views restricted to another view's result of the frame.
// The caller owns the output vectors; a walk appends and never frees.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/math/Aabb.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Obb.h"

namespace hlx {

class SceneNode;
class ThreadPool;
class TransformNode;
struct CullResults;

inline constexpr int32_t kViewKinds = 9;
// Smallest projected size a size-tested leaf must reach, by view kind.
extern const float MinProjectedSizeTable[kViewKinds];

struct VisibleEntry {
  SceneNode* component = nullptr;
  const Matrix* worldTransform = nullptr;
};

// Asked for every tested leaf: (cull key, frustum, view kind, world box,
// oriented box, the node's cull results) -> keep it. A callback that writes
// the results must be used for one view at a time (views of one collection
// run in parallel).
using CullCallback =
    std::function<bool(uint32_t, const Frustum&, int32_t, const Aabb&, const Obb&, CullResults&)>;

// What a walk needs of a view; the renderer fills one per view.
struct CollectionView {
  Frustum frustum;
  int32_t viewKind = 0;        // 0..8
  int32_t referenceView = 0;   // == viewKind: stands on its own
  bool useSizeFrustum = false;
  Frustum sizeFrustum;         // its view-projection replaces the frustum's for the size test
  float cameraPosition[3] = {0, 0, 0};
};

// The drawable component attached to a node (a SceneNode whose draw query
// answers true), or null.
SceneNode* DrawableOf(const TransformNode* node);

// The walk from `node`: appends (component, world transform) of every
// visible drawable node.
void CollectVisible(TransformNode* node, std::vector<VisibleEntry>& out, int32_t stamp, const Frustum& frustum,
                    int32_t viewKind, int32_t referenceView, const CullCallback& cull,
                    const Frustum* sizeFrustum);
void CollectVisibleNode(TransformNode* node, std::vector<VisibleEntry>& out, int32_t stamp, const Frustum& frustum,
                        int32_t viewKind, int32_t referenceView, const CullCallback& cull,
                        const Frustum* sizeFrustum);

// The squared projected size of an oriented box under a view-projection.
float ProjectedSizeSquared(const Obb& box, const Matrix& viewProjection);

// Collects every view of `views` from `root` into outs[i] (emptied first)
// on `pool`, and waits for all of them. Views whose reference is another view
// of the list run after that view has finished. Returns false (and collects
// nothing) when a view kind is outside 0..8 or two views share a kind.
bool CollectViews(ThreadPool& pool, TransformNode* root, int32_t stamp, const std::vector<CollectionView>& views,
                  const CullCallback& cull, std::vector<std::vector<VisibleEntry>>& outs);

}  // namespace hlx
