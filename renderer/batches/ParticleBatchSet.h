// ParticleBatchSet, BatchSetHandle, ParticleContext and ParticleDrawRecord:
// the renderer's side of particle effects.
//
// A model instance keeps its particle emitters in batch sets: each set is a
// ParticleBatch of the particle system (its emitters are simulated by the
// system's batch update pass) and a drawable of the renderer, holding
// emitters whose materials can share one program and one texture atlas. Once
// per view a set measures its particles' view depth, orders each emitter's
// particles far to near, rebuilds its material list and atlas lease when an
// emitter was added, and files one ParticleDrawRecord into sub-list 2 of each
// of the passes 0, 1 and 3 that the view has, under a depth sort key. Views
// drawn between a view's submission and its draw (the water's reflection)
// order the particles for their own camera: a record keeps the view it was
// filed for, and its draw orders them for that view again when needed.
//
// Pools: sets come from a 64-slot pool under its own mutex (heap when full);
// draw records from a 256-slot pool without lock (heap when full), taken and
// released on the recording thread only. A BatchSetHandle owns its set and
// gives it back to where it came from.
//
// The ParticleContext belongs to the scene renderer: it lists the live sets
// (a set joins at construction, leaves at destruction) and holds what their
// submissions and draws share (the particle system, the materials, the
// program cache, the define set, the particle geometry) and the ground the
// emitters ask about: the scene manager's GroundQuery, handed to the
// renderer by the client world once it has a world.
//
// Threads: sets are created, placed, submitted and drawn on the main thread;
// the particle system's update pass owns a set's emitters while it runs.
#pragma once

#include <array>
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "anim/ParticleSystem.h"
#include "core/math/Obb.h"
#include "core/memory/FixedPool.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/sprite/SpriteModelDrawer.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/shaders/ProgramCache.h"
#include "renderer/objects/SceneRenderObject.h"

namespace hlx {

class EffectDefineSet;
class GroundQuery;
class ThreadPool;
class ParticleAnchorPlacement;
class ParticleBatchSet;
class ParticleGeometry;
class PipelineState;
class RenderContext;
class ShaderProgram;

// Binds a material atlas to a draw: "uAtlasMeta" (cells across, cell size,
// 1 / atlas size, levels - 1), the atlas colour texture on `atlasUnit`
// ("uTextureAtlas") and its settings texture on `settingsUnit`
// ("uTextureAtlasSettings"), and the flat data tile's sampled value
// ("uAtlasFlatData") with "uAtlasOnlyFlatData" 1 where it is known and no
// leased material has a data texture, so the draw skips that lookup.
// Nothing without a lease, an atlas with pages
// or an atlas unit. Particle sets and the merged ground geometry share it.
void BindParticleAtlas(PipelineState& state, ShaderProgram& program, const SharedRef<MaterialLease>& lease,
                       int32_t atlasUnit, int32_t settingsUnit);

// The pass ids particles take part in.
inline constexpr uint32_t kParticleShadowPass = 0;
inline constexpr uint32_t kParticleReflectionPass = 1;
inline constexpr uint32_t kParticleForwardPass = 3;
// The sub-list of a pass that particle records go into.
inline constexpr uint32_t kParticleSubList = 2;
// The priority byte of particle sort keys.
inline constexpr uint64_t kParticlePriority = 2;

// What the particle sets read of the client's materials and atlases.
class ParticleMaterialHost {
 public:
  virtual ~ParticleMaterialHost() = default;
  // The material definitions by material index (Resolve gives the default
  // record for unknown indices).
  virtual const MaterialDefinitionTable& ParticleMaterials() = 0;
  // The atlas record of a material under the current "Texturing" mode.
  virtual MaterialRecord ParticleAtlasRecord(int32_t materialIndex) = 0;
  // A lease on an atlas holding every record's material; empty when none
  // can be had.
  virtual SharedRef<MaterialLease> AcquireParticleAtlas(const std::vector<MaterialRecord>& records) = 0;
};

// The emitters' ground: heights and tile changes from the scene manager's
// ground query. Asked from the particle update pass's workers while the
// main thread waits for the pass, so the query is only swapped between
// passes. Without a query nothing is known: no heights, and every move
// counts as a tile change so the heights are asked for again later.
class ParticleGround final : public ParticleWorldQuery {
 public:
  bool GetGroundHeights(int32_t heights[5], const float point[3]) override;
  bool TileChanged(const float oldPoint[3], const float newPoint[3]) override;

  std::atomic<GroundQuery*> query{nullptr};  // not owned
};

struct ParticleContext {
  static constexpr size_t kListReserve = 1024;

  ParticleContext();
  ~ParticleContext();
  ParticleContext(const ParticleContext&) = delete;
  ParticleContext& operator=(const ParticleContext&) = delete;

  // Empties the material slots of every live set (programs released); the
  // renderer's GPU release.
  void ReleaseSetResources();

  std::vector<ParticleBatchSet*> liveSets;
  ParticleSystem* system = nullptr;            // the system the sets' emitters live in
  ParticleMaterialHost* materials = nullptr;   // may be null: every material is the default
  ProgramCache* programs = nullptr;            // null: no program is prepared
  ThreadPool* pool = nullptr;                  // finishes parallel program links
  EffectDefineSet* defines = nullptr;          // null: no define block is bound
  RenderContext* renderContext = nullptr;
  ParticleGeometry* geometry = nullptr;        // null: nothing is drawn
  // The enable byte of the renderer's current draw settings: admits HDR_SCALE.
  bool hdrScaleEnabled = false;
  // The frame timer's seconds, for the viewport-map animation time.
  double frameSeconds = 0.0;
  // The particle anchors of the drawn scene objects and their sets.
  std::unique_ptr<ParticleAnchorPlacement> placement;
  // What the system's emitters ask of the ground (the system's worldQuery).
  ParticleGround ground;
};

// The resolved material of an emitter as the sets compare and request them.
struct ParticleMaterial {
  bool valid = false;
  bool extended = false;      // three-texture kind
  int32_t index = -1;
  int32_t viewportMapId = -1;
};
ParticleMaterial ResolveParticleMaterial(ParticleMaterialHost* host, int32_t materialIndex);

// The view-depth terms of a sort key, from the mid depth of a set.
struct ParticleDepthTerms {
  uint64_t depth = 0;           // D
  uint32_t depth32 = 0;         // D32
  uint64_t inverse = 0xFFFFFFFFull;     // N64
  uint32_t inverse32 = 0xFFFFFFFFu;     // N32
};
ParticleDepthTerms MakeParticleDepthTerms(float mid);
// The 64-bit key of sort layout 0..5 (any other layout gives 0).
uint64_t MakeParticleSortKey(uint32_t layout, const ParticleDepthTerms& terms, uint16_t programId);

// Settings-slot number c of an atlas as (row << 8) | column of its 42-column grid.
uint16_t PackSettingsSlot(int32_t slot);

class ParticleBatchSet final : public ParticleBatch, public SceneRenderObject {
 public:
  static constexpr uint32_t kPassSlots = 8;
  static constexpr uint32_t kStampPasses = 9;
  static constexpr uint32_t kGpuFlagExtended = 1;
  static constexpr uint32_t kGpuFlagSoftParticles = 2;

  explicit ParticleBatchSet(ParticleContext* context);
  ~ParticleBatchSet();
  ParticleBatchSet(const ParticleBatchSet&) = delete;
  ParticleBatchSet& operator=(const ParticleBatchSet&) = delete;

  // The per-view submission: depth, order, materials, then the records.
  void Submit(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines);
  // The depth column of a view matrix: x, y, z and 1 against it give a
  // point's view depth (its absolute value).
  static std::array<float, 4> ViewDepthColumn(const RenderView& view);
  // Measures every shown particle's view depth under `column` and orders
  // each emitter's particles far to near; false when no particle lies at a
  // usable depth (then nothing is filed).
  bool OrderFor(const std::array<float, 4>& column);
  void Submit(DrawQueueTable& lists, SceneRenderer&, const RenderView& view, EffectDefineSet& defines) override {
    Submit(lists, view, &defines);
  }
  void SubmitToPasses(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines);
  // Draws the set's particles for one pass (the draw record's Draw).
  void Draw(const QueueDrawArguments& arguments);
  // Empties the material slots and drops the atlas lease.
  void ReleaseMaterialSlots();

  // The material index of an emitter's particle type (-1: none).
  static int32_t EmitterMaterialIndex(const ParticleEmitter& emitter);

  // The render-object state (stamps, flags, slots, pass mask) is the
  // family's; the set starts with flags 5 and passes 0, 1 and 3.
  uint32_t gpuFlags = kGpuFlagSoftParticles;
  int32_t viewportMapId = -1;
  SharedRef<MaterialLease> atlas;
  float softParticleDistance = 200.0f;
  ParticleContext* registry = nullptr;
  uint8_t suppressed = 0;
  std::vector<std::shared_ptr<void>> resources;
  float depthNear = FLT_MAX;
  float depthFar = -FLT_MAX;
  // The materials the atlas was requested for (entries' own indices).
  std::vector<ParticleMaterial> materials;
  // Draw records filed in the current frame (for the tests and statistics).
  uint32_t recordsFiled = 0;
  // The view depth column the particles are ordered for now.
  std::array<float, 4> orderedFor{};
  // Drawn only by its owner's own view (a model component's sprite), never
  // in the world's views: its particles stand in that view's space.
  bool ownView = false;

 private:
  void RebuildMaterials();
  void PrepareSlot(MaterialSlot& slot, uint32_t programKind, int32_t variant);
};

using ParticleBatchSetPool = FixedUniquePool<ParticleBatchSet, 64>;

// Owns one set: from the pool (given back under the pool's mutex) or from
// the heap. Moves; never copies.
class BatchSetHandle {
 public:
  BatchSetHandle() = default;
  explicit BatchSetHandle(ParticleBatchSetPool::Ptr set) : set_(std::move(set)) {}
  ParticleBatchSet* get() const { return set_.get(); }
  ParticleBatchSet* operator->() const { return set_.get(); }
  bool HeapAllocated() const { return set_.get_deleter().fromHeap != 0; }

 private:
  ParticleBatchSetPool::Ptr set_{nullptr, {}};
};

// The sets of one model instance and their view as the particle system's
// placement sees them; the instance's batch source.
class ParticleBatchSetList final : public ParticleBatchSource, public SpriteViewRecords {
 public:
  // ownView: the list's sets are drawn only where the list is submitted
  // itself (SubmitToView), not in the world's views.
  explicit ParticleBatchSetList(ParticleContext* context, bool ownView = false)
      : context_(context), ownView_(ownView) {}
  uint32_t AcquireBatchSet(std::vector<ParticleBatch*>& list, const ModelAnchor& anchor) override;
  // Every set of the list submits itself into the view.
  void SubmitToView(DrawQueueTable& lists, const RenderView& view, EffectDefineSet* defines) override;
  ParticleContext* Context() const { return context_; }

  // Places the anchors of a drawn model under its world matrix, each point
  // on its bone as the model's animation player poses it.
  void Place(const RenderModel& model, const Matrix& world, const std::vector<HiddenKey>* hiddenKeys = nullptr);
  // The animation player that poses the model's meshes (null: none), its
  // pending sample waited for.
  static AnimationPlayer* PosingPlayer(const RenderModel& model);

  std::vector<BatchSetHandle> handles;
  std::vector<ParticleBatch*> batches;

 private:
  ParticleContext* context_;
  bool ownView_;
};

// The index in `handles` of a set that takes an emitter of the anchor's
// particle type: the first set that is empty or whose emitters all have
// compatible materials; otherwise a new set appended to the vector.
int64_t AcquireBatchSet(ParticleContext& context, std::vector<BatchSetHandle>& handles, const ModelAnchor& anchor);

// Files every live set of the context into the view's lists (not those
// drawn in their own view only).
void SubmitParticleSets(ParticleContext& context, DrawQueueTable& lists, const RenderView& view,
                        EffectDefineSet* defines);

// The record a set files into a pass's sub-list 2.
class ParticleDrawRecord final : public DrawItem {
 public:
  void Release() override;
  void Draw(const QueueDrawArguments& arguments) override;
  bool OcclusionBounds(Obb& box) const override {
    box = bounds;
    return true;
  }
  float SortDepth() const override { return mid; }

  // From the pool, or the heap when the pool is full.
  static ParticleDrawRecord* Acquire();
  // Whether the record lies in the pool's storage.
  static bool InPool(const ParticleDrawRecord* record);

  Obb bounds;
  uint32_t renderFlags = 0;
  float mid = 0.0f;
  ParticleBatchSet* set = nullptr;
  // The depth column of the view the record was filed for: the draw orders
  // the particles for it again when another view ordered them since.
  std::array<float, 4> viewColumn{};
};

}  // namespace hlx
