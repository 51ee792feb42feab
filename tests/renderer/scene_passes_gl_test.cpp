// The scene passes on Mesa with the renderer's own targets: a lit mesh in the
// forward pass, its normals and depth in the geometry pass, the ambient
// occlusion of a concave corner, the deferred sunlight-shadow target, the
// depth copy that feeds the occlusion read-back, and the same lit image from
// the forward and the deferred road of the scene view. The meshes are drawn
// by a small record of the test that takes its matrices from the view the
// pass hands it, as the scene's records do.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "model/draw/DrawQueueTable.h"
#include "postfx/FullScreenPass.h"
#include "render/pipeline/PipelineState.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/objects/SceneRenderObject.h"
#include "renderer/passes/DepthCopyPass.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/SceneDrawContext.h"
#include "renderer/passes/ScreenPasses.h"
#include "renderer/passes/SsaoBlurPass.h"
#include "renderer/passes/SunlightPass.h"
#include "renderer/views/MainViewPasses.h"
#include "renderer/views/SceneView.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/MapSquareNode.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"

namespace hlx::test {
namespace {

// Lambert lighting of the test meshes: albedo x (ambient + diffuse x n.l).
constexpr float kAlbedo[3] = {0.9f, 0.6f, 0.3f};
// The three lighting constants are written into the fragment shader's text and also used by
// ExpectedLight, so a change here moves the picture and the expectation together.
constexpr float kAmbient = 0.25f;
constexpr float kDiffuse = 0.75f;

// Triangles of (position, normal); the record draws them with the pass's
// state, a program of its own for the pass and the view's matrices.
class PassMeshRecord final : public DrawItem {
 public:
  // The vertices are moved into the member first, and from then on the size and the data are read
  // from vertices_, since the parameter is left empty by the move. Both programs are borrowed and
  // must outlive the record.
  PassMeshRecord(std::vector<float> vertices, ShaderProgram* lit, ShaderProgram* normals)
      : vertices_(std::move(vertices)), lit_(lit), normals_(normals) {
    VertexAttribute attributes[2];
    // The two names match the attributes declared in LitVertexText. A vertex is six floats, the
    // position followed by the normal, which is also what AddQuad writes and what Draw divides by.
    VertexAttribute::Init(attributes[0], 0, "aPosition", 2, 0, 0, 0);
    VertexAttribute::Init(attributes[1], 0, "aNormal", 2, 0, 3, 0);
    layout_.SetAttributes(attributes);
    GpuBuffer::Create(buffer_, GL_ARRAY_BUFFER, GL_STATIC_DRAW, GL_STATIC_DRAW,
                      static_cast<uint32_t>(vertices_.size() * sizeof(float)), 0, vertices_.data());
  }
  ~PassMeshRecord() override {
    // Releasing the buffer needs a live GL context, which is why the fixture's TearDown drops the
    // records before it tears down its base.
    if (buffer_.name != 0) GpuBuffer::Release(buffer_, GL_ARRAY_BUFFER);
  }
  // The test owns the record; the lists only count the hand-back.
  void Release() override { releases += 1; }
  // Counts the call first, then builds a pipeline state from the pass's own and draws the
  // triangles. The ASSERT macros return from this method alone, so after a failure draws has grown
  // but passes has not, and the test itself goes on.
  void Draw(const QueueDrawArguments& arguments) override {
    draws += 1;
    if (orderLog != nullptr) orderLog->push_back(tag);
    const SceneDrawContext* scene = arguments.scene;
    ASSERT_NE(scene, nullptr) << "a scene pass says what it draws with";
    ASSERT_NE(scene->view, nullptr);
    passes.push_back(static_cast<int32_t>(arguments.passKind));
    // The geometry pass gets the program that writes normals. A draw for another pass kind falls
    // to the lit program.
    ShaderProgram* program = arguments.passKind == static_cast<uint32_t>(kGeometryPassId) ? normals_ : lit_;
    PipelineState state;
    // The record works on a copy, so its program, raster state and vertex buffer do not leak into
    // the state that the pass uses for the records after it.
    state.CopyFrom(*arguments.pipelineState);
    // The render state keeps a pointer to this raster state, so it is static and outlives the
    // call. With culling off, the winding of the quads does not matter, and AddQuad's callers may
    // list corners either way round.
    static const RasterState kNoCulling = [] {
      RasterState r;
      r.cullFace = 0;
      return r;
    }();
    RenderStateBlock& render = state.GetRenderState();
    render.program = program;
    render.raster = &kNoCulling;
    state.GetVertexInput().SetVertexBuffer(&layout_, &buffer_);
    SetPassMatrix(*program, "uViewProjection", scene->view->viewProjection);
    // Over a G-buffer the lighting takes the ambient occlusion.
    SceneRenderer* renderer = scene->renderer;
    // A scene input on the forward pass marks a frame that is lit over a G-buffer. The test of the
    // two roads checks that it is null again once the frame has ended.
    const bool deferred = renderer->forwardPass && renderer->forwardPass->sceneInput != nullptr;
    GlTexture* ssao = deferred ? ColourTexture(renderer->ssaoTarget.get()) : nullptr;
    // Set on each draw, also when it is 0, because a uniform keeps its value in the program. After
    // a deferred frame a forward draw would otherwise still multiply by the occlusion.
    SetPassFloat(*program, "uUseOcclusion", ssao != nullptr ? 1.0f : 0.0f);
    if (ssao != nullptr) {
      BindPassTexture(state, *program, "uOcclusion", ssao, 4);
      // The shader divides gl_FragCoord, which counts pixels, by this size to get texture
      // coordinates from 0 to 1. The lookup lands on the matching texel as long as the occlusion
      // target and the view target are equally large.
      SetPassVec2(*program, "uTargetSize", static_cast<float>(renderer->ssaoTarget->width),
                  static_cast<float>(renderer->ssaoTarget->height));
    }
    renderer->renderContext->ApplyPipelineState(state);
    // Six floats make one vertex: a single quad holds 36 floats, which gives 6 vertices or two
    // triangles.
    renderer->renderContext->DrawArrays(GL_TRIANGLES, static_cast<int32_t>(vertices_.size() / 6));
  }

  // The fields from here to tag are the record's log, read by the tests after drawing. releases
  // should grow by one for each time the record was pushed and its list was released.
  int releases = 0;
  int draws = 0;
  std::vector<int32_t> passes;
  // Optional log shared by several records; each draw appends its tag, so the order across records
  // can be compared. Null means that no order is kept.
  std::vector<int>* orderLog = nullptr;
  int tag = 0;

 private:
  std::vector<float> vertices_;
  ShaderProgram* lit_;
  ShaderProgram* normals_;
  VertexLayout layout_;
  GpuBuffer buffer_;
};

// Appends two triangles that share the diagonal from corner 0 to corner 2, so the corners must go
// round the edge in order. The same normal is repeated at all six vertices, which keeps the
// shading flat.
void AddQuad(std::vector<float>& out, const std::array<float, 3> corners[4], const std::array<float, 3>& normal) {
  // Corners 0, 1, 2 form the first triangle and 0, 2, 3 the second.
  for (int index : {0, 1, 2, 0, 2, 3}) {
    for (float v : corners[index]) out.push_back(v);
    for (float v : normal) out.push_back(v);
  }
}

// A square facing the camera (which looks along +z) at depth z.
std::vector<float> FacingSquare(float half, float z) {
  std::vector<float> out;
  const std::array<float, 3> corners[4] = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
  // The normal points back along -z, towards the camera at the origin. That is also the side the
  // test light comes from, so the square is lit well above the ambient level.
  AddQuad(out, corners, {0.0f, 0.0f, -1.0f});
  return out;
}

// A floor (y = -100) and a back wall (z = 600) meeting in a concave edge.
std::vector<float> Corner() {
  // Seen from the camera, the edge lies at -100 / (600 x tan 30) = -0.29 of the half height, a
  // little below the middle of the image. Floor fills the rows beneath it, and the wall, 2000
  // high, reaches past the top.
  std::vector<float> out;
  const std::array<float, 3> floor[4] = {{-2000, -100, 0}, {2000, -100, 0}, {2000, -100, 600}, {-2000, -100, 600}};
  AddQuad(out, floor, {0.0f, 1.0f, 0.0f});
  const std::array<float, 3> wall[4] = {{-2000, -100, 600}, {2000, -100, 600}, {2000, 2000, 600}, {-2000, 2000, 600}};
  AddQuad(out, wall, {0.0f, 0.0f, -1.0f});
  return out;
}

std::string LitVertexText() {
  // Both programs share this vertex stage. The normal goes through untransformed, so lighting and
  // G-buffer work with the normals exactly as the mesh gives them, whatever the camera does.
  ShaderSourceStream s(kVertexStage);
  s << "attribute vec3 aPosition;\nattribute vec3 aNormal;\nuniform mat4 uViewProjection;\nout vec3 vNormal;\n"
       "void main()\n{\n    vNormal = aNormal;\n    gl_Position = uViewProjection * vec4(aPosition, 1.0);\n}\n";
  return s.str();
}

std::string LitFragmentText() {
  // The light direction (0.3, 0.5, -1) stands here and again in ExpectedLight, and the two must be
  // changed together. Occlusion scales the whole sum, ambient and diffuse alike, and is skipped
  // unless uUseOcclusion is above 0.5.
  ShaderSourceStream s(kFragmentStage);
  s << "in vec3 vNormal;\nuniform float uUseOcclusion;\nuniform sampler2D uOcclusion;\nuniform vec2 uTargetSize;\n"
       "void main()\n{\n"
       "    vec3 l = normalize(vec3(0.3, 0.5, -1.0));\n"
       "    float light = "
    << kAmbient << " + " << kDiffuse
    << " * max(dot(normalize(vNormal), l), 0.0);\n"
       "    if (uUseOcclusion > 0.5)\n"
       "        light *= texture2D(uOcclusion, gl_FragCoord.xy / uTargetSize).r;\n"
       "    gl_FragColor = vec4(vec3("
    << kAlbedo[0] << ", " << kAlbedo[1] << ", " << kAlbedo[2] << ") * light, 1.0);\n}\n";
  return s.str();
}

// The G-buffer holds view-independent normals, scaled into 0 .. 1.
std::string NormalFragmentText() {
  // A normal of (0, 0, -1) becomes (0.5, 0.5, 0), read back as about 128, 128, 0. A floor normal
  // of (0, 1, 0) gives 128, 255, 128, so the blue channel tells floor from wall.
  ShaderSourceStream s(kFragmentStage);
  s << "in vec3 vNormal;\nvoid main()\n{\n    gl_FragColor = vec4(normalize(vNormal) * 0.5 + 0.5, 0.0);\n}\n";
  return s.str();
}

// The lighting of the fragment shader worked out on the CPU, without occlusion. Unlike the shader
// it does not normalise n, so n must have length 1. For (0, 0, -1) the dot product is 1 /
// sqrt(1.34) = 0.864 and the light 0.25 + 0.75 x 0.864 = 0.898.
float ExpectedLight(const float n[3]) {
  const float l[3] = {0.3f, 0.5f, -1.0f};
  const float length = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  const float d = (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / length;
  return kAmbient + kDiffuse * std::max(d, 0.0f);
}

class ScenePassesTest : public SceneRendererGlTest {
 protected:
  // Starts the renderer and builds the two programs that the records borrow. A fatal failure
  // inside a called function returns from that function alone, so each step is followed by a check
  // before anything uses what it should have made.
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    // The host's clock is set before the renderer starts, so the start already sees a fixed time.
    host.now = 1000;
    StartRenderer();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(renderer->gbufferTarget) << "Mesa has depth textures";
    // Both programs are given the attribute names in the same order, so a record can keep one
    // vertex layout and swap programs between passes.
    const char* names[2] = {"aPosition", "aNormal"};
    ASSERT_TRUE(lit.InitFromSource(LitVertexText(), LitFragmentText(), names, 2, 0)) << lit.infoLog;
    ASSERT_TRUE(normals.InitFromSource(LitVertexText(), NormalFragmentText(), names, 2, 0)) << normals.infoLog;
    // Every screen-space program reads the viewport's size.
    renderer->effectDefines.Set(kViewportlookupscale, true);
    // A global, not a member of the renderer: it outlasts the test, so TearDown puts it back to 1.
    gAmbientOcclusionMode = 2;
    gSceneFrameNumber = 1000;
  }
  void TearDown() override {
    // The records go first, while the base fixture is still up, because their destructors release
    // GL buffers. Pointers from MakeRecord end here.
    records.clear();
    gAmbientOcclusionMode = 1;
    SceneRendererGlTest::TearDown();
  }

  // The fixture owns the record and the caller gets a plain pointer. It stays valid while further
  // records are added, as the vector moves its unique_ptrs and not the records.
  PassMeshRecord* MakeRecord(std::vector<float> vertices) {
    records.push_back(std::make_unique<PassMeshRecord>(std::move(vertices), &lit, &normals));
    return records.back().get();
  }

  // Camera at the origin looking along +z, 60 degrees, near 10, far 5000.
  static ViewMatrices Camera() {
    Matrix view;
    // World y is up. The eye is the origin, so a point's z is also its view depth, which the depth
    // expectations below rely on.
    LookAtMatrix(view, Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 1.0f, 0.0f), 1.0f);
    ViewMatrices camera;
    ViewMatrices::FromViewProjection(camera, view, WorldViewFrame::Perspective(1.0471976f, 1.0f, 10.0f, 5000.0f));
    return camera;
  }
  static Viewport FullViewport() { return Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}; }

  // Builds the main view over the full viewport and points it at the given target. The callers add
  // the passes they want, draw, and end with RenderView::Release.
  void MakeView(RenderView& view, RenderTarget* target) {
    SceneView::BuildMainView(view, Camera(), FullViewport(), SceneView::kCheapView);
    view.target = target;
  }

  // RGBA of one texel of a target's first colour texture.
  std::array<uint8_t, 4> ColourAt(RenderTarget* target, int x, int y) {
    // The renderer's own context is finished before GL itself, so that work it still holds reaches
    // GL before the pixels are read.
    context->Finish();
    glFinish();
    GLuint framebuffer = 0;
    // A framebuffer made for this one read lets a texture be inspected without touching the
    // renderer's own framebuffer objects. Rows count from the bottom in glReadPixels, so y 0 is
    // the lowest row of the image.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, ColourTexture(target)->name, 0);
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    // The raw GL calls above changed the binding behind the context's cache. Telling the cache
    // that nothing is bound keeps it from skipping the bind of the next target.
    context->cache.BindFramebuffer(nullptr);
    return pixel;
  }
  // Works as ColourAt does, with the depth texture attached. The result is window depth, from 0 at
  // the near plane to 1 at the far plane.
  float DepthAt(RenderTarget* target, int x, int y) {
    context->Finish();
    glFinish();
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // The attachment point has to suit the texture's format: index 14 goes to the combined depth
    // and stencil point, other formats to the depth point.
    const GLenum attachment =
        DepthTexture(target)->formatIndex == 14 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, DepthTexture(target)->name, 0);
    // Starts outside the range 0 to 1. A failed glReadPixels leaves the variable alone, and -1
    // then shows up in the comparison.
    float depth = -1.0f;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    context->cache.BindFramebuffer(nullptr);
    return depth;
  }

  // Geometry pass of `lists` into the G-buffer, with the main view's camera.
  void DrawGbuffer(DrawQueueTable& lists) {
    RenderView view;
    MakeView(view, renderer->forwardTarget.get());
    PreDrawGbuffer(view, renderer.get(), lists, renderer->effectDefines);
    RenderView::Release(view);
  }

  // Shared by all records of a test, which hold plain pointers to these two programs.
  ShaderProgram lit;
  ShaderProgram normals;
  std::vector<std::unique_ptr<PassMeshRecord>> records;
};

// Checks what the renderer sets up by itself: the passes, their ids and defaults, and the targets
// wired between them. The second half releases the targets and configures them anew.
TEST_F(ScenePassesTest, TheRendererOwnsItsScenePasses) {
  ASSERT_TRUE(renderer->forwardPass);
  ASSERT_TRUE(renderer->geometryPass);
  ASSERT_TRUE(renderer->ssaoBlurPass);
  ASSERT_TRUE(renderer->depthCopyPass);
  ASSERT_TRUE(renderer->sunlightPass);
  EXPECT_EQ(renderer->forwardPass->passId, 3);
  EXPECT_EQ(renderer->geometryPass->passId, 2);
  EXPECT_EQ(renderer->ssaoBlurPass->passId, 11);
  EXPECT_EQ(renderer->depthCopyPass->passId, 10);
  EXPECT_EQ(renderer->sunlightPass->passId, 14);
  EXPECT_EQ(renderer->forwardPass->GetOcclusionName(), "ForwardOcclusion");
  EXPECT_EQ(renderer->geometryPass->GetOcclusionName(), "GeometryOcclusion");
  EXPECT_EQ(renderer->forwardPass->enabled, 1) << "on from the start";
  EXPECT_EQ(renderer->geometryPass->enabled, 0);
  // The tests of the occlusion read-back set this minimum to 0, because their lists hold one
  // record at most.
  EXPECT_EQ(renderer->forwardPass->minimumBatchCount, 200);
  EXPECT_EQ(renderer->geometryPass->minimumBatchCount, 200);
  EXPECT_EQ(renderer->geometryPass->gbuffer, renderer->gbufferTarget) << "handed over by the target configuration";
  // The blur pass reads the G-buffer that the geometry pass writes, and its output is the target
  // that the forward pass's records sample. The three passes are joined by these shared targets
  // alone.
  EXPECT_EQ(renderer->ssaoBlurPass->source, renderer->gbufferTarget);
  EXPECT_EQ(renderer->ssaoBlurPass->output, renderer->ssaoTarget);
  EXPECT_NE(renderer->ssaoBlurPass->rotationNoise, nullptr);
  EXPECT_NE(renderer->ssaoBlurPass->jitterNoise, nullptr);
  EXPECT_TRUE(device->IsRegistered(renderer->forwardPass.get()));
  EXPECT_TRUE(device->IsRegistered(renderer->ssaoBlurPass.get()));
  // Released with the targets, handed over again with the next configuration.
  renderer->ReleaseRenderTargets();
  // The passes let go of their targets when the renderer does. A pass that kept its reference
  // would draw into the old target after the next configuration.
  EXPECT_EQ(renderer->geometryPass->gbuffer, nullptr);
  EXPECT_EQ(renderer->ssaoBlurPass->output, nullptr);
  EXPECT_TRUE(renderer->ConfigureRenderTargets(1));
  EXPECT_EQ(renderer->geometryPass->gbuffer, renderer->gbufferTarget);
}

// Follows one record through the forward pass, from the list to the pixels, and checks the
// hand-back at the end.
TEST_F(ScenePassesTest, TheForwardPassDrawsALitMeshIntoTheViewTarget) {
  PassMeshRecord* square = MakeRecord(FacingSquare(150.0f, 500.0f));
  DrawQueueTable lists;
  // The pass writes into the owner's flag word through the pointer given to Push. It starts at 0,
  // so a set bit can only come from the draw.
  uint32_t flags = 0;
  // The fifth argument picks the sub-list and the sixth the pass whose queue takes the record.
  lists.Push(1, square, nullptr, &flags, 0, kForwardPassId);
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
  view.clearColour[2] = 1.0f;  // blue where nothing is drawn
  view.clearColour[3] = 1.0f;
  RenderView::AddPass(view, renderer->forwardPass.get());
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  RenderView::Release(view);

  EXPECT_EQ(square->draws, 1);
  EXPECT_EQ(square->passes, (std::vector<int32_t>{kForwardPassId}));
  EXPECT_EQ(renderer->forwardPass->lastRun.recordsDrawn, 1u);
  EXPECT_NE(flags & kDrawExecutedFlag, 0u) << "the owner learns it was drawn";
  const float n[3] = {0.0f, 0.0f, -1.0f};
  const float light = ExpectedLight(n);
  const std::array<uint8_t, 4> centre = ColourAt(renderer->forwardTarget.get(), kWidth / 2, kHeight / 2);
  // With a light of 0.898 the expected centre is about 206, 137, 69. The tolerance of 3 levels
  // takes up rounding in the shader and in the 8-bit target.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(centre[c], kAlbedo[c] * light * 255.0f, 3.0) << "channel " << c;
  // At depth 500 the view reaches 500 x tan 30 = 289 to each side and the square 150, about half
  // of it, so the pixel near the corner shows the clear colour.
  const std::array<uint8_t, 4> corner = ColourAt(renderer->forwardTarget.get(), 1, 1);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[2], 255) << "the clear colour where the square does not reach";
  lists.ReleaseAll();
  EXPECT_EQ(square->releases, 1);
}

TEST_F(ScenePassesTest, SubListsDrawInTheirFixedOrder) {
  DrawQueueTable lists;
  std::vector<int> order;
  // The push order is scrambled, and it differs from the expected draw order as well as from plain
  // numeric order. The result can then come from the pass's own sequence alone.
  for (uint32_t subList : {2u, 5u, 4u, 3u, 1u, 0u}) {
    // The squares lie at different depths, 100 to 105, so no two of them compete for the same
    // depth.
    PassMeshRecord* record = MakeRecord(FacingSquare(10.0f, 100.0f + static_cast<float>(subList)));
    record->orderLog = &order;
    record->tag = static_cast<int>(subList);
    lists.Push(subList, record, nullptr, nullptr, subList, kForwardPassId);
  }
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  RenderView::AddPass(view, renderer->forwardPass.get());
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  RenderView::Release(view);
  EXPECT_EQ(renderer->forwardPass->lastRun.recordsDrawn, 6u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 4, 5, 2})) << "opaque, first blended, refractive, blended last";
}

// Pushes the square for the geometry pass alone and reads the normal and the depth back from the
// G-buffer.
TEST_F(ScenePassesTest, TheGeometryPassWritesNormalsAndDepthOfTheMesh) {
  PassMeshRecord* square = MakeRecord(FacingSquare(150.0f, 500.0f));
  DrawQueueTable lists;
  lists.Push(1, square, nullptr, nullptr, 0, kGeometryPassId);
  DrawGbuffer(lists);
  EXPECT_EQ(square->passes, (std::vector<int32_t>{kGeometryPassId})) << "only the geometry pass ran";
  EXPECT_EQ(renderer->geometryPass->lastRun.recordsDrawn, 1u);
  RenderTarget* gbuffer = renderer->gbufferTarget.get();
  const std::array<uint8_t, 4> centre = ColourAt(gbuffer, kWidth / 2, kHeight / 2);
  // The normal's x and y are 0, which the shader scales to 0.5, or about 128 of 255.
  EXPECT_NEAR(centre[0], 128, 2);
  EXPECT_NEAR(centre[1], 128, 2);
  EXPECT_NEAR(centre[2], 0, 2) << "the normal (0, 0, -1) scaled into 0 .. 1";
  const std::array<uint8_t, 4> corner = ColourAt(gbuffer, 1, 1);
  EXPECT_EQ(corner[0], 0);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 0) << "cleared to a zero normal where nothing was drawn";
  // Depth: the square's, and the cleared far value around it.
  const float expected = (5010.0f / 4990.0f * 500.0f - 2.0f * 10.0f * 5000.0f / 4990.0f) / 500.0f * 0.5f + 0.5f;
  // For z 500, near 10 and far 5000, the projected depth is (502.004 - 20.040) / 500 = 0.9639, and
  // scaling it from -1 .. 1 into 0 .. 1 gives 0.982. Most of the range is used up close to the
  // camera, so the tolerance has to be small.
  EXPECT_NEAR(DepthAt(gbuffer, kWidth / 2, kHeight / 2), expected, 1e-3f);
  EXPECT_FLOAT_EQ(DepthAt(gbuffer, 1, 1), 1.0f);
}

TEST_F(ScenePassesTest, AmbientOcclusionDarkensAConcaveCorner) {
  // The define has to be on for the effect. The corner mesh is drawn into the G-buffer once, and
  // the runs below read that same G-buffer.
  renderer->effectDefines.Set(kSsao, true);
  PassMeshRecord* corner = MakeRecord(Corner());
  DrawQueueTable lists;
  lists.Push(1, corner, nullptr, nullptr, 0, kGeometryPassId);
  DrawGbuffer(lists);
  SsaoBlurPass& pass = *renderer->ssaoBlurPass;
  // The lookup size lives in the shared defines. The pass may change it for its own draws but must
  // put it back, or later screen-space passes would scale their lookups wrongly.
  const ViewportLookupSize before = GetViewportLookupSize(renderer->effectDefines);
  // Mode 2 runs first and mode 1 after it into the same target, so each mode has to write its own
  // result for the checks to hold.
  for (int32_t mode : {2, 1}) {
    gAmbientOcclusionMode = mode;
    RenderView view;
    MakeView(view, renderer->forwardTarget.get());
    RenderView::AddPass(view, &pass);
    DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
    RenderView::Release(view);
    EXPECT_EQ(pass.lastRun.draws, mode == 2 ? 3 : 1) << "mode 2 blurs in two more draws";
    EXPECT_FALSE(pass.lastRun.clearedWhite);
    const ViewportLookupSize after = GetViewportLookupSize(renderer->effectDefines);
    EXPECT_EQ(after.width, before.width);
    EXPECT_EQ(after.height, before.height);
    // Where the floor meets the wall, against open floor near the camera and
    // the middle of the wall.
    int edgeRow = -1;
    // Walks up from the bottom row. Floor texels have about 128 in blue and wall texels about 0,
    // so the first value under 100 is the foot of the wall. If none is found, edgeRow stays -1 and
    // the assertion below stops the test.
    for (int y = 0; y < kHeight && edgeRow < 0; ++y) {
      if (ColourAt(renderer->gbufferTarget.get(), kWidth / 2, y)[2] < 100) edgeRow = y;  // the wall's normal has z 0
    }
    ASSERT_GT(edgeRow, 2) << "the wall begins above the floor";
    RenderTarget* ssao = renderer->ssaoTarget.get();
    int nearEdge = 255;
    // Takes the darkest of seven rows around the edge, since the blur and the noise may shift the
    // darkest spot by a few rows.
    for (int y = edgeRow - 4; y <= edgeRow + 2; ++y) nearEdge = std::min<int>(nearEdge, ColourAt(ssao, kWidth / 2, y)[0]);
    const int openFloor = ColourAt(ssao, kWidth / 2, 1)[0];
    const int openWall = ColourAt(ssao, kWidth / 2, kHeight - 2)[0];
    // The margin of 20 levels keeps noise from passing for occlusion: with open floor at 255, the
    // edge must be 234 or darker.
    EXPECT_LT(nearEdge + 20, openFloor) << "mode " << mode;
    EXPECT_LT(nearEdge + 20, openWall) << "mode " << mode;
    EXPECT_GT(openWall, 200) << "a flat wall is not occluded, mode " << mode;
  }
  // Mode 3 keeps what the target holds.
  gAmbientOcclusionMode = 3;
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  RenderView::AddPass(view, &pass);
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  RenderView::Release(view);
  // The blur pass was added to the view and run, yet drew nothing, so the target still holds the
  // image from mode 1.
  EXPECT_EQ(pass.lastRun.draws, 0);
}

TEST_F(ScenePassesTest, WithoutNoiseTheOcclusionIsClearedToWhite) {
  SsaoBlurPass& pass = *renderer->ssaoBlurPass;
  // Takes the noise textures away while the pass keeps its targets, which is the state this case
  // is about.
  pass.ReleaseDeviceObjects();
  RenderTarget* ssao = renderer->ssaoTarget.get();
  // The target starts black, so the white found below must have been written by the pass.
  context->Clear(ssao, 0.0f, 0.0f, 0.0f, 0.0f);
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  RenderView::AddPass(view, &pass);
  DrawQueueTable lists;
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  RenderView::Release(view);
  EXPECT_TRUE(pass.lastRun.clearedWhite);
  EXPECT_EQ(ColourAt(ssao, 3, 3)[0], 255) << "no occlusion anywhere";
  // The textures are made again before the fixture is torn down, which also shows that release and
  // creation can follow each other.
  EXPECT_TRUE(pass.CreateDeviceObjects()) << "restored after the reset";
}

// Repeats the number generator step by step and compares it with the two tables, so a change in
// the seed, the step or the order in which values are used is caught.
TEST_F(ScenePassesTest, TheSsaoNoiseFollowsItsGenerator) {
  const std::array<float, 48> rotation = SsaoBlurPass::RotationNoise();
  // The first generated value is 255991826 / 2^30 = 0.2384. Times a quarter of pi that is an angle
  // of 0.1872, whose cosine and sine are the first two entries.
  EXPECT_NEAR(rotation[0], 0.98252034f, 1e-6f);
  EXPECT_NEAR(rotation[1], 0.18615526f, 1e-6f);
  uint64_t s = 123456789u;
  // The state stays below 2^30 and the factor below 2^25, so the product fits in 64 bits without
  // wrapping. The first step makes the angle of the first triple, the second step its third entry.
  s = (s * 31415821u + 1u) % (uint64_t{1} << 30);
  s = (s * 31415821u + 1u) % (uint64_t{1} << 30);
  EXPECT_FLOAT_EQ(rotation[2], static_cast<float>(static_cast<double>(s) / 1073741824.0));
  // Each of the 16 triples starts with a cosine and a sine, so their squares must add up to 1.
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(rotation[i * 3] * rotation[i * 3] + rotation[i * 3 + 1] * rotation[i * 3 + 1], 1.0f, 1e-5f);
  }
  const std::array<float, 32> jitter = SsaoBlurPass::JitterNoise();
  // Two values have been used so far. Sixteen triples take two each, 32 in all, so 30 more steps
  // bring the state to the end of the rotation table, and the jitter table goes on from there with
  // the same state.
  for (int i = 0; i < 30; ++i) s = (s * 31415821u + 1u) % (uint64_t{1} << 30);
  s = (s * 31415821u + 1u) % (uint64_t{1} << 30);  // the 33rd value: jitter's first
  EXPECT_FLOAT_EQ(jitter[0], static_cast<float>(static_cast<double>(s) / 1073741824.0));
  for (float v : jitter) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LT(v, 1.0f);
  }
}

TEST_F(ScenePassesTest, TheSunlightPassWritesTheDeferredShadowTarget) {
  PassMeshRecord* square = MakeRecord(FacingSquare(150.0f, 500.0f));
  DrawQueueTable lists;
  lists.Push(1, square, nullptr, nullptr, 0, kGeometryPassId);
  // The sunlight pass works on the depth that is already in the G-buffer, so the geometry has to
  // be drawn before it.
  DrawGbuffer(lists);
  SunlightPass& pass = *renderer->sunlightPass;
  // Without an output target nothing is drawn and the lookup size stays.
  ASSERT_EQ(pass.output, nullptr) << "the renderer makes no deferred shadow target of its own yet";
  // Odd numbers that match no real target, so that an unwanted change, or a missing restore after
  // the draw, shows at once.
  SetViewportLookupSize(renderer->effectDefines, 17.0f, 19.0f);
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  RenderView::AddPass(view, &pass);
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  EXPECT_EQ(pass.lastRun.draws, 0);
  EXPECT_EQ(GetViewportLookupSize(renderer->effectDefines).width, 17.0f);
  // With one: sunlight without shadow maps leaves every pixel lit (red 1).
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  colour.format = 7;
  const TextureDesc none;
  // The output is set on the pass directly. The view already holds the pass, so the second
  // DrawViewPasses runs it again with a target this time.
  pass.output = renderer->rtManager.CreateNamedRenderTarget("DeferredShadowTest", GL_TEXTURE_2D, &colour, 1, none, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(pass.output);
  // Cleared to 0, so that the 255 read below has to come from the pass itself.
  context->Clear(pass.output.get(), 0.0f, 0.0f, 0.0f, 0.0f);
  DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
  RenderView::Release(view);
  EXPECT_EQ(pass.lastRun.draws, 1);
  EXPECT_EQ(GetViewportLookupSize(renderer->effectDefines).width, 17.0f) << "restored after the draw";
  EXPECT_EQ(ColourAt(pass.output.get(), kWidth / 2, kHeight / 2)[0], 255);
  EXPECT_FALSE(pass.lastRun.lastEffects.Has(kSunlightShadows)) << "the frame asked for no shadows";
  // Handed back before the fixture ends, since the test made this target and no target
  // configuration knows of it.
  renderer->rtManager.Release(pass.output);
}

// Runs the screen-space step for combinations of the two defines and compares the passes that ran
// with those expected, in order. The last case turns both defines on without the deferred road,
// and nothing may run.
TEST_F(ScenePassesTest, TheScreenSpaceStepAddsThePassesItsDefinesAskFor) {
  ASSERT_TRUE(renderer->cascadeVolumePass);
  ASSERT_TRUE(renderer->sunlightPass);
  EffectDefineSet& defines = renderer->effectDefines;
  constexpr int32_t kCascadeVolume = CascadeVolumePass::kPassId;
  constexpr int32_t kSunlight = 14;
  struct Case {
    bool deferred, cascadeSelection, deferredShadows;
    std::vector<int32_t> runs;
  };
  const Case cases[] = {
      {true, true, false, {kCascadeVolume}},
      {true, true, true, {kCascadeVolume, kSunlight}},
      {true, false, true, {kSunlight}},
      {true, false, false, {}},
      {false, true, true, {}},
  };
  DrawQueueTable lists;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "deferred " << c.deferred << ", selection " << c.cascadeSelection
                                    << ", deferred shadows " << c.deferredShadows);
    defines.Set(kSunlightShadowsCascadeTextureSelection, c.cascadeSelection);
    defines.Set(kDeferredShadows, c.deferredShadows);
    RenderView view;
    MakeView(view, renderer->forwardTarget.get());
    std::vector<int32_t> runs;
    // The view writes into a vector that lives for one turn of the loop, so the pointer is set
    // back to null before the vector goes away.
    view.passRunLog = &runs;
    RunScreenSpacePasses(view, renderer.get(), lists, defines, c.deferred);
    view.passRunLog = nullptr;
    EXPECT_EQ(runs, c.runs);
    // The step adds its passes to the view it is given. Had they stayed on the list, the main draw
    // of the same view would run them a second time.
    EXPECT_TRUE(view.passList.empty()) << "the added passes are popped again";
    RenderView::Release(view);
  }
  // The defines belong to the renderer and not to the view, so they are switched off here by hand.
  defines.Set(kSunlightShadowsCascadeTextureSelection, false);
  defines.Set(kDeferredShadows, false);
}

TEST_F(ScenePassesTest, TheViewSpaceSunDirectionIsNormalised) {
  const Matrix identity;
  float out[3];
  // A zero vector has no length to divide by. It must come out as zero, not as NaN, which would
  // spread through the shader's lighting.
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  SunlightPass::ViewSpaceSunDirection(identity, zero, out);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  EXPECT_EQ(out[2], 0.0f);
  // The length is sqrt(9 + 16) = 5, so the result is (0.6, 0, 0.8).
  const float sun[3] = {3.0f, 0.0f, 4.0f};
  SunlightPass::ViewSpaceSunDirection(identity, sun, out);
  EXPECT_NEAR(out[0], 0.6f, 1e-5f);
  EXPECT_NEAR(out[2], 0.8f, 1e-5f);
  // Only the rotation of the view applies: a translation changes nothing.
  Matrix moved;
  // Element 12 holds the x translation of the matrix. A sun direction is not a point, so moving
  // the camera must not turn it.
  moved.m[12] = 100.0f;
  SunlightPass::ViewSpaceSunDirection(moved, sun, out);
  EXPECT_NEAR(out[0], 0.6f, 1e-5f);
}

TEST_F(ScenePassesTest, TheNearAndFarPlanesComeFromTheProjection) {
  float n = 0.0f;
  float f = 0.0f;
  ProjectionNearFar(WorldViewFrame::Perspective(1.0f, 1.5f, 10.0f, 5000.0f), n, f);
  EXPECT_NEAR(n, 10.0f, 1e-3f);
  // The far plane gets the wider tolerance because it hangs on how little a matrix entry differs
  // from 1: (5000 + 10) / (5000 - 10) = 1.00401. Few digits of a float are left in that small
  // difference.
  EXPECT_NEAR(f, 5000.0f, 0.5f);
}

// Follows a known depth through the copy pass, the read-back and the decoding on the CPU.
TEST_F(ScenePassesTest, TheDepthCopyFeedsTheOcclusionReadBack) {
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  gOcclusionAsyncReadback = true;
  ForwardPass& pass = *renderer->forwardPass;
  ASSERT_NE(pass.readbackTarget, nullptr);
  // A depth of 0.25 everywhere in the G-buffer.
  RenderTarget* gbuffer = renderer->gbufferTarget.get();
  // One value everywhere makes the result independent of how the copy filters or scales the image
  // down.
  context->ClearDepthStencil(gbuffer, 2, 0.25f, 0);
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  view.preparePasses = 1;
  DrawQueueTable lists;
  const ViewportLookupSize before = GetViewportLookupSize(renderer->effectDefines);
  // The three captures copy the same depth, so whichever of them the update reads back, the
  // expected value is the same.
  for (int slot = 0; slot < 3; ++slot) {
    pass.CaptureOcclusionImage(renderer.get(), &renderer->effectDefines, view, lists, DepthTexture(gbuffer));
  }
  EXPECT_EQ(renderer->depthCopyPass->draws, 3u);
  EXPECT_EQ(renderer->depthCopyPass->sourceTexture, DepthTexture(gbuffer));
  EXPECT_EQ(GetViewportLookupSize(renderer->effectDefines).width, before.width) << "the lookup size is kept";
  // The copies must be done on the GPU before the update asks for their result, as the read-back
  // is asynchronous.
  context->Finish();
  // The lists are empty, so the default minimum of 200 could not be met.
  pass.minimumBatchCount = 0;
  pass.UpdateOcclusion(view, lists);
  // The read-back image stores 1 - depth, so nearer surfaces have larger values: 1 - 0.25 = 0.75.
  EXPECT_NEAR(pass.readback.depthMinimum, 0.75f, 0.01f) << "1 - depth, decoded from the copied texels";
  ASSERT_EQ(pass.readback.images.secondDepth.size(), 192u * 108u);
  // Row 54, column 96 is the middle of the 192 x 108 image, index 10464.
  EXPECT_NEAR(pass.readback.images.secondDepth[192 * 54 + 96], 0.75f, 0.01f);
  // Without a source texture nothing is drawn.
  renderer->depthCopyPass->sourceTexture = nullptr;
  PipelineState state;
  renderer->depthCopyPass->Execute(renderer.get(), state, &renderer->effectDefines, view, lists);
  // The count stays at three: the call with no source returned without a draw.
  EXPECT_EQ(renderer->depthCopyPass->draws, 3u);
  RenderView::Release(view);
}

TEST_F(ScenePassesTest, ForwardStampsExemptReturningObjectsForThirtyFrames) {
  if (!OcclusionReadbackSupported()) GTEST_SKIP() << "no asynchronous read-back on this device";
  gOcclusionAsyncReadback = true;
  ForwardPass& pass = *renderer->forwardPass;
  pass.minimumBatchCount = 0;
  // With the geometry pass inactive, the stamps of both passes are expected from the forward
  // pass's Prepare alone.
  ASSERT_FALSE(renderer->geometryPass->IsActive());
  PassMeshRecord* square = MakeRecord(FacingSquare(10.0f, 100.0f));
  // One frame number per pass, indexed by pass id. Zero means that the object has not been seen in
  // recent frames.
  uint32_t stamps[9] = {};
  RenderView view;
  MakeView(view, renderer->forwardTarget.get());
  view.preparePasses = 1;
  // Runs Prepare for one frame with a fresh list, as a real frame would. Only the stamps carry
  // over from one call to the next.
  auto frame = [&](uint32_t number) {
    gSceneFrameNumber = number;
    DrawQueueTable lists;
    lists.Push(1, square, nullptr, nullptr, 0, kForwardPassId, stamps);
    pass.Prepare(renderer.get(), &renderer->effectDefines, view, lists);
    lists.ReleaseAll();
  };
  frame(100);
  ASSERT_TRUE(pass.IsActive());
  // The stamp was 0 long before frame 100, so the object counts as returning and gets 100 + 30 =
  // 130. Until the frame number passes that, it is drawn without an occlusion test.
  EXPECT_EQ(stamps[kForwardPassId], 130u);
  EXPECT_EQ(stamps[kGeometryPassId], 130u);
  for (uint32_t f = 101; f <= 130; ++f) frame(f);
  // Through frames 101 to 130 the stamp is not behind the frame number, so it is left alone. If it
  // were renewed on each frame, the exemption would not end.
  EXPECT_EQ(stamps[kForwardPassId], 130u);
  frame(131);
  // At frame 131 the stamp 130 is one frame old. The object was there in the previous frame and is
  // not treated as returning, so the stamp becomes 131 and not 161.
  EXPECT_EQ(stamps[kForwardPassId], 131u);
  frame(132);
  EXPECT_EQ(stamps[kForwardPassId], 132u) << "then it follows the frame number";
  // Inactive: always 30 frames ahead.
  gOcclusionAsyncReadback = false;
  frame(140);
  // 140 + 30 = 170, so an object is still exempt for a while when the test is switched on again.
  EXPECT_EQ(stamps[kForwardPassId], 170u);
  gOcclusionAsyncReadback = true;
  RenderView::Release(view);
}

// Puts a made-up depth image into the geometry pass and checks which boxes its occlusion test
// removes, and that the forward pass's list loses the same ones.
TEST_F(ScenePassesTest, TheGeometryPassLeavesOutHiddenObjectsFromBothPasses) {
  GeometryPass& pass = *renderer->geometryPass;
  // A stable image: the left half near (a wall), the right half open.
  pass.readback.width = 192;
  pass.readback.height = 108;
  // The value grows towards the camera, so 0 is open space that hides nothing and 0.8 is a wall
  // close by.
  pass.readback.images.depth.assign(192u * 108u, 0.0f);
  for (int row = 0; row < 108; ++row) {
    for (int x = 0; x < 96; ++x) pass.readback.images.depth[static_cast<size_t>(row) * 192 + x] = 0.8f;
  }
  pass.readback.images.width = 192;
  pass.readback.images.height = 108;
  // The minimum over the image is 0, the value of its open half.
  pass.readback.depthMinimum = 0.0f;
  RenderView view;
  RenderView::Reset(view);  // identity camera: screen x = (x + 1) x 96, value (1 - z) / 2
  view.preparePasses = 1;
  gSceneFrameNumber = 2000;

  // A record with bounds, made on the stack. The boxes share one release counter, so the total of
  // all hand-backs can be checked at once.
  struct Box final : DrawItem {
    Box(float x, float z, int& released) : releases(released) {
      box.centre = Vector3(x, 0.0f, z);
      box.halfExtents = Vector3(0.1f, 0.1f, 0.1f);
    }
    void Release() override { releases += 1; }
    void Draw(const QueueDrawArguments&) override { draws += 1; }
    // Returning true says that the box is filled in and may be tested against the image.
    bool OcclusionBounds(Obb& out) const override {
      out = box;
      return true;
    }
    Obb box;
    int& releases;
    int draws = 0;
  };
  int released = 0;
  // Its centre falls on column (-0.5 + 1) x 96 = 48, in the wall's half, with a value of (1 - 0.5)
  // / 2 = 0.25. Even its near face gives just 0.3, less than the wall's 0.8, so it is hidden.
  Box hidden(-0.5f, 0.5f, released);
  // Column 144 lies in the open half, where a value of 0.25 is in front of the image's 0.
  Box open(0.5f, 0.5f, released);
  Box exempt(-0.5f, 0.5f, released);
  Box future(-0.5f, 0.5f, released);
  uint32_t tested = 0;
  uint32_t neverTested = kNeverOcclusionTested;
  uint32_t futureStamps[9] = {};
  // The frame is 2000, so a stamp of 2005 still exempts this box, although it stands exactly where
  // the hidden one does.
  futureStamps[kGeometryPassId] = 2005;
  uint32_t pastStamps[9] = {};
  DrawQueueTable lists;
  // The four boxes go into both queues, since the geometry pass tests once and has to drop a
  // hidden object from the forward queue as well.
  for (uint32_t kind : {static_cast<uint32_t>(kGeometryPassId), static_cast<uint32_t>(kForwardPassId)}) {
    lists.Push(1, &hidden, nullptr, &tested, 0, kind, pastStamps);
    lists.Push(2, &open, nullptr, &tested, 0, kind, pastStamps);
    lists.Push(3, &exempt, nullptr, &neverTested, 0, kind, pastStamps);
    lists.Push(4, &future, nullptr, &tested, 0, kind, futureStamps);
  }
  // Sort mode 0 is set so that the checks on the order of the survivors compare with the order of
  // the pushes.
  lists.Queue(kGeometryPassId, 0).sortMode = 0;
  PipelineState state;
  // Without a recent change nothing is left out.
  EXPECT_EQ(pass.DrawSubList(renderer.get(), state, &renderer->effectDefines, view, lists, 0, false), 4u);
  // The forward queue is untouched too: with the last argument false, neither queue is culled.
  EXPECT_EQ(lists.Queue(kForwardPassId, 0).Size(), 4u);
  // With one, the hidden box goes from both lists, released once from each.
  EXPECT_EQ(pass.DrawSubList(renderer.get(), state, &renderer->effectDefines, view, lists, 0, true), 3u);
  // One hand-back for the geometry queue and one for the forward queue. Missing one would leak a
  // reference; doing one twice would hand the record back too often.
  EXPECT_EQ(released, 2);
  // Its one draw comes from the first call, before the cull was allowed.
  EXPECT_EQ(hidden.draws, 1);
  EXPECT_EQ(open.draws, 2);
  EXPECT_EQ(exempt.draws, 2) << "never tested";
  EXPECT_EQ(future.draws, 2) << "its stamp lies in the future";
  const std::vector<DrawQueueEntry>& forward = lists.Queue(kForwardPassId, 0).entries;
  ASSERT_EQ(forward.size(), 3u);
  EXPECT_EQ(forward[0].record, &open) << "the survivors keep their order";
  EXPECT_EQ(forward[1].record, &exempt);
  EXPECT_EQ(forward[2].record, &future);
  // The forward pass's blended sub-lists are culled alike.
  lists.Push(5, &hidden, nullptr, &tested, 3, kForwardPassId, pastStamps);
  lists.Push(6, &open, nullptr, &tested, 3, kForwardPassId, pastStamps);
  pass.CullForwardSubList(lists, 3, view);
  ASSERT_EQ(lists.Queue(kForwardPassId, 3).Size(), 1u);
  EXPECT_EQ(lists.Queue(kForwardPassId, 3).entries[0].record, &open);
  // The blended sub-list adds one more hand-back, as it held the hidden box once.
  EXPECT_EQ(released, 3);
  lists.Queue(kGeometryPassId, 0).entries.clear();  // the boxes live on the stack
  lists.Queue(kForwardPassId, 0).entries.clear();
  lists.Queue(kForwardPassId, 3).entries.clear();
  RenderView::Release(view);
}

// Takes a fog colour from the environment record through the defines to the clear colour, and from
// there to the pixels of a rendered frame.
TEST_F(ScenePassesTest, TheMainDrawClearsToTheFogColourOfTheCamerasArea) {
  SceneView sceneView(renderer.get());
  EffectDefineSet& defines = renderer->effectDefines;
  ASSERT_NE(defines.BlockAs<DistanceFogBlock>(kFogDistance), nullptr);
  SquareEnvironment square;
  square.environment = MakeShared<EnvironmentRecord>();
  // The colour is packed with red in the highest byte and alpha in the lowest: red 0x33, green
  // 0x66, blue 0x99.
  square.environment->fogColour = 0x336699FFu;
  sceneView.environment.instant = true;  // no fade from the previous area
  // Square (1, 2) holds the camera at (40000, 70000).
  SceneView::UpdateEnvironment(sceneView, &square, 1, 2, defines, 40000.0f, 70000.0f, 5000.0f, 1000);
  EXPECT_EQ(sceneView.environment.applied.get(), square.environment.get());
  // The renderer lights in linear space, so the fog's colour is linear too.
  ASSERT_TRUE(defines.IsRequested(kGammaCorrectInputs));
  // For 0x33 this is (51 / 255) ^ 2.2 = 0.029, which comes back as about 7 in an 8-bit target.
  // 0x66 gives about 34 and 0x99 about 83.
  auto linear = [](int byte) { return std::pow(byte / 255.0f, 2.2f); };
  float clear[4] = {};
  SceneView::MainClearColour(defines, clear);
  EXPECT_NEAR(clear[0], linear(0x33), 1e-4f);
  EXPECT_NEAR(clear[1], linear(0x66), 1e-4f);
  EXPECT_NEAR(clear[2], linear(0x99), 1e-4f);
  EXPECT_EQ(clear[3], 1.0f) << "the fog's byte-scale alpha is kept within a colour";
  // A frame without a world keeps the area's fog; nothing drawn shows it.
  SceneView::Render(sceneView, renderer->forwardTarget.get(), nullptr, 7, -1, defines, Camera(), FullViewport(), 0);
  const std::array<uint8_t, 4> corner = ColourAt(renderer->forwardTarget.get(), 1, 1);
  EXPECT_NEAR(corner[0], linear(0x33) * 255.0f, 2);
  EXPECT_NEAR(corner[1], linear(0x66) * 255.0f, 2);
  EXPECT_NEAR(corner[2], linear(0x99) * 255.0f, 2);
  // A camera outside the square changes nothing.
  SquareEnvironment other;
  other.environment = MakeShared<EnvironmentRecord>();
  // A strong red that could not be mistaken for the first colour if the update wrongly took it
  // over.
  other.environment->fogColour = 0xFF0000FFu;
  SceneView::UpdateEnvironment(sceneView, &other, 5, 5, defines, 40000.0f, 70000.0f, 5000.0f, 2000);
  SceneView::MainClearColour(defines, clear);
  EXPECT_NEAR(clear[0], linear(0x33), 1e-4f);
}

TEST_F(ScenePassesTest, WithoutAFogBlockTheMainClearIsTransparentBlack) {
  EffectDefineSet empty;
  // Filled with ones, so that the zeros must be written by the call and are not left over.
  float clear[4] = {1, 1, 1, 1};
  SceneView::MainClearColour(empty, clear);
  for (float c : clear) EXPECT_EQ(c, 0.0f);
}

// Renders the same square with the occlusion define off and on, which switches the scene view
// between the two roads, and compares samples of both images as well as the passes that ran.
TEST_F(ScenePassesTest, ForwardAndDeferredRoadsGiveTheSameLitImage) {
  PassMeshRecord* square = MakeRecord(FacingSquare(150.0f, 500.0f));
  SceneView sceneView(renderer.get());
  EffectDefineSet& defines = renderer->effectDefines;
  // A render object files the square for every pass the main view submits for.
  struct SquareObject final : SceneRenderObject {
    void Submit(DrawQueueTable& lists, SceneRenderer&, const RenderView& view, EffectDefineSet&) override {
      // One push per pass of the view, so the view decides where the square is drawn. On the
      // deferred road the record turns up in the geometry queue and in the forward queue.
      for (const ViewPass& pass : view.passes) lists.Push(1, record, this, &flags, 0, pass.kind, passStamps);
    }
    PassMeshRecord* record = nullptr;
  } object;
  object.record = square;
  sceneView.renderObjects.AddPersistent(&object);
  auto render = [&](bool deferred) {
    // This define alone chooses the road here; lastDeferred below confirms the choice.
    defines.Set(kSsao, deferred);
    SceneView::Render(sceneView, renderer->forwardTarget.get(), nullptr, 7, -1, defines, Camera(), FullViewport(), 0);
    EXPECT_EQ(sceneView.lastDeferred, deferred);
    EXPECT_EQ(sceneView.mainLists.EntryCount(), 0u) << "the lists are released with the frame";
    std::vector<std::array<uint8_t, 4>> image;
    // A sample each seventh pixel in both directions keeps the number of single-texel reads low
    // while still covering square and background.
    for (int y = 0; y < kHeight; y += 7) {
      for (int x = 0; x < kWidth; x += 7) image.push_back(ColourAt(renderer->forwardTarget.get(), x, y));
    }
    return image;
  };
  const std::vector<std::array<uint8_t, 4>> forward = render(false);
  EXPECT_EQ(renderer->forwardPass->enabled, 1);
  EXPECT_EQ(renderer->geometryPass->enabled, 0);
  EXPECT_EQ(square->passes, (std::vector<int32_t>{kForwardPassId}));
  // The main view's passes in the frame's fixed order: the main draw, the
  // object highlight, the occlusion depth.
  EXPECT_EQ(sceneView.lastPassRuns,
            (std::vector<int32_t>{kForwardPassId, kObjectHighlightPassId, kOcclusionDepthPassId}));
  // The log is emptied between the two renders, so the second comparison sees the passes of the
  // deferred frame alone.
  square->passes.clear();
  const std::vector<std::array<uint8_t, 4>> deferred = render(true);
  EXPECT_EQ(renderer->forwardPass->enabled, 0) << "switched by the full main view";
  EXPECT_EQ(renderer->geometryPass->enabled, 1);
  EXPECT_EQ(square->passes, (std::vector<int32_t>{kGeometryPassId, kForwardPassId}));
  // The G-buffer pre-draw runs the geometry pass alone; the main draw the
  // occlusion blur, then the forward pass over the G-buffer's depth.
  EXPECT_EQ(sceneView.lastPassRuns, (std::vector<int32_t>{kGeometryPassId, kSsaoBlurPassId, kForwardPassId,
                                                          kObjectHighlightPassId, kOcclusionDepthPassId}));
  EXPECT_GE(renderer->ssaoBlurPass->lastRun.draws, 1) << "the occlusion was computed";
  ASSERT_EQ(forward.size(), deferred.size());
  int lit = 0;
  for (size_t i = 0; i < forward.size(); ++i) {
    // The deferred image is multiplied by the occlusion. A flat square has next to nothing to
    // occlude it, so the factor stays near 1 and 6 levels are enough.
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(forward[i][c], deferred[i][c], 6) << "sample " << i << " channel " << c;
    // Counts samples on the square, whose red is about 206. Without this check two equally empty
    // images would pass the comparison.
    lit += forward[i][0] > 40 ? 1 : 0;
  }
  EXPECT_GT(lit, 4) << "the square covers part of the image";
  EXPECT_EQ(renderer->forwardPass->sceneInput, nullptr) << "dropped again at the end of the frame";
  // The object is declared after the scene view and so is destroyed before it. It has to be taken
  // out first, or the view would be left with a dangling pointer.
  sceneView.renderObjects.RemovePersistent(&object);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// Builds on the fixture above with a one-call forward frame, for effects that the forward pass
// itself runs around its sub-lists.
class ForwardStepsTest : public ScenePassesTest {
 protected:
  // One forward frame of a facing square; the colour at the centre.
  std::array<uint8_t, 4> DrawSquare() {
    // Made once and used for each frame of a test, so two frames differ just by the defines and
    // block settings changed between them.
    if (square == nullptr) square = MakeRecord(FacingSquare(150.0f, 500.0f));
    DrawQueueTable lists;
    lists.Push(1, square, nullptr, nullptr, 0, kForwardPassId);
    RenderView view;
    MakeView(view, renderer->forwardTarget.get());
    view.clearFlags = RenderView::kClearColour | RenderView::kClearDepth;
    RenderView::AddPass(view, renderer->forwardPass.get());
    DrawViewPasses(view, renderer.get(), lists, renderer->effectDefines, 0);
    RenderView::Release(view);
    lists.ReleaseAll();
    return ColourAt(renderer->forwardTarget.get(), kWidth / 2, kHeight / 2);
  }
  // Owned by the fixture's records; null until the first DrawSquare.
  PassMeshRecord* square = nullptr;
};

TEST_F(ForwardStepsTest, VolumetricScatteringFogsTheSceneAtFullAndHalfResolution) {
  EffectDefineSet& defines = renderer->effectDefines;
  // The reference colour is taken before the effect is switched on.
  const std::array<uint8_t, 4> clear = DrawSquare();
  EXPECT_FALSE(renderer->forwardPass->lastRun.volumetricDrawn);
  defines.Set(kSunlightDirectLighting, true);
  defines.Set(kSunlightShadows, true);
  defines.Set(kVolumetricScattering, true);
  auto* block = defines.BlockAs<VolumetricScatteringBlock>(kVolumetricScattering);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(defines.IsRequested(kVolumetricScattering)) << "the block set itself up";
  // p0 is 0 by default: nothing to draw.
  EXPECT_TRUE(ForwardPass::VolumetricInactive(defines, *block, renderer->FrameTime()));
  DrawSquare();
  EXPECT_FALSE(renderer->forwardPass->lastRun.volumetricDrawn);
  // Turns the effect on: the end value of the first setting is the one thing changed between the
  // inactive check above and the active one below.
  block->settings[0].endValue = 2000.0f;
  EXPECT_FALSE(ForwardPass::VolumetricInactive(defines, *block, renderer->FrameTime()));
  for (bool half : {false, true}) {
    block->halfResolution = half;
    const std::array<uint8_t, 4> fogged = DrawSquare();
    EXPECT_TRUE(renderer->forwardPass->lastRun.volumetricDrawn) << "half resolution " << half;
    // The four programs are checked after the draw, as drawing is what needs them linked. On
    // failure the shader log goes into the message.
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(block->programs[i] && block->programs[i]->State() == ShaderProgram::kLinked)
          << "program " << i << ": " << (block->programs[i] ? block->programs[i]->infoLog : std::string("none"));
    }
    ASSERT_TRUE(block->targets[0]) << "ResolvedRT";
    EXPECT_EQ(static_cast<bool>(block->targets[1]), half) << "HalfResDepthRT only at half resolution";
    int difference = 0;
    // Sums the change over the three channels, whichever way each one moves, because scattering
    // can brighten one and dim another.
    for (int c = 0; c < 3; ++c) difference += std::abs(static_cast<int>(fogged[c]) - static_cast<int>(clear[c]));
    EXPECT_GT(difference, 6) << "the air between camera and square scatters light, half resolution " << half;
  }
  // Back to full resolution: the half-resolution targets go.
  block->halfResolution = false;
  DrawSquare();
  // Both half-resolution targets must be gone after the first full-resolution frame, not merely
  // unused.
  EXPECT_FALSE(block->targets[1]);
  EXPECT_FALSE(block->targets[2]);
}

// Shows that the scene copy depends on the define and not on whether a refractive record is in the
// lists.
TEST_F(ForwardStepsTest, RefractionGetsACopyOfTheSceneEvenWithoutRefractiveRecords) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kRefraction, true);
  auto* block = defines.BlockAs<RefractionBlock>(kRefraction);
  ASSERT_NE(block, nullptr);
  if (!defines.IsRequested(kRefraction)) GTEST_SKIP() << "refraction is not supported here";
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  // Size and formats are taken from the forward target, so the copy can be compared with the scene
  // pixel by pixel.
  colour.format = renderer->forwardTarget->colourTextures.front()->desc.format;
  TextureDesc depth = DepthTexture(renderer->forwardTarget.get())->desc;
  block->target = renderer->rtManager.CreateNamedRenderTarget("RefractionRT", GL_TEXTURE_2D, &colour, 1, depth, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(block->target);
  // Black before the draw, so a match with the lit square proves the copy.
  context->Clear(block->target.get(), 0.0f, 0.0f, 0.0f, 0.0f);
  const std::array<uint8_t, 4> scene = DrawSquare();
  EXPECT_TRUE(renderer->forwardPass->lastRun.refractionCopied);
  EXPECT_EQ(renderer->forwardPass->lastRun.refractionLayersBlurred, 0) << "sub-list 5 is empty";
  const std::array<uint8_t, 4> copied = ColourAt(block->target.get(), kWidth / 2, kHeight / 2);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(copied[c], scene[c], 2) << "channel " << c;
  EXPECT_EQ(renderer->waterFeatureFlags[0], 1.0f);
  renderer->rtManager.Release(block->target);
}

}  // namespace
}  // namespace hlx::test

namespace hlx::test {
namespace {

// Clears a depth texture to `depth` through a framebuffer of the test's own.
void ClearDepthTexture(GlTexture* texture, float depth) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, texture->name, 0);
  // glClear obeys the depth mask and the scissor box. Either of them, left over from an earlier
  // pass, could keep part or all of the texture from being cleared.
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glClearDepth(depth);
  glClear(GL_DEPTH_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
}

TEST_F(ScenePassesTest, DeferredCascadeTextureSelectionNeedsTheShadowOptionAndTheFurtherTarget) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kSunlightShadows, true);
  defines.SetLevel(kSunlightShadows, 0);
  auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(shadows, nullptr);
  if (!defines.IsRequested(kSunlightShadows)) GTEST_SKIP() << "no sun shadows on this device";
  // Occlusion puts the scene view on the deferred road, without which the screen-space step adds
  // no passes.
  defines.Set(kSsao, true);
  SceneView sceneView(renderer.get());
  struct Case {
    bool option;
    bool target;
    bool selection;
  };
  // Goes through the four combinations of the option and the target; the selection may be on just
  // where both are there.
  for (const Case& c : {Case{false, false, false}, Case{false, true, false}, Case{true, false, false},
                        Case{true, true, true}}) {
    shadows->cascadeSelection = c.option ? 1 : 0;
    // An empty render target will do here, as the test asks whether a target is there and not what
    // is drawn into it.
    renderer->furtherTargets[0] = c.target ? std::make_shared<RenderTarget>() : nullptr;
    SceneView::Render(sceneView, renderer->forwardTarget.get(), nullptr, 9, -1, defines, Camera(), FullViewport(), 0);
    ASSERT_TRUE(sceneView.lastDeferred);
    EXPECT_EQ(defines.IsRequested(kSunlightShadowsCascadeTextureSelection), c.selection)
        << "option " << c.option << ", target " << c.target;
    EXPECT_FALSE(defines.IsRequested(kDeferredShadows));
    // The screen-space step runs the cascade volumes exactly when the
    // selection is on, before the main draw.
    const std::vector<int32_t>& runs = sceneView.lastPassRuns;
    const auto volumes = std::find(runs.begin(), runs.end(), CascadeVolumePass::kPassId);
    EXPECT_EQ(std::count(runs.begin(), runs.end(), CascadeVolumePass::kPassId), c.selection ? 1 : 0);
    // Compares positions in the run log: the volumes have to come before the forward pass, which
    // is to use their result.
    if (c.selection) { EXPECT_LT(volumes, std::find(runs.begin(), runs.end(), kForwardPassId)); }
  }
  renderer->furtherTargets[0].reset();
  shadows->cascadeSelection = 0;
  defines.Set(kSunlightShadowsCascadeTextureSelection, false);
}

TEST_F(ScenePassesTest, TheSunlightPassShadowsWhatTheShadowMapHides) {
  EffectDefineSet& defines = renderer->effectDefines;
  defines.Set(kSunlightDirectLighting, true);
  defines.Set(kSunlightShadows, true);
  defines.Set(kSunlightShadowsQualityLow, true);
  defines.Set(kViewTransforms, true);
  defines.SetLevel(kSunlightShadows, 0);  // the atlas of the lowest quality
  auto* shadows = defines.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(shadows, nullptr);
  if (!defines.IsRequested(kSunlightShadows) || shadows->atlas == nullptr ||
      shadows->atlas->ShadowMapTexture() == nullptr) {
    GTEST_SKIP() << "no sun shadows on this device: requested " << defines.IsRequested(kSunlightShadows)
                 << ", atlas " << (shadows->atlas != nullptr);
  }
  // One cascade over the square: the light's view is the world, mapped
  // into the atlas by (x, y, z) x 0.001 + (0.5, 0.5, 0.4); the square at
  // z 500 compares at depth 0.9.
  SunlightShadowsImage& image = shadows->image;
  image = SunlightShadowsImage{};
  image.mappingParams[0] = 1.0f / 1024.0f;
  image.mappingParams[2] = 1.0f;
  image.mappingParams[3] = 1.0f;
  image.fadeAttenParams[0] = 100000.0f;
  image.fadeAttenParams[1] = 200000.0f;
  image.fadeAttenParams[2] = 0.00001f;
  // The four cascades are given the same mapping, so the result does not depend on which one the
  // shader picks. The square's centre (0, 0, 500) lands at (0.5, 0.5, 0.9) in the atlas.
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) image.projTexMatScale[i][c] = 0.001f;
    image.projTexMatOffset[i][0] = 0.5f;
    image.projTexMatOffset[i][1] = 0.5f;
    image.projTexMatOffset[i][2] = 0.4f;
    image.projTexMatOffset[i][3] = 1.0f;
    image.cascadeMinAtlasExtents[i][2] = image.cascadeMinAtlasExtents[i][3] = 1.0f;
    image.cascadeMaxAtlasExtents[i][2] = image.cascadeMaxAtlasExtents[i][3] = 1.0f;
    // Far beyond the camera's far plane of 5000, so the square cannot fall outside a cascade by
    // its depth.
    image.cascadeFrustumViewDepths[i] = 100000.0f;
  }
  image.lowShadowQualityDepth = 100000.0f;
  // The shader reads the uploaded buffer and not the image in memory, so the upload has to follow
  // the last change to the image.
  shadows->buffer.Upload(&image);
  shadows->sunViewImage = Matrix::kIdentity;

  PassMeshRecord* square = MakeRecord(FacingSquare(150.0f, 500.0f));
  SceneView sceneView(renderer.get());
  struct SquareObject final : SceneRenderObject {
    void Submit(DrawQueueTable& lists, SceneRenderer&, const RenderView& view, EffectDefineSet&) override {
      for (const ViewPass& pass : view.passes) lists.Push(1, record, this, &flags, 0, pass.kind, passStamps);
    }
    PassMeshRecord* record = nullptr;
  } object;
  object.record = square;
  SunlightPass& pass = *renderer->sunlightPass;
  TextureDesc colour;
  colour.width = kWidth;
  colour.height = kHeight;
  colour.format = 7;
  const TextureDesc none;
  pass.output = renderer->rtManager.CreateNamedRenderTarget("DeferredShadowTest", GL_TEXTURE_2D, &colour, 1, none, RenderTargetFlags::kDiscardContents);
  ASSERT_TRUE(pass.output);
  DrawQueueTable lists;
  object.Submit(lists, *renderer, RenderView{}, defines);
  lists.Push(1, square, nullptr, nullptr, 0, kGeometryPassId);
  DrawGbuffer(lists);
  // Fills the whole shadow map with one depth, runs the pass over the G-buffer drawn above and
  // returns the red value at the centre. Each call clears the output again, so the two results do
  // not mix.
  auto shadowAt = [&](float atlasDepth) {
    ClearDepthTexture(shadows->atlas->ShadowMapTexture(), atlasDepth);
    // Cleared to 0.5 and not to 0 or 1, so that a pixel the pass leaves alone can be told from a
    // lit one and from a shadowed one.
    context->Clear(pass.output.get(), 0.5f, 0.0f, 0.0f, 0.0f);
    RenderView view;
    MakeView(view, renderer->forwardTarget.get());
    RenderView::AddPass(view, &pass);
    DrawViewPasses(view, renderer.get(), lists, defines, 0);
    RenderView::Release(view);
    return ColourAt(pass.output.get(), kWidth / 2, kHeight / 2)[0];
  };
  // The square compares at 0.9, which is nearer than the map's 1.0, so it is lit.
  const int lit = shadowAt(1.0f);
  // Here 0.9 lies behind the map's 0.5, so the centre of the square is in shadow.
  const int hidden = shadowAt(0.5f);
  EXPECT_EQ(pass.lastRun.draws, 1);
  EXPECT_TRUE(pass.lastRun.lastEffects.Has(kSunlightShadows));
  EXPECT_EQ(lit, 255) << "nothing nearer the sun than the square";
  EXPECT_LT(hidden, 20) << "the shadow map holds something nearer the sun";
  // The clear value 0.5 x 255 = 127.5 is stored as 128. The pixel near the corner lies outside the
  // square, and the pass has left it untouched.
  EXPECT_EQ(ColourAt(pass.output.get(), 1, 1)[0], 128) << "pixels without geometry keep what the target held";
  renderer->rtManager.Release(pass.output);
  lists.ReleaseAll();
}

}  // namespace
}  // namespace hlx::test
