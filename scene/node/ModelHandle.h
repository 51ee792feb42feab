// ModelHandle and AnimatedModelList: how scene nodes hold
// the model they show. A handle keeps the built model and the asset
// request building its replacement; polling takes a finished request's
// result when it is of the level the request was made for, so a model
// being rebuilt stays visible until the new one arrives and a failed
// rebuild leaves the handle empty for its owner to build again.
//
// Render models come from the render model pool (model/RenderModel.h). The
// animated-model list holds weak references, filled by the entities every
// tick and walked by the frame pass; handles and the list are main-thread
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "assets/pool/AssetRequest.h"
#include "core/containers/SharedRef.h"
#include "model/RenderModel.h"

namespace hlx {

// What a model-building request leaves as its result.
class BuiltModel final : public AssetObject {
 public:
  SharedRef<RenderModel> model;
  uint8_t level = 0;
};

struct ModelHandle {
  SharedRef<RenderModel> model;
  SharedRef<AssetRequest> request;
  uint8_t expectedLevel = 0;  // the level the request was made for

  bool Ready() const { return model && !request; }
  // True when the handle now holds a model that may be drawn.
  bool Poll();
  void Reset();
};

// A node's own instance of a built model, from the pool (or the heap): a
// RenderModel::Copy of `source` with `copyMode` (2 shares the geometry, so
// many instances of one model cost no more vertex data, keeps the model
// that owns it as `instanceOf`, and is made in the storage an instance of
// it let go of before: RenderModel::BecomeInstanceOf). Empty when no model
// could be had.
SharedRef<RenderModel> CloneRenderModel(const SharedRef<RenderModel>& source, int32_t copyMode);

class AnimatedModelList {
 public:
  void Add(const SharedRef<RenderModel>& model);
  // Steps the animation of every model still alive.
  void StepAll(int32_t tick, uint64_t nowMs);
  void Clear() { entries_.clear(); }
  size_t Size() const { return entries_.size(); }

 private:
  std::vector<WeakRef<RenderModel>> entries_;
};

}  // namespace hlx
