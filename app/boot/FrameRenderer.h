// FrameRenderer: what the graphics settings and their change callbacks act
// on while the client has no scene renderer -- the render device and its
// main context, which draw the loading frame, and the window.
//
// As GraphicsHost it answers the render device's capabilities (its feature
// level is the device's shader level). Sun shadows,
// ambient occlusion, reflections and volumetric lighting are supported when
// the scene renderer's define set holds their feature blocks and those
// blocks accept the device (their own capability tests); planar reflections
// likewise, through the water's refraction block. The shadow quality reaches the sun-shadow block
// (its presets and the shadow-map atlas) and the quality defines of the
// scene. The post-process anti-aliasing switch and quality, the bloom switch
// and the depth-of-field switch reach the scene renderer's world
// post-processing record. As RenderFeatureSet it is the scene renderer's
// define set: the numbered features the settings switch are its defines
// (none while there is no renderer), and the pass levels the settings give
// them (the volumetric, reflection and caustics levels) and the volumetric
// sample count reach their blocks. The other levels and switches the
// settings hand it are kept and read back. As SettingCallbackTargets
// its current world is the client's world update (from the world source,
// null before the world exists), so the draw distance reaches it; the
// world's scene (while there is a world) is the main scene view's distance
// fog, which a draw-distance change moves to the new view distance, and the
// squares the world keeps built around its focus, which hold ground
// blending while one of them is still being built and build their scenes
// again when texturing is switched on or off (the brightness offset has
// nothing in this client to act on, and says so once); its music is the
// client's music player (null before the sound stage made it), which the
// music volume stops and restarts; its active camera is the client camera
// system's active controller (null before the client init made it), which
// follows a draw-distance change while it is ready; the swap interval
// reaches the main context and the cursor setting the window. A texturing
// change sets the process-wide material flags, builds the client texture
// manager's material atlases again under the process-wide texturing mode and,
// when texturing is switched on or off, rebuilds the NPCs' and players'
// models and the scenes of the squares around the world's focus.
//
// The application owns it (made at the scene-renderer stage of the boot);
// it must outlive the graphics settings that point at it. Main thread only.
#pragma once

#include <functional>

#include "settings/GraphicsHost.h"
#include "settings/SettingCallbacks.h"

struct SDL_Cursor;

namespace hlx {

class TextureManager;
struct ClientEntities;
struct GpuCapabilities;
struct GpuMemoryInfo;

// The three colour formats a bloom target can be made in, as bits of
// DeviceCapabilities::bloomFormatFlags: each is set when the device's
// render-target probe made a target of that float format.
inline constexpr uint32_t kBloomFormatR11fG11fB10f = 1u;
inline constexpr uint32_t kBloomFormatRgba16f = 2u;
inline constexpr uint32_t kBloomFormatRgba32f = 4u;
// The device detection has no test of its own for the lighting features:
// they are shader variants every device of the modern feature level runs,
// so lighting stays capable (the feature level still bounds the setting).
inline constexpr bool kLightingCapableWithoutDetectionRule = true;
// No video memory figure: the driver answers neither memory query.
inline constexpr uint64_t kVideoMemoryNotAvailable = 0;

// The settings' record of a detected device: its flags and limits, the
// bloom formats its probes could render, the canopy cutout where occlusion
// queries exist (the cutout measures the character with them), the
// performance tier as the device's video memory class (0 for weak GPUs),
// and the video memory the driver reported available at its creation.
DeviceCapabilities CapabilitiesOfDevice(const GpuCapabilities& gpu, const GpuMemoryInfo& memory);

class CameraController;
class DistanceFogBlock;
class EffectDefineSet;
class InterfaceScaleController;
class SceneRenderer;
class SceneView;
class Window;
class World;

// A camera controller as the settings see it: while it is ready it follows
// the draw distance, and a change recomputes its far distance.
class ControllerSettingsCamera final : public SettingsCamera {
 public:
  bool FollowsViewDistance() const override;
  void MarkForRecompute() override;
  void SetViewDistance(int distance) override;

  CameraController* controller = nullptr;  // not owned
};

class FrameRenderer final : public GraphicsHost, public RenderFeatureSet, public SettingCallbackTargets {
 public:
  // The client's current world, or null while there is none. It is the
  // world itself, whose loaded squares the world scene also reads.
  using WorldSource = std::function<World*()>;
  // The client's active camera controller, or null while there is none.
  using CameraSource = std::function<CameraController*()>;
  // The client's music player, or null while there is none.
  using MusicSource = std::function<SettingsMusic*()>;
  // The client's scene renderer, or null while there is none.
  using RendererSource = std::function<SceneRenderer*()>;

  // window may be null (no window: nothing to leave full screen).
  FrameRenderer(Window* window, WorldSource currentWorld, CameraSource activeCamera, MusicSource music,
                RendererSource sceneRenderer);
  ~FrameRenderer() override;
  FrameRenderer(const FrameRenderer&) = delete;
  FrameRenderer& operator=(const FrameRenderer&) = delete;

  // GraphicsHost
  const DeviceCapabilities& Capabilities() const override { return capabilities_; }
  bool SupportsShadows() const override;
  bool SupportsAmbientOcclusion() const override;
  bool SupportsReflections() const override;
  bool SupportsVolumetricLighting() const override;
  // The scene renderer's ambient-occlusion (SSAO blur) pass; none without a scene renderer.
  bool HasAmbientOcclusionPass() const override;
  // The water's planar view of what lies under its surface (the refraction
  // block): the device needs the modern shader level, depth textures,
  // texture arrays and the depth copy shaders; none without a renderer.
  bool SupportsPlanarReflections() const override;
  // The anisotropic sampler presets take the setting's anisotropy.
  void SetAnisotropy(int anisotropy) override;
  // Every texture of the client's texture manager issues its sampler again
  // (nothing before the material context exists).
  void ReapplySamplers() override;
  // The client's texture manager, or null while there is none.
  using TextureSource = std::function<TextureManager*()>;
  TextureSource textureSource;
  int Anisotropy() const { return anisotropy_; }
  void SetPostAntialiasing(bool on) override;
  void SetPostAntialiasingQuality(int quality) override;
  bool SetMultisampleCount(int samples) override;
  void SetBloom(bool on) override;
  void SetBloomParameters(const int (&parameters)[5]) override;
  void SetDepthOfField(bool on) override;
  int ShadowPassLevel() const override { return shadowPassLevel_; }
  void SetShadowPassLevel(int level) override;
  // Also the scene's ambient-occlusion variant (0 off, 1 sampled, 2 horizon-based).
  void SetAmbientOcclusionLevel(int level) override;
  void SetFeaturePassLevel(int feature, int level) override;
  void SetVolumetricSamples(int samples) override;
  int VolumetricPassLevel() const override { return volumetricPassLevel_; }
  void SetVolumetricPassLevel(int level) override;
  // The level becomes the process-wide texturing mode (SetTexturingMode).
  void SetTexturing(int level, int materialMode, int materialFormat) override;
  // The material texture mode the "Texturing" setting last gave (0 before it).
  int MaterialTextureMode() const { return texturing_[1]; }
  float RenderScale() const override { return renderScale_; }
  // A new render scale changes the scene's size without the window's: the
  // next frame forces a size check so the size listeners rebuild for it.
  void SetRenderScale(float scale) override {
    renderScale_ = scale;
    resizePending = true;
  }
  // The percentage waits in the renderer's interface-scale controller for
  // the renderer's next tick; a renderer made later is handed the last one.
  void SetInterfaceScale(int percent) override;
  int InterfaceScalePercent() const { return interfaceScale_; }
  // The scene renderer's interface-scale controller, or null while there is
  // no renderer; set by the boot right after construction.
  std::function<InterfaceScaleController*()> interfaceScaleTarget;
  void SetEntityHighlights(bool on) override { entityHighlights_ = on; }
  bool EntityHighlights() const { return entityHighlights_; }
  void LeaveFullScreen() override;
  void SetDiagnostics(bool on) override { diagnostics_ = on; }

  // RenderFeatureSet: the scene renderer's defines.
  bool Enable(int feature) override;
  void Clear(int feature) override { Set(feature, false); }
  void Set(int feature, bool on) override;
  bool IsEnabled(int feature) const override;
  bool IsSupported(int feature) const override;

  // SettingCallbackTargets
  SettingsWorld* CurrentWorld() override;
  SettingsWorldScene* CurrentWorldScene() override;
  SettingsCamera* ActiveCamera() override;
  SettingsMusic* Music() override { return music_ ? music_() : nullptr; }
  void SetGlobalDrawDistanceLevel(int level) override { drawDistanceLevel_ = level; }
  void SetFarDistance(float distance) override { farDistance_ = distance; }
  // The process-wide material flags (beside the texturing mode).
  void SetMaterialFlags(bool first, bool second, bool third) override;
  // The client texture manager's material atlases drop their textures and
  // staging buffers and build them again under the process-wide texturing
  // mode (GetTexturingMode): every material re-resolves its textures,
  // keeps its settings slot, and every tile is uploaded again (nothing
  // before the material context exists).
  void ResetMaterialTextureBookkeeping() override;
  // Texturing switched on or off: the client's actors' models are built
  // again under the new setting (ClientEntities::RebuildTexturedModels;
  // nothing while the client has no entities).
  void RebuildTexturedObjects() override;
  // The client's entities, or null while there are none; set by the boot.
  std::function<ClientEntities*()> entitySource;
  // The system arrow, made once by this renderer and freed with it.
  void UseSystemCursor() override;
  void SetSwapInterval(int interval) override;
  void SetSceneEntityHighlight(bool on) override { sceneEntityHighlight_ = on; }
  bool SceneEntityHighlight() const { return sceneEntityHighlight_; }

  // Set when the scene's size must be checked again although the window's
  // did not change; the frame pass clears it when it forces the check.
  bool resizePending = false;
  // The scene renderer's main scene view, or null while there is none; set
  // by the boot right after construction.
  std::function<SceneView*()> sceneViewTarget;

  int SwapInterval() const { return swapInterval_; }
  float FarDistance() const { return farDistance_; }
  int DrawDistanceLevel() const { return drawDistanceLevel_; }

 private:
  // The current world's drawn side (see the header's comment).
  class WorldScene final : public SettingsWorldScene {
   public:
    explicit WorldScene(FrameRenderer& owner) : owner_(owner) {}
    // A fog exists once the main view applied an environment; its maximum
    // distance and distance parameter are that environment's.
    bool HasFog() const override;
    float FogMaxDistance() const override;
    int32_t FogDistanceParameter() const override;
    // The fog block's distances settle at once; the frame evaluates them.
    void SetFog(float end, float start, float third) override;
    void SetBrightnessOffset(float offset) override;
    // The squares the world requires around its focus: a square is built
    // when its scene node has reached its stage target.
    bool RequiredSquaresReady() const override;
    // Those squares build their scenes again (RebuildRequiredSquares).
    void RebuildVisibleMapSquares() override;

   private:
    DistanceFogBlock* Fog() const;
    SceneView* View() const;
    FrameRenderer& owner_;
    bool brightnessSaid_ = false;
  };

  EffectDefineSet* Defines() const;
  SceneRenderer* Renderer() const { return sceneRenderer_ ? sceneRenderer_() : nullptr; }

  Window* window_;
  WorldSource currentWorld_;
  CameraSource activeCamera_;
  MusicSource music_;
  RendererSource sceneRenderer_;
  ControllerSettingsCamera camera_;
  WorldScene worldScene_{*this};
  DeviceCapabilities capabilities_;
  // The system arrow UseSystemCursor made (SDL's until the video subsystem
  // ends, which frees every cursor), or null.
  SDL_Cursor* arrow_ = nullptr;
  int anisotropy_ = 0;
  int multisampleCount_ = 0;
  int bloomParameters_[5] = {};
  int shadowPassLevel_ = -1;  // none applied yet: the first quality always reaches the scene
  int ambientOcclusionLevel_ = 0;
  int volumetricSamples_ = 0;
  int volumetricPassLevel_ = 0;
  int texturing_[3] = {};
  float renderScale_ = 1.0f;
  int interfaceScale_ = 100;
  bool entityHighlights_ = false;      // the renderer's entity-highlight flag
  bool sceneEntityHighlight_ = false;  // the scene's entity-highlight flag
  bool diagnostics_ = false;
  int drawDistanceLevel_ = 0;
  float farDistance_ = 0.0f;
  int swapInterval_ = -1;  // none set yet
};

}  // namespace hlx
