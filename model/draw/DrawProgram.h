// DrawProgram, DrawProgramSource, FeatureSet, ViewPass and RenderView: what
// draw submission needs of the scene renderer's programs and views, and the
// numbering of the shader features that program keys are made of.
//
// Feature f is bit f mod 64 of word f / 64 of a two-word key. A drawable's
// per-pass item (PassSlot) keeps the features it requests, the key it was
// last resolved with and a shared reference to the resolved DrawProgram; the
// program source (the scene renderer's program cache, above this folder)
// owns the programs and hands out shared references. Views and feature sets
// are plain values owned by the scene renderer for one view.
//
// Threads: the recording (main) thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "render/gl/GlStateCache.h"
#include "render/pipeline/PipelineState.h"
#include "render/views/ViewMatrices.h"

namespace hlx {

class RenderPassBase;
class RenderTarget;
class ShaderProgram;
struct ProgramVariant;
struct VertexLayout;

// Shader feature numbers.
inline constexpr uint32_t kFeatureGammaCorrectInputs = 7;
inline constexpr uint32_t kFeatureDebugTexelDensity = 14;
inline constexpr uint32_t kFeatureLowPrecision = 18;
inline constexpr uint32_t kFeatureIrradianceLighting = 19;
inline constexpr uint32_t kFeatureSpecularLighting = 22;
inline constexpr uint32_t kFeaturePointLighting = 24;
inline constexpr uint32_t kFeatureTextureAlbedoGlobal = 25;
inline constexpr uint32_t kFeatureDeferredShadows = 26;
inline constexpr uint32_t kFeatureSunlightDirectLighting = 27;
inline constexpr uint32_t kFeatureSunlightShadows = 28;
inline constexpr uint32_t kFeatureTranslucentShadows = 34;
inline constexpr uint32_t kFeatureLightScattering = 42;
inline constexpr uint32_t kFeatureVolumetricScattering = 44;
inline constexpr uint32_t kFeatureViewportMap = 46;
inline constexpr uint32_t kFeaturePointLightingVertexData = 47;
inline constexpr uint32_t kFeatureFogDistance = 48;
inline constexpr uint32_t kFeatureZa7Material = 50;
inline constexpr uint32_t kFeatureNormalMap = 52;
inline constexpr uint32_t kFeatureTextureAtlas = 54;
inline constexpr uint32_t kFeatureHdrScale = 55;
inline constexpr uint32_t kFeatureTextureAlphaUsage = 56;
inline constexpr uint32_t kFeatureAlphaEnabled = 57;
inline constexpr uint32_t kFeatureAnimationVertex = 62;
inline constexpr uint32_t kFeatureTint = 69;
inline constexpr uint32_t kFeatureSkyboxTransition = 70;
inline constexpr uint32_t kFeaturePushToFarplane = 72;
inline constexpr uint32_t kFeatureModelLod = 77;
inline constexpr uint32_t kFeaturePauseModelLod = 78;
inline constexpr uint32_t kFeatureForceLowModelLod = 79;
inline constexpr uint32_t kFeatureRefraction = 88;
inline constexpr uint32_t kFeatureSsao = 90;
inline constexpr uint32_t kFeatureStippleTransparencyCutout = 96;
inline constexpr uint32_t kFeatureCount = 99;

inline bool HasFeature(const uint64_t words[2], uint32_t feature) {
  return feature < 128 && ((words[feature / 64] >> (feature % 64)) & 1u) != 0;
}
inline void SetFeature(uint64_t words[2], uint32_t feature, bool on) {
  if (feature >= 128) return;
  const uint64_t bit = uint64_t{1} << (feature % 64);
  words[feature / 64] = on ? (words[feature / 64] | bit) : (words[feature / 64] & ~bit);
}

// Material kinds, held by value; the value doubles as the default queue slot.
inline constexpr int32_t kMaterialOpaque = 0;
inline constexpr int32_t kMaterialAlphaTested = 1;
inline constexpr int32_t kMaterialBlended = 2;

// A program as draw submission sees it: the key it was built for, its id in
// sort keys and whether it may be drawn with yet.
struct DrawProgram {
  uint64_t key[2] = {0, 0};
  uint16_t programId = 0;
  uint8_t ready = 0;
  std::shared_ptr<ShaderProgram> shader;  // null for programs not built on the GPU
  // The program cache's variant the shader belongs to (null for programs not
  // built on the GPU); the define blocks bind through it.
  std::shared_ptr<ProgramVariant> variant;
};

// The scene renderer's program cache.
class DrawProgramSource {
 public:
  virtual ~DrawProgramSource() = default;
  virtual std::shared_ptr<DrawProgram> FindProgram(const uint64_t key[2], int32_t variant,
                                                   const VertexLayout* layout, int32_t argumentA,
                                                   int32_t argumentB) = 0;
};

// One pass of a view.
struct ViewPass {
  uint32_t kind = 0;
  int32_t kind8Mode = 0;   // pass kind 8 only
  uint32_t slotMask = 0;   // pass kind 8 only
};

// The unit in which the scene is drawn: one camera with its frustum, one
// render target with its clear settings, its viewports and the ordered list
// of passes that draw it. Every pass is listed twice - as the pass object the
// view's drawing runs (passList, borrowed) and as the ViewPass submission
// reads (passes) - and its id is mirrored in bit (id & 31) of passMask.
// Views are plain records built on the caller's stack: Reset before use,
// Release (frees the heap storage of the lists) after the last drawing.
struct RenderView {
  static constexpr uint32_t kClearColour = 1;
  static constexpr uint32_t kClearDepth = 2;
  static constexpr uint32_t kClearStencil = 4;

  float cameraPosition[3] = {0, 0, 0};
  Matrix viewMatrix;        // its third column gives view depth
  Matrix projectionMatrix;
  InlineList<ViewPass, 8> passes;  // inline room for eight, as passList
  uint32_t passMask = 0;
  Matrix viewProjection;    // view applied first, then projection
  Frustum frustum;          // recomputed whenever the camera is set
  RenderTarget* target = nullptr;  // null: the view has no target of its own
  float clearColour[4] = {0, 0, 0, 0};
  uint32_t clearFlags = 0;
  float clearDepth = 1.0f;
  int32_t clearStencil = 0;
  InlineList<Viewport, 1> viewports;
  InlineList<RenderPassBase*, 8> passList;  // in execution order
  uint8_t skyBoxMapView = 0;
  uint8_t preparePasses = 0;  // passes do their occlusion work only when set
  // The sky's depth is the far plane itself, and it fills only what nothing
  // else covered. Set where the projection's near plane is so close that
  // the sky's own push towards the far plane (0.9999 of the clip depth)
  // falls in front of the world: a probe face (near 0.1, far 100000) puts
  // it some 2000 units out, nearer than the ground below its eye.
  uint8_t skyAtFarPlane = 0;
  float minObjectExtent = 0.0f;
  float objectExtentLimit = 0.0f;
  float stippleClipNear[2] = {0.0f, 0.01f};
  float stippleClipFar[2] = {0.0f, 0.01f};
  // Where the routine that runs the view's passes appends the id of every
  // pass it runs, in order (null: nothing is recorded). Borrowed; the owner
  // of the log clears it. The scene view points its main view at its own
  // log so that the frame's pass order can be read back.
  std::vector<int32_t>* passRunLog = nullptr;

  ViewMatrices Camera() const;
  // Every field to its empty value; frees nothing (Release first a view that
  // may hold heap storage).
  static void Reset(RenderView& view);
  // Appends the pass and sets bit (id & 31) of the mask; a pass may be added twice.
  static void AddPass(RenderView& view, RenderPassBase* pass);
  // Removes the last pass and clears its bit (nothing when empty).
  static void PopPass(RenderView& view);
  // Copies the camera and recomputes the frustum from it.
  static void SetCamera(RenderView& view, const ViewMatrices& camera);
  // Frees the heap storage of the pass and viewport lists.
  static void Release(RenderView& view);
};

// Every program takes the next value of this process-wide 16-bit counter as
// its id in sort keys; per-program tables are sized by the count.
uint16_t NextDrawProgramId();
uint32_t DrawProgramIdCount();

// What a view allows, and the pass parameters submission reads.
struct FeatureSet {
  uint64_t allowed[2] = {~uint64_t{0}, ~uint64_t{0}};
  float fogDistance = 0.0f;
  float shadowDistance = 0.0f;

  bool Allows(uint32_t feature) const { return HasFeature(allowed, feature); }
  // key = requested AND allowed, both words.
  void MaskItem(const uint64_t requested[2], uint64_t key[2]) const {
    key[0] = requested[0] & allowed[0];
    key[1] = requested[1] & allowed[1];
  }
};

}  // namespace hlx
