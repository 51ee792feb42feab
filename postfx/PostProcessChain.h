// PostProcessChain: turns the rendered high-dynamic-range scene (a colour
// texture, optionally a depth texture) into the image that reaches the
// screen or an interface sprite. It works out which intermediate images the
// active effects need (a copy with depth, half- and quarter-size copies,
// depth pyramids, the average luminance), makes them once per run, then runs
// the active effects in order, ping-ponging between two pooled work
// targets, the last effect writing straight into the caller's output.
//
// The chain belongs to the scene renderer, which builds it at construction
// and on every reconfiguration (Build) and drops its GPU objects through
// ReleaseResources. The renderer is reached through PostProcessHost. Every
// intermediate target is taken from the renderer's GlobalRTManager by name
// and handed back at the end of the run.
//
// The host and its GlobalRTManager outlive the chain: the chain's
// destructor hands its pooled targets back to that manager.
//
// Main thread only; GL work goes through the render context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/CameraMatrices.h"
#include "core/math/Transitions.h"
#include "postfx/BlurFilters.h"
#include "postfx/FullScreenPass.h"
#include "postfx/PostEffect.h"
#include "render/passes/ScreenQuadMesh.h"

namespace hlx {

class AverageLuminance;
class GlobalRTManager;
class PostProcessChain;

// The chain's timed values are the frame clock's FloatTransitions; a
// constant one holds its value at once.
struct TimedFloat : FloatTransition {
  static FloatTransition Constant(float value) {
    FloatTransition t;
    t.Settle(value);
    t.startValue = value;
    return t;
  }
};

// What the chain needs of its scene renderer.
class PostProcessHost : public PostUniformBlockBinder {
 public:
  virtual GlobalRTManager& PostRenderTargets() = 0;
  // The frame clock (milliseconds) at which timed values are read.
  virtual uint64_t PostFrameTime() = 0;
  // Empties the renderer's post-process settings stack and pushes its
  // default record, which applies it to the chain at once.
  virtual void ResetPostProcessSettings(PostProcessChain& chain) = 0;
};

// The chain's head of a settings record: the six timed values and the
// eye-adaptation switch, in this order.
struct PostChainSettings {
  FloatTransition minBlackLuminance;
  FloatTransition maxWhiteLuminance;
  FloatTransition exposureKey;
  FloatTransition minAutoExposure;
  FloatTransition maxAutoExposure;
  FloatTransition exposureSpeed;
  bool eyeAdaptation = true;

  // The values of the default record.
  static PostChainSettings Defaults();
};

class PostProcessChain {
 public:
  PostProcessChain();
  ~PostProcessChain();
  PostProcessChain(const PostProcessChain&) = delete;
  PostProcessChain& operator=(const PostProcessChain&) = delete;

  // (Re)creates the average-luminance stage, the chain's programs and the
  // five effects, applies the default settings and has the host reset its
  // settings stack. True when every program was built.
  bool Build(PostProcessHost& host, RenderContext& context);
  // Appends an effect unless it is in the list already, then sorts by
  // order, highest first, keeping the insertion order among equals.
  void AddEffect(const std::shared_ptr<PostEffect>& effect);
  // Post-processes `sceneColour` into `output` (null: the back buffer);
  // `viewport` is where the result lands in `output`; `timeDelta` is the
  // frame time in seconds used by eye adaptation.
  void Run(RenderContext& context, RenderTarget* output, GlTexture* sceneColour, GlTexture* sceneDepth,
           const Viewport& viewport, float timeDelta, const CameraMatrices& camera);
  // Drops every program and pooled target; the next Build or
  // RecreateResources makes them again.
  void ReleaseResources();
  // After a device reset: the average-luminance stage, the chain's programs
  // and each effect's programs made again, keeping the effects, their
  // settings and the chain's settings. True when every program was built;
  // false, changing nothing, before the first Build.
  bool RecreateResources();

  // The effect of a kind, or null.
  PostEffect* FindEffect(int32_t kind) const;
  template <class T>
  T* Find(int32_t kind) const {
    return static_cast<T*>(FindEffect(kind));
  }
  // The union of the active effects' requirements, widened: average
  // luminance adds the downsample, a depth pyramid adds depth.
  uint32_t ActiveRequirements() const;
  float ValueNow(const FloatTransition& value) const;
  BlurServices Services() const;

  // The head of the settings record, copied whenever a record is applied.
  PostChainSettings settings;

  PostProcessHost* host = nullptr;
  RenderContext* context = nullptr;
  GlobalRTManager* targets = nullptr;
  std::vector<std::shared_ptr<PostEffect>> effects;
  std::shared_ptr<RenderTarget> resolveTarget;
  std::shared_ptr<RenderTarget> source;
  std::shared_ptr<RenderTarget> destination;
  RenderTargetArray downsampleTargets;
  RenderTargetArray depthMinTargets;
  RenderTargetArray depthMaxTargets;
  std::unique_ptr<ScreenQuadMesh> quad;  // made when the chain is built: it uploads at once
  BlitTexture blit;
  DepthDownsample depthDownsample;
  std::shared_ptr<ShaderProgram> brightPassProgram;
  int32_t brightPassOperator = -1;
  GaussianBlur gaussianBlur;
  KawaseBlur kawaseBlur;
  DualFilteringBlur dualFilteringBlur;
  std::unique_ptr<AverageLuminance> averageLuminance;
  CameraMatrices camera;

  // What the last run did, for the callers' diagnostics.
  struct RunRecord {
    uint32_t requirements = 0;
    bool copiedScene = false;
    bool blitOnly = false;
    std::vector<int32_t> executed;  // kinds, in run order
  };
  RunRecord lastRun;

 private:
  void CreateResolveTarget(RenderContext& context);
  void ReturnTargets();

  std::vector<PostEffect*> activeEffects_;  // the run's active effects, kept for the storage
};

}  // namespace hlx
