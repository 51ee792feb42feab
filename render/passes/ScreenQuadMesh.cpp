#include "render/passes/ScreenQuadMesh.h"

#include <GL/glew.h>

#include "render/gl/RenderContext.h"
#include "render/pipeline/PipelineState.h"

namespace hlx {

namespace {

constexpr uint32_t kFormatFloat2 = 1;
constexpr uint32_t kFormatFloat3 = 2;
constexpr uint32_t kFormatFloat4 = 3;
constexpr uint32_t kQuadPositionUsage = 0;
constexpr uint32_t kQuadTexCoordUsage = 5;
constexpr uint32_t kQuadColourUsage = 10;

}  // namespace

const float ScreenQuadMesh::kVertices[20] = {
    -1.0f, 1.0f,  0.0f, 0.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 1.0f, 1.0f,  //
    -1.0f, -1.0f, 0.0f, 0.0f, 0.0f,  //
    1.0f,  -1.0f, 0.0f, 1.0f, 0.0f,
};

ScreenQuadMesh::ScreenQuadMesh() : DeviceResource(1) {
  VertexAttribute attributes[2];
  VertexAttribute::Init(attributes[0], 0, "aVertexPosition", kFormatFloat3, 0, kQuadPositionUsage, 0);
  VertexAttribute::Init(attributes[1], 0, "aTextureUV", kFormatFloat2, 0, kQuadTexCoordUsage, 0);
  layout_.SetAttributes(attributes);
  VertexAttribute coloured[3] = {attributes[0], attributes[1], {}};
  VertexAttribute::Init(coloured[2], 0, "aColour", kFormatFloat4, 0, kQuadColourUsage, 0);
  colouredLayout_.SetAttributes(coloured);
  Create();
}

ScreenQuadMesh::~ScreenQuadMesh() { Release(); }

bool ScreenQuadMesh::Create() {
  Release();
  float coloured[36];
  for (int v = 0; v < 4; ++v) {
    for (int i = 0; i < 5; ++i) coloured[v * 9 + i] = kVertices[v * 5 + i];
    for (int i = 5; i < 9; ++i) coloured[v * 9 + i] = 1.0f;
  }
  const bool plain =
      GpuBuffer::Create(plain_, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW, kPlainBytes, 0, kVertices);
  const bool withColour =
      GpuBuffer::Create(coloured_, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW, kColouredBytes, 0, coloured);
  return plain && withColour;
}

bool ScreenQuadMesh::Ensure() { return Ready() || Create(); }

void ScreenQuadMesh::Release() {
  if (plain_.name != 0) GpuBuffer::Release(plain_, GL_ARRAY_BUFFER);
  if (coloured_.name != 0) GpuBuffer::Release(coloured_, GL_ARRAY_BUFFER);
}

void ScreenQuadMesh::OnDeviceReset(int32_t kind) {
  if (kind == 0) {
    Release();
  } else if (kind == 1) {
    Create();
  }
}

void ScreenQuadMesh::Bind(PipelineState& state, bool withColour) const {
  if (withColour) {
    state.GetVertexInput().SetVertexBuffer(&colouredLayout_, &coloured_);
  } else {
    state.GetVertexInput().SetVertexBuffer(&layout_, &plain_);
  }
}

void DrawFullScreenQuad(RenderContext& context, PipelineState& state) {
  context.ApplyPipelineState(state);
  context.DrawArrays(GL_TRIANGLE_STRIP, 4);
}

}  // namespace hlx
