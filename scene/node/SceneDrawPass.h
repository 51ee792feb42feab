// SceneDrawPass and SubmitNodeModel: the draw lists of one view that the
// visible scene nodes' render items are filed into, and the filing of one
// model for that view.
//
// The renderer fills one pass record per view on its stack; once the
// render-item collection of the view has finished, every node that produced
// an item files its models' draw records (RenderModel::Draw) into the pass's
// draw lists, each placed where its item put it. Everything in the record is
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
  uint32_t flags = 0;
  int32_t level = 4;  // read with kOwnLevel
};

// Files a built model's records at `world`; false (nothing filed) while the
// model is not built or the pass lacks its lists.
bool SubmitNodeModel(RenderModel& model, const Matrix& world, const SceneDrawPass& pass,
                     const std::vector<PartFilterEntry>* partFilter = nullptr);

}  // namespace hlx
