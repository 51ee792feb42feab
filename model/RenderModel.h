// RenderModel: one decoded 3-D model as the renderer uses it, and its
// default sky light (AmbientLighting).
//
// Creators (definitions, scene builders, interface model components) decode
// a model file into it, apply the model operations in their own order and
// run the build sequence. The model owns its two mesh lists (pool handles),
// its arrays and bone centres, and one share of every anchor, texture set
// and its attached object. Meshes point back to their model.
//
// Bounds: the decoder reads through a bounded ByteBuffer and rejects a file
// it cannot read whole (Decode answers false and the model keeps no meshes).
// Every decode and SetMeshFlag stamps a fresh serial from one process-wide
// atomic counter; consumers compare serials.
//
// Threads: a model is built by one thread at a time (an asset worker or the
// main thread); the pools lock their own mutexes. A thread may give its
// models a content sink (SetContentSink): what they let go of goes there
// instead of being freed at once. The client's main thread has one that
// hands it to the asset workers (model/jobs/ModelReleaseQueue.h).
//
// Instances: many entities draw one shared model, each through an instance
// of its own (BecomeInstanceOf: a copy sharing the geometry, holding the
// shared model as instanceOf). An instance let go of on the thread with the
// content sink leaves its storage (lists, renderables and their room) to
// the shared model, within a bound (kKeptInstanceBound); the next instance of
// that model is made in it, as a fresh copy would be. When the shared model
// is released or made anew, what it kept lets go of everything of it and
// serves the instances of other models (a look built again) from the
// thread's spare storage, within the bound of all kept storage together
// (kKeptInstancesInAll). Instances are made and let go of on that thread
// only.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/math/Aabb.h"
#include "core/math/LinearFade.h"
#include "core/math/Matrix.h"
#include "core/memory/PoolKindTraits.h"
#include "model/ContourGrid.h"
#include "model/build/MaterialSets.h"
#include "model/build/MaterialTable.h"
#include "model/build/ModelBuildSettings.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/mesh/MeshRenderable.h"

namespace hlx {

class ByteBuffer;
class DrawQueueTable;
class RenderModel;
class SceneDrawHost;
struct FeatureSet;
struct RenderView;

// Nine spherical-harmonics coefficients of one colour channel: constant,
// linear y, z, x, then quadratic xy, yz, 3z^2-1, xz, x^2-y^2.
struct ShCoefficients {
  float c[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

struct AmbientLighting {
  float vectors[7][4];

  static void Init(AmbientLighting& block);
};
static_assert(sizeof(AmbientLighting) == 112);

// Writes the packed constants of three sets of nine spherical-harmonics
// coefficients (red, green, blue) into a block.
void PackAmbientLighting(const float red[9], const float green[9], const float blue[9], AmbientLighting& block);
inline void PackAmbientLighting(const ShCoefficients& red, const ShCoefficients& green, const ShCoefficients& blue,
                                AmbientLighting& block) {
  PackAmbientLighting(red.c, green.c, blue.c, block);
}

// The model's fade: a value that moves linearly from a start value to an
// end value between two frame-clock times (milliseconds), and the value it
// shows now. Negative values fade (the model draws translucent); 0 shows it
// whole. Read with the one linear rule of every timed fade.
struct AnimatedValue {
  uint64_t startTime = 0;
  float startValue = 0.0f;
  uint64_t endTime = 0;
  float endValue = 0.0f;
  float current = -1.0f;

  float ValueAt(uint64_t now) const { return LinearFadeValue(startTime, startValue, endTime, endValue, now); }
  bool IsAtZero(uint64_t now) const { return ValueAt(now) == 0.0f; }
};

// The small state an entity's model holder carries from the model it shows
// to the model that replaces it (EntityModelHolder::SetModel): a vector, a
// value and the time that tells whether the vector and value are still in use
// on the old model (above 0: the old model gives them up, back to the
// defaults, when it hands them on).
struct ModelCarryOver {
  static const float kDefaultVector[4];  // the same for the whole process
  float vector[4] = {0, 0, 0, 0};
  float value = 0.0f;
  float time = 0.0f;
};

// Where a thread's models put their meshes, billboards and anchors when
// they let go of them (released or made anew), instead of freeing them at
// once: the main thread hands them to the asset workers, so that dropping
// many models (a map square, a cache's evictions) costs the frame little.
// Take moves out what it takes and leaves the rest to the model.
class ModelContentSink {
 public:
  virtual ~ModelContentSink() = default;
  virtual void Take(RenderModel& model) = 0;
  // A pooled model's last release: true when the sink took the whole model,
  // to have it destroyed and made again elsewhere by `dispose(block)`; it
  // holds the weak count the model's use references held on `block` until
  // then (see PoolHandsOffDisposal).
  virtual bool TakeModel(RenderModel& model, SharedControlBlock& block, void (*dispose)(SharedControlBlock&)) = 0;
};

class RenderModel {
 public:
  // The members' initialisers give the state Init puts a model into (it
  // releases nothing here): only the ambient block needs its packed default.
  // Every model build makes one on the main thread.
  RenderModel() { AmbientLighting::Init(ambient); }
  virtual ~RenderModel();
  RenderModel(const RenderModel&) = delete;
  RenderModel& operator=(const RenderModel&) = delete;

  // Puts the model into its created state (releasing what it held).
  void Init();
  // Becomes a copy of `source`: mode 2 shares geometry and anchors; 0 and 1
  // duplicate them; mode 1 leaves out the texture sets.
  void Copy(const RenderModel& source, int32_t mode);
  // Becomes an instance of `source`: its copy of mode 2, holding the model
  // that owns the shared geometry (source's own instanceOf, else source) as
  // instanceOf, made in the storage an instance of that model left behind
  // when it keeps one. On the thread with the content sink.
  void BecomeInstanceOf(const SharedRef<RenderModel>& source);
  // Instances' storage a shared model keeps: at most this many, and all
  // shared models together at most kKeptInstancesInAll. The entities of one
  // look leave the view in groups and come back in groups (a crowd's
  // walkers of one kind walk together: 15 NPCs of a definition, 10 players
  // of a look); all together about twice the 200 actors a crowded view
  // shows, few enough that the renderables they hold (a few each) leave
  // most of the mesh pool's 10240 slots to the models being built.
  static constexpr size_t kKeptInstanceBound = 32;
  static constexpr int32_t kKeptInstancesInAll = 512;
  size_t KeptInstanceCount() const { return keptInstances_.size(); }
  // What all shared models and the spare storage keep now.
  static int32_t KeptInstancesInAll();

  // Reads a model file; false when the file is malformed (the model then
  // holds no meshes or anchors and keeps its stage and serial).
  bool Decode(ByteBuffer& buffer);

  // Build sequence.
  // Both end with the upload: call them on the main thread (the GL thread);
  // asset workers run the steps before them and hand the model over.
  bool PrepareAfterDecode(const MaterialTable& table, ByteBuffer& buffer);
  void FinishBuild();
  void ComputeBounds();
  void ResolveMaterials(const MaterialTable& table);
  void QuantisePositions();
  void SetTextureSets(const std::vector<std::shared_ptr<TextureSet>>& sets);
  void BuildRenderStates();
  // Uploads index and vertex buffers (main thread, GL context current).
  // False when a buffer could not be created.
  bool UploadGeometry();
  bool TexturesReady();
  const std::atomic<int32_t>* SelectBatchLimits() const;

  // Colour, material and lightness.
  void Recolour(const std::vector<uint16_t>& find, const std::vector<uint16_t>& replace);
  void Retexture(const std::vector<uint16_t>& find, const std::vector<uint16_t>& replace);
  void ScaleLightness(uint16_t factor);
  bool PassStatesReady() const;

  // Geometry.
  void Scale(float sx, float sy, float sz);
  void Translate(float dx, float dy, float dz);
  // Turns everything attached to the model by a unit quaternion: the meshes
  // (with their normals), the billboards' centres and every anchor point,
  // so that effects hung on the anchors stay where the geometry went.
  void Rotate(const Quaternion& q);
  // The ground contour operation: every vertex follows the ground and upper
  // grids by the contour mode; anchor points move by ContourPointAny.
  void FitToGround(int32_t mode, int32_t threshold, int32_t sizeX, int32_t sizeZ, uint8_t rotation,
                   const ContourGrid& ground, const ContourGrid& upper, int32_t base);
  void SetVertexTiles(uint8_t level, uint8_t originX, uint8_t originZ, uint8_t lowestX, uint8_t lowestZ,
                      uint8_t countX, uint8_t countZ);
  void SetFootprint(float x, float y, float z, int32_t sizeX, int32_t sizeZ);
  void SetMeshFlag(uint8_t value);
  void SetMeshMark(bool on);

  // Ordering, sorting, merging.
  void OrderDrawRecords();
  void SortMeshes(BatchContext* context);

  // Fade. Both set the value the draw reads (drawFields.fade) with the
  // fade's current value; UpdateAnimation moves it on every frame.
  // The fade stands at `value` at once: end value = value, end time = 0.
  void SetFadeImmediately(float value);
  // A fade from `from` at `now` to `to` at now + length; the current value
  // is the fade's value at `now`.
  void StartFade(uint64_t now, uint64_t length, float from, float to);

  // Animation.
  void SetAnimationPlayer(ModelAnimationPlayer* player);
  void ClearAnimationPlayer();
  void UpdateAnimation(int32_t tick, uint64_t now);
  void ComputeBoneCentres();

  // Combining.
  // Appends copies of the source's meshes and billboards.
  void Append(const RenderModel& source);
  // The same for a source about to be dropped (a build's freshly decoded
  // parts): its meshes, with their geometry, move to this model instead of
  // being copied, and its anchors move too; the source keeps its billboards.
  void AppendTakingOver(RenderModel& source);
  void UnifySeamGroups();

  // Material assignment: decides whether the model's materials fit one
  // atlas (trial registration in the thread's atlas), takes its material
  // texture sets from `sets` (one for the model, or one per mesh with draw
  // records, quad meshes first), stamps every drawn vertex with its
  // material's packed settings slot, recomputes mesh flag bits 4, 5 and 9
  // and, when asked, fills vertex colours. Leaves the build stage at 3.
  void BuildBatches(const MaterialTable& table, MaterialSetSource& sets, bool applyColours);
  // The distinct material ids of every draw record, ascending (quad records
  // give both of theirs).
  static void CollectMaterialIds(std::vector<int32_t>& out, const RenderModel& model);
  int32_t GetAtlasCategory() const { return atlasCategory; }

  // Switches the entity highlight off: colour and strength 0, mode 0.
  void ClearHighlight();
  // Switches the flash off: colour, alpha and strength 0.
  void ClearPulse();

  // A serial no other model has been given (until the counter wraps):
  // increasing on one thread, not across threads.
  static int32_t NextSerial();

  // The calling thread's content sink (null: content is freed at once);
  // answers the one it replaces.
  static ModelContentSink* SetContentSink(ModelContentSink* sink);

  // Draw submission: files the model's records for one view (callers check
  // that the model is ready to draw and set its world matrix first).
  void Draw(DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view, const FeatureSet& features,
            const std::vector<PartFilterEntry>* partFilter);
  void DrawBatch(MeshRenderable& mesh, DrawQueueTable& queues, SceneDrawHost& renderer, const RenderView& view,
                 const FeatureSet& features, const std::vector<PartFilterEntry>* partFilter, uint8_t index);

  // Places the model: `placement` becomes the placement matrix and the model
  // matrix (the one it is drawn with) becomes base x placement, so the
  // model's own base offset goes with it wherever it is put.
  void SetTransform(const Matrix& placement);

  Aabb bounds;
  // [0] the model matrix it is drawn with, [1] its placement, [2] its base
  // (identity unless the model carries an offset of its own).
  Matrix matrices[3];
  float vector3[4] = {0, 0, 0, 0};
  float drawParameters[4] = {0, 0, 0, 0};
  float drawScalar = 0.0f;
  float vector5[4] = {0, 0, 0, 0};
  int32_t pair6[2] = {0, -1};
  float footprint[4] = {0, 0, 0, 0};
  int32_t serial = -1;
  int32_t drawTag = -1;
  int32_t sourceKey = 0;
  std::vector<uint32_t> mergedSourceKeys;
  std::vector<uint32_t> modelIds;
  uint8_t buildStage = 0;
  AnimatedValue animated;
  AmbientLighting ambient;
  uint8_t limitSelector = 0;
  uint8_t secondByte = 0;
  std::vector<MeshHandle> meshes;
  std::vector<BillboardHandle> billboards;
  std::vector<AnchorRef> tripleAnchors;
  std::vector<AnchorRef> pointAnchors;
  std::vector<BoneCentre> boneCentres;
  uint8_t flagByte = 0;
  // Entity highlight: red, green, blue and strength (0 or less: none), and
  // the mode that picks the highlight queues (0 or any other).
  float highlightColour[4] = {0, 0, 0, 0};
  float highlightMode = 0.0f;
  // The flash over a merged model's highlight: red, green, blue and alpha
  // (0 or less: none), and its strength.
  float pulseColour[4] = {0, 0, 0, 0};
  float pulseStrength = 0.0f;
  uint8_t atlasCategory = 0;  // set by the owner
  uint8_t itemTag = 0;        // set by the owner
  ModelDrawFields drawFields;
  // What only the main thread may let go of lies together, after the draw
  // fields' GPU queries: a model's release on that thread reads these lines
  // and no other of a model a worker built.
  std::vector<std::shared_ptr<TextureSet>> textureSets;
  // Material texture sets from the last BuildBatches, in assignment order.
  std::vector<std::shared_ptr<MaterialTextureSet>> materialSets;
  std::shared_ptr<void> attached;
  // An object worked out from this model's content and kept with it; it no
  // longer fits once the model moves into a holder, which drops it.
  std::shared_ptr<void> derived;
  ModelCarryOver carryOver;
  // The model an instance that shares its geometry was copied from, kept
  // while the instance lives: its renderables are
  // the ones that make the shared geometry's buffers again after a device
  // reset. Empty for a model of its own.
  SharedRef<RenderModel> instanceOf;

 private:
  friend struct PoolHandsOffDisposal<RenderModel>;

  // What an instance let go of leaves to its shared model: its lists with
  // their room (anchors and texture sets let go of) and its renderables.
  struct KeptInstance {
    std::vector<MeshHandle> meshes;
    std::vector<BillboardHandle> billboards;
    std::vector<AnchorRef> tripleAnchors;
    std::vector<AnchorRef> pointAnchors;
    std::vector<std::shared_ptr<TextureSet>> textureSets;
    std::vector<uint32_t> mergedSourceKeys;
    std::vector<uint32_t> modelIds;
    std::vector<BoneCentre> boneCentres;

    // Drops the renderables' shares of the model they showed (its geometry,
    // texture sets, pass states and programs), keeping their room.
    void LetGoOfTheirModel();
  };

  void CopyFrom(const RenderModel& source, int32_t mode, KeptInstance* kept);
  // An instance on the sink's thread: leaves its storage to its shared
  // model (true) unless that model keeps its bound or the instance holds
  // renderables of its own geometry; lets go of instanceOf either way.
  bool KeepForNextInstance();
  // The kept instances go with the model: on the sink's thread into the
  // thread's spare storage (within the common bound), holding nothing of
  // it; the rest to the content sink, as the model's own renderables.
  void HandKeptInstancesOn();
  void DropKeptInstances();
  // Storage of instances whose shared model went, for the instances of any
  // model made on this thread (the content sink's); emptied when the
  // thread's sink changes.
  static std::vector<KeptInstance>& SpareStorage();
  // The room of the lists shared models kept their instances in, emptied,
  // for the next shared models' lists (a look built again is a new shared
  // model); the sink's thread only, made when a sink is set (each list with
  // room for kKeptInstanceBound) and emptied when it changes.
  static std::vector<std::vector<KeptInstance>>& SpareKeptLists();
  static constexpr size_t kSpareKeptLists = 32;
  void ReleaseContent();

  std::vector<KeptInstance> keptInstances_;  // the content sink's thread only
};

// Pooled models are taken on the main thread and built on a worker: the
// pool makes the next model as the last one is destroyed, while its lines
// are in that thread's cache (a default-made model holds nothing), instead
// of writing all of them again when one is taken.
template <>
struct PoolKeepsObjectsMade<RenderModel> {
  static constexpr bool value = true;
};

// A pooled model let go of on a thread whose content sink takes whole models
// (the main thread's release queue) is destroyed and made again on a worker,
// not where its lines would each cost a miss: they lie in the cache of the
// worker that built it. The sink keeps back for the main thread what only
// that thread may let go of.
template <>
struct PoolHandsOffDisposal<RenderModel> {
  static constexpr bool value = true;
  static bool HandOff(RenderModel& model, SharedControlBlock& block, void (*dispose)(SharedControlBlock&));
};

template <typename T, int32_t Capacity>
class FixedPool;

// Every render model comes from one pool of 3072 slots (guarded for the
// main thread and the asset workers alike), then from the heap.
inline constexpr int32_t kRenderModelPoolSlots = 3072;
using RenderModelPool = FixedPool<RenderModel, kRenderModelPoolSlots>;

// An empty model from the pool (the heap when all slots are taken).
SharedRef<RenderModel> MakePooledModel();

// Takes a renderable from its pool (or the heap when the pool is full).
MeshHandle NewMeshRenderable(RenderModel* owner);
BillboardHandle NewBillboardRenderable(RenderModel* owner);
AnchorRef NewAnchor();

// Whether a model build may run now: the renderer holds its render resource
// and the global render resource exists (the renderer reports both).
bool ModelBuildAllowed(bool rendererHasResource, bool globalResourceExists);

}  // namespace hlx
