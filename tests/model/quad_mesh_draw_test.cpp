/*
 * Checks how the parts of a quad mesh become draw runs, and what such a mesh puts on screen. The
 * first test needs no GL: it gives part records and filters to the run builder and compares index
 * counts and byte offsets. The second draws one record of two quads several times through a small
 * host, changing the filter, material, node and program readiness in between, and reads pixels
 * from the left and right halves. State carries over from one draw to the next, so the order of
 * its steps matters.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/RenderModel.h"
#include "model/draw/QuadMeshDraw.h"
#include "render/pipeline/DefaultRenderStates.h"
#include "render/pipeline/PipelineState.h"
#include "render/resources/GpuBuffer.h"
#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Each triple is a tag, the first index and the end index, which is not part of the range: {2,
// 600, 900} covers 300 indices. The tag is what a filter entry is matched against.
std::vector<DrawRecord> Parts(std::initializer_list<std::array<int32_t, 3>> parts) {
  std::vector<DrawRecord> records;
  for (const auto& p : parts) {
    DrawRecord record;
    record.drawTag = p[0];
    record.indexRanges[0] = {p[1], p[2]};
    records.push_back(record);
  }
  return records;
}

TEST(QuadMeshRuns, VisibleRunsSkipHiddenParts) {
  const auto records = Parts({{1, 0, 600}, {2, 600, 900}, {3, 900, 1200}});
  struct Case {
    std::vector<PartFilterEntry> filter;
    std::vector<int32_t> counts;
    std::vector<uint64_t> offsets;
  };
  // Counts are in indices but offsets in bytes, two per index here: with the middle hidden, the
  // second run starts at index 900, byte 1800. Visible neighbours join into one run, so hiding the
  // first part leaves a single run of 600 and not two of 300.
  const Case cases[] = {
      {{{2, 1}}, {600, 300}, {0, 1800}},         // middle hidden
      {{{1, 1}}, {600}, {1200}},                 // first hidden: the run starts at its end
      {{{3, 1}}, {900}, {0}},                    // last hidden: the run before it
      {{{1, 1}, {2, 1}, {3, 1}}, {}, {}},        // all hidden: no run
      {{{7, 1}, {9, 1}}, {1200}, {0}},           // no key matches
      {{{2, 0}}, {1200}, {0}},                   // listed but not hidden
  };
  // One object serves all the cases, so each build has to replace the runs of the one before; the
  // case with everything hidden would otherwise still show old runs.
  QuadMeshRuns runs;
  for (const Case& c : cases) {
    BuildQuadMeshRuns(0x1403, 1200, records, &c.filter, runs);
    EXPECT_EQ(std::vector<int32_t>(runs.counts.begin(), runs.counts.end()), c.counts);
    EXPECT_EQ(std::vector<uint64_t>(runs.offsets.begin(), runs.offsets.end()), c.offsets);
  }
  BuildQuadMeshRuns(0x1405, 1200, records, nullptr, runs);  // no filter: one run of every index
  EXPECT_EQ(runs.counts[0], 1200);
  const std::vector<PartFilterEntry> hideMiddle = {{2, 1}};
  BuildQuadMeshRuns(0x1405, 1200, records, &hideMiddle, runs);
  // The same run start at index 900, now with four-byte indices.
  EXPECT_EQ(runs.offsets[1], 900u * 4u);
  // Ranges reaching past the indices are cut at the index count.
  BuildQuadMeshRuns(0x1403, 700, records, &hideMiddle, runs);
  // With 700 indices the first part keeps 0 to 600, the hidden part takes the rest and the third
  // starts past the end, so no second run is left.
  EXPECT_EQ(std::vector<int32_t>(runs.counts.begin(), runs.counts.end()), (std::vector<int32_t>{600}));
  EXPECT_EQ(QuadIndexSize(0x1401), 1u);
  EXPECT_EQ(QuadIndexSize(-1), 0u);
  // The expected values equal (128 + 0.5) / 255 and -0.5 / 255. For the opaque material the
  // reference of 128 plays no part, and no alpha lies below its negative threshold.
  EXPECT_NEAR(QuadAlphaTestThreshold(kMaterialAlphaTested, 128), 0.50392f, 1e-5f);
  EXPECT_NEAR(QuadAlphaTestThreshold(kMaterialOpaque, 128), -0.00196f, 1e-5f);
}

const char* const kQuadMeshAttributes[] = {"aPos", "aTexCoord"};

// Stands in for the renderer: it hands over the same buffers whichever renderable asks, and counts
// the binding and bone calls so the test can check them. The pointers are borrowed and used
// without a null check, so the test sets all four before the first draw.
class QuadMeshGlHost final : public QuadMeshDrawHost {
 public:
  RenderContext& Context() override { return *context; }
  void ApplyBindings(const void*, PipelineState&, ShaderProgram&, const uint64_t*) override { ++bindings; }
  void BindAtlas(const void*, ShaderProgram&) override {}
  void UploadBones(BillboardRenderable&, ShaderProgram&) override { ++bones; }
  const DepthStencilState* DepthTestWithoutWrites() override { return &DefaultRenderStates::Get().depthStencil[4]; }
  void SetGeometry(BillboardRenderable&, PipelineState& state) override {
    state.GetVertexInput().SetVertexBuffer(layout, vertices);
    state.GetVertexInput().SetIndexBuffer(indices);
  }
  RenderContext* context = nullptr;
  const VertexLayout* layout = nullptr;
  const VertexBuffer* vertices = nullptr;
  const IndexBuffer* indices = nullptr;
  int bindings = 0;
  int bones = 0;
};

class QuadMeshGlTest : public test::GlTest {};

TEST_F(QuadMeshGlTest, DrawsVisiblePartsWithTheMeshUniforms) {
  RenderContext& context = ReadyMainContext();
  ASSERT_TRUE(context.BeginFrame());
  PipelineState pass;
  const Viewport full{0, 0, kWidth, kHeight, 0.0f, 1.0f};
  pass.GetOutput().SetViewports(&full, 1);
  // Positions are already in clip space and pass through the model matrix alone. The texture
  // coordinate is multiplied by zero, so it is used without moving the vertex.
  ShaderSourceStream vertex(kVertexStage);
  vertex << "attribute vec3 aPos;\nattribute vec2 aTexCoord;\nuniform mat4 uModelMatrix;\n"
            "void main() { gl_Position = uModelMatrix * vec4(aPos + vec3(aTexCoord, 0.0) * 0.0, 1.0); }\n";
  // Each colour channel carries one uniform back to the test: red the last irradiance coefficient,
  // green the fade, blue the alpha threshold with negative values cut to 0.
  ShaderSourceStream fragment(kFragmentStage);
  fragment << "uniform float uFade;\nuniform float uAlphaTestThreshold;\nuniform vec4 uIrradianceSHCoefs[7];\n"
              "void main() { gl_FragColor = vec4(uIrradianceSHCoefs[6].w, uFade, max(uAlphaTestThreshold, 0.0), 1.0); }\n";
  auto shader = std::make_shared<ShaderProgram>("quad mesh");
  ASSERT_TRUE(shader->InitFromSource(vertex.str(), fragment.str(), kQuadMeshAttributes, 2, 0)) << shader->infoLog;

  // Two quads side by side: part 1 the left half, part 2 the right half.
  const float data[] = {-1, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1, 0, 0, 0,
                        0,  -1, 0, 0, 0, 1, -1, 0, 0, 0, 1, 1, 0, 0, 0, 0,  1, 0, 0, 0};
  // Clockwise: the default raster state culls counter-clockwise faces.
  const uint16_t index[] = {0, 2, 1, 0, 3, 2, 4, 6, 5, 4, 7, 6};
  VertexLayout layout;
  layout.SetAttributes(GetStaticVertexLists().positionTexCoord, 2);
  VertexBuffer vertices;
  IndexBuffer indices;
  ASSERT_TRUE(GpuBuffer::Create(vertices, kGlArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof data, 0, data));
  ASSERT_TRUE(GpuBuffer::Create(indices, kGlElementArrayBuffer, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, sizeof index, 0, index));
  indices.indexType = GL_UNSIGNED_SHORT;
  indices.indexCount = 12;

  RenderModel model;
  model.billboards.push_back(NewBillboardRenderable(&model));
  BillboardRenderable& quad = *model.billboards.back();
  QuadMeshNode node;
  node.fade = 0.5f;
  // Seven vec4 coefficients lie flat in this array, so element 6 * 4 + 3 = 27 is the w of the last
  // one, which the shader shows as red.
  node.ambient[27] = 1.0f;
  quad.draw.node = &node;
  quad.draw.indexType = GL_UNSIGNED_SHORT;
  quad.draw.indexCount = 12;
  quad.drawRecords = Parts({{1, 0, 6}, {2, 6, 12}});
  auto program = std::make_shared<DrawProgram>();
  program->ready = 1;
  program->shader = shader;
  // The draws below pass 3 as their slot, so the program and later the feature key must be set on
  // this same slot.
  quad.state.slots[3].program = program;

  QuadMeshGlHost host;
  host.context = &context;
  host.layout = &layout;
  host.vertices = &vertices;
  host.indices = &indices;
  const std::vector<PartFilterEntry> hideRight = {{2, 1}};
  ModelDrawItem* record = ModelDrawItem::Create(0, 1.0f, &hideRight, &quad);

  // Opaque, no irradiance in the key: the right half stays clear.
  context.ClearCurrent(0, 0, 0, 1);
  context.ClearCurrentDepthStencil(0, 2, 1.0f);
  DrawQuadMesh(host, *record, &pass, 3, nullptr);
  glFinish();
  // Red is 0 because the coefficients are not used without the irradiance feature, green is 0.5 *
  // 255 rounded up, and blue is the opaque threshold cut to 0.
  EXPECT_EQ(ReadPixel(16, 32), (std::vector<uint8_t>{0, 128, 0, 255}));
  EXPECT_EQ(ReadPixel(48, 32), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(host.bindings, 1);
  EXPECT_EQ(host.bones, 0);
  GLint depthWrites = 1;
  glGetIntegerv(GL_DEPTH_WRITEMASK, &depthWrites);
  EXPECT_EQ(depthWrites, GL_FALSE);

  // Alpha-tested with irradiance, no filter: both halves.
  quad.state.materialClass = kMaterialAlphaTested;
  quad.state.alphaReference = 128;
  SetFeature(quad.state.slots[3].key, kFeatureIrradianceLighting, true);
  record->partFilter = nullptr;
  // Only colour is cleared again: depth writes were off in the first draw, so the depth buffer
  // still holds its clear value.
  context.ClearCurrent(0, 0, 0, 1);
  DrawQuadMesh(host, *record, &pass, 3, nullptr);
  glFinish();
  // Blue is now the threshold for reference 128, which is 128.5 in byte steps and reads back as
  // 129.
  EXPECT_EQ(ReadPixel(16, 32), (std::vector<uint8_t>{255, 128, 129, 255}));
  EXPECT_EQ(ReadPixel(48, 32), (std::vector<uint8_t>{255, 128, 129, 255}));

  // A quad mesh no other object places draws at its own model's node: moved
  // one unit right, the left quad covers the right half, with the model's
  // fade and lighting.
  quad.draw.node = nullptr;
  // Element 12 is the x translation. The left quad moves from -1..0 to 0..1, and the right quad
  // leaves the screen.
  model.drawFields.quadNode.world.m[12] = 1.0f;
  model.drawFields.quadNode.fade = 0.25f;
  model.drawFields.quadNode.ambient[27] = 1.0f;
  context.ClearCurrent(0, 0, 0, 1);
  DrawQuadMesh(host, *record, &pass, 3, nullptr);
  glFinish();
  EXPECT_EQ(ReadPixel(16, 32), (std::vector<uint8_t>{0, 0, 0, 255}));
  EXPECT_EQ(ReadPixel(48, 32), (std::vector<uint8_t>{255, 64, 129, 255}));
  // Needed for the next check, which reads only the left pixel: with the model's own node that
  // pixel would be black even if the mesh were drawn.
  quad.draw.node = &node;

  // A program that is not ready draws nothing.
  program->ready = 0;
  context.ClearCurrent(0, 0, 0, 1);
  DrawQuadMesh(host, *record, &pass, 3, nullptr);
  glFinish();
  EXPECT_EQ(ReadPixel(16, 32), (std::vector<uint8_t>{0, 0, 0, 255}));

  context.EndFrame();
  pass.Release();
  record->Release();
  quad.state.slots[3].program.reset();
  VertexBuffer::Release(vertices);
  IndexBuffer::Release(indices);
  shader->Release();
}

}  // namespace
}  // namespace hlx
