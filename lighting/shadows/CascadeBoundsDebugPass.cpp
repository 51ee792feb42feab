/*
 * Draws the cascade volumes as boxes by turning each volume into a world matrix and handing the
 * combined matrices to a small shader. Draw builds the program on first use, compares the new
 * matrices with those last set, and passes the GL work to RunGl, which runs it at once or queues
 * it for the context's thread. The bookkeeping on the pass changes on the calling thread, so the
 * GL part works from values captured beforehand.
 */
#include "lighting/shadows/CascadeBoundsDebugPass.h"

#include <GL/glew.h>

#include <cstring>
#include <functional>

#include "lighting/shadows/ShadowMapAtlas.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "model/draw/DrawProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

void RunGl(const std::function<void(RenderContext&)>& body) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context == nullptr) return;
  if (context->IsDeferred() && !context->OnOwningThread()) {
    // The body is copied because it may run after this function has returned; whatever it points
    // to has to live until then.
    context->Submit([body](RenderContext& c) { body(c); });
    return;
  }
  body(*context);
}

}  // namespace

Matrix CascadeBoundsDebugPass::VolumeMatrix(const Obb& volume) {
  Matrix m;
  const float half[3] = {volume.halfExtents.x, volume.halfExtents.y, volume.halfExtents.z};
  for (int row = 0; row < 3; ++row) {
    // Points are row vectors here, so each row holds one box axis scaled by its half extent. With
    // identity axes, half extents (2, 3, 4) and centre (10, 0, 0), the cube corner (1, 1, 1) maps
    // to (12, 3, 4).
    const Vector3 axis = volume.axes.Row(row);
    m.At(row, 0) = axis.x * half[row];
    m.At(row, 1) = axis.y * half[row];
    m.At(row, 2) = axis.z * half[row];
    m.At(row, 3) = 0.0f;
  }
  m.At(3, 0) = volume.centre.x;
  m.At(3, 1) = volume.centre.y;
  m.At(3, 2) = volume.centre.z;
  m.At(3, 3) = 1.0f;
  return m;
}

std::array<Matrix, 4> CascadeBoundsDebugPass::CascadeMatrices(const ShadowMapAtlas& atlas,
                                                               const Matrix& viewProjection) {
  std::array<Matrix, 4> out;
  for (int32_t i = 0; i < 4; ++i) {
    // The volume matrix comes first, so a vertex goes from cube to world and then to clip space.
    Matrix::Multiply(out[static_cast<size_t>(i)], VolumeMatrix(atlas.Pass(i).volume), viewProjection);
  }
  return out;
}

void CascadeBoundsDebugPass::Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView& view,
                                     DrawQueueTable&) {
  if (atlas_ != nullptr) Draw(*atlas_, view.viewProjection, target.get());
}

bool CascadeBoundsDebugPass::Draw(const ShadowMapAtlas& atlas, const Matrix& viewProjection, RenderTarget* into) {
  if (!programTried_) {
    // Set before the attempt, so a failed build is not repeated on each frame; later calls stop at
    // the state check below.
    programTried_ = true;
    ShaderSourceStream vertex(kVertexStage);
    vertex << "attribute vec3 aPos;\nattribute float aCascadeIndex;\n"
              "uniform mat4 uWorldViewProjMats[4];\nuniform float uCascadeColours[4];\n"
              "out float vShade;\n"
              "void main() {\n  int i = int(aCascadeIndex + 0.5);\n"
              "  gl_Position = uWorldViewProjMats[i] * vec4(aPos, 1.0);\n  vShade = uCascadeColours[i];\n}\n";
    ShaderSourceStream fragment(kFragmentStage);
    fragment << "in float vShade;\nvoid main() { gl_FragColor = vec4(vShade, vShade, vShade, 0.5); }\n";
    // The order fixes the locations: aPos is attribute 0 and aCascadeIndex is 1, matching the
    // pointers set in the draw.
    const char* const attributes[] = {"aPos", "aCascadeIndex"};
    program_.InitFromSource(vertex.str(), fragment.str(), attributes, 2, 0);
  }
  if (program_.State() != ShaderProgram::kLinked) return false;
  // Both checks come before uniformsSet changes, so the first draw that gets past them uploads the
  // matrices and the colours.
  if (vertexBuffer.name == 0 || indexBuffer.name == 0) return false;

  const std::array<Matrix, 4> matrices = CascadeMatrices(atlas, viewProjection);
  // Must be worked out before uniformMatrices and uniformsSet are overwritten below. Skipping an
  // upload works because a program keeps its uniform values between draws.
  const bool changed =
      !uniformsSet || std::memcmp(matrices.data(), uniformMatrices.data(), sizeof(Matrix) * matrices.size()) != 0;
  const bool firstColours = !uniformsSet;
  uniformMatrices = matrices;
  uniformsSet = true;
  // Goes up by one per call, although a call draws all four volumes.
  ++draws;

  // The matrices and flags are captured by value, while this and into are plain pointers that must
  // stay valid until a queued body has run.
  RunGl([this, matrices, changed, firstColours, into](RenderContext& context) {
    const GlFunctions& gl = Gl();
    GlStateCache& cache = context.cache;
    cache.BindFramebuffer(into);
    cache.UseProgram(&program_);
    cache.UpdateBlend(blend);
    cache.UpdateDepthStencil(depthStencil);
    RasterState raster;
    raster.polygonMode = kGlFill;
    raster.cullFace = 1029;  // back faces
    cache.ApplyRasterIfChanged(raster);
    // Uniform calls act on the program in use, so they have to follow UseProgram.
    if (changed) {
      gl.UniformMatrix4fv(RenderContext::FindUniform(program_, "uWorldViewProjMats"), 4, GL_FALSE, matrices[0].m);
    }
    if (firstColours) gl.Uniform1fv(RenderContext::FindUniform(program_, "uCascadeColours"), 4, kCascadeColours);
    // The pass's 16-byte vertices: the position at 0, the cascade index
    // (16 bits) at 12.
    cache.BindDefaultVertexArray();
    // Each attribute pointer records the array buffer bound at that moment, so this bind has to
    // come first.
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer.name);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
    gl.EnableVertexAttribArray(1);
    // Not normalised, so index 3 reaches the shader as 3.0; the shader adds 0.5 before truncating
    // to an integer.
    gl.VertexAttribPointer(1, 1, GL_UNSIGNED_SHORT, GL_FALSE, 16, reinterpret_cast<const void*>(uintptr_t{12}));
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.name);
    gl.DrawElements(GL_TRIANGLES, kIndexCount, GL_UNSIGNED_SHORT, nullptr);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    // The element buffer was bound directly and not through the cache, so the cache's record is
    // brought in line with the unbind above.
    cache.boundElementArrayBuffer = 0;
    gl.DisableVertexAttribArray(1);
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    cache.frame.drawCalls += 1;
  });
  return true;
}

}  // namespace hlx
