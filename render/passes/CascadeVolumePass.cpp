#include "render/passes/CascadeVolumePass.h"

#include <cstring>

#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"

namespace hlx {

namespace {

constexpr uint32_t kArrayBuffer = 0x8892;
constexpr uint32_t kStaticDraw = 0x88E4;
constexpr uint32_t kDynamicDraw = 0x88E8;
constexpr int32_t kUnsignedShort = 0x1403;
constexpr uint32_t kFloat3 = 2;   // 12 bytes
constexpr uint32_t kShort1 = 17;  // 2 bytes

}  // namespace

void WriteBoxIndices(uint16_t* out, int32_t base) {
  if (out == nullptr) return;
  static constexpr uint16_t kBox[36] = {2, 0, 1, 2, 1, 3,   // z negative
                                        5, 4, 6, 5, 6, 7,   // z positive
                                        3, 1, 5, 3, 5, 7,   // y positive
                                        6, 4, 0, 6, 0, 2,   // y negative
                                        1, 0, 4, 1, 4, 5,   // x negative
                                        6, 2, 3, 6, 3, 7};  // x positive
  for (int i = 0; i < 36; ++i) out[i] = static_cast<uint16_t>(kBox[i] + base);
}

CascadeVolumePass::CascadeVolumePass() : RenderPassBase(kPassId), DeviceResource(1) {}

CascadeVolumePass::~CascadeVolumePass() { ReleaseGpuObjects(); }

void CascadeVolumePass::BuildVertices(uint8_t out[kVertexBytes]) {
  std::memset(out, 0, kVertexBytes);
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 8; ++k) {
      uint8_t* vertex = out + (c * 8 + k) * 16;
      const float position[3] = {(k & 2) != 0 ? kCorner : -kCorner, (k & 1) != 0 ? kCorner : -kCorner,
                                 (k & 4) != 0 ? kCorner : -kCorner};
      std::memcpy(vertex, position, sizeof position);
      const uint16_t cascade = static_cast<uint16_t>(c);
      std::memcpy(vertex + 12, &cascade, sizeof cascade);
    }
  }
}

bool CascadeVolumePass::CreateGpuObjects() {
  uint16_t indices[kIndexCount];
  for (int c = 0; c < 4; ++c) WriteBoxIndices(indices + 36 * c, 8 * c);
  const bool indexOk = CreateIndexBuffer(indexBuffer, sizeof indices, indices, kUnsignedShort);
  VertexAttribute attributes[3];
  VertexAttribute::Init(attributes[0], 0, "aPos", kFloat3, 0, 0, 0);
  VertexAttribute::Init(attributes[1], 0, "aCascadeIndex", kShort1, 0, 14, 0);
  VertexAttribute::Init(attributes[2], 0, "aDummy0", kShort1, 0, 15, 0);
  layout.SetAttributes(attributes);
  const bool layoutOk = layout.strides[0] == 16;
  uint8_t vertices[kVertexBytes];
  BuildVertices(vertices);
  const bool bufferOk =
      GpuBuffer::Create(vertexBuffer, kArrayBuffer, kStaticDraw, kDynamicDraw, kVertexBytes, 0, vertices);
  input.SetVertexBuffer(&layout, &vertexBuffer);
  input.SetIndexBuffer(&indexBuffer);
  if (indexOk && layoutOk && bufferOk) return true;
  ReleaseGpuObjects();
  return false;
}

void CascadeVolumePass::ReleaseGpuObjects() {
  input.Reset();
  IndexBuffer::Release(indexBuffer);
  layout.Clear();
  VertexBuffer::Release(vertexBuffer);
}

void CascadeVolumePass::OnDeviceReset(int32_t phase) {
  if (phase == 0) {
    ReleaseGpuObjects();
  } else if (phase == 1) {
    CreateGpuObjects();
  }
}

void CascadeVolumePass::BindTarget(PipelineState& state) {
  if (target == nullptr || target->colourTextures.empty() || target->colourTextures.front() == nullptr) return;
  const GlTexture& texture = *target->colourTextures.front();
  Viewport viewport;
  viewport.width = texture.desc.width;
  viewport.height = texture.desc.height;
  state.GetOutput().SetViewports(&viewport, 1);
}

}  // namespace hlx
