// SceneView: the per-world state of drawing the world for one camera, kept
// from frame to frame, and SceneView::Render, the frame's drawing of it.
//
// Render builds the main view (viewport, camera, stippling and object-size
// limits, occlusion work only for full views), collects the nodes of the
// scene that the main view sees (on the renderer's thread pool, into the
// scene's view state), decides between forward and
// deferred drawing, switches the defines that follow from the target, hands
// the main camera to the renderer, runs the main view's passes in their
// fixed order and writes the camera history the next frame compares with.
// Steps whose passes the renderer does not have yet are left out of the
// pass lists; nothing is drawn in their place.
//
// It is its world's scene instance: the world's game view draws the
// world's current one, made through the world (World::AddSceneInstance).
// The state belongs to its world; the renderer, the defines and the target
// are borrowed. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/math/Frustum.h"
#include "core/math/Matrix.h"
#include "core/math/Vector.h"
#include "lighting/scene/VisibleNodes.h"
#include "lighting/shadows/ShadowCasterCull.h"
#include "lighting/state/SceneEnvironment.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "renderer/objects/RenderObjectList.h"
#include "render/gl/GlStateCache.h"
#include "render/views/ViewMatrices.h"
#include "world/update/SceneInstance.h"

namespace hlx {

class EffectDefineSet;
class EnvironmentProbeManager;
class RenderTarget;
class Scene;
class SceneRenderer;
class World;
struct SkyState;
struct SquareEnvironment;

// What decides the frame's mode.
struct DeferredInputs {
  bool depthTextures = false;
  bool hasTarget = false;
  bool hasGbuffer = false;
  bool sameSize = false;       // target and G-buffer of one width and height
  bool ssaoRequested = false;  // "SSAO" or "HBAO"
};

// Deferred only when every input holds; forward otherwise.
bool DrawsDeferred(const DeferredInputs& inputs);

class SceneView final : public SceneInstance {
 public:
  static constexpr uint32_t kCheapView = 1;  // flags bit 0: probe capture, cube faces

  // No record of the scene reads the tables' record arrays: none are made.
  explicit SceneView(SceneRenderer* sceneRenderer) : renderer(sceneRenderer) {
    queueTables.InitQueues(sceneRenderer, nullptr, 0);
  }

  // Draws the world for one camera into target (may be null). visibilityIndex
  // -1 is an ordinary view (visibility class 1), otherwise the class itself.
  static void Render(SceneView& sceneView, RenderTarget* target, World* world, int32_t frameNumber,
                     int32_t visibilityIndex, EffectDefineSet& defines, const ViewMatrices& camera,
                     const Viewport& viewport, uint32_t flags);

  // The main view of a call, as Render builds it before any pass is added.
  static void BuildMainView(RenderView& view, const ViewMatrices& camera, const Viewport& viewport, uint32_t flags);
  // The visibility class of a visibility index.
  static int32_t VisibilityClass(int32_t visibilityIndex) { return visibilityIndex == -1 ? 1 : visibilityIndex; }
  // What the visibility step walks for a view: its frustum and camera, with
  // the visibility class as both the view kind and its reference (the main
  // view stands on its own).
  static CollectionView MainCollectionView(const RenderView& view, int32_t visibilityClass);
  // The visibility step: empties the scene's visible entries (keeping their
  // storage) and fills them with the drawable nodes under the scene's root
  // that the view sees, walked on the renderer's thread pool. Without a
  // scene or a renderer nothing is collected.
  static void CollectVisibleEntries(SceneView& sceneView, const RenderView& view, int32_t frameNumber,
                                    int32_t visibilityClass);
  // The same walk for any view of the scene into `out` (emptied first,
  // storage kept): the secondary views collect what their own camera sees.
  static void CollectEntries(SceneView& sceneView, const RenderView& view, int32_t frameNumber,
                             int32_t visibilityClass, std::vector<VisibleEntry>& out);
  // The environment of the camera's area: the record of the world's square
  // under the camera (x, z) drives the sun, the distance fog and the light
  // scattering of `defines` and the renderer's colour-grading blend (each
  // started as a transition when the record changes, evaluated at `nowMs`
  // every call, the grading handed on to the post-process settings).
  // A square not built yet keeps the environment applied last. The world's
  // pending override from the server is taken on the first call after it
  // arrives. The global environment cube follows the sky box's cube, and
  // the world's squares refresh their lighting when an environment applies
  // at once or (with the lighting-refresh flag) once the sky has faded to it.
  static void UpdateEnvironment(SceneView& sceneView, World* world, EffectDefineSet& defines, float cameraX,
                                float cameraZ, float viewDistance, uint64_t nowMs);
  static void UpdateEnvironment(SceneView& sceneView, const SquareEnvironment* square, int32_t squareX,
                                int32_t squareZ, EffectDefineSet& defines, float cameraX, float cameraZ,
                                float viewDistance, uint64_t nowMs);
  // The global environment cube's step of the frame: with a sky box and
  // environment mapping on, the cube map follows the sky box's cube id
  // (cross-fading over 5000 ms when it changes) through the renderer's host.
  // False when the step does not run.
  static bool UpdateEnvironmentCube(SceneView& sceneView, EffectDefineSet& defines, uint64_t nowMs);
  // What the main draw clears its target to: the fog colour evaluated last
  // (alpha kept within 0..1); (0, 0, 0, 0) without a fog block.
  static void MainClearColour(const EffectDefineSet& defines, float out[4]);

  SceneRenderer* renderer = nullptr;
  // The scene whose nodes the views collect (null: none); its owner sets it
  // before each call, since clearing the scenes replaces the current one.
  Scene* scene = nullptr;
  // The view's sky state (null: none), borrowed from its owner: the
  // environment of the camera's area hands it its sky model.
  SkyState* sky = nullptr;
  // The lighting refresh of the world's map squares (their probe captures;
  // null: none), borrowed: the world's environment step names its world's.
  EnvironmentProbeManager* squareLighting = nullptr;
  // The scene's two queue tables, laid out for the passes that draw from
  // them: the second holds the main view's draw lists (the geometry,
  // forward, highlight and occlusion passes: depth-first near-to-far for
  // the geometry and occlusion passes), the first those of the shadow
  // cascades (depth-first), the reflection and the caustics.
  SceneQueueTables queueTables;
  DrawQueueTable& mainLists = queueTables.second;
  RenderObjectList renderObjects; // what submits into them every frame
  DrawQueueTable& secondaryLists = queueTables.first;
  // The scene's nodes the last secondary view (the water's reflection) saw
  // through its own camera; kept for its storage.
  std::vector<VisibleEntry> secondaryEntities;
  // The view a visibility walk is handed (the main view, a cascade), kept
  // for its storage.
  std::vector<CollectionView> walkedViews;
  Vector3 sunDirection;
  Vector3 previousSunDirection;
  std::array<uint32_t, 4> cascadeFrameCounters{0, 0, 0, 0};
  uint8_t reuseCascades = 0;
  uint8_t reflectionRequested = 0;
  int32_t waterLevel = 0;
  Vector3 causticsEye;
  Matrix causticsLookAt;
  ViewMatrices causticsCamera;
  float reflectionClipPlane[4] = {0, 0, 0, 0};
  uint64_t lastReflectionMs = 0;  // frame time of the last reflection set-up
  // Camera history, written at the end of every call.
  ViewMatrices previousCamera;
  Frustum previousFrustum;
  Matrix previousInverseViewProjection;
  Frustum previousFrustumCopy;
  // The environment applied to the view's fog, kept across frames so that
  // walking into another area fades to its fog.
  SceneEnvironment environment;
  // The sun-shadow cascades: the atlas target they were last drawn into
  // (another one keeps nothing), the nodes a cascade sees (kept for their
  // storage), the cascades the last call drew and all it ever drew.
  // The caster cull decides which objects a cascade draws: those whose
  // shadow can reach the main view and that no nearer cascade already holds.
  const RenderTarget* shadowAtlasSeen = nullptr;
  std::vector<std::vector<VisibleEntry>> shadowVisible;
  ShadowCasterCullContext shadowCasterCull;
  int32_t lastCascadesDrawn = 0;
  uint64_t cascadesDrawn = 0;
  uint64_t atlasClears = 0;  // whole-atlas clears, one per frame that kept nothing
  // The water's reflection views and caustics views drawn so far.
  uint64_t reflectionViewsDrawn = 0;
  uint64_t causticsViewsDrawn = 0;
  // Frames whose environment step ran the global environment cube's fade.
  uint64_t environmentCubeSteps = 0;
  // The ids of the passes the last call's main view ran, in the order they
  // ran (secondary views keep no log): what the frame's fixed order left.
  // Cleared at the start of every call; its storage is kept.
  std::vector<int32_t> lastPassRuns;
  // Called, when set, as each step of a camera view's frame ends (the
  // visibility and submission, the sky-box maps, the sun's cascades, the
  // water's views, the screen-space passes, the main draw, the highlight, the
  // occlusion depth), with the step's name: what a profile of the frame
  // times the steps by. Probe faces and other cheap views call it not.
  using StepMark = void (*)(void* context, const char* step);
  StepMark stepMark = nullptr;
  void* stepMarkContext = nullptr;
  // What the last call decided (read by the frame's later steps).
  bool lastDeferred = false;
  int32_t lastVisibilityClass = 1;

 private:
  // The per-view output vectors of the collection, kept for their storage.
  std::vector<std::vector<VisibleEntry>> collected_;
};

}  // namespace hlx

namespace hlx {

// The camera the caustics maps are drawn from: straight above the water
// point 7500 units ahead of the main camera (along its forward axis, x and z
// only), 10000 units above the water level, looking down.
struct CausticsCamera {
  Vector3 eye;
  Matrix lookAt;
  ViewMatrices camera;

  static CausticsCamera Build(const RenderView& mainView, int32_t waterLevel);
};

}  // namespace hlx
