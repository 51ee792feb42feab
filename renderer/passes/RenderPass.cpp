/*
 * Runs the occlusion read-back of a scene pass and draws its queues with the result.
 * CaptureOcclusionImage fills a ring slot during a frame; a later Prepare decodes the newest
 * finished slot, and DrawList tests record boxes against the stable copy, so culling works from an
 * image of an earlier moment. IsActive gates the decoding: it needs the pass switched on, enough
 * queued batches, the global read-back flag and a complete ring. If one of these fails, records
 * can still be drawn, only without fresh occlusion data.
 */
#include "renderer/passes/RenderPass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "lighting/shadows/ShadowPass.h"
#include "render/gl/RenderDevice.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

std::atomic<uint32_t> gSceneFrameNumber{0};

namespace {

constexpr int32_t kFormatRgba8 = 7;
constexpr int32_t kFormatBgra = 30;
constexpr int32_t kReadbackSlots = 3;

const GpuCapabilities* Caps() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr ? &device->capabilities : nullptr;
}

}  // namespace

bool OcclusionReadbackSupported() { return SupportsAsyncReadback(); }

// At frame 100 a change in frame 96 still counts and one in frame 95 does not.
bool OcclusionReadback::ChangedRecently() const { return changeFrame > gSceneFrameNumber.load() - 5u; }

// Reloads the shared culler from the view and the current image size on each call, so a resize or
// release is picked up at once. Negative sizes become 0 before the unsigned cast.
bool OcclusionReadback::IsBoxVisible(const OcclusionBox& box, const RenderView& view, float extentScale) {
  OcclusionCamera camera;
  camera.viewProjection = view.viewProjection;
  camera.minHalfExtent = view.minObjectExtent;
  camera.enlargementLimit = view.objectExtentLimit;
  culler.depthThreshold = depthMinimum;
  culler.depthBuffer = &images;
  culler.width = static_cast<uint32_t>(std::max(width, 0));
  culler.height = static_cast<uint32_t>(std::max(height, 0));
  return culler.IsVisible(box, camera, extentScale);
}

void OcclusionReadback::ShowDebugImage() {
  if (debugView != 0 && images.debugTexture.name != 0) images.UploadDebugView();
}

void OcclusionReadback::DecodeRgba(const uint8_t* texels, size_t texelCount, float* out) {
  for (size_t i = 0; i < texelCount; ++i) {
    const uint8_t* t = texels + i * 4;
    // Each value is split into a coarse and a fine byte, then inverted so that nearer is larger:
    // bytes 127 and 0 give 1 - 0.5 = 0.5. A coarse byte of 255 lands slightly below 0.
    out[i * 2] = 1.0f - (t[0] * kDepthScaleR + t[1] * kDepthScaleG);
    out[i * 2 + 1] = 1.0f - (t[2] * kDepthScaleR + t[3] * kDepthScaleG);
  }
}

void OcclusionReadback::DecodeBgra(const uint8_t* texels, size_t texelCount, float* out) {
  for (size_t i = 0; i < texelCount; ++i) {
    const uint8_t* t = texels + i * 4;
    // Bytes 0 and 2 trade places compared with DecodeRgba, so both functions give the same floats
    // for the same image.
    out[i * 2] = 1.0f - (t[2] * kDepthScaleR + t[1] * kDepthScaleG);
    out[i * 2 + 1] = 1.0f - (t[0] * kDepthScaleR + t[3] * kDepthScaleG);
  }
}

RenderPass::RenderPass(int32_t id, GlobalRTManager* rtManager)
    : RenderPassBase(id), DeviceResource(1), manager(rtManager) {}

RenderPass::~RenderPass() {
  // Calls the non-virtual release on purpose of safety in destruction: by now the derived part is
  // gone, so an override of ReleaseRenderTargets would not run, and a derived pass has to free its
  // own targets itself.
  ReleaseOcclusionTargets();
  readbackTarget.reset();
}

void RenderPass::CountPrepare() {
  readback.frameCounter += 1;
  if (readback.frameCounter > 16) {
    readback.frameCounter = 0;
    std::atomic<int32_t>* counters[3] = {&readback.culler.tested, &readback.culler.rasterised,
                                         &readback.culler.visible};
    for (int i = 0; i < 3; ++i) {
      // Integer division drops the fraction: a total of 40 is published as 2.
      readback.testAverages[i].store(static_cast<uint32_t>(counters[i]->load()) / 16u);
      counters[i]->store(0);
    }
  }
}

void RenderPass::Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) {
  CountPrepare();
  // A view that does not prepare passes leaves the batch verdict and the images of the last
  // preparing view in place.
  if (view.preparePasses != 0) UpdateOcclusion(view, lists);
}

// Kind 0 releases and kind 1 restores; other kinds are ignored. The enabled flag is untouched by
// the release, which is how the restore knows whether to rebuild.
void RenderPass::OnDeviceReset(int32_t kind) {
  if (kind == 0) {
    ReleaseRenderTargets();
  } else if (kind == 1) {
    RestoreRenderTargets();
  }
}

void RenderPass::SetEnabled(bool on) {
  // Only a real change of state acts, so repeated calls neither rebuild nor release anything.
  if (enabled != 0 && !on) {
    enabled = 0;
    ReleaseOcclusionTargets();
  } else if (enabled == 0 && on) {
    enabled = 1;
    SetUpRenderTargets();
  }
}

bool RenderPass::IsActive() const {
  return enabled != 0 && hasEnoughBatches != 0 && gOcclusionAsyncReadback.load() && readbackTarget != nullptr;
}

bool RenderPass::IsActiveForView(const RenderView& view) const { return IsActive() && view.preparePasses != 0; }

void RenderPass::SetUpRenderTargets() {
  const std::string name = GetOcclusionName();
  // Without support no ring is made, and the null ring keeps IsActive false even though the pass
  // counts as enabled.
  if (OcclusionReadbackSupported()) CreateOcclusionTarget(name, kReadbackWidth, kReadbackHeight);
}

void RenderPass::CreateOcclusionTarget(const std::string& name, int32_t w, int32_t h) {
  // Two values per texel: the width must be even and positive.
  if (w <= 0 || h <= 0 || (w & 1) != 0) return;
  readback.width = w;
  readback.height = h;
  const size_t values = static_cast<size_t>(w) * static_cast<size_t>(h);
  OcclusionDepthBuffer& images = readback.images;
  GlTexture::Release(images.debugTexture);
  images.width = w;
  images.height = h;
  // resize fills only added elements, so rebuilding at the same size keeps the previous contents.
  // New elements start at 0, the far end of the inverted depth.
  images.depth.resize(values, 0.0f);
  images.secondDepth.resize(values, 0.0f);
  images.debugTexture.Allocate2D(w, h, OcclusionDepthBuffer::kDebugFormat, 1);
  const bool supported = OcclusionReadbackSupported();
  // This can turn the flag off but never back on.
  gOcclusionAsyncReadback.store(gOcclusionAsyncReadback.load() && supported);
  const GpuCapabilities* caps = Caps();
  // The choice matters again in UpdateOcclusion, where the format reported with the image selects
  // the decoder. Unknown capabilities fall to the BGRA side.
  readbackFormat = caps != nullptr && caps->vendor == kGpuVendorI ? kFormatRgba8 : kFormatBgra;
  // The ring makes its own slot targets; a ring that could not make all of
  // them is given up and the pass runs without read-back.
  readbackTarget = std::make_unique<ReadbackRing>(kReadbackSlots, w / 2, h, readbackFormat, manager, name);
  if (!readbackTarget->created) {
    readbackTarget.reset();
    return;
  }
  for (const std::shared_ptr<RenderTarget>& target : readbackTarget->framebuffers) {
    for (GlTexture* texture : target->colourTextures) {
      // One texel packs two neighbouring values, so filtering would mix value 0 with value 2
      // rather than with value 1.
      if (texture != nullptr) texture->ApplyNearestClampSampler();
    }
  }
}

void RenderPass::ReleaseOcclusionTargets() {
  readbackTarget.reset();
  GlTexture::Release(readback.images.debugTexture);
  // A zero size makes later box tests hand the culler an empty image, although the float arrays
  // keep their contents.
  readback.width = 0;
  readback.height = 0;
}

void RenderPass::UpdateOcclusion(const RenderView& view, DrawQueueTable& lists) {
  size_t count = 0;
  if (passId >= 0 && static_cast<uint32_t>(passId) < DrawQueueTable::kPassKinds) {
    for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
      count += lists.Queue(static_cast<uint32_t>(passId), slot).Size();
    }
  }
  // Must be settled before the check below, because IsActive reads it. A count equal to the
  // minimum is enough.
  hasEnoughBatches = static_cast<int64_t>(count) >= minimumBatchCount ? 1 : 0;
  if (!IsActiveForView(view)) return;
  ReadbackImage image;
  readbackTarget->Read(image);
  OcclusionDepthBuffer& images = readback.images;
  const int32_t w = readback.width;
  const int32_t h = readback.height;
  const size_t values = static_cast<size_t>(w) * static_cast<size_t>(h);
  const size_t needed = values * 2;  // bytes: four per texel of two values
  // For 192 x 108 values the image must hold 41472 bytes (96 x 108 texels of four). A reported
  // size of zero or less means no size to compare, and the check passes.
  if (image.data != nullptr && images.secondDepth.size() >= values && images.depth.size() >= values &&
      (image.byteSize <= 0 || static_cast<size_t>(image.byteSize) >= needed)) {
    float* latest = images.secondDepth.data();
    const size_t texelsPerRow = static_cast<size_t>(w / 2);
    for (int32_t row = 0; row < h; ++row) {
      const uint8_t* texels = image.data + static_cast<size_t>(row) * texelsPerRow * 4;
      float* out = latest + static_cast<size_t>(row) * w;
      if (image.format == kFormatBgra) {
        OcclusionReadback::DecodeBgra(texels, texelsPerRow, out);
      } else {
        OcclusionReadback::DecodeRgba(texels, texelsPerRow, out);
      }
    }
    float lowest = 1.0f;
    // Decoded values can be slightly negative, hence the very low start. With no values at all the
    // range becomes 0 - 1 = -1 and the image is rejected below.
    float highest = values > 0 ? -3.402823466e38f : 0.0f;
    for (size_t i = 0; i < values; ++i) {
      lowest = std::min(lowest, latest[i]);
      highest = std::max(highest, latest[i]);
    }
    // The minimum follows each decoded image, while the stable copy changes only when the range is
    // wide enough: 0.10 to 0.14 keeps the old copy, 0.10 to 0.20 replaces it. A run of flat images
    // therefore also lets ChangedRecently lapse.
    readback.depthMinimum = lowest;
    if (highest - lowest > 0.05f) {
      readback.changeFrame = gSceneFrameNumber.load();
      std::copy(latest, latest + values, images.depth.begin());
    }
  }
  // Unmapping and freeing wait until here because the decoding above reads straight from this
  // memory.
  if (image.data != nullptr && ReadbackRing::ReadsMappedBuffer()) readbackTarget->UnmapRead();
  if (image.ownsData) std::free(const_cast<uint8_t*>(image.data));
}

void RenderPass::PrepareSubList(DrawQueueTable& lists, uint32_t subList) const {
  if (passId < 0 || static_cast<uint32_t>(passId) >= DrawQueueTable::kPassKinds || subList >= DrawQueueTable::kSlots) {
    return;
  }
  DrawQueue& queue = lists.Queue(static_cast<uint32_t>(passId), subList);
  // firstWord marks a queue already re-keyed since the table's last release.
  if ((queue.sortMode != 2 && queue.sortMode != 3) || queue.firstWord != 0) return;
  const uint32_t programs = DrawProgramIdCount();
  std::vector<float> sums(programs, 0.0f);
  std::vector<uint16_t> counts(programs, 0);
  auto group = [](uint64_t key) { return static_cast<uint32_t>((key >> 40) & 0xFFFF); };
  for (const DrawQueueEntry& entry : queue.entries) {
    const uint32_t g = group(entry.key);
    if (g >= programs || entry.record == nullptr) continue;
    sums[g] += entry.record->SortDepth();
    counts[g] = static_cast<uint16_t>(counts[g] + 1);
  }
  for (uint32_t g = 0; g < programs; ++g) {
    if (counts[g] != 0) sums[g] = sums[g] / static_cast<float>(counts[g]);
  }
  for (DrawQueueEntry& entry : queue.entries) {
    const uint32_t g = group(entry.key);
    const float average = g < programs ? sums[g] : 0.0f;
    const double rounded = static_cast<double>(average) + 0.5;
    // The bounds keep the cast within 64 bits, and a NaN fails them and becomes 0.
    const uint64_t r = rounded > 0.0 && rounded < 1.8e19 ? static_cast<uint64_t>(rounded) & 0xFFFF : 0;
    uint64_t value;
    if (queue.sortMode == 2) {
      value = average > 0.0f ? r : 0;
    } else {
      // Mode 3 mirrors mode 2 so that the order of depths is reversed: an average of 12.4 rounds
      // to 12, which gives 12 in mode 2 and 65523 here. Groups without a positive average get
      // 65535.
      value = average > 0.0f ? 0xFFFF - r : 0xFFFF;
    }
    // Only the 16 bits of the group change; the key bits above still outrank the depth and those
    // below still break ties.
    entry.key = (entry.key & ~(0xFFFFull << 40)) | (value << 40);
  }
  queue.firstWord = 1;
}

size_t RenderPass::DrawList(QueueDrawArguments arguments, RenderView& view, DrawQueueTable& lists, float extentScale,
                            uint32_t subList, bool occlusionTest, const ShadowPass* receiverGrid) {
  size_t drawn = 0;
  if (passId < 0 || static_cast<uint32_t>(passId) >= DrawQueueTable::kPassKinds || subList >= DrawQueueTable::kSlots) {
    return drawn;
  }
  // Re-keying has to come before the sort, which would otherwise order by program id.
  PrepareSubList(lists, subList);
  lists.SortQueue(static_cast<uint32_t>(passId), subList);
  std::vector<DrawQueueEntry>& entries = lists.Queue(static_cast<uint32_t>(passId), subList).entries;
  arguments.passKind = static_cast<uint32_t>(passId);
  // Indexed: a Draw slot may file into another queue of the table.
  for (size_t i = 0; i < entries.size(); ++i) {
    DrawItem* record = entries[i].record;
    if (record == nullptr) continue;
    const bool neverTested = entries[i].dataFlags != nullptr && (*entries[i].dataFlags & kNeverOcclusionTested) != 0;
    if (occlusionTest && !neverTested) {
      Obb box;
      // A record that cannot supply a box is drawn untested; the receiver grid below treats it the
      // same way.
      if (record->OcclusionBounds(box)) {
        OcclusionBox bounds;
        for (int a = 0; a < 3; ++a) {
          bounds.centre[a] = (&box.centre.x)[a];
          bounds.halfExtents[a] = (&box.halfExtents.x)[a];
          for (int c = 0; c < 3; ++c) bounds.axes[a][c] = box.axes.At(a, c);
        }
        if (!readback.IsBoxVisible(bounds, view, extentScale)) continue;
      }
    }
    if (receiverGrid != nullptr) {
      Obb box;
      if (record->OcclusionBounds(box) && !receiverGrid->ReceiverGridKeeps(box)) continue;
    }
    // Set only after both tests, so a skipped record is not marked as drawn.
    if (entries[i].dataFlags != nullptr) *entries[i].dataFlags |= kDrawExecutedFlag;
    record->Draw(arguments);
    drawn += 1;
  }
  return drawn;
}

void RenderPass::CaptureOcclusionImage(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view,
                                       DrawQueueTable& lists, GlTexture* depthTexture) {
  // Either null simply means no capture. The draw must precede ReadImage, which fetches the slot
  // just drawn.
  if (readbackTarget == nullptr || depthTexture == nullptr) return;
  DrawOcclusionImage(renderer, defines, view, lists, depthTexture);
  readbackTarget->ReadImage();
}

void RenderPass::UpdatePassStamps(int32_t id, DrawQueueTable& lists) const {
  if (id < 0 || static_cast<uint32_t>(id) >= DrawQueueTable::kPassKinds) return;
  // Activity is that of this pass, even when `id` names another pass's queues.
  const bool active = IsActive();
  const uint32_t frame = gSceneFrameNumber.load();
  for (uint32_t slot = 0; slot < DrawQueueTable::kSlots; ++slot) {
    for (DrawQueueEntry& entry : lists.Queue(static_cast<uint32_t>(id), slot).entries) {
      if (entry.passStamps == nullptr) continue;
      uint32_t& stamp = entry.passStamps[id];
      // At frame 100 a stamp of 98 becomes 130, 99 becomes 100, and 130 stays until frame 131
      // moves it on to 131. Entries sharing one stamp are harmless: the second visit finds 100 and
      // changes nothing.
      if (!active || stamp < frame - 1u) {
        stamp = frame + kUntestedFrames;
      } else if (stamp == frame - 1u) {
        stamp = frame;
      }
    }
  }
}

}  // namespace hlx
