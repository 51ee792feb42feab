// SceneProgramSource and ModelBatchRenderer: the scene renderer's side of
// model draw submission and of the execution of model records.
//
// SceneProgramSource hands the model code its programs: a drawable's pass
// slot asks with its feature key and the program kind (the slot's variant)
// and gets the program cache's variant for them, wrapped once per variant
// in the DrawProgram record submission sorts and draws by.
//
// ModelBatchRenderer is what submission and the passes talk to: as a
// SceneDrawHost it gives models their programs, vertex layouts and view
// facts while they file records into a view's draw lists; as the
// DrawQueueRenderer of the passes' QueueDrawArguments it draws filed mesh
// records (DrawModelBatchRecord), quad-mesh records and sky-box records.
// It counts the mesh records its views were given, so the client's frame
// can tell that models took part.
//
// The program cache, the define set and the render context are borrowed
// from the scene renderer that owns this object and outlives it. Main
// (recording) thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/draw/DrawProgram.h"
#include "model/draw/DrawQueueTable.h"
#include "model/draw/QuadMeshDraw.h"
#include "model/draw/SceneDrawHost.h"
#include "render/resources/VertexLayout.h"
#include "renderer/batches/ModelBatchDraw.h"
#include "scene/node/RenderItemSlice.h"

namespace hlx {

class EffectDefineSet;
class ProgramCache;
class RenderContext;
class ShaderProgram;
class SkyBoxDrawRecord;
struct ProgramVariant;
struct VisibleEntry;

// The two vertex streams of an uploaded triangle mesh as the model
// programs read them: stream 0 the 16-bit positions with the bone slot and
// label in the fourth component, stream 1 the packed attributes.
const VertexLayout& TriangleMeshVertexLayout();
// The billboard vertices of quad meshes.
const VertexLayout& QuadMeshVertexLayout();

class SceneProgramSource final : public DrawProgramSource {
 public:
  SceneProgramSource(ProgramCache& cache, EffectDefineSet& defines) : cache_(cache), defines_(defines) {}

  // The variant of program kind `variant` for the key; a kind without
  // sources gives a record that never becomes ready.
  std::shared_ptr<DrawProgram> FindProgram(const uint64_t key[2], int32_t variant, const VertexLayout* layout,
                                           int32_t argumentA, int32_t argumentB) override;
  // The variant a program of this source belongs to (null for others).
  ProgramVariant* VariantOf(const ShaderProgram& program) const;

 private:
  ProgramCache& cache_;
  EffectDefineSet& defines_;
  std::unordered_map<const ProgramVariant*, std::shared_ptr<DrawProgram>> wrapped_;
  std::unordered_map<const ShaderProgram*, ProgramVariant*> variants_;
  std::shared_ptr<DrawProgram> missing_;
};

class ModelBatchRenderer;

// The quad-mesh side of the renderer: draw parameters of quad-mesh records.
class QuadBatchDrawHost final : public QuadMeshDrawHost {
 public:
  explicit QuadBatchDrawHost(ModelBatchRenderer& owner) : owner_(owner) {}
  RenderContext& Context() override;
  void ApplyBindings(const void* bindings, PipelineState& state, ShaderProgram& program,
                     const uint64_t key[2]) override;
  void BindAtlas(const void* atlas, ShaderProgram& program) override;
  void UploadBones(BillboardRenderable& mesh, ShaderProgram& program) override;
  const DepthStencilState* DepthTestWithoutWrites() override;
  void SetGeometry(BillboardRenderable& mesh, PipelineState& state) override;

 private:
  ModelBatchRenderer& owner_;
};

class ModelBatchRenderer final : public SceneDrawHost, public DrawQueueRenderer {
 public:
  ModelBatchRenderer(ProgramCache& cache, EffectDefineSet& defines, RenderContext* context);

  // ---- SceneDrawHost
  DrawProgramSource& Programs() override { return programs_; }
  bool HdrOutput() const override { return hdrOutput; }
  bool PointLightDataAt(const float position[3]) override;
  bool ScatteringActive() override;
  uint64_t FrameTime() override { return frameTimeMs; }
  RenderContext* Context() override { return context_; }
  const VertexLayout* TriangleMeshLayout() override { return &TriangleMeshVertexLayout(); }
  const VertexLayout* QuadMeshLayout() override { return &QuadMeshVertexLayout(); }
  const VertexLayout* SceneObjectLayout() override { return &TriangleMeshVertexLayout(); }

  // ---- DrawQueueRenderer
  void DrawMeshRecord(const BatchDrawItem& record, const QueueDrawArguments& arguments) override;
  void DrawSkyBoxRecord(const SkyBoxDrawRecord& record, const QueueDrawArguments& arguments) override;
  QuadMeshDrawHost& QuadMeshHost() override { return quads_; }

  // The view the passes now draw (stipple parameters); set by the caller of
  // the passes, null between views.
  void SetView(const RenderView* view) { pass_.view = view; }
  // The view transforms' matrix the shadow pass's records draw in front of
  // their model matrix while a shadow view draws; null otherwise.
  void SetShadowViewMatrix(const float* matrix) { pass_.shadowViewMatrix = matrix; }
  // The frame's clocks: milliseconds for sky transitions and the texture
  // animation seconds.
  void SetFrameTime(uint64_t milliseconds, float animationSeconds) {
    frameTimeMs = milliseconds;
    pass_.animationSeconds = animationSeconds;
  }
  const ModelBatchPassContext& PassContext() const { return pass_; }
  SceneProgramSource& ProgramSource() { return programs_; }

  bool hdrOutput = false;
  uint64_t frameTimeMs = 0;
  // The nodes the main view's visibility step collected this frame (the
  // scene's list; null while no scene is drawn).
  const std::vector<VisibleEntry>* visible = nullptr;
  // Mesh records filed by visible nodes and drawn so far (draws that
  // reached the GPU).
  uint64_t meshRecordsFiled = 0;
  uint64_t meshRecordsDrawn = 0;
  // Mesh records not drawn because their program did not build, and the
  // program of the last of them (it lives as long as the program cache).
  uint64_t meshRecordsFailed = 0;
  const ShaderProgram* lastFailedProgram = nullptr;
  uint64_t skyMeshesDrawn = 0;  // sky-model meshes the sky-box records drew
  uint64_t skyQuadMeshesDrawn = 0;  // sky-model quad meshes drawn with a ready program
  // Submissions asked for, visible nodes asked to draw (actors among them),
  // nodes that filed records (actors among them).
  uint64_t submissions = 0;
  uint64_t nodesAsked = 0;
  uint64_t actorsAsked = 0;
  uint64_t nodesDrawn = 0;
  uint64_t actorsDrawn = 0;
  // Render-item slices run on the renderer's thread pool.
  uint64_t itemSlicesOnPool = 0;
  // The submissions' working storage, kept from view to view: the visible
  // nodes as render-item candidates, the slices' outputs and the
  // collector's own vectors.
  std::vector<RenderItemEntry> itemCandidates;
  std::vector<RenderItemOutput> itemOutputs;
  RenderItemScratch itemScratch;

 private:
  friend class QuadBatchDrawHost;
  SceneProgramSource programs_;
  QuadBatchDrawHost quads_{*this};
  EffectDefineSet& defines_;
  RenderContext* context_;
  ModelBatchPassContext pass_;
  bool skyAtFarPlane_ = false;  // while a sky-box record of such a view draws
};

}  // namespace hlx
