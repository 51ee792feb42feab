#include "render/passes/PassDrawState.h"

#include "render/resources/VertexLayout.h"
#include "render/textures/GlTexture.h"

namespace hlx {

void PassDrawState::Reset() {
  programId = -1;
  for (uint32_t& c : counters) c = 0;
  words[0] = words[1] = 0;
  state.reset();
}

void ResetPassLayout(VertexLayout* layout) {
  if (layout != nullptr) layout->Clear();
}

void SingleStatePass::ReleaseGpuObjects() {
  ResetPassLayout(block.layout);
  block.Reset();
}

void TexturedStatePass::ReleaseGpuObjects() {
  ResetPassLayout(layout);
  for (GlTexture* texture : textures) {
    if (texture != nullptr) GlTexture::Release(*texture);
  }
  for (PassDrawState& block : blocks) block.Reset();
}

void ReferenceListHolder::ReleaseGpuObjects() {
  for (Entry& entry : entries) {
    for (std::shared_ptr<void>& reference : entry.references) reference.reset();
  }
  entries.clear();
}

RenderListBucketSet::~RenderListBucketSet() {
  for (uint32_t g = kGroups; g-- > 0;) {
    for (uint32_t b = kBuckets; b-- > 0;) {
      std::vector<Entry>& bucket = Bucket(g, b);
      for (Entry& entry : bucket) {
        if (entry.object != nullptr) entry.object->Release();
      }
      std::vector<Entry>().swap(bucket);
    }
  }
  lookup.clear();
}

}  // namespace hlx
