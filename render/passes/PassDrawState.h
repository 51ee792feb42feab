// PassDrawState, the render-pass classes' GPU-object release
// (LayoutPass, SingleStatePass, TexturedStatePass, ReferenceListHolder) and
// RenderListBucketSet: what a pass of the scene renderer owns and how it lets
// go of it when the device goes away or the renderer shuts down.
//
// A pass owns its draw-state blocks and textures; it points at a process-wide
// vertex layout it does not own (release only empties it). A draw-state
// block holds one shared reference to its state object. A bucket set owns
// the render objects its entries point to: destroying the set releases every
// one of them. Passes are device resources of category 1; their creation and
// drawing belong to the scene renderer above. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "render/resources/DeviceResource.h"

namespace hlx {

class GlTexture;
struct VertexLayout;

// The draw-state block several passes hold.
struct PassDrawState {
  VertexLayout* layout = nullptr;  // process-wide, not owned
  int32_t programId = -1;
  uint32_t counters[4] = {0, 0, 0, 0};
  uint64_t words[2] = {0, 0};
  std::shared_ptr<void> state;

  // Program id -1, counters and words 0, the state reference dropped.
  void Reset();
};

// Strides, stream count and key of a layout to 0 (its arrays stay).
void ResetPassLayout(VertexLayout* layout);

class LayoutPass : public DeviceResource {
 public:
  LayoutPass() : DeviceResource(1) {}
  void ReleaseGpuObjects() override { ResetPassLayout(layout); }
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }
  VertexLayout* layout = nullptr;
};

class SingleStatePass : public DeviceResource {
 public:
  SingleStatePass() : DeviceResource(1) {}
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }
  PassDrawState block;
};

class TexturedStatePass : public DeviceResource {
 public:
  TexturedStatePass() : DeviceResource(1) {}
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }
  VertexLayout* layout = nullptr;
  GlTexture* textures[2] = {nullptr, nullptr};  // owned by the pass's holder, emptied here
  PassDrawState blocks[2];
};

// A renderer sub-object whose entries hold four shared references each.
class ReferenceListHolder : public DeviceResource {
 public:
  struct Entry {
    std::shared_ptr<void> references[4];
  };
  ReferenceListHolder() : DeviceResource(1) {}
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override {
    if (phase == 0) ReleaseGpuObjects();
  }
  std::vector<Entry> entries;
};

// A render object a render list points at; Release ends it.
class ListedRenderObject {
 public:
  virtual ~ListedRenderObject() = default;
  virtual void Release() = 0;
};

class RenderListBucketSet {
 public:
  static constexpr uint32_t kGroups = 9;
  static constexpr uint32_t kBuckets = 10;
  struct Entry {
    ListedRenderObject* object = nullptr;
    uint64_t word = 0;
  };

  RenderListBucketSet() = default;
  // Every group from the last, every bucket from the last: each listed
  // object is released, then the storage goes.
  ~RenderListBucketSet();
  RenderListBucketSet(const RenderListBucketSet&) = delete;
  RenderListBucketSet& operator=(const RenderListBucketSet&) = delete;

  std::vector<Entry>& Bucket(uint32_t group, uint32_t bucket) { return buckets_[group * kBuckets + bucket]; }

  std::unordered_map<const void*, uint32_t> lookup;

 private:
  std::vector<Entry> buckets_[kGroups * kBuckets];
};

}  // namespace hlx
