// QuadMeshDrawHost, QuadMeshRuns and the quad-mesh draw: how a filed
// quad-mesh record is drawn, leaving out the parts its filter hides.
//
// The scene renderer implements QuadMeshDrawHost (its draw parameters: the
// render context, binding table, atlas binding, bone upload and the default
// render states) and outlives every draw. DrawQuadMesh works on a copy of
// the pass's pipeline state and releases the copy's references before it
// returns. The runs keep room for 300 ranges inside themselves and double on
// the heap beyond. Runs the thread that executes the queues; GL work goes
// through the render context, which runs it at once or records it.
#pragma once

#include <cstdint>
#include <vector>

#include "model/draw/InlineVector.h"
#include "model/draw/MeshDrawFields.h"

namespace hlx {

class BillboardRenderable;
struct QuadMeshNode;
class PipelineState;
class ModelDrawItem;
class RenderContext;
class ShaderProgram;
struct DepthStencilState;
struct DrawRecord;

class QuadMeshDrawHost {
 public:
  virtual ~QuadMeshDrawHost() = default;
  virtual RenderContext& Context() = 0;
  // Applies the bindings whose bits are set in the two key words.
  virtual void ApplyBindings(const void* bindings, PipelineState& state, ShaderProgram& program,
                             const uint64_t key[2]) = 0;
  virtual void BindAtlas(const void* atlas, ShaderProgram& program) = 0;
  // Sizes the mesh's skinning palette, computes and uploads its bones.
  virtual void UploadBones(BillboardRenderable& mesh, ShaderProgram& program) = 0;
  // The default set's entry with depth test on (less) and writes off.
  virtual const DepthStencilState* DepthTestWithoutWrites() = 0;
  // Puts the geometry's vertex and index buffers into a state.
  virtual void SetGeometry(BillboardRenderable& mesh, PipelineState& state) = 0;
};

struct QuadMeshRuns {
  InlineVector<int32_t, 300> counts;
  InlineVector<uint64_t, 300> offsets;
};

// Index size in bytes of a GL index type: 4, 1, 0 for none (-1), else 2.
uint32_t QuadIndexSize(int32_t indexType);
// Runs of visible index positions.
void BuildQuadMeshRuns(int32_t indexType, uint32_t indexCount, const std::vector<DrawRecord>& records,
                       const std::vector<PartFilterEntry>* partFilter, QuadMeshRuns& runs);
// Whether a part is hidden by a filter sorted by key.
bool QuadPartHidden(const std::vector<PartFilterEntry>& filter, int32_t partKey);

void DrawQuadMeshRanges(BillboardRenderable& mesh, RenderContext& context, PipelineState& state,
                        const std::vector<PartFilterEntry>* partFilter);
void DrawQuadMesh(QuadMeshDrawHost& host, const ModelDrawItem& record, const PipelineState* pipelineState,
                  uint32_t passKind, const void* bindings);

// The node a quad mesh draws at: the one the object placing it names, else
// its own model's (null for a mesh of no model).
const QuadMeshNode* QuadNodeOf(const BillboardRenderable& mesh);

// The alpha threshold a material kind draws with.
float QuadAlphaTestThreshold(int32_t materialKind, uint8_t alphaTest);

}  // namespace hlx
