// Owns: ClientSceneRenderer (held by the application's tick subsystems) and its renderer.
// Binds: the graphics settings, frame clock and texture manager to the renderer; the window size to the device.
// Order: made at the boot's renderer stage, after the render device and material context; destroyed at shutdown stage 18.
//
// The scene renderer in the running client: ClientSceneRenderer holds it as
// the tick's renderer (its Update is the renderer's 20 ms tick), answers its
// display settings from the graphics settings' render scale, its frame time
// from the application's frame clock and its colour-remap tables from the
// material context's texture manager, and passes the
// window's size changes (told by the render device when the main context's
// back buffer changes size) to the device's window-size walk, which reaches
// the renderer's OnWindowResized and its interface scale.
//
// ClientApplication::CreateRenderer (defined with it) builds the renderer
// at the boot's renderer stage once the render device and its main context exist,
// installs it (a previous one is destroyed first), sets it up and reports
// loading progress 15 and 16 to the launcher.
//
// Ownership: the application's tick subsystems own the holder, which owns
// the renderer; the shutdown destroys it at its stage 18, before the render
// system's teardown (the renderer's destructor writes the program preload
// list). Each world frame the world view hands its camera to DrawWorldFrame,
// which first runs the sky pass (it builds the sky model the camera's
// environment asked for and cross-fades the sky box the main view submits
// to it), then SceneView::Render for the main camera (the world's current
// scene instance; the first frame of a renderer has the world add one) with the renderer's
// own effect defines; the scene view's environment writes the sky pass's
// sky state. Before the main view, the world's environment probes take their
// frame (WorldProbeCapture::Update: one face at most, drawn with a scene
// view of their own over the same scene and sky). Also before the main
// view, the canopy cutout takes the frame (ClientCanopyCutout): the local
// player's visibility and screen data go into the renderer's stipple-cutout
// block, which cuts foliage around the character; after the main view its
// occlusion query measures the character against the scene's depth. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/tick/TickSubsystems.h"
#include "render/gl/RenderDevice.h"
#include "camera/WorldViewFrame.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/WorldProbeCapture.h"
#include "scene/canopy/CanopyCutout.h"
#include "app/init/models/ParticleWiring.h"
#include "app/init/renderer/SkyWiring.h"
#include "lighting/state/SkyPass.h"

namespace hlx {

class Actor;
class Application;
class AssetWorkerPool;
class ModelFileSource;
struct ClientMembers;
struct ClientRendering;
struct ClientRunOptions;
struct ClientSettings;
struct ClientSignInSession;

// The canopy cutout of the world frames: the local player's visibility
// statistics and the query set of the character being measured, taken from
// the renderer's shared objects (given back when the local player's entity
// changes, and given up when a device loss dropped it from the pool).
// The world view is the viewport whose scene pass runs the cutout, so its
// frames are measured as viewport mode 6 with both enabling values 1; the
// setting "CanopyCutout" and the device's occlusion-query support decide.
// After the scene is drawn, the renderer counts the samples of the
// character's world bounds that pass the scene's depth (MeasureAfterScene);
// the renderer's frame end reads the counts back a few frames later, and
// they feed the next samples.
struct ClientCanopyCutout {
  // The frame's step: the eight floats the renderer cuts with (screen x,
  // y; distance, visibility; the two radii, 0.1, 0); false (nothing
  // written) without a local player entity.
  // The local player is the login's player in the client's entity tables;
  // the setting is the graphics settings'.
  bool Update(const ClientMembers* members, const ClientSignInSession& session, const ClientSettings& settings,
              SceneRenderer& renderer, const WorldFrameDraw& frame);
  // The query over the measured character against the scene just drawn.
  void MeasureAfterScene(SceneRenderer& renderer, const Matrix& viewProjection);

  CanopyVisibilityStats stats;
  std::shared_ptr<OcclusionQuerySet> querySet;
  const Actor* measured = nullptr;
  std::array<float, 8> output{};
  bool measuring = false;  // this frame's measuring switch
  Aabb bounds;             // the measured character's world bounds this frame
  std::shared_ptr<OcclusionBoxDraw> box;
  int32_t queriesIssued = 0;
};

// What the scene renderer's holder reads of the client, given when it is made
// (the application's parts and shell, which outlive it): the shell's window
// and thread pool, the client init's objects (the world, the entities), the
// rendering part (the frame renderer's render scale, the material context's
// textures), the graphics settings, the sign-in session (the local player),
// the run options (debug lines), and the two lookups the sky models make
// when the first world frame asks for them (the asset workers, the models
// archive).
struct SceneRendererParts {
  Application& shell;
  const std::unique_ptr<ClientMembers>& members;
  const ClientRendering& rendering;
  const ClientSettings& settings;
  const ClientSignInSession& session;
  const ClientRunOptions& runOptions;
  std::function<AssetWorkerPool*()> skyWorkers;
  std::function<ModelFileSource*()> skyFiles;
};

class ClientSceneRenderer final : public TickRenderer,
                                  public SceneRendererHost,
                                  public BackBufferSizeListener,
                                  public SceneRendererEntry {
 public:
  static constexpr int32_t kSizeListenerList = 0;

  explicit ClientSceneRenderer(SceneRendererParts parts);
  ~ClientSceneRenderer() override;
  ClientSceneRenderer(const ClientSceneRenderer&) = delete;
  ClientSceneRenderer& operator=(const ClientSceneRenderer&) = delete;

  // TickRenderer
  void Update() override;
  int32_t ViewportWidth() const override;
  int32_t ViewportHeight() const override;
  // SceneRendererHost: the render scale of the graphics settings' target,
  // the application's frame clock and the material context's textures.
  bool DisplaySettings(WindowDisplaySettings& out) override;
  uint64_t FrameTimeMs() override;
  std::shared_ptr<GlTexture> RemapTexture(int32_t id, bool volume) override;
  // The cube texture of a sky cube id from the material context's texture
  // manager, compressed as the device and the texturing setting allow.
  std::shared_ptr<GlTexture> LoadCubeTexture(int32_t id) override;
  // BackBufferSizeListener
  void OnBackBufferSize(int32_t width, int32_t height) override;
  // SceneRendererEntry: the world view's frame draws the main camera through
  // the scene view into the renderer's forward target.
  void DrawWorldFrame(const WorldFrameDraw& frame) override;

  std::unique_ptr<SceneRenderer> renderer;
  // The renderer's particle context tied to the client (made with the
  // renderer, destroyed before it).
  std::unique_ptr<ClientParticles> particles;
  // The main view: the client world's current scene instance when this
  // renderer made it (the world's list owns it; the first world frame of a
  // renderer has the world add one through World::AddSceneInstance); null
  // before that, without a world, or when the current one is another
  // renderer's.
  SceneView* CurrentSceneView() const;
  // The world's environment probes and the view their faces are drawn with
  // (made with the first world frame of a renderer).
  std::unique_ptr<WorldProbeCapture> probes;
  std::unique_ptr<SceneView> probeView;
  // The sky of the world frames and what its model builds read; the pass
  // goes before the renderer whose programs its object holds.
  std::unique_ptr<ClientSkyModels> skyModels;
  std::unique_ptr<SkyPass> skyPass;
  uint32_t frameNumber = 0;                // counts the world frames drawn
  // The visit mark the last world frame's main view left at the pick index
  // on the nodes it saw (their pick mark); -1 when the last world frame drew
  // no main view (loading, no scene), so that nothing is picked.
  int32_t pickMark = -1;
  ClientCanopyCutout canopy;

 private:
  // With debug lines on: the world frame's view-projection (row vectors
  // times the matrix, as Matrix::TransformVector4 reads it) and the game
  // view's rectangle in the window (y from the bottom), whenever either
  // changes, so that a developer (or an on-screen test) can tell where a
  // world position appears in the window.
  void ReportWorldView(const Matrix& viewProjection, const WorldFrameDraw& frame);
  // The current instance of this world, as this renderer's scene view.
  SceneView* SceneViewOf(const World* world) const;

  const SceneRendererParts parts_;
  bool listening_ = false;
  bool reported_ = false;
  Matrix reportedViewProjection_;
  int32_t reportedOutput_[4] = {0, 0, 0, 0};
};

// The client's scene renderer (null before the renderer stage or without a
// device), from the tick subsystems, which hold it.
SceneRenderer* ClientRenderer(const TickSubsystems& subsystems);
// The world view's entry into it (null while there is no renderer).
ClientSceneRenderer* ClientSceneEntry(const TickSubsystems& subsystems);
// Makes the 2-D interface layer and the pointer follow the renderer's
// interface scale: the layer's virtual screen is the window divided by the
// scale's inverse, and window positions become interface positions times the
// scale (the client init's client object and the rendering part's 2-D
// layer). Once a frame, before the 2-D passes; nothing without a renderer.
void FollowInterfaceScale(const TickSubsystems& subsystems, ClientMembers* members, const ClientRendering& rendering);

}  // namespace hlx
