// ObjectSpriteRenderer and ObjectSpriteState: the small 3-D pictures of
// objects that interface components show (an inventory item, for instance),
// rendered from the object definition's sprite values into 36 x 32 cells.
//
// GetSprite answers a component with a finished sprite: one already in the
// sprite store under the key of (definition, outline mode, appearance,
// shadow colour) is answered at once without rendering; otherwise the
// definition's model (and its overlay or underlay model) is requested, and
// once built and textured it is rendered into the renderer's sprite target
// with a fixed camera, lights and feature switches, copied into a cell of
// the store under the key, and answered. Pending and Failed come back
// unchanged from the model requests and from the drawer (failed: its
// program did not build); the component asks again on its next draw.
// Whatever the answer, the 2-D renderer's clip rectangle and virtual size,
// the view's lights and its feature switches are as they were before the
// call.
//
// The main model's picture goes through the sprite post pass
// (SpritePostPass) when the services name one: its output colours, and the
// outline and shadow that the component's outline mode and shadow colour
// decide. An overlay model is rendered enlarged into the second target,
// finished by the post pass with outline mode 1 and no shadow, and blended
// over the main picture (SpritePostPass::Composite). Without a post pass
// the picture is stored as drawn and an overlay is left out; the modes
// still take part in the key and the zoom.
//
// Ownership: the renderer borrows its services (ObjectSpriteServices) and
// keeps the two sprite targets ("ObjectSprite0", "ObjectSprite1", 38 x 34
// with depth, kept contents) from the render-target pool once made. A
// component owns its ObjectSpriteState: its key, the cell it shows, and the
// models only while a sprite is being built.
//
// Main thread only, during the interface draw; GL work goes through the
// main render context.
#pragma once

#include <cstdint>
#include <memory>

#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"
#include "model/sprite/ObjectSpriteMath.h"
#include "model/sprite/ObjectSpriteTextures.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "model/sprite/SpriteViewState.h"
#include "render/resources/DeviceResource.h"

namespace hlx {

class AssetPreloadList;
class GlobalRTManager;
class RenderContext;
class RenderModel;
class RenderTarget;
class Renderer2D;
struct Renderer2DOwner;
struct Viewport;

// Where object definitions and their built models come from.
class ObjectSpriteSource {
 public:
  virtual ~ObjectSpriteSource() = default;
  // The definition of id with the count variant for a count above 1; the
  // default record when the definitions lack it or are not loaded.
  virtual void GetDefinition(int32_t id, int32_t count, ObjectSpriteDefinition& out) = 0;
  // The built model of a definition, with the appearance's replacements
  // when one is given (null: none).
  virtual const AssetStatus& GetModel(const ObjectSpriteDefinition& definition, const void* appearance,
                                      SharedRef<RenderModel>& model) = 0;
};

// The post-processing of a finished sprite picture, in place in `target`:
// takes it from the linear light the drawer lit it in to display colours,
// and grows the outline layers of `outlineMode` and the shadow of
// `shadowColour` (0xAARRGGBB) around what is drawn (neither when both are 0).
// `region` (in the target's pixels, rows from the bottom) limits the work
// to the part a picture covers; null: the whole target.
class SpritePostPass {
 public:
  virtual ~SpritePostPass() = default;
  virtual void Run(RenderContext& context, RenderTarget& target, uint8_t outlineMode, uint32_t shadowColour,
                   const Viewport* region) = 0;
  // Blends the finished picture of `over` onto `target` (source alpha over
  // what it holds; no depth test or write), across the whole of `over`.
  // False when nothing was drawn.
  virtual bool Composite(RenderContext& context, RenderTarget& over, RenderTarget& target) = 0;
};

struct ObjectSpriteServices {
  RenderContext* context = nullptr;
  Renderer2D* renderer2D = nullptr;
  Renderer2DOwner* owner2D = nullptr;
  GlobalRTManager* targets = nullptr;
  SpriteModelDrawer* drawer = nullptr;
  ObjectSpriteTextures* textures = nullptr;
  SpriteViewState* view = nullptr;
  ObjectSpriteSource* source = nullptr;
  SpritePostPass* postPass = nullptr;  // none: pictures are stored as drawn
  // Where sprites rendered anew are remembered for the next run (null:
  // nowhere); sprites of the local player's appearance are not.
  AssetPreloadList* preloadList = nullptr;
};

class ObjectSpriteState final : public DeviceResource {
 public:
  ObjectSpriteState() : DeviceResource(1, Deferred{}) {}
  void ReleaseGpuObjects() override;
  void OnDeviceReset(int32_t phase) override;

  uint8_t outlineMode = 0;     // 0 none, 1 and 2 the two outline styles
  uint32_t shadowColour = 0;   // 0xRRGGBB
  bool useAppearance = false;
  bool hasKey = false;
  uint64_t currentKey = 0;
  std::shared_ptr<ObjectSpriteCell> held;    // the cell kept for currentKey
  std::shared_ptr<ObjectSpriteCell> result;  // what the component draws
  SharedRef<RenderModel> mainModel, secondModel;  // only while a sprite is built
};

class ObjectSpriteRenderer {
 public:
  static constexpr uint32_t kShadowMark = 0xFF000001u;

  explicit ObjectSpriteRenderer(const ObjectSpriteServices& services) : services_(services) {}
  // The pass finished pictures go through (null: none).
  SpritePostPass* PostPass() const { return services_.postPass; }
  // Where new sprites are remembered (null: nowhere).
  void SetPreloadList(AssetPreloadList* list) { services_.preloadList = list; }
  ~ObjectSpriteRenderer();

  const AssetStatus& GetSprite(ObjectSpriteState& state, int32_t objectId, int32_t count, const void* appearance,
                               bool& changed);
  // One model into a sprite target: the drawer's answer (done, pending while
  // its programs are not ready, failed when they did not build).
  const AssetStatus& RenderSprite(const ObjectSpriteDefinition& definition, RenderModel& model, uint8_t outlineMode,
                                  uint32_t shadowColour, bool enlarge, RenderTarget& target, bool postPass);

  // How many sprites were rendered and stored (for tests and overlays).
  uint64_t RenderedCount() const { return rendered_; }
  // The two sprite targets go back to the pool (reset, shutdown).
  void ReleaseTargets();

 private:
  bool EnsureTargets();
  void ClearTarget(RenderTarget& target);
  const AssetStatus& Build(ObjectSpriteState& state, const ObjectSpriteDefinition& main,
                           const ObjectSpriteDefinition* second, bool overlay, uint64_t key, bool& changed);

  ObjectSpriteServices services_;
  std::shared_ptr<RenderTarget> targets_[2];
  uint64_t rendered_ = 0;
};

}  // namespace hlx
