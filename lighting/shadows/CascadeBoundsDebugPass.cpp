#include "lighting/shadows/CascadeBoundsDebugPass.h"

#include <GL/glew.h>

#include <cstring>
#include <functional>
#include <vector>

#include "lighting/shadows/ShadowMapAtlas.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/textures/RenderTarget.h"

namespace hlx {
namespace {

void RunGl(const std::function<void(RenderContext&)>& body) {
  RenderDevice* device = RenderDevice::Get();
  RenderContext* context = device != nullptr ? device->MainContext() : nullptr;
  if (context == nullptr) return;
  if (context->IsDeferred() && !context->OnOwningThread()) {
    context->Submit([body](RenderContext& c) { body(c); });
    return;
  }
  body(*context);
}

// Four cubes, 36 vertices each: x, y, z in -1 .. 1 and the cascade index,
// outward faces wound counter-clockwise.
std::vector<float> CubeVertices() {
  const float c[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 4, 7, 3}, {1, 2, 6, 5}, {3, 7, 6, 2}, {0, 1, 5, 4}};
  std::vector<float> out;
  out.reserve(CascadeBoundsDebugPass::kVertices * 4);
  for (int cascade = 0; cascade < 4; ++cascade) {
    for (const auto& f : faces) {
      for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
        out.insert(out.end(), {c[i][0], c[i][1], c[i][2], static_cast<float>(cascade)});
      }
    }
  }
  return out;
}

}  // namespace

CascadeBoundsDebugPass::~CascadeBoundsDebugPass() {
  if (vertexBuffer_ != 0) {
    const uint32_t buffer = vertexBuffer_;
    RunGl([buffer](RenderContext&) { Gl().DeleteBuffers(1, &buffer); });
  }
}

Matrix CascadeBoundsDebugPass::VolumeMatrix(const Obb& volume) {
  Matrix m;
  const float half[3] = {volume.halfExtents.x, volume.halfExtents.y, volume.halfExtents.z};
  for (int row = 0; row < 3; ++row) {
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
    Matrix::Multiply(out[static_cast<size_t>(i)], VolumeMatrix(atlas.Pass(i).volume), viewProjection);
  }
  return out;
}

bool CascadeBoundsDebugPass::Draw(const ShadowMapAtlas& atlas, const CameraMatrices& camera, RenderTarget* target) {
  if (!programTried_) {
    programTried_ = true;
    ShaderSourceStream vertex(kVertexStage);
    vertex << "attribute vec4 aPos;\nuniform mat4 uWorldViewProjMats[4];\nuniform float uCascadeColours[4];\n"
              "out float vShade;\n"
              "void main() {\n  int i = int(aPos.w + 0.5);\n"
              "  gl_Position = uWorldViewProjMats[i] * vec4(aPos.xyz, 1.0);\n  vShade = uCascadeColours[i];\n}\n";
    ShaderSourceStream fragment(kFragmentStage);
    fragment << "in float vShade;\nvoid main() { gl_FragColor = vec4(vShade, vShade, vShade, 0.5); }\n";
    const char* const attributes[] = {"aPos"};
    program_.InitFromSource(vertex.str(), fragment.str(), attributes, 1, 0);
  }
  if (program_.State() != ShaderProgram::kLinked) return false;

  const std::array<Matrix, 4> matrices = CascadeMatrices(atlas, camera.viewProjection);
  const bool changed =
      !uniformsSet || std::memcmp(matrices.data(), uniformMatrices.data(), sizeof(Matrix) * matrices.size()) != 0;
  const bool firstColours = !uniformsSet;
  uniformMatrices = matrices;
  uniformsSet = true;

  RunGl([this, matrices, changed, firstColours, target](RenderContext& context) {
    const GlFunctions& gl = Gl();
    GlStateCache& cache = context.cache;
    if (vertexBuffer_ == 0) {
      const std::vector<float> vertices = CubeVertices();
      gl.GenBuffers(1, &vertexBuffer_);
      gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
      gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(),
                    GL_STATIC_DRAW);
      gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    cache.BindFramebuffer(target);
    cache.UseProgram(&program_);
    BlendState blend;
    blend.blendEnable = true;
    blend.sourceColour = GL_SRC_ALPHA;
    blend.destinationColour = GL_ONE_MINUS_SRC_ALPHA;
    cache.UpdateBlend(blend);
    DepthStencilState depth;
    depth.depthTest = true;
    depth.depthWrite = false;
    cache.UpdateDepthStencil(depth);
    RasterState raster;
    raster.polygonMode = kGlFill;
    raster.cullFace = 1029;  // back faces
    cache.ApplyRasterIfChanged(raster);
    if (changed) {
      gl.UniformMatrix4fv(RenderContext::FindUniform(program_, "uWorldViewProjMats"), 4, GL_FALSE, matrices[0].m);
    }
    if (firstColours) gl.Uniform1fv(RenderContext::FindUniform(program_, "uCascadeColours"), 4, kCascadeColours);
    cache.BindDefaultVertexArray();
    gl.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    gl.EnableVertexAttribArray(0);
    gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.DrawArrays(GL_TRIANGLES, 0, kVertices);
    gl.DisableVertexAttribArray(0);
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    cache.frame.drawCalls += 1;
  });
  return true;
}

}  // namespace hlx
