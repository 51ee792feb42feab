// RenderPass and OcclusionReadback: the base of the scene passes that own
// render targets, with their occlusion read-back.
//
// A pass can draw a small image of the scene's depth (192 x 108 values, two
// per RGBA8 texel) into a ring of three CPU-readable slots, decode the
// newest finished one into floats (1 - depth: larger is nearer), keep the
// smallest value and - when the image's range is wide enough to mean
// something - a stable copy that the box test reads. A pass is switched on
// and off as a whole: its targets are made on switch-on and after a device
// reset, released on switch-off and before a reset. DrawList sorts one
// sub-list of the pass's block and draws its records, skipping those the
// stable image proves hidden.
//
// The pass owns its read-back ring and images; the render-target manager is
// borrowed. Main thread only; the box-test counters are atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "render/culling/OcclusionCuller.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "render/passes/RenderPassBase.h"
#include "render/resources/DeviceResource.h"
#include "render/staging/ReadbackRing.h"

namespace hlx {

class GlTexture;
class GlobalRTManager;
class ShadowPass;

// The application's frame number, incremented once per frame; passes use it
// for stamps and change frames.
extern std::atomic<uint32_t> gSceneFrameNumber;

// Whether the device can read occlusion images back without stalling.
bool OcclusionReadbackSupported();

struct OcclusionReadback {
  static constexpr float kDepthScaleR = 0.003937008f;     // 1 / 254
  static constexpr float kDepthScaleG = 1.5439247e-5f;    // 1 / (254 x 255)

  uint8_t debugView = 0;  // when set, AfterDraw refreshes the debug image
  // The images and the box test: culler.nearMin/nearMax is the always-visible
  // box, images.depth the stable image, images.secondDepth the latest,
  // images.debugTexture the debug image.
  OcclusionDepthBuffer images{0, 0};
  OcclusionCuller culler;
  float depthMinimum = 3.402823466e38f;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t changeFrame = 0;
  std::atomic<uint32_t> testAverages[3] = {0, 0, 0};
  uint32_t frameCounter = 0;

  // The stable image changed within the last five frames.
  bool ChangedRecently() const;
  // False only when the stable image proves the box hidden.
  bool IsBoxVisible(const OcclusionBox& box, const RenderView& view, float extentScale);
  // Uploads sqrt(value) x 4 of the stable image when the debug view is on.
  void ShowDebugImage();
  // Two values per texel of 4 bytes; RGBA and BGRA byte orders.
  static void DecodeRgba(const uint8_t* texels, size_t texelCount, float* out);
  static void DecodeBgra(const uint8_t* texels, size_t texelCount, float* out);
};

class RenderPass : public RenderPassBase, public DeviceResource {
 public:
  static constexpr int32_t kReadbackWidth = 192;
  static constexpr int32_t kReadbackHeight = 108;

  RenderPass(int32_t id, GlobalRTManager* manager);
  ~RenderPass() override;

  // Statistics step, then the read-back update when the view prepares passes.
  void Prepare(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists) override;

  virtual void SetUpRenderTargets();
  virtual std::string GetOcclusionName() const = 0;
  virtual void RestoreRenderTargets() {
    if (enabled) SetUpRenderTargets();
  }
  virtual void ReleaseRenderTargets() { ReleaseOcclusionTargets(); }
  void ReleaseGpuObjects() override { ReleaseRenderTargets(); }
  void OnDeviceReset(int32_t kind) override;

  void SetEnabled(bool on);
  bool IsActive() const;
  bool IsActiveForView(const RenderView& view) const;
  // Makes the read-back ring, its images and debug image (W x H values).
  void CreateOcclusionTarget(const std::string& name, int32_t width, int32_t height);
  // Drops the ring and the debug image; the images and minimum stay.
  void ReleaseOcclusionTargets();
  // Batch count, then decode of the newest finished read-back image.
  void UpdateOcclusion(const RenderView& view, DrawQueueTable& lists);
  // The frame statistics step every Prepare begins with.
  void CountPrepare();

  // Re-keys a queue of sort mode 2 or 3 by its programs' average depths,
  // once per release of the table.
  void PrepareSubList(DrawQueueTable& lists, uint32_t subList) const;
  // Sorts one queue of the pass's kind and draws its records with the
  // arguments (whose passKind becomes the pass id), skipping those the
  // stable image proves hidden when occlusionTest is set. Returns the
  // number of records drawn. With `receiverGrid`, a record whose box that
  // cascade's receiver grid proves to shade nothing visible is skipped too.
  size_t DrawList(QueueDrawArguments arguments, RenderView& view, DrawQueueTable& lists, float extentScale,
                uint32_t subList, bool occlusionTest, const ShadowPass* receiverGrid = nullptr);
  // Draws `depthTexture` into the current slot of the read-back ring with
  // the renderer's depth copy pass; the caller reads the slot back after.
  void DrawOcclusionImage(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view, DrawQueueTable& lists,
                          GlTexture* depthTexture);
  // The occlusion image of `depthTexture`, drawn and then read back.
  void CaptureOcclusionImage(SceneRenderer* renderer, EffectDefineSet* defines, RenderView& view,
                             DrawQueueTable& lists, GlTexture* depthTexture);
  // An object that comes back into a pass after a gap (or while the pass
  // cannot cull) is drawn without occlusion tests for this many frames.
  static constexpr uint32_t kUntestedFrames = 30;
  // Stamps of the owners of every entry of pass `id`'s ten queues: with the
  // pass inactive, frame + kUntestedFrames; else a stamp more than one frame
  // old becomes frame + kUntestedFrames, one frame old becomes frame, a
  // newer one stays.
  void UpdatePassStamps(int32_t id, DrawQueueTable& lists) const;

  // The end of AfterDraw of the culling passes: the debug image follows the
  // stable image while the pass is enabled and has enough batches (only
  // the read-back size is checked when `sizeOnly`).
  void RefreshDebugImage(bool sizeOnly);

  OcclusionReadback readback;
  std::unique_ptr<ReadbackRing> readbackTarget;
  uint8_t enabled = 0;
  uint8_t hasEnoughBatches = 1;
  int32_t minimumBatchCount = 0;
  GlobalRTManager* manager = nullptr;
  int32_t readbackFormat = 7;
};

}  // namespace hlx
