/*
 * Turns the size of a reference texture into a cube map, a matching depth texture and one
 * framebuffer over both. Size and storage are separate steps: UpdateSize only records an edge, and
 * Create allocates at the edge recorded last. A reset or rebuild therefore releases, measures and
 * creates in that order, and the enabled flag gates just the last step.
 */
#include "render/textures/CubeCaptureTarget.h"

#include <GL/glew.h>

#include <algorithm>

#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"

namespace hlx {

// A null cube is replaced by a fresh one, so the methods below dereference cube_ without a check.
// No GL object is made here.
CubeCaptureTarget::CubeCaptureTarget(const CubeCaptureSizeSource& source, std::shared_ptr<GlTextureCube> cube,
                                     int32_t category)
    : DeviceResource(category),
      source_(source),
      cube_(cube ? std::move(cube) : std::make_shared<GlTextureCube>()),
      renderTarget_(std::make_shared<RenderTarget>()) {}

CubeCaptureTarget::~CubeCaptureTarget() { ReleaseAll(); }

// The lists hold bare pointers and Create appends to colourTextures_, so they are emptied here; a
// second Create without this would list the cube twice.
void CubeCaptureTarget::ReleaseAll() {
  cube_->Release();
  depthTexture_.Release();
  renderTarget_->ReleaseGpuObjects();
  renderTarget_->colourTextures.clear();
  renderTarget_->mainColourTextures.clear();
  renderTarget_->depthTexture = nullptr;
  renderTarget_->mainDepthTexture = nullptr;
  colourTextures_.clear();
}

void CubeCaptureTarget::UpdateSize() {
  const GlTexture* reference = source_.ReferenceTexture();
  const int32_t larger = reference != nullptr ? std::max(reference->width, reference->height) : 0;
  // Integer division: 1920 x 1080 gives 960, and a 1 x 1 reference gives 0, which Create refuses.
  size_ = larger / 2;
}

void CubeCaptureTarget::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseAll();
  } else if (phase == 1) {
    UpdateSize();
    if (enabled_) Create();
  }
}

void CubeCaptureTarget::Rebuild(const WindowSizeEvent*) {
  ReleaseAll();
  UpdateSize();
  if (enabled_) Create();
}

bool CubeCaptureTarget::Create() {
  // An edge of 0 (a reference of one texel, or none) is no texture at all.
  if (size_ <= 0) return false;
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->GetThreadRenderContext() : nullptr;
  if (context == nullptr) return false;
  TextureDesc cubeDesc;
  cubeDesc.width = size_;
  cubeDesc.height = size_;
  cubeDesc.format = kCubeFormat;
  cubeDesc.renderTargetAttachment = 1;
  const bool cubeMade = cube_->AllocateCube(cubeDesc, nullptr);
  TextureDesc depthDesc;
  depthDesc.width = size_;
  depthDesc.height = size_;
  depthDesc.format = kDepthFormat;
  const bool depthMade = depthTexture_.AllocateLevels(depthDesc, nullptr, 0);
  colourTextures_.push_back(cube_.get());
  // A failure from here on leaves what was already made in place until ReleaseAll frees it.
  if (!cubeMade || !depthMade) return false;
  // The framebuffer of both, the first face attached until a pass picks one.
  RenderTarget& target = *renderTarget_;
  if (!target.CreateFramebuffer(size_, size_)) return false;
  // The faces are the holder's picture, drawn one at a time and read
  // whenever the holder needs them.
  target.flags = RenderTargetFlags::kKeepContents;
  RenderTarget::AttachColourList(target, colourTextures_, 0, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, *context);
  RenderTarget::AttachCubeFace(target, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X, *context);
  RenderTarget::AttachDepth(target, &depthTexture_, *context);
  target.width = size_;
  target.height = size_;
  target.mainColourTextures = target.colourTextures;
  target.mainDepthTexture = target.depthTexture;
  target.BindForEdit(*context);
  // The status query looks at the bound framebuffer, hence the bind before it and the return to
  // the cached one after it.
  const bool complete = Gl().CheckFramebufferStatusEXT(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  Gl().BindFramebufferEXT(GL_FRAMEBUFFER, context->cache.currentFramebufferName);
  target.created = complete;
  return complete;
}

}  // namespace hlx
