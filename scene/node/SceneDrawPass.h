// SceneDrawPass and SubmitNodeModel: what a visible scene node is given when
// the renderer asks it to draw itself into one view, and the filing of a
// node's model for that view.
//
// The renderer fills one pass record per view on its stack and calls the
// Draw operation of every node its visibility step collected; a node files
// the draw records of its model (RenderModel::Draw) into the pass's draw
// lists, placed at the node's world transform. Everything in the record is
// borrowed for the call. Main (recording) thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/math/Matrix.h"
#include "model/draw/MeshDrawFields.h"

namespace hlx {

class DrawQueueTable;
class RenderModel;
class SceneDrawHost;
struct FeatureSet;
struct RenderView;

struct SceneDrawPass {
  // Flag bits of a pass: only nodes whose definition is drawn in flagged
  // passes (bit 1), only selected nodes (bit 2).
  static constexpr uint32_t kDefinitionPassesOnly = 2;
  static constexpr uint32_t kSelectedOnly = 4;
  // The frame's own view of the world: the map's locations there obey the
  // world view's visible-level limit and roof mask.
  static constexpr uint32_t kFrameView = 8;
  // A view that shows the world up to its own level (`level`): the map's
  // roofs above that level stay out, whatever the frame's view shows.
  static constexpr uint32_t kOwnLevel = 16;

  DrawQueueTable* lists = nullptr;
  SceneDrawHost* host = nullptr;
  const RenderView* view = nullptr;
  const FeatureSet* features = nullptr;
  // The node's world transform as the visibility step found it (may be null).
  const Matrix* worldTransform = nullptr;
  uint32_t flags = 0;
  int32_t level = 4;  // read with kOwnLevel
};

// Files a built model's records at `world`; false (nothing filed) while the
// model is not built or the pass lacks its lists.
bool SubmitNodeModel(RenderModel& model, const Matrix& world, const SceneDrawPass& pass,
                     const std::vector<PartFilterEntry>* partFilter = nullptr);

}  // namespace hlx
