/*
 * Builds a sphere mesh and one capture target, then lends out read-back sets that draw against
 * that target's depth buffer. Setup has to run first, because CreateSet refuses to work without
 * the target. TakeSet moves a set from the free list to a holder and ReturnSet moves it back. The
 * setup_ counter ties them together: each set carries the number of the set-up that made it, and a
 * set with an older number is neither used nor put back in the list.
 */
#include "renderer/core/ProbeCapturePool.h"

#include <GL/glew.h>

#include <cmath>
#include <numbers>

#include "render/gl/GpuCapabilities.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/staging/ReadbackRing.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

// A reciprocal square root refined by one Newton step; a zero length stays 0.
float ReciprocalLength(float lengthSquared) {
  if (lengthSquared <= 0.0f) return 0.0f;
  const float r = 1.0f / std::sqrt(lengthSquared);
  // With lengthSquared = 4, r is 0.5 and the step gives 0.5 * 0.5 * (3 - 1) = 0.5, so an exact
  // root stays unchanged.
  return 0.5f * r * (3.0f - lengthSquared * r * r);
}

const GpuCapabilities* Caps() {
  const RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

RenderContext* CurrentContext() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? device->GetThreadRenderContext() : nullptr;
}

}  // namespace

ProbeCapturePool::ProbeCapturePool() = default;

ProbeCapturePool::~ProbeCapturePool() { Release(); }

void ProbeCapturePool::BuildSphere(std::vector<float>& positions, std::vector<float>& normals,
                                   std::vector<uint32_t>& indices) {
  constexpr int32_t S = kSegments;
  constexpr int32_t R = kRings;
  // kVertexCount has to cover both poles and R - 1 rings of S vertices, S * (R - 1) + 2 in all,
  // since put writes by index without a check.
  positions.assign(static_cast<size_t>(kVertexCount) * 3, 0.0f);
  normals.assign(static_cast<size_t>(kVertexCount) * 3, 0.0f);
  auto put = [&](int32_t v, float x, float y, float z) {
    float* p = &positions[static_cast<size_t>(v) * 3];
    p[0] = x;
    p[1] = y;
    p[2] = z;
    const float inverse = ReciprocalLength(x * x + y * y + z * z);
    float* n = &normals[static_cast<size_t>(v) * 3];
    n[0] = x * inverse;
    n[1] = y * inverse;
    n[2] = z * inverse;
  };
  const float pi = std::numbers::pi_v<float>;
  put(0, 0.0f, 1.0f, 0.0f);
  int32_t v = 1;
  // Rings 1 to R - 1 lie strictly between the poles. Ring r starts at vertex 1 + (r - 1) * S and
  // has no duplicate vertex at the seam.
  for (int32_t r = 1; r < R; ++r) {
    const float polar = pi * static_cast<float>(r) / static_cast<float>(R);
    const float ringRadius = std::sin(polar);
    const float y = std::cos(polar);
    for (int32_t s = 0; s < S; ++s) {
      const float azimuth = 2.0f * pi * static_cast<float>(s) / static_cast<float>(S);
      put(v++, std::cos(azimuth) * ringRadius, y, std::sin(azimuth) * ringRadius);
    }
  }
  put(v, 0.0f, -1.0f, 0.0f);
  indices.clear();
  indices.reserve(kIndexCount);
  auto tri = [&](int32_t a, int32_t b, int32_t c) {
    indices.push_back(static_cast<uint32_t>(a));
    indices.push_back(static_cast<uint32_t>(b));
    indices.push_back(static_cast<uint32_t>(c));
  };
  // The modulo closes the fan. With S = 4, the last triangle is 0, 1, 4. All triangles of the
  // sphere run counter-clockwise seen from outside, so a changed order here would turn faces
  // inside out.
  for (int32_t s = 0; s < S; ++s) tri(0, (s + 1) % S + 1, s + 1);
  for (int32_t b = 1; b <= R - 2; ++b) {
    // B is the first vertex of the upper ring and C of the lower one. With S = 4 and b = 1 they
    // are 1 and 5.
    const int32_t B = 1 + (b - 1) * S;
    const int32_t C = B + S;
    for (int32_t s = 0; s < S; ++s) {
      tri(B + s, B + (s + 1) % S, C + (s + 1) % S);
      tri(B + s, C + (s + 1) % S, C + s);
    }
  }
  // P is the bottom pole and L the start of the last ring. With S = 4 and R = 3 they are 9 and 5.
  const int32_t P = S * (R - 1) + 1;
  const int32_t L = S * (R - 2) + 1;
  for (int32_t s = 1; s <= S; ++s) tri(P, L + s % S, L + (s + 1) % S);
}

// A failed buffer or target does not stop the later steps; the result is true only when all of
// them worked.
bool ProbeCapturePool::Setup() {
  // Sets made from here on belong to this set-up.
  setup_ += 1;
  // 1-2. The sphere's CPU data; the interleaved vertex data stays zeroed for
  // whoever fills the buffer.
  vertexData_.assign(static_cast<size_t>(kVertexCount) * kVertexBytes, 0);
  BuildSphere(positions_, normals_, indices_);
  // 3-4. The sphere's buffers.
  if (sphereVertices_.name != 0) VertexBuffer::Release(sphereVertices_);
  // vertexData_ only supplies the size here; the null pointer means that no vertex data is handed
  // over.
  const bool vertices = GpuBuffer::Create(sphereVertices_, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
                                          static_cast<uint32_t>(vertexData_.size()), 0, nullptr);
  if (sphereIndices_.name != 0) IndexBuffer::Release(sphereIndices_);
  const bool indices = CreateIndexBuffer(sphereIndices_, static_cast<uint32_t>(indices_.size() * sizeof(uint32_t)),
                                         indices_.data(), GL_UNSIGNED_INT);
  // 5. The capture target: its depth buffer serves every set.
  captureTarget_ = std::make_shared<RenderTarget>();
  const bool target = RenderTarget::CreateRenderTarget(*captureTarget_, 6 * kFaceSize, kFaceSize, kCaptureFormat, 0, 0,
                                                       24, RenderTargetFlags::kDiscardContents);
  // 6. The free sets.
  bool sets = true;
  freeSets_.clear();
  freeSets_.reserve(kInitialSets);
  // Stops at the first failure but keeps the sets already made. The target above must exist by
  // now, as each set takes its depth from it.
  while (freeSets_.size() < kInitialSets) {
    std::shared_ptr<AmbientProbeCapture> handle;
    if (!CreateSet(handle)) {
      sets = false;
      break;
    }
    freeSets_.push_back(std::move(handle));
  }
  return vertices && indices && target && sets;
}

void ProbeCapturePool::Release() {
  // The free sets go before the target whose depth buffer they draw against.
  freeSets_.clear();
  if (sphereVertices_.name != 0) VertexBuffer::Release(sphereVertices_);
  if (sphereIndices_.name != 0) IndexBuffer::Release(sphereIndices_);
  if (captureTarget_) captureTarget_->ReleaseGpuObjects();
  captureTarget_.reset();
}

bool ProbeCapturePool::CreateSet(std::shared_ptr<AmbientProbeCapture>& handle) {
  // Cleared first, so every failure below leaves the caller with a null handle.
  handle.reset();
  RenderContext* context = CurrentContext();
  if (context == nullptr || !captureTarget_) return false;
  auto set = std::make_shared<AmbientProbeCapture>();
  set->poolSetup = setup_;
  set->readback = std::make_shared<ReadbackRing>(1, 6 * kFaceSize, kFaceSize, kSetFormat);
  RenderTarget* slot = set->readback->GetRenderSlot();
  if (!set->readback->created || slot == nullptr || slot->colourTextures.empty()) return false;
  // Every capture draws against the capture target's depth buffer.
  const GpuCapabilities* caps = Caps();
  // Where depth textures can be used, the slot takes the target's texture and mainDepthTexture is
  // kept equal to it. Otherwise the slot shares the target's depth-stencil through the other call.
  if (caps != nullptr && caps->hasDepthTextures && captureTarget_->depthTexture != nullptr) {
    if (slot->depthTexture != captureTarget_->depthTexture) {
      RenderTarget::AttachDepth(*slot, captureTarget_->depthTexture, *context);
      slot->mainDepthTexture = slot->depthTexture;
    }
  } else {
    RenderTarget::ShareDepthStencilCommand(*slot, *captureTarget_, *context);
  }
  handle = std::move(set);
  return true;
}

bool ProbeCapturePool::Usable(const AmbientProbeCapture* set) const {
  if (set == nullptr || !set->readback || set->poolSetup != setup_) return false;
  RenderTarget* slot = set->readback->GetRenderSlot();
  return slot != nullptr && !slot->colourTextures.empty();
}

bool ProbeCapturePool::TakeSet(std::shared_ptr<AmbientProbeCapture>& holder) {
  // A holder with a usable set keeps it, so repeated calls do not drain the free list.
  if (Usable(holder.get())) return true;
  if (freeSets_.empty()) return false;
  // Moved out before pop_back destroys the list's element.
  std::shared_ptr<AmbientProbeCapture> set = std::move(freeSets_.back());
  freeSets_.pop_back();
  // A stale set from the list is rebuilt in place. The holder is written only after that succeeds,
  // so a false result leaves it as it was.
  if (!Usable(set.get()) && !CreateSet(set)) return false;
  holder = std::move(set);
  return true;
}

void ProbeCapturePool::ReturnSet(std::shared_ptr<AmbientProbeCapture>& holder) {
  if (!holder) return;
  // A set of an earlier set-up goes with its holder: the free list already
  // holds the sets made for the device of now.
  if (holder->poolSetup != setup_) {
    holder.reset();
    return;
  }
  // Pending read-backs of the returned set are of no use to its next object.
  const GpuCapabilities* caps = Caps();
  if (holder->readback && caps != nullptr && caps->hasSyncObjects) {
    for (GpuFence& fence : holder->readback->fences) GpuFence::Delete(fence);
  }
  freeSets_.push_back(std::move(holder));
  // The holder ends up null on every path, so returning it twice cannot list a set twice.
  holder.reset();
}

}  // namespace hlx
