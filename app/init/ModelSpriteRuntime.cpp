/*
 * Fetches model files from the cache and puts together the services that interface model
 * components draw with. The constructor links the parts that stay the same, and Prepare adds those
 * of the frame. The sources refer to the runtime's own cache pointer, so the one stored by Prepare
 * reaches them directly.
 */
#include "app/init/ModelSpriteRuntime.h"

#include <cmath>

#include "app/tick/Interface2D.h"
#include "cache/CacheManager.h"
#include "render/gl/RenderContext.h"
#include "text/Renderer2D.h"

namespace hlx {

const AssetStatus& ClientModelSources::GetModelFile(int32_t id, std::vector<uint8_t>& bytes) {
  // A missing cache or archive is reported as pending, even for a negative id, so the caller can
  // ask again. The bytes are written only on the way to Done.
  const ArchiveInfo* info = cache_ != nullptr ? cache_->Archive(kModelFileArchiveId) : nullptr;
  if (info == nullptr) return kAssetPending;
  if (id < 0) return kAssetFailed;
  SharedByteArray file;
  const AssetStatus& status = cache_->RequestFile(file, *info, id, 0, info->EffectivePriority(), false, false, false);
  if (!IsDone(status)) return status;
  if (!file) return kAssetFailed;
  bytes.assign(file->Data(), file->Data() + file->Capacity());
  return kAssetDone;
}

// These are addresses of the object's own members, so a copy would still point into the original.
ModelSpriteRuntime::ModelSpriteRuntime() {
  services_.sources = &sources_;
  services_.targets = &targets_;
  services_.drawer = &drawer_;
  services_.view = &view_;
}

ModelComponentServices* ModelSpriteRuntime::Prepare(Interface2D& drawing, RenderContext& context,
                                                    CacheManager* cache) {
  Renderer2D* renderer = drawing.Renderer();
  if (renderer == nullptr) return nullptr;
  cache_ = cache;
  services_.context = &context;
  services_.renderer2D = renderer;
  // The scene viewport is the whole window, in the interface's virtual pixels.
  const float scale = drawing.Owner().viewport.scale > 0.0f ? drawing.Owner().viewport.scale : 1.0f;
  // A window 1920 wide at scale 1.5 gives a viewport 1280 wide.
  services_.scale = scale;
  services_.viewport[0] = 0;
  services_.viewport[1] = 0;
  services_.viewport[2] = static_cast<int32_t>(std::lround(static_cast<float>(context.Width()) / scale));
  services_.viewport[3] = static_cast<int32_t>(std::lround(static_cast<float>(context.Height()) / scale));
  return &services_;
}

}  // namespace hlx
