// Drawing of model batch records: the draw that a filed mesh record
// (BatchDrawItem, the model code's per-batch, per-pass record) runs when
// its pass executes its draw list, and the shared routines under it -
// merging the drawable parts of a batch into index ranges, one multi-draw
// for them, and the skinning uniforms.
//
// A record draws its mesh's program of the pass (the mesh's pass slot),
// sets the batch's uniforms (fade, vertex scale, skinning, alpha test, tint
// and highlight, irradiance, model matrix, refraction, stipple clip), lets
// the define blocks of the program's key bind themselves, binds the two
// vertex streams and the index buffer of the chosen detail level, and draws
// the parts its part filter leaves visible, consecutive parts merged into
// ranges of one glMultiDrawElements.
//
// Everything here borrows: the record, its mesh and the pass context belong
// to their callers for the duration of one call. Main (recording) thread;
// GL work goes through the render context, which runs it at once or
// records it with copies of the range arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "model/draw/InlineVector.h"
#include "model/draw/MeshDrawFields.h"

namespace hlx {

class EffectDefineSet;
class MeshRenderable;
class BatchDrawItem;
class PipelineState;
class RenderContext;
class ShaderProgram;
struct GpuQuerySet;
struct QueueDrawArguments;
struct RenderView;
struct VertexLayout;

// The index ranges of one multi-draw: counts and byte offsets.
struct DrawRangeList {
  InlineVector<int32_t, 16> counts;
  InlineVector<uint64_t, 16> offsets;
  size_t Size() const { return counts.size(); }
};

// Bytes of one index of a GL index type: 4 for GL_UNSIGNED_INT, 1 for
// GL_UNSIGNED_BYTE, 0 for none (-1), 2 otherwise.
uint32_t DrawIndexBytes(int32_t indexType);
// Appends a range of `count` indices starting at index `start`.
void AppendDrawRange(DrawRangeList& ranges, uint32_t count, uint32_t start, int32_t indexType);
// One glMultiDrawElements of triangles over the ranges.
void MultiDrawRanges(RenderContext& context, const DrawRangeList& ranges, int32_t indexType);

// Modes of DrawSubmeshes: 0 draws every part the filter does not hide;
// 1, 2 and 3 draw only the listed, shown parts whose highlight groups meet
// the mode's bits.
inline constexpr uint8_t kSubmeshesAll = 0;
inline constexpr uint8_t kSubmeshesHighlightFirst = 1;
inline constexpr uint8_t kSubmeshesHighlightSecond = 2;
inline constexpr uint8_t kSubmeshesHighlightBoth = 3;

// Which parts of a mesh at one detail level a mode draws, as index ranges.
// Without a filter, or for a mesh without parts, the level's whole index
// range (nothing for an empty level).
void CollectSubmeshRanges(const MeshRenderable& mesh, int32_t lod, const std::vector<PartFilterEntry>* filter,
                          uint8_t mode, int32_t indexType, DrawRangeList& ranges);
// Applies `state` and draws the collected ranges (inside the query when one
// is given); answers the number of ranges drawn.
size_t DrawSubmeshes(RenderContext& context, PipelineState& state, const MeshRenderable& mesh, int32_t lod,
                     const std::vector<PartFilterEntry>* filter, uint8_t mode, GpuQuerySet* query);

// The detail level a record draws at: the requested one, at most the
// mesh's last uploaded level.
int32_t ClampDrawLevel(const MeshRenderable& mesh, int32_t requested);

// Skinning: the pose of the mesh's player goes to "uBoneTransforms" (three
// vectors a bone, the bone's rows and translation) and its colour deltas to
// "uLabelDeltas"; without a pose the identity and zero deltas.
void BindSkinningUniforms(const MeshRenderable& mesh, ShaderProgram& program);
// Whether the record's draw skins the mesh: several bone groups, or a
// player that animates it.
bool DrawsSkinned(const MeshRenderable& mesh);

// What a record's draw needs of the pass that executes it.
struct ModelBatchPassContext {
  RenderContext* context = nullptr;
  EffectDefineSet* defines = nullptr;  // the view's define set
  const RenderView* view = nullptr;    // stipple parameters; may be null
  const VertexLayout* layout = nullptr;  // the triangle-mesh layout
  float animationSeconds = 0.0f;         // the frame timer's seconds
  // The view-transforms matrix pass 0 (cascade shadows) draws in front of
  // the model matrix; null: the model matrix alone.
  const float* shadowViewMatrix = nullptr;
};

// The alpha-test threshold of a batch in a pass (see the table in the .cpp).
float ModelAlphaTestThreshold(const MeshRenderable& mesh, uint32_t passId, bool alphaEffective);
// A highlight scale of exactly 0 is sent as -0.5 (no outline).
inline float HighlightScaleUniform(float scale) { return scale == 0.0f ? -0.5f : scale; }

// The draw of one record in a pass; false when nothing was drawn (program
// not ready, nothing visible).
bool DrawModelBatchRecord(const BatchDrawItem& record, const QueueDrawArguments& arguments,
                          const ModelBatchPassContext& pass);

}  // namespace hlx
