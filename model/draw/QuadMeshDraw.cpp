/*
 * Draws one filed quad-mesh record for one pass, leaving out the index ranges its part filter
 * hides. DrawQuadMesh takes the program from the pass slot, builds a local pipeline state, lets
 * the host supply bindings, bones, atlas and geometry, and sets the uniforms. DrawQuadMeshRanges
 * then applies that state and issues the runs from BuildQuadMeshRuns in one call. Place, fade and
 * ambient light come from the node QuadNodeOf returns, which can be null.
 */
#include "model/draw/QuadMeshDraw.h"

#include <algorithm>

#include "model/draw/DrawProgram.h"
#include "model/RenderModel.h"
#include "model/draw/ModelDrawSubmission.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"

namespace hlx {

uint32_t QuadIndexSize(int32_t indexType) {
  if (indexType == 0x1405) return 4;
  if (indexType == 0x1401) return 1;
  if (indexType == -1) return 0;
  return 2;
}

// The binary search needs the filter in ascending partKey order. A key with no entry counts as
// visible, and of duplicate keys only the first is read.
bool QuadPartHidden(const std::vector<PartFilterEntry>& filter, int32_t partKey) {
  auto it = std::lower_bound(filter.begin(), filter.end(), partKey,
                             [](const PartFilterEntry& entry, int32_t key) { return entry.partKey < key; });
  return it != filter.end() && it->partKey == partKey && it->hidden != 0;
}

// Merges neighbouring visible records, so that only a hidden part splits the draw. With 2-byte
// indices and ranges 0-6, 6-12 and 12-18, hiding the middle one gives count 6 at byte offset 0 and
// count 6 at byte offset 24. Records must follow index order, because a run covers everything
// between two hidden records.
void BuildQuadMeshRuns(int32_t indexType, uint32_t indexCount, const std::vector<DrawRecord>& records,
                       const std::vector<PartFilterEntry>* partFilter, QuadMeshRuns& runs) {
  runs.counts.clear();
  runs.offsets.clear();
  const uint64_t size = QuadIndexSize(indexType);
  if (partFilter == nullptr || records.empty()) {
    runs.counts.push_back(static_cast<int32_t>(indexCount));
    runs.offsets.push_back(0);
    return;
  }
  // Ranges are clamped to the index count: a run past the indices would
  // make the GPU read beyond the index buffer.
  const auto emit = [&](int64_t start, int64_t end) {
    end = std::min<int64_t>(end, indexCount);
    if (end <= start) return;
    runs.counts.push_back(static_cast<int32_t>(end - start));
    runs.offsets.push_back(static_cast<uint64_t>(start) * size);
  };
  int64_t runStart = 0;
  uint32_t pending = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const IndexRange& range = records[i].indexRanges[0];
    if (QuadPartHidden(*partFilter, records[i].drawTag)) {
      // pending counts the visible records since the last hidden one. At zero nothing is emitted,
      // which also keeps indices ahead of a leading hidden record out of the draw.
      if (pending != 0) emit(runStart, range.first);
      pending = 0;
      runStart = range.end;
    } else if (i + 1 == records.size()) {
      // The last record closes the open run; when it is hidden instead, the first branch has
      // already emitted what came before it.
      emit(runStart, range.end);
    } else {
      ++pending;
    }
  }
}

void DrawQuadMeshRanges(BillboardRenderable& mesh, RenderContext& context, PipelineState& state,
                        const std::vector<PartFilterEntry>* partFilter) {
  // The runs of one draw; the queue-executing thread reuses them.
  thread_local QuadMeshRuns runs;
  BuildQuadMeshRuns(mesh.draw.indexType, mesh.draw.indexCount, mesh.drawRecords, partFilter, runs);
  context.ApplyPipelineState(state);
  context.MultiDrawElements(0x0004, runs.counts.data(), runs.offsets.data(), static_cast<uint32_t>(runs.counts.size()),
                            static_cast<uint32_t>(mesh.draw.indexType));
}

const QuadMeshNode* QuadNodeOf(const BillboardRenderable& mesh) {
  if (mesh.draw.node != nullptr) return mesh.draw.node;
  return mesh.owner != nullptr ? &mesh.owner->drawFields.quadNode : nullptr;
}

// The half step puts the threshold between two 8-bit alpha values: 127 gives 127.5 / 255 = 0.5.
// The opaque value is half a step below zero, so even alpha 0 lies above it.
float QuadAlphaTestThreshold(int32_t materialKind, uint8_t alphaTest) {
  if (materialKind == kMaterialOpaque) return -0.0019607844f;
  return (static_cast<float>(alphaTest) + 0.5f) * 0.003921569f;
}

void DrawQuadMesh(QuadMeshDrawHost& host, const ModelDrawItem& record, const PipelineState* pipelineState,
                  uint32_t passKind, const void* bindings) {
  if (record.mesh == nullptr || passKind >= GpuBufferSet::kPassSlots) return;
  BillboardRenderable& mesh = *record.mesh;
  const PassSlot& item = mesh.state.slots[passKind];
  // 1. A program still building makes the mesh invisible for this pass.
  if (item.program == nullptr || item.program->ready == 0 || item.program->shader == nullptr) return;
  ShaderProgram& program = *item.program->shader;
  RenderContext& context = host.Context();
  // 2. A local copy of the pass's state with the program.
  PipelineState local;
  if (pipelineState != nullptr) local.CopyFrom(*pipelineState);
  program.PrepareForUse();
  local.GetRenderState().program = &program;
  // 3. Bindings.
  host.ApplyBindings(bindings, local, program, item.key);
  // 4. - 9. Per-mesh uniforms.
  const QuadMeshNode* node = QuadNodeOf(mesh);
  RenderContext::SetUniform1f(program, RenderContext::FindUniform(program, "uFade"), node != nullptr ? node->fade : 0.0f);
  if (mesh.draw.boneCount > 1) host.UploadBones(mesh, program);
  host.BindAtlas(mesh.draw.atlas, program);
  RenderContext::SetUniform1f(program, RenderContext::FindUniform(program, "uAlphaTestThreshold"),
                              QuadAlphaTestThreshold(mesh.state.materialClass, mesh.state.alphaReference));
  if (HasFeature(item.key, kFeatureIrradianceLighting) && node != nullptr) {
    // A negative location means the program has no such uniform, and the upload is skipped.
    const int32_t location = RenderContext::FindUniform(program, "uIrradianceSHCoefs");
    if (location >= 0) program.SetUniformVector4ArrayAt(location, 7, node->ambient);
  }
  if (node != nullptr) {
    const int32_t location = RenderContext::FindUniform(program, "uModelMatrix");
    if (location >= 0) program.SetUniformMatrix4ArrayAt(location, 1, node->world.m);
  }
  // 10. Depth tested, never written, whatever the pass had.
  if (const DepthStencilState* depth = host.DepthTestWithoutWrites()) local.GetRenderState().depthStencil = depth;
  host.SetGeometry(mesh, local);
  // 11. The visible runs in one call.
  DrawQuadMeshRanges(mesh, context, local, record.partFilter);
  // Must follow the draw, which still applies this state and the geometry set in it.
  local.Release();
}

}  // namespace hlx
