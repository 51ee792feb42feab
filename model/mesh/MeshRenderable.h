// VertexTransformable, MeshRenderable, BillboardRenderable, ModelAnchor and
// their pools: the objects a RenderModel keeps its content in.
//
// A model owns its renderables through MeshHandle / BillboardHandle (a pool
// pointer whose deleter remembers whether the object came from the heap) and
// shares its anchors through SharedRef. Geometry is shared between copies
// through std::shared_ptr (atomic counts). The three pools (10240, 640 and 768
// slots) lock their own mutexes; a full pool hands out heap objects instead.
// Every vertex operation sets the geometry's changed flag, except a quarter
// turn of 0. A renderable is built and edited by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/containers/SharedRef.h"
#include "core/memory/FixedPool.h"
#include "model/build/ModelBuildSettings.h"
#include "model/mesh/BillboardMesh.h"
#include "model/draw/MeshDrawFields.h"
#include "model/mesh/DrawRecord.h"
#include "model/mesh/GpuBufferSet.h"
#include "model/mesh/ModelMesh.h"
#include "render/atlas/TextureAtlas.h"

namespace hlx {

struct Matrix;
struct Quaternion;
class RenderModel;

class VertexTransformable {
 public:
  virtual ~VertexTransformable() = default;
  virtual void TransformByMatrix(const Matrix& m) = 0;
  virtual void Translate(float dx, float dy, float dz) = 0;
  virtual void Rotate(const Quaternion& q, uint8_t rotateNormals) = 0;
  virtual void RotateQuarterTurns(uint8_t turns, uint8_t alsoNormals) = 0;
};

class MeshRenderable final : public VertexTransformable {
 public:
  explicit MeshRenderable(RenderModel* owner);
  // Copies a renderable for `owner`: shares the geometry (and with it its
  // GPU buffers) when `share`, else duplicates it (the duplicate's buffers
  // are made when it is uploaded). The draw-state block and the draw fields
  // are copied, the pass slots with a share of their states and programs.
  MeshRenderable(const MeshRenderable& source, RenderModel* owner, bool share);
  ~MeshRenderable() override;
  // Becomes what the sharing copy above makes of `source` for `owner`, in
  // its own storage: the lists keep their room, and a pose of the sizes the
  // source's geometry gives stays at the defaults the first pose starts
  // from (another pose goes). Nothing of what the renderable showed before
  // stays. For a renderable of an instance whose model let go of it; never
  // for one whose geometry was uploaded as its own.
  void BecomeSharingCopy(const MeshRenderable& source, RenderModel* owner);
  // Sizes the pose for the geometry's bone groups and colour labels.
  void SizePose();
  // Whether it uploaded geometry buffers of its own (ModelBufferRegistry).
  bool InBufferRegistry() const { return inBufferRegistry_; }

  void TransformByMatrix(const Matrix& m) override;
  void Translate(float dx, float dy, float dz) override;
  void Rotate(const Quaternion& q, uint8_t rotateNormals) override;
  void RotateQuarterTurns(uint8_t turns, uint8_t alsoNormals) override;

  // Writes the material-derived flags into every vertex attribute record.
  void SetVertexFlags();
  // Turns face colours into vertex colours tinted by each record's material.
  void ApplyMaterialColours(const MaterialColourTable& table);
  // Appends other's geometry and draw records (its own geometry is made
  // private first when shared).
  void MergeFrom(const MeshRenderable& other, bool slotLimits);
  // Builds a renderable that takes over X's geometry, records and pose.
  static void MoveConstruct(MeshRenderable* storage, MeshRenderable& source, RenderModel* owner);
  // Makes the geometry's GPU buffers anew (index lists of the kept detail
  // levels, the position and attribute streams; the attribute records move
  // to the geometry's kept ones) and keeps the renderable in the
  // ModelBufferRegistry, so a device reset makes them again from the same
  // records (`again`: that upload, done once for all renderables sharing
  // the geometry). Only on the thread of the main render context; false
  // when a buffer was refused.
  bool UploadBuffers(bool again = false);
  // Whether it holds a pass state or program, or its geometry GPU buffers:
  // what only the main thread may let go of.
  bool HoldsGpuObjects() const;

  uint64_t words[4] = {0, 0, 0, 0};
  uint32_t word = 0;
  uint32_t drawMode = 3;
  std::shared_ptr<ModelMesh> geometry;
  GpuBufferSet state;
  std::shared_ptr<TextureSet> textureSet;
  std::shared_ptr<void> secondReference;
  float materialScalars[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  const void* secondParameters = nullptr;
  RenderModel* owner = nullptr;
  std::vector<MeshTextureBinding> textureBindings;
  std::vector<MaterialItem> materialItems;  // atlas fit of the mesh's materials; a copy starts empty
  std::vector<DrawRecord> drawRecords;
  std::vector<TagRun> tagRuns;
  PoseBuffer pose;
  ModelAnimationPlayer* player = nullptr;
  int32_t lastTick = 2147483647;
  int32_t lastTickCopy = 2147483647;
  MeshDrawFields draw;

 private:
  struct MoveTag {};
  MeshRenderable(MeshRenderable& source, RenderModel* owner, MoveTag);
  bool inBufferRegistry_ = false;
};

// Answers of BillboardRenderable::CanMerge.
using MeshMergeCode = int32_t;
inline constexpr MeshMergeCode kMergeOk = 0;
inline constexpr MeshMergeCode kMergeTooManyIndices = 4;
inline constexpr MeshMergeCode kMergeTooManySecondGroups = 6;
inline constexpr MeshMergeCode kMergeTooManyThirdGroups = 7;
inline constexpr MeshMergeCode kMergeTooManyBoneGroups = 8;
inline constexpr MeshMergeCode kMergeAtlasFull = 9;

class BillboardRenderable final : public VertexTransformable {
 public:
  explicit BillboardRenderable(RenderModel* owner);
  BillboardRenderable(const BillboardRenderable& source, RenderModel* owner, bool share);
  ~BillboardRenderable() override;
  // As MeshRenderable::BecomeSharingCopy, for a billboard.
  void BecomeSharingCopy(const BillboardRenderable& source, RenderModel* owner);
  // Sizes the pose for the geometry's bone groups, colour and texture labels.
  void SizePose();
  bool InBufferRegistry() const { return inBufferRegistry_; }

  void TransformByMatrix(const Matrix& m) override;
  void Translate(float dx, float dy, float dz) override;
  void Rotate(const Quaternion& q, uint8_t rotateNormals) override;
  void RotateQuarterTurns(uint8_t turns, uint8_t alsoNormals) override;

  // A MeshMergeCode: 0 when other may merge into this. With `checkLimits` 0
  // only the atlas test applies; `slotLimits` adds the group counts.
  int32_t CanMerge(const BillboardRenderable& other, bool checkLimits, bool slotLimits,
                   const BatchAtlasLayout& layout, BatchContext* context) const;
  void MergeFrom(const BillboardRenderable& other, bool slotLimits);
  // As MeshRenderable::UploadBuffers, for the billboard's index and vertex lists.
  bool UploadBuffers();
  bool HoldsGpuObjects() const;

  uint32_t drawMode = 0;
  std::shared_ptr<BillboardMesh> geometry;
  GpuBufferSet state;
  std::shared_ptr<TextureSet> textureSet;
  uint64_t billboardParameters[2] = {0, 0};
  RenderModel* owner = nullptr;
  std::vector<MeshTextureBinding> textureBindings;
  std::vector<MaterialItem> materialItems;  // atlas fit of the mesh's materials; a copy starts empty
  std::vector<DrawRecord> drawRecords;
  PoseBuffer pose;
  ModelAnimationPlayer* player = nullptr;
  int32_t lastTick = 2147483647;
  int32_t lastTickCopy = 2147483647;
  MeshDrawFields draw;

 private:
  bool inBufferRegistry_ = false;
};

struct AnchorPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  int32_t value = 0;
};

class ModelAnchor final : public VertexTransformable {
 public:
  void TransformByMatrix(const Matrix& m) override;
  void Translate(float dx, float dy, float dz) override;
  void Rotate(const Quaternion& q, uint8_t rotateNormals) override;
  void RotateQuarterTurns(uint8_t turns, uint8_t alsoNormals) override;

  uint8_t kind = 0;  // 1: three points; 0: one point kept in all three
  uint32_t id = 0;
  AnchorPoint points[3];
  int32_t trailing = 0;
};

inline constexpr int32_t kMeshRenderablePoolSlots = 10240;
inline constexpr int32_t kBillboardRenderablePoolSlots = 640;
inline constexpr int32_t kModelAnchorPoolSlots = 768;

using MeshRenderablePool = FixedUniquePool<MeshRenderable, kMeshRenderablePoolSlots>;
using BillboardRenderablePool = FixedUniquePool<BillboardRenderable, kBillboardRenderablePoolSlots>;
using ModelAnchorPool = FixedPool<ModelAnchor, kModelAnchorPoolSlots>;
using MeshHandle = MeshRenderablePool::Ptr;

// Geometry behind the meshes, shared between copies: from its own pools
// (15360 triangle, 512 quad geometries), the heap when a pool is full.
inline constexpr int32_t kMeshGeometryPoolSlots = 15360;
inline constexpr int32_t kQuadGeometryPoolSlots = 512;
using MeshGeometryPool = FixedUniquePool<ModelMesh, kMeshGeometryPoolSlots>;
using QuadGeometryPool = FixedUniquePool<BillboardMesh, kQuadGeometryPoolSlots>;

// A pooled object under a shared reference: the last reference gives the
// slot back (or frees the heap object).
template <typename Pool, typename T, typename... Args>
std::shared_ptr<T> NewPooledShared(Args&&... args) {
  auto unique = Pool::Acquire(std::forward<Args>(args)...);
  const auto deleter = unique.get_deleter();
  T* object = unique.release();
  if (object == nullptr) return nullptr;
  return std::shared_ptr<T>(object, deleter);
}
inline std::shared_ptr<ModelMesh> NewMeshGeometry() { return NewPooledShared<MeshGeometryPool, ModelMesh>(); }
inline std::shared_ptr<ModelMesh> CopyMeshGeometry(const ModelMesh& source) {
  return NewPooledShared<MeshGeometryPool, ModelMesh>(source);
}
inline std::shared_ptr<BillboardMesh> NewQuadGeometry() { return NewPooledShared<QuadGeometryPool, BillboardMesh>(); }
inline std::shared_ptr<BillboardMesh> CopyQuadGeometry(const BillboardMesh& source) {
  return NewPooledShared<QuadGeometryPool, BillboardMesh>(source);
}
// Whether a pooled geometry came from the heap (its pool was full).
template <typename Pool, typename T>
bool PooledFromHeap(const std::shared_ptr<T>& object) {
  const auto* deleter = std::get_deleter<PoolDeleter<Pool>>(object);
  return deleter == nullptr || deleter->fromHeap != 0;
}
using BillboardHandle = BillboardRenderablePool::Ptr;
using AnchorRef = SharedRef<ModelAnchor>;

// Whether two triangle meshes may share one draw: equal merge group and
// equal material state (the alpha reference only counts for class 1).
bool SameMaterialState(const MeshRenderable& a, const MeshRenderable& b);
// Whether two billboards agree in everything but their class.
bool SameBillboardState(const BillboardRenderable& a, const BillboardRenderable& b);

// The quarter-turn rule on (x, z): 1 (z, -x), 2 (-x, -z), 3 (-z, x); others unchanged.
void TurnQuarter(float& x, float& z, uint8_t turns);

}  // namespace hlx
