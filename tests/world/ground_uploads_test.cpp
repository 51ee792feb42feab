// A built ground's meshes go into GL buffers (read back from the driver)
// and leave them when the world releases the square.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/render/GlTestSupport.h"
#include "world/update/GroundUploads.h"

namespace hlx {
namespace {

class GroundUploadsGlTest : public test::GlTest {};

TEST_F(GroundUploadsGlTest, BuiltGroundUploadsAndReleasedGroundLetsGo) {
  ReadyMainContext();
  auto result = MakeShared<SceneBuildResult>();
  auto mesh = MakeShared<TerrainMesh>();
  mesh->vertices.resize(3);
  for (size_t i = 0; i < 3; ++i) {
    mesh->vertices[i].x = static_cast<int16_t>(i * 512);
    mesh->vertices[i].colour[0] = 200;
  }
  result->meshes[0] = mesh;
  MapSquareNode node(50, 50, SharedRef<MapRegionLayout>());
  MapSquareGround ground;
  ground.result = result;
  ground.hasTerrain = true;
  ground.levelBuilt = 0;

  GroundUploads uploads;
  uploads.OnGroundBuilt(node, ground);
  const GroundBuffers* buffers = uploads.Find(ground);
  ASSERT_NE(buffers, nullptr);
  ASSERT_NE(buffers->levels[0].name, 0u);
  EXPECT_EQ(buffers->levels[1].name, 0u);  // no level-1 mesh
  std::vector<uint8_t> back(3 * sizeof(TerrainVertex));
  glBindBuffer(GL_ARRAY_BUFFER, buffers->levels[0].name);
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(back.size()), back.data());
  EXPECT_EQ(std::memcmp(back.data(), mesh->vertices.data(), back.size()), 0);

  uploads.OnGroundReleased(ground);
  EXPECT_EQ(uploads.Find(ground), nullptr);
  // A ground without terrain uploads nothing.
  MapSquareGround empty;
  uploads.OnGroundBuilt(node, empty);
  EXPECT_EQ(uploads.Find(empty), nullptr);
}

}  // namespace
}  // namespace hlx
