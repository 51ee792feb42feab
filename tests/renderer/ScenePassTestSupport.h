// Flat-coloured meshes and their draw records for the scene pass tests: the
// records draw with the descriptor the pass hands them, as real scene
// records do, and log the order they were drawn in.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "model/draw/DrawQueueTable.h"
#include "render/gl/RenderContext.h"
#include "render/gl/RenderDevice.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"

namespace hlx::test {

constexpr int32_t kRgba8 = 7;

// A flat-coloured mesh shared by the records of a test: quads given by their
// corners at one depth, each drawn with both windings so that no culling
// preset hides it.
class FlatMeshes {
 public:
  bool Build() {
    ShaderSourceStream vertex(kVertexStage);
    vertex << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nuniform mat4 uViewProj;\n"
              "void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }\n";
    ShaderSourceStream fragment(kFragmentStage);
    fragment << "uniform vec4 uColour;\nvoid main() { gl_FragColor = uColour; }\n";
    program = SharedProgramCache::Get()->Acquire(vertex.str(), fragment.str());
    layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
    return program != nullptr;
  }
  ~FlatMeshes() {
    for (GpuBuffer& buffer : buffers) GpuBuffer::Release(buffer, GL_ARRAY_BUFFER);
    if (program) SharedProgramCache::Get()->Release(program);
  }
  // Index of a new quad x0..x1, y0..y1 at z.
  size_t AddQuad(float x0, float y0, float x1, float y1, float z) {
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    std::vector<float> data;
    for (int pass = 0; pass < 2; ++pass) {
      for (int i = 0; i < 6; ++i) {
        const int k = pass == 0 ? i : 5 - i;
        data.insert(data.end(), {corners[k][0], corners[k][1], z, 0.0f, 0.0f});
      }
    }
    buffers.emplace_back();
    EXPECT_TRUE(GpuBuffer::Create(buffers.back(), GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW,
                                  data.size() * sizeof(float), 0, data.data()));
    return buffers.size() - 1;
  }
  void Draw(PipelineState& state, size_t mesh, const Matrix& viewProjection, const float colour[4]) {
    RenderContext& context = *RenderDevice::Get()->MainContext();
    ShaderProgram& p = *program;
    ASSERT_TRUE(p.PrepareForUse());
    p.SetUniformMatrix4ArrayAt(RenderContext::FindUniform(p, "uViewProj"), 1, viewProjection.m);
    p.SetUniformFloat4At(RenderContext::FindUniform(p, "uColour"), colour[0], colour[1], colour[2], colour[3]);
    state.GetRenderState().program = &p;
    state.GetVertexInput().SetVertexBuffer(&layout, &buffers[mesh]);
    context.ApplyPipelineState(state);
    context.DrawArrays(GL_TRIANGLES, 12);
  }

  std::shared_ptr<ShaderProgram> program;
  VertexLayout layout;
  std::vector<GpuBuffer> buffers;  // reserved up front: layouts point at them
};

struct DrawLog {
  std::vector<int> drawn;
};

// A draw record of one flat mesh, drawn with the descriptor its pass gives.
class MeshRecord : public DrawItem {
 public:
  MeshRecord(FlatMeshes& meshes, size_t mesh, const float colour[4], DrawLog* log = nullptr, int tag = 0,
             Matrix viewProjection = Matrix::kIdentity)
      : meshes_(meshes), mesh_(mesh), log_(log), tag_(tag), viewProjection_(viewProjection) {
    std::copy(colour, colour + 4, colour_);
  }
  void Release() override { delete this; }
  std::function<void()> probe;  // called as the record draws
  void Draw(const QueueDrawArguments& arguments) override {
    if (log_ != nullptr) log_->drawn.push_back(tag_);
    if (probe) probe();
    ASSERT_NE(arguments.pipelineState, nullptr);
    meshes_.Draw(*arguments.pipelineState, mesh_, viewProjection_, colour_);
  }

 private:
  FlatMeshes& meshes_;
  size_t mesh_;
  DrawLog* log_;
  int tag_;
  Matrix viewProjection_;
  float colour_[4];
};

}  // namespace hlx::test
