// The upload path on a real GL context (Mesa under the test's X server): a
// test-world model decoded, built and drawn with pixels read back; scene
// geometry uploads; the model buffers and the shared render-object list
// across a device reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "definitions/types/GroundDefinitions.h"
#include "model/RenderModel.h"
#include "model/mesh/ModelBufferRegistry.h"
#include "model/upload/SceneGeometry.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/support/CacheGen.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

class ModelGlTest : public test::GlTest {};

GLuint Compile(GLenum stage, const char* text) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  return shader;
}

// The position stream's 16-bit coordinates scaled into clip space, the
// attribute stream's baked colour passed on.
GLuint ModelProgram() {
  const char* vertex =
      "#version 120\nattribute vec3 aPosition;\nattribute vec4 aColour;\nvarying vec4 vColour;\n"
      "void main() { vColour = aColour; gl_Position = vec4(aPosition / 128.0, 1.0); }\n";
  const char* fragment = "#version 120\nvarying vec4 vColour;\nvoid main() { gl_FragColor = vec4(vColour.rgb, 1.0); }\n";
  GLuint program = glCreateProgram();
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "aPosition");
  glBindAttribLocation(program, 1, "aColour");
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  EXPECT_EQ(ok, GL_TRUE);
  glDeleteShader(vs);
  glDeleteShader(fs);
  return program;
}

TEST_F(ModelGlTest, TestWorldModelDrawsThroughTheUploadPath) {
  ReadyMainContext();
  // A folder of this run's own: another run of the generator (a second
  // checkout's tests) may write other models into a shared one.
  const test::ScratchFolder scratch;
  const std::filesystem::path dir = scratch.Path();
  const std::string command =
      std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/modelgen.py models --out " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "model_3.dat", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ByteBuffer buffer;
  test::ModelFileWriter::Fill(buffer, bytes);

  RenderModel model;
  ASSERT_TRUE(model.Decode(buffer));
  MaterialTable table;
  table.defaultEntry.valid = 1;
  model.ScaleLightness(128);
  model.ResolveMaterials(table);
  model.SortMeshes(nullptr);
  for (MeshHandle& mesh : model.meshes) mesh->ApplyMaterialColours({});
  model.SetMeshFlag(0);
  model.ComputeBounds();
  model.ComputeBoneCentres();
  model.QuantisePositions();
  model.FinishBuild();
  EXPECT_EQ(model.buildStage, 4);
  ASSERT_EQ(model.meshes.size(), 1u);
  const MeshRenderable& mesh = *model.meshes[0];
  ASSERT_NE(mesh.geometry->buffers.positionBuffer.name, 0u);
  ASSERT_NE(mesh.geometry->buffers.attributeBuffer.name, 0u);
  ASSERT_EQ(mesh.geometry->buffers.indexBufferCount, 1u);
  EXPECT_TRUE(mesh.geometry->attributes.empty());  // the attribute records went to the GPU
  EXPECT_TRUE(ModelBufferRegistry::Get().Contains(&mesh));

  const GLuint program = ModelProgram();
  // Draws the mesh over black; the centre and corner pixels.
  auto draw = [&](std::vector<uint8_t>& centre, std::vector<uint8_t>& corner) {
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.geometry->buffers.positionBuffer.name);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_SHORT, GL_FALSE, sizeof(QuantisedPosition), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.geometry->buffers.attributeBuffer.name);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(VertexAttributes),
                          reinterpret_cast<const void*>(offsetof(VertexAttributes, colour)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.geometry->buffers.indexBuffers[0].name);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.geometry->buffers.indexBuffers[0].indexCount), GL_UNSIGNED_SHORT,
                   nullptr);
    glFinish();
    centre = ReadPixel(kWidth / 2, kHeight / 2);
    corner = ReadPixel(0, 0);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
  };
  std::vector<uint8_t> centre, corner;
  draw(centre, corner);

  const uint32_t rgb = static_cast<uint32_t>(BuildHslPalette()[0x3F7F]) & 0xFFFFFF;
  EXPECT_NEAR(centre[0], (rgb >> 16) & 0xFF, 1);
  EXPECT_NEAR(centre[1], (rgb >> 8) & 0xFF, 1);
  EXPECT_NEAR(centre[2], rgb & 0xFF, 1);
  EXPECT_EQ(corner[0], 0);  // the quad stops short of the corners

  // Across a device reset the device's walks reach the mesh through the
  // registry: its buffers go, then come back from the kept geometry and
  // draw the same pixels.
  device->WalkReset(0);
  EXPECT_EQ(mesh.geometry->buffers.positionBuffer.name, 0u);
  EXPECT_EQ(mesh.geometry->buffers.attributeBuffer.name, 0u);
  EXPECT_EQ(mesh.geometry->buffers.indexBuffers[0].name, 0u);
  device->WalkReset(1);
  ASSERT_NE(mesh.geometry->buffers.positionBuffer.name, 0u);
  ASSERT_NE(mesh.geometry->buffers.attributeBuffer.name, 0u);
  ASSERT_EQ(mesh.geometry->buffers.indexBufferCount, 1u);
  std::vector<uint8_t> centreAfter, cornerAfter;
  draw(centreAfter, cornerAfter);
  EXPECT_EQ(centreAfter, centre);
  EXPECT_EQ(cornerAfter, corner);
  glDeleteProgram(program);
  model.Init();             // releases the buffers while the context lives
}

// Copies of a finished model draw what it draws: a copy sharing the
// geometry (mode 2) draws the geometry's buffers, which outlive the source;
// the copies with geometry of their own (modes 0 and 1) upload it from the
// attribute records the source kept, so their pixels carry its colours
// instead of none (black).
TEST_F(ModelGlTest, CopiesOfAFinishedModelDrawItsPixels) {
  ReadyMainContext();
  const test::ScratchFolder scratch;
  const std::filesystem::path dir = scratch.Path();
  const std::string command =
      std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/modelgen.py models --out " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "model_3.dat", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  const GLuint program = ModelProgram();
  // The mesh's centre pixel over black.
  auto drawCentre = [&](const MeshRenderable& mesh) {
    glViewport(0, 0, kWidth, kHeight);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    const GeometryBuffers& b = mesh.geometry->buffers;
    glBindBuffer(GL_ARRAY_BUFFER, b.positionBuffer.name);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_SHORT, GL_FALSE, sizeof(QuantisedPosition), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, b.attributeBuffer.name);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(VertexAttributes),
                          reinterpret_cast<const void*>(offsetof(VertexAttributes, colour)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.indexBuffers[0].name);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexBuffers[0].indexCount), GL_UNSIGNED_SHORT, nullptr);
    glFinish();
    std::vector<uint8_t> centre = ReadPixel(kWidth / 2, kHeight / 2);
    glDisableVertexAttribArray(0);
    glDisableVertexAttribArray(1);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glUseProgram(0);
    return centre;
  };
  const uint32_t rgb = static_cast<uint32_t>(BuildHslPalette()[0x3F7F]) & 0xFFFFFF;
  const struct Case {
    int32_t mode;
    bool sharesBuffers;
  } cases[] = {{2, true}, {0, false}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE("copy mode " + std::to_string(c.mode));
    ByteBuffer buffer;
    test::ModelFileWriter::Fill(buffer, bytes);
    auto source = std::make_unique<RenderModel>();
    ASSERT_TRUE(source->Decode(buffer));
    MaterialTable table;
    table.defaultEntry.valid = 1;
    source->ScaleLightness(128);
    source->ResolveMaterials(table);
    for (MeshHandle& mesh : source->meshes) mesh->ApplyMaterialColours({});
    source->ComputeBounds();
    source->QuantisePositions();
    source->FinishBuild();
    ASSERT_EQ(source->meshes.size(), 1u);
    const GeometryBuffers& sourceBuffers = source->meshes[0]->geometry->buffers;
    ASSERT_NE(sourceBuffers.attributeBuffer.name, 0u);
    const GLuint sourcePositions = sourceBuffers.positionBuffer.name;
    const std::vector<uint8_t> drawn = drawCentre(*source->meshes[0]);
    EXPECT_NEAR(drawn[0], (rgb >> 16) & 0xFF, 1);

    RenderModel copy;
    copy.Copy(*source, c.mode);
    EXPECT_EQ(copy.buildStage, 4);
    ASSERT_EQ(copy.meshes.size(), 1u);
    const MeshRenderable& mesh = *copy.meshes[0];
    EXPECT_EQ(mesh.geometry == source->meshes[0]->geometry, c.sharesBuffers);
    EXPECT_EQ(mesh.geometry->buffers.positionBuffer.name == sourcePositions, c.sharesBuffers);
    EXPECT_NE(mesh.geometry->buffers.attributeBuffer.name, 0u) << "the copy has no normals or colours to draw";
    EXPECT_EQ(mesh.state.passMask, source->meshes[0]->state.passMask);
    // The source goes (its meshes with it): the copy still draws the same.
    source.reset();
    ASSERT_EQ(glIsBuffer(mesh.geometry->buffers.positionBuffer.name), GL_TRUE);
    EXPECT_EQ(drawCentre(mesh), drawn);
  }
  glDeleteProgram(program);
}

TEST_F(ModelGlTest, PrepareAfterDecodeUploadsEveryMesh) {
  ReadyMainContext();
  const test::ScratchFolder scratch;
  const std::filesystem::path dir = scratch.Path();
  const std::string command =
      std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/modelgen.py models --out " + dir.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(dir / "model_2.dat", std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ByteBuffer buffer;
  test::ModelFileWriter::Fill(buffer, bytes);
  MaterialTable table;
  table.defaultEntry.valid = 1;
  RenderModel model;
  ASSERT_TRUE(model.PrepareAfterDecode(table, buffer));
  EXPECT_EQ(model.buildStage, 4);
  ASSERT_EQ(model.meshes.size(), 2u);
  for (const MeshHandle& mesh : model.meshes) {
    // 36 and 18 indices: the coarse level saves too little and is dropped.
    EXPECT_EQ(mesh->geometry->indexListCount, 1u);
    EXPECT_EQ(mesh->geometry->buffers.indexBufferCount, 1u);
    EXPECT_EQ(mesh->geometry->buffers.indexBuffers[0].indexCount, 36u);
    EXPECT_NE(mesh->geometry->buffers.positionBuffer.name, 0u);
    EXPECT_EQ(mesh->geometry->quantised.size(), 8u);
  }
  EXPECT_FALSE(model.bounds.IsEmpty());
  // Dropping the meshes deletes every GL buffer they uploaded.
  std::vector<GLuint> names;
  for (const MeshHandle& mesh : model.meshes) {
    names.push_back(mesh->geometry->buffers.indexBuffers[0].name);
    names.push_back(mesh->geometry->buffers.positionBuffer.name);
    names.push_back(mesh->geometry->buffers.attributeBuffer.name);
  }
  for (GLuint name : names) ASSERT_EQ(glIsBuffer(name), GL_TRUE) << name;
  model.Init();
  for (GLuint name : names) EXPECT_EQ(glIsBuffer(name), GL_FALSE) << name;
}

bool FailingCreate(VertexBuffer&, uint32_t, const void*) { return false; }
int gCreates = 0;
// Stream A (the first call) is created for real, stream B is refused.
bool SecondFails(VertexBuffer& buffer, uint32_t size, const void* data) {
  return ++gCreates == 1 ? CreateVertexBuffer(buffer, size, data) : false;
}

TEST_F(ModelGlTest, SceneGeometryUploadIsAllOrNothing) {
  ReadyMainContext();
  {
    SceneGeometry geometry(nullptr, nullptr);
    geometry.streamA.resize(36 * 3, 1);
    geometry.streamB.resize(8 * 3, 2);
    geometry.Upload();
    EXPECT_NE(geometry.bufferA.name, 0u);
    EXPECT_NE(geometry.bufferB.name, 0u);
    EXPECT_NE(geometry.bindingA.id, -1);
    EXPECT_TRUE(geometry.streamA.empty());
    EXPECT_EQ(geometry.streamA.capacity(), 0u);
  }
  {
    SceneGeometry geometry(nullptr, nullptr);
    geometry.Upload(&FailingCreate);  // both empty: nothing created, nothing released
    EXPECT_EQ(geometry.bindingA.id, 0);
    EXPECT_EQ(geometry.bindingB.id, 0);
  }
  {
    gCreates = 0;
    SceneGeometry geometry(nullptr, nullptr);
    geometry.streamA.resize(36, 1);
    geometry.streamB.resize(8, 2);
    geometry.Upload(&SecondFails);
    EXPECT_EQ(gCreates, 2);
    EXPECT_EQ(geometry.bufferA.name, 0u);  // released with the failed stream B
    EXPECT_EQ(geometry.bindingA.id, -1);
    EXPECT_EQ(geometry.bindingB.id, -1);
    EXPECT_TRUE(geometry.streamB.empty());
  }
}

}  // namespace
}  // namespace hlx
