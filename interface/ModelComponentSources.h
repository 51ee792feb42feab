// ModelComponentSources and ModelComponentServices: what a model component
// reaches of the client to get its model and to draw it.
//
// Sources answer by model kind with the shared status values; only Done goes
// on, Pending and Failed leave the component as it was until its next draw.
// The client implements every source above this layer (its cache, its
// definition model tables, its entities and item containers); a source
// without an answer says Failed, and a component of that kind keeps what it
// showed. The services bundle the GPU side of the draw: the render context,
// the render-target pool, the model drawer, the view's lights and features
// and the client's 2-D renderer, with the scene viewport in virtual pixels.
//
// All borrowed from the client for one draw; main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "cache/CacheTokens.h"
#include "core/containers/SharedRef.h"

namespace hlx {

struct Aabb;
class AssetWorkerPool;
class GlobalRTManager;
struct ParticleContext;
class SequenceAssetSource;
class RenderContext;
class RenderModel;
class Renderer2D;
class SpriteModelDrawer;
class SpritePostPass;
class SpriteViewState;
struct MaterialTable;

// An entity whose appearance a component shows (kinds 3, 5 and 7).
struct ModelComponentEntity {
  bool exists = false;
  bool localPlayer = false;            // the local player's own index is shown whatever its hash
  std::vector<uint8_t> appearance;     // the appearance bytes the hash is taken over
  int32_t baseSerial = -1;             // serial of the appearance's base model (-1: none yet)
  uint64_t appearanceVersion = 0;      // raised by every appearance change
};

class ModelComponentSources {
 public:
  virtual ~ModelComponentSources() = default;
  // Whether the renderer allows model builds now.
  virtual bool ModelBuildAllowed() = 0;
  // Kind 1: the file of model `id` in the models archive.
  virtual const AssetStatus& GetModelFile(int32_t id, std::vector<uint8_t>& bytes) = 0;
  // The material tables kind 1 models are built with (null: defaults).
  virtual const MaterialTable* Materials() = 0;
  // Kinds 2 and 6: the model of a definition of the first (listIndex 0) or
  // second (1) model-bearing kind.
  virtual const AssetStatus& GetDefinitionModel(int32_t listIndex, int32_t id, SharedRef<RenderModel>& model) = 0;
  // Kind 4 and shown items: the item definition's model with the count
  // variant for `count` (none when count is 1 or below); usedId is the
  // definition used. withAppearance passes the local player's appearance.
  virtual const AssetStatus& GetItemModel(int32_t itemId, int32_t count, bool withAppearance, int32_t& usedId,
                                          SharedRef<RenderModel>& model) = 0;
  // Kinds 3, 5 and 7: the entity of id (-1 the local player, below -1 the
  // entity list's lookup, else the entity of that index). The answer is
  // the source's own and holds until its next call.
  virtual const ModelComponentEntity& FindEntity(int32_t id) = 0;
  // The entity's appearance model: kind 3 the full model, kind 5 the posed
  // base model, kind 7 the parts named by the three selector pairs.
  virtual const AssetStatus& GetEntityModel(int32_t kind, int32_t id, const int32_t selectors[3],
                                            SharedRef<RenderModel>& model) = 0;
  // Kinds 8 and 9: whether the item-container store has entry id.
  virtual bool ContainerEntryExists(int32_t id) = 0;
  // The animation side: the sequences the component's animation id names
  // (null: the component plays no animation), the asset workers their
  // frames are built on, the game tick and the animation clock (ns).
  virtual SequenceAssetSource* Sequences() = 0;
  virtual AssetWorkerPool* Workers() = 0;
  virtual int32_t AnimationTick() = 0;
  virtual uint64_t AnimationClockNs() = 0;
  // The same animation clock as a plain function, which the animation
  // player's sample tasks read on the thread pool (null: the clock stands
  // at 0 and every animation shows its first frame).
  using ClockFunction = uint64_t (*)();
  virtual ClockFunction AnimationClock() = 0;
  // The particle side: the renderer's particle context the drawn model's
  // emitters live in and are simulated by, as the world's are (null: there
  // is no renderer, and the component shows no particles).
  virtual ParticleContext* Particles() = 0;
};

struct ModelComponentServices {
  ModelComponentSources* sources = nullptr;
  RenderContext* context = nullptr;
  GlobalRTManager* targets = nullptr;
  SpriteModelDrawer* drawer = nullptr;
  // Takes the render from the drawer's linear light to display colours
  // (null: the render is shown as drawn).
  SpritePostPass* postPass = nullptr;
  SpriteViewState* view = nullptr;
  Renderer2D* renderer2D = nullptr;
  // The scene viewport (x0, y0, x1, y1) in virtual pixels and the 2-D
  // layer's scale (physical pixels per virtual pixel).
  int32_t viewport[4] = {0, 0, 0, 0};
  float scale = 1.0f;
};

// The hash an entity's appearance is compared by: h = 31 h + b over the
// bytes taken as signed.
int32_t ModelAppearanceHash(const std::vector<uint8_t>& bytes);

// The side of the off-screen texture for a target side: the power of two
// not below it (1 for 0), with both sides made 512 when both fit 512, and
// 1024 when both fit 1024.
void ModelSpriteTextureSize(int32_t width, int32_t height, int32_t& textureWidth, int32_t& textureHeight);

// The part of a w x h model render that the model can cover, as x, y,
// width, height with the origin top left: its view-space box (viewBounds),
// grown on every side by `reach` times its own largest extent (1 where a
// pose, a billboard's quad or a particle may reach beyond the box; 0 for a
// still model, whose vertices the box holds), projected with the
// column-major projection p (perspective: w is the view z), plus a pixel of
// rounding, clamped to the render. Everything outside stays clear and
// blits nothing, so a model component clears, copies and blits only this
// part: the same pixels for a fraction of a software rasteriser's work. False when the box tells
// nothing (empty, not finite, or reaching the camera's plane at z 1): the
// whole render then counts.
bool ModelSpriteCoveredRect(const Aabb& viewBounds, const float* p, bool orthographic, int32_t w, int32_t h,
                            float reach, int32_t rect[4]);

// A component angle in radians: camera mode 0 counts 1/2048 of a turn,
// mode 1 1/16384.
float ModelComponentAngle(int32_t value, bool freeCamera);

}  // namespace hlx
