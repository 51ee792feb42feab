/*
 * Copies the blocks' CPU-side values on construction and writes them back on destruction, so
 * nested scopes unwind in reverse order.
 */
#include "lighting/blocks/WorldBlocksScope.h"

namespace hlx {

WorldBlocksScope::WorldBlocksScope(ViewTransformsBlock* transforms, SunlightBlock* sun)
    : transforms_(transforms), sun_(sun) {
  if (transforms_ != nullptr) savedImage_ = transforms_->image;
  if (sun_ != nullptr) {
    savedParams_ = sun_->state.params;
    savedSun_ = sun_->state.image;
  }
}

WorldBlocksScope::~WorldBlocksScope() {
  if (transforms_ != nullptr) {
    // The image is restored before the upload, which is given that same image as its source.
    transforms_->image = savedImage_;
    transforms_->buffer.Upload(&transforms_->image);
  }
  if (sun_ != nullptr) {
    sun_->state.params = savedParams_;
    sun_->state.image = savedSun_;
    sun_->state.buffer.Upload(&sun_->state.image);
  }
}

}  // namespace hlx
