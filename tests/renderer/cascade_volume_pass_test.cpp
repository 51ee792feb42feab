// The cascade-volume pass on Mesa: its box indices (a table), the 32
// vertices and the 144 indices read back from the GL buffers, its layout,
// release and re-creation across a device reset, and the viewport of its
// target.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/passes/CascadeVolumePass.h"
#include "render/textures/RenderTarget.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

// Exercises the pass's geometry first as plain memory, with no GL context, and then as the bytes
// read back from its GL buffers. VolumePass gives Execute an empty body, so the pass can be
// created and driven here without a scene renderer and nothing is drawn. The GL test follows one
// pass object through creation, release and re-creation, then hands it a target, so each step
// relies on the state left by the one before.
class VolumePass : public CascadeVolumePass {
 public:
  void Execute(SceneRenderer*, PipelineState&, EffectDefineSet*, RenderView&, DrawQueueTable&) override {}
};

class CascadeVolumeGlTest : public GlTest {};

// The second argument is the box's first vertex, added to each corner number: with 8, the corners
// 2, 0, 1 of the first triangle become 10, 8, 9.
TEST(CascadeVolume, BoxIndices) {
  uint16_t indices[36];
  WriteBoxIndices(indices, 8);
  const uint16_t expected[36] = {10, 8,  9,  10, 9,  11, 13, 12, 14, 13, 14, 15, 11, 9,  13, 11, 13, 15,
                                 14, 12, 8,  14, 8,  10, 9,  8,  12, 9,  12, 13, 14, 10, 11, 14, 11, 15};
  for (int i = 0; i < 36; ++i) EXPECT_EQ(indices[i], expected[i]) << i;
  WriteBoxIndices(nullptr, 0);  // nothing to write into: nothing happens
  uint8_t vertices[CascadeVolumePass::kVertexBytes];
  CascadeVolumePass::BuildVertices(vertices);
  float corner[3];
  uint16_t cascade = 0;
  // A vertex takes 16 bytes, three floats and then the cascade number at byte 12. Box 2, corner 3
  // is vertex 2 * 8 + 3 = 19, so its position starts at byte 304 and its cascade number at 316.
  std::memcpy(corner, vertices + (2 * 8 + 3) * 16, sizeof corner);  // box 2, corner 3: x and y positive
  std::memcpy(&cascade, vertices + (2 * 8 + 3) * 16 + 12, sizeof cascade);
  // 0.984375 is 63/64, which a float holds exactly, so an exact comparison is sound.
  EXPECT_EQ(corner[0], 0.984375f);
  EXPECT_EQ(corner[1], 0.984375f);
  EXPECT_EQ(corner[2], -0.984375f);
  EXPECT_EQ(cascade, 2);
}

TEST_F(CascadeVolumeGlTest, GeometryFollowsTheDevice) {
  RenderContext& context = ReadyMainContext();
  VolumePass pass;
  EXPECT_EQ(pass.passId, 13);
  ASSERT_TRUE(pass.CreateGpuObjects());
  ASSERT_NE(pass.vertexBuffer.name, 0u);
  ASSERT_NE(pass.indexBuffer.name, 0u);
  EXPECT_EQ(pass.layout.strides[0], 16u);
  ASSERT_EQ(pass.layout.offsets.size(), 3u);
  EXPECT_EQ(pass.layout.offsets[1], 12u);
  EXPECT_EQ(pass.layout.offsets[2], 14u);
  context.Finish();
  std::vector<uint16_t> indices(CascadeVolumePass::kIndexCount);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, pass.indexBuffer.name);
  // 144 indices of two bytes each make the 288 bytes.
  glGetBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, 288, indices.data());
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  EXPECT_EQ(indices[0], 2);
  // Each box takes 36 indices and 8 vertices, so box 3 begins at index 3 * 36 = 108 and its
  // vertices at 3 * 8 = 24.
  EXPECT_EQ(indices[108], 2 + 24) << "box 3 starts at vertex 24";
  // The last index is corner 7 of the last box, vertex 31, the highest of the 32.
  EXPECT_EQ(indices[143], 7 + 24);
  std::vector<uint8_t> vertices(CascadeVolumePass::kVertexBytes);
  glBindBuffer(GL_ARRAY_BUFFER, pass.vertexBuffer.name);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, CascadeVolumePass::kVertexBytes, vertices.data());
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  uint8_t expected[CascadeVolumePass::kVertexBytes];
  CascadeVolumePass::BuildVertices(expected);
  EXPECT_EQ(std::memcmp(vertices.data(), expected, sizeof expected), 0);

  pass.OnDeviceReset(0);
  EXPECT_EQ(pass.vertexBuffer.name, 0u);
  EXPECT_EQ(pass.indexBuffer.name, 0u);
  pass.ReleaseGpuObjects();  // twice: nothing more to release
  // Only the value 1 brings the buffers back; 2 must leave the released pass empty.
  pass.OnDeviceReset(2);
  EXPECT_EQ(pass.vertexBuffer.name, 0u);
  pass.OnDeviceReset(1);
  EXPECT_NE(pass.vertexBuffer.name, 0u);

  // The target's viewport; without a target the state is left alone.
  PipelineState state;
  pass.BindTarget(state);
  EXPECT_TRUE(state.GetOutput().viewports.empty());
  pass.target = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*pass.target, 256, 128, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  pass.BindTarget(state);
  ASSERT_EQ(state.GetOutput().viewports.size(), 1u);
  EXPECT_EQ(state.GetOutput().viewports[0].width, 256);
  EXPECT_EQ(state.GetOutput().viewports[0].height, 128);
  EXPECT_EQ(state.GetOutput().viewports[0].farValue, 1.0f);
  pass.target.reset();
}

}  // namespace
}  // namespace hlx::test
