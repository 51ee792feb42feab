// The scene passes drawing models of the test world (tools/defgen's
// generator) through the scene view on Mesa, read back pixel by pixel: a
// cube lit face by face in the forward pass against a CPU reference of the
// sun's lighting, its normals and depth in the G-buffer, the outline ring a
// highlighted model leaves, its mirror image in the water's reflection map
// cut at the water plane, the ambient occlusion where a floor meets a wall,
// the same lit image from the forward and the deferred road, and the world
// view composed through the post chain under the test world's environment.
//
// Each model stands in the scene as an actor does: a scene node under the
// scene's root that files its one model, without a part filter, for every
// view that collects it.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "camera/WorldViewFrame.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/SceneUniformBuffers.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/scene/Scene.h"
#include "lighting/scene/SceneManager.h"
#include "model/RenderModel.h"
#include "model/draw/DrawProgram.h"
#include "model/draw/SkyBoxRenderObject.h"
#include "model/mesh/MeshRenderable.h"
#include "model/node/TransformNode.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/ShaderProgram.h"
#include "render/textures/GlTexture.h"
#include "render/textures/RenderTarget.h"
#include "render/views/ViewMatrices.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/passes/ForwardPass.h"
#include "renderer/passes/GeometryPass.h"
#include "renderer/passes/ObjectHighlightPass.h"
#include "renderer/passes/PassTargets.h"
#include "renderer/passes/SsaoBlurPass.h"
#include "renderer/views/SceneView.h"
#include "renderer/views/SecondaryViews.h"
#include "renderer/views/WorldViewport.h"
#include "scene/node/RenderItemSlice.h"
#include "scene/node/SceneNode.h"
#include "tests/model/ModelFileWriter.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/render/GlTestSupport.h"
#include "tests/renderer/SceneRendererGlTest.h"
#include "tests/support/CacheGen.h"
#include "world/mapsquare/EnvironmentRecord.h"
#include "world/update/MapSquareNode.h"

namespace hlx::test::pass_pixels {
namespace {

// The generator's cube with a normal of its own on every face (256 units,
// standing on its base) and its floor meeting a wall (2048 units wide).
constexpr int32_t kFacetedCube = 9;
constexpr int32_t kFloorAndWall = 10;
constexpr float kCubeSize = 256.0f;

// Where the models stand: the middle of the scene's square (1, 1).
constexpr float kSite = 49152.0f;

// One model standing at a point of the scene, filed for every view that
// sees its node, as an actor files its model.
class StandingModel final : public SceneNode {
 public:
  StandingModel(SharedRef<RenderModel> shown, float x, float y, float z)
      : SceneNode(TransformNode::Create(2), SharedRef<SceneOwner>(), 0, 0), model(std::move(shown)) {
    ownsTransform = true;
    world.m[12] = x;
    world.m[13] = y;
    world.m[14] = z;
    transform->position[0] = x;
    transform->position[1] = y;
    transform->position[2] = z;
    TransformNode::SetLocalBounds(transform, model->bounds);
    TransformNode::MarkDirty(transform);
  }
  void BuildRenderItem(const ItemPass&, RenderItem& item) override { item.Add(*model, world); }

  SharedRef<RenderModel> model;
  Matrix world;
};

// A whole target's first colour texture (or its depth) as floats, row 0 at
// the bottom.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 4;
  std::vector<float> values;
  const float* At(int32_t x, int32_t y) const {
    return &values[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * channels];
  }
};

Image ReadTexture(GlTexture* texture, bool depth) {
  Image image;
  if (texture == nullptr) return image;
  image.width = texture->desc.width;
  image.height = texture->desc.height;
  image.channels = depth ? 1 : 4;
  image.values.assign(static_cast<size_t>(image.width) * image.height * image.channels, -1.0f);
  glFinish();
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  GLenum attachment = GL_COLOR_ATTACHMENT0;
  if (depth) attachment = texture->formatIndex == 14 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture->name, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, image.width, image.height, depth ? GL_DEPTH_COMPONENT : GL_RGBA, GL_FLOAT, image.values.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return image;
}

// A point's window position (pixels from the bottom left) and depth under a
// camera, for a target of w x h.
struct Projected {
  float x = 0.0f;
  float y = 0.0f;
  float depth = 0.0f;
};

Projected Project(const ViewMatrices& camera, const Vector3& p, int32_t w, int32_t h) {
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float clip[4];
  camera.viewProjection.TransformVector4(in, clip);
  Projected out;
  out.x = (clip[0] / clip[3] * 0.5f + 0.5f) * static_cast<float>(w);
  out.y = (clip[1] / clip[3] * 0.5f + 0.5f) * static_cast<float>(h);
  out.depth = clip[2] / clip[3] * 0.5f + 0.5f;
  return out;
}

Vector3 Normalised(const Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vector3(v.x / length, v.y / length, v.z / length);
}

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The faces of the faceted cube: outward normal and the centre of the face
// relative to the model's origin (the middle of its base).
struct CubeFace {
  const char* name;
  Vector3 normal;
  Vector3 centre;
};
const CubeFace kCubeFaces[] = {
    {"-x", Vector3(-1, 0, 0), Vector3(-128, 128, 0)}, {"+x", Vector3(1, 0, 0), Vector3(128, 128, 0)},
    {"-y", Vector3(0, -1, 0), Vector3(0, 0, 0)},      {"+y", Vector3(0, 1, 0), Vector3(0, 256, 0)},
    {"-z", Vector3(0, 0, -1), Vector3(0, 128, -128)}, {"+z", Vector3(0, 0, 1), Vector3(0, 128, 128)},
};

// A camera of 60 degrees (near 50, far 20000) at eye looking at target.
ViewMatrices LookFrom(const Vector3& eye, const Vector3& target) {
  Matrix view;
  LookAtMatrix(view, eye, target, Vector3(0.0f, 1.0f, 0.0f), 0.0f);
  ViewMatrices camera;
  ViewMatrices::FromViewProjection(camera, view, WorldViewFrame::Perspective(1.0471976f, 1.0f, 50.0f, 20000.0f));
  return camera;
}

class ScenePassPixelsTest : public SceneRendererGlTest {
 protected:
  void SetUp() override {
    SceneRendererGlTest::SetUp();
    if (HasFatalFailure()) return;
    host.now = 1000;
    StartRenderer();
    if (HasFatalFailure()) return;
    scenes = std::make_unique<SceneManager>();
    scene = scenes->CreateScene(nullptr, 0, 0, 1, 1).get();
    ASSERT_NE(scene, nullptr);
    sceneView = std::make_unique<SceneView>(renderer.get());
    sceneView->scene = scene;
    sun = Defines().BlockAs<SunlightBlock>(kSunlightDirectLighting);
    ASSERT_NE(sun, nullptr);
    gAmbientOcclusionMode = 2;
  }
  void TearDown() override {
    if (sceneView) sceneView->scene = nullptr;
    nodes.clear();
    sceneView.reset();
    scenes.reset();
    gAmbientOcclusionMode = 1;
    if (renderer) Defines().Set(kSsao, false);
    SceneRendererGlTest::TearDown();
  }

  EffectDefineSet& Defines() { return renderer->effectDefines; }

  StandingModel& Stand(int32_t id, float x, float y, float z) {
    nodes.push_back(std::make_unique<StandingModel>(test::BuildGeneratedModel(id), x, y, z));
    TransformNode::AddChild(scene->root, nodes.back()->transform);
    return *nodes.back();
  }

  // The sun travelling along `direction`, with its own and the ambient colour.
  void Light(const Vector3& direction, const Vector3& ambient, const Vector3& colour) {
    sun->state.params.sunDirection.Settle({direction.x, direction.y, direction.z});
    sun->state.params.ambientColour.Settle({ambient.x, ambient.y, ambient.z});
    sun->state.params.sunColour.Settle({colour.x, colour.y, colour.z});
    sun->Update();
  }

  // Whether every standing model has its program for each of `passes` linked.
  bool Ready(std::initializer_list<int32_t> passes) const {
    for (const auto& node : nodes) {
      for (const MeshHandle& mesh : node->model->meshes) {
        for (int32_t pass : passes) {
          const DrawProgram* program = mesh->state.slots[pass].program.get();
          if (program == nullptr || program->ready == 0 || !program->shader) return false;
          if (program->shader->State() != ShaderProgram::kLinked) return false;
        }
      }
    }
    return true;
  }

  // Frames of the scene view into the forward target until the programs of
  // `passes` are ready (at least two, at most 30); false when they never are.
  bool DrawFrames(const ViewMatrices& camera, std::initializer_list<int32_t> passes) {
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport full{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    bool ready = false;
    for (int frame = 0; frame < 30; ++frame) {
      context->BeginFrame();
      SceneView::Render(*sceneView, &target, nullptr, frameNumber++, -1, Defines(), camera, full, 0);
      context->EndFrame();
      context->Finish();
      if (frame >= 1 && ready) return true;
      ready = Ready(passes);
    }
    return ready;
  }

  Image SceneImage() { return ReadTexture(TargetColour(renderer->forwardTarget.get()), false); }
  int32_t Width() const { return static_cast<int32_t>(renderer->forwardTarget->width); }
  int32_t Height() const { return static_cast<int32_t>(renderer->forwardTarget->height); }

  std::unique_ptr<SceneManager> scenes;
  Scene* scene = nullptr;
  std::unique_ptr<SceneView> sceneView;
  std::vector<std::unique_ptr<StandingModel>> nodes;
  SunlightBlock* sun = nullptr;
  int32_t frameNumber = 100;
};

// ---------------------------------------------------------------- forward

// Seen from the front, right and above: the -z, +x and +y faces.
ViewMatrices CubeCamera() {
  return LookFrom(Vector3(kSite + 420.0f, 520.0f, kSite - 640.0f),
                                       Vector3(kSite, 110.0f, kSite));
}

TEST_F(ScenePassPixelsTest, EachFaceOfALitCubeHasTheSunsLightOfItsAngle) {
  Stand(kFacetedCube, kSite, 0.0f, kSite);
  const ViewMatrices camera = CubeCamera();
  const Vector3 eye(camera.position[0], camera.position[1], camera.position[2]);
  // Under white ambient light alone each face shows its albedo.
  Light(Vector3(0.0f, -1.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f));
  ASSERT_TRUE(DrawFrames(camera, {kForwardPassId})) << "the cube's lit program never became ready";
  EXPECT_FALSE(sceneView->lastDeferred);
  const Image plain = SceneImage();
  std::vector<const CubeFace*> seen;
  std::vector<Projected> at;
  for (const CubeFace& face : kCubeFaces) {
    const Vector3 centre(kSite + face.centre.x, face.centre.y, kSite + face.centre.z);
    if (Dot(face.normal, Vector3(eye.x - centre.x, eye.y - centre.y, eye.z - centre.z)) <= 0.0f) continue;
    seen.push_back(&face);
    at.push_back(Project(camera, centre, Width(), Height()));
  }
  ASSERT_EQ(seen.size(), 3u);
  const float* albedo = plain.At(static_cast<int32_t>(at[0].x), static_cast<int32_t>(at[0].y));
  EXPECT_GT(albedo[0], 0.05f) << "the cube is drawn where it stands";
  for (size_t i = 1; i < seen.size(); ++i) {
    const float* other = plain.At(static_cast<int32_t>(at[i].x), static_cast<int32_t>(at[i].y));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(other[c], albedo[c], 0.01f) << "one colour on face " << seen[i]->name;
  }
  // Several suns; each face: albedo x (ambient + sun x max(0, n . l)), with
  // l the direction towards the sun.
  struct SunCase {
    const char* name;
    Vector3 direction;
  };
  const Vector3 ambient(0.20f, 0.25f, 0.30f);
  const Vector3 colour(0.90f, 0.80f, 0.70f);
  const SunCase suns[] = {
      {"overhead", Vector3(0.0f, -1.0f, 0.0f)},
      {"from behind the camera", Vector3(-0.4f, -0.5f, 1.0f)},
      {"low from the left", Vector3(1.0f, -0.25f, 0.2f)},
      {"from behind the cube", Vector3(0.0f, -0.2f, -1.0f)},
  };
  for (const SunCase& s : suns) {
    SCOPED_TRACE(s.name);
    Light(s.direction, ambient, colour);
    ASSERT_TRUE(DrawFrames(camera, {kForwardPassId}));
    const Image lit = SceneImage();
    const Vector3 toSun = Normalised(Vector3(-s.direction.x, -s.direction.y, -s.direction.z));
    for (size_t i = 0; i < seen.size(); ++i) {
      const float d = std::max(0.0f, Dot(seen[i]->normal, toSun));
      const float light[3] = {ambient.x + colour.x * d, ambient.y + colour.y * d, ambient.z + colour.z * d};
      const float* pixel = lit.At(static_cast<int32_t>(at[i].x), static_cast<int32_t>(at[i].y));
      for (int c = 0; c < 3; ++c) {
        const float expected = albedo[c] * light[c];
        EXPECT_NEAR(pixel[c], expected, 0.01f + 0.02f * expected) << "face " << seen[i]->name << " channel " << c;
      }
    }
  }
}

// ---------------------------------------------------------------- geometry

TEST_F(ScenePassPixelsTest, TheGeometryPassFillsTheGbufferWithTheCubesNormalsAndDepth) {
  Stand(kFacetedCube, kSite, 0.0f, kSite);
  const ViewMatrices camera = CubeCamera();
  Light(Vector3(-0.4f, -0.5f, 1.0f), Vector3(0.2f, 0.2f, 0.2f), Vector3(0.8f, 0.8f, 0.8f));
  Defines().Set(kSsao, true);
  ASSERT_TRUE(DrawFrames(camera, {kGeometryPassId, kForwardPassId})) << "the cube's programs never became ready";
  EXPECT_TRUE(sceneView->lastDeferred) << "ambient occlusion takes the deferred road";
  EXPECT_GE(renderer->geometryPass->lastRun.recordsDrawn, 1u);

  // The targets of the road: one normal texture and a depth texture of the
  // scene's size, and the ambient-occlusion target beside them.
  RenderTarget* gbuffer = renderer->gbufferTarget.get();
  ASSERT_NE(gbuffer, nullptr);
  EXPECT_EQ(gbuffer->colourTextures.size(), 1u);
  ASSERT_NE(TargetColour(gbuffer), nullptr);
  ASSERT_NE(TargetDepth(gbuffer), nullptr);
  for (GlTexture* texture : {TargetColour(gbuffer), TargetDepth(gbuffer)}) {
    EXPECT_EQ(texture->desc.width, Width());
    EXPECT_EQ(texture->desc.height, Height());
  }
  ASSERT_TRUE(renderer->ssaoTarget);
  EXPECT_EQ(TargetColour(renderer->ssaoTarget.get())->desc.width, Width());

  // Each face seen: its normal in view space scaled into 0 .. 1 and the
  // depth of its centre under the camera; the far plane where nothing stands.
  const Image normals = ReadTexture(TargetColour(gbuffer), false);
  const Image depth = ReadTexture(TargetDepth(gbuffer), true);
  const Vector3 eye(camera.position[0], camera.position[1], camera.position[2]);
  int faces = 0;
  for (const CubeFace& face : kCubeFaces) {
    const Vector3 centre(kSite + face.centre.x, face.centre.y, kSite + face.centre.z);
    if (Dot(face.normal, Vector3(eye.x - centre.x, eye.y - centre.y, eye.z - centre.z)) <= 0.0f) continue;
    faces += 1;
    const Projected at = Project(camera, centre, Width(), Height());
    const int32_t x = static_cast<int32_t>(at.x);
    const int32_t y = static_cast<int32_t>(at.y);
    const float* n = normals.At(x, y);
    const float world[4] = {face.normal.x, face.normal.y, face.normal.z, 0.0f};
    float view[4];
    camera.view.TransformVector4(world, view);
    const float expected[3] = {view[0] * 0.5f + 0.5f, view[1] * 0.5f + 0.5f, view[2] * 0.5f + 0.5f};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(n[c], expected[c], 0.01f) << "face " << face.name << " channel " << c;
    // The pixel's centre lies within half a pixel of the face's centre: the
    // depth there differs by at most the face's depth slope.
    const Projected right = Project(camera, Vector3(centre.x + 8.0f, centre.y, centre.z), Width(), Height());
    const float slope = std::fabs(right.depth - at.depth) / std::max(std::fabs(right.x - at.x), 0.01f);
    EXPECT_NEAR(*depth.At(x, y), at.depth, 2.0f * slope + 2e-5f) << "face " << face.name;
    EXPECT_LT(*depth.At(x, y), 1.0f);
  }
  EXPECT_EQ(faces, 3);
  EXPECT_EQ(*depth.At(1, 1), 1.0f) << "cleared to the far plane where nothing stands";
  EXPECT_EQ(*depth.At(Width() - 2, Height() - 2), 1.0f);
}

// ---------------------------------------------------------------- highlight

TEST_F(ScenePassPixelsTest, AHighlightedModelLeavesOnlyARingAroundItsBody) {
  StandingModel& cube = Stand(kFacetedCube, kSite, 0.0f, kSite);
  RenderModel& model = *cube.model;
  const float magenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
  std::copy(magenta, magenta + 4, model.highlightColour);
  model.highlightMode = 3.0f;  // three pixels wide
  const ViewMatrices camera = CubeCamera();
  Light(Vector3(-0.4f, -0.5f, 1.0f), Vector3(0.2f, 0.2f, 0.2f), Vector3(0.8f, 0.8f, 0.8f));
  ASSERT_TRUE(DrawFrames(camera, {kForwardPassId, kObjectHighlightPassId}))
      << "the cube's programs never became ready";
  ObjectHighlightPass& pass = *renderer->objectHighlightPass;
  ASSERT_TRUE(pass.TargetsReady());
  EXPECT_EQ(TargetDepth(pass.outlineTarget.get()), TargetDepth(renderer->forwardTarget.get()))
      << "the outline is tested against the lit scene's depth";

  // The body: where the lit scene shows the cube rather than the clear colour.
  const Image lit = SceneImage();
  const Image outline = ReadTexture(TargetColour(pass.outlineTarget.get()), false);
  const float* clear = lit.At(0, 0);
  const int32_t w = lit.width;
  const int32_t h = lit.height;
  std::vector<uint8_t> body(static_cast<size_t>(w) * h, 0);
  int bodyPixels = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float* p = lit.At(x, y);
      const bool shown = std::fabs(p[0] - clear[0]) + std::fabs(p[1] - clear[1]) + std::fabs(p[2] - clear[2]) > 0.02f;
      body[static_cast<size_t>(y) * w + x] = shown ? 1 : 0;
      bodyPixels += shown ? 1 : 0;
    }
  }
  ASSERT_GT(bodyPixels, 100) << "the cube stands in the view";
  // The distance (in pixels, the larger of the two axes) to the nearest
  // pixel on the other side of the body's edge.
  auto distanceAcross = [&](int32_t x, int32_t y) {
    const uint8_t inside = body[static_cast<size_t>(y) * w + x];
    for (int32_t r = 1; r < 16; ++r) {
      for (int32_t dy = -r; dy <= r; ++dy) {
        for (int32_t dx = -r; dx <= r; ++dx) {
          const int32_t u = x + dx;
          const int32_t v = y + dy;
          if (u < 0 || v < 0 || u >= w || v >= h) continue;
          if (body[static_cast<size_t>(v) * w + u] != inside) return r;
        }
      }
    }
    return 16;
  };
  int inner = 0, innerLit = 0, ring = 0, ringLit = 0, far = 0, farLit = 0;
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const float alpha = outline.At(x, y)[3];
      const int32_t d = distanceAcross(x, y);
      if (body[static_cast<size_t>(y) * w + x] != 0) {
        if (d >= 4) {
          inner += 1;
          innerLit += alpha > 0.1f ? 1 : 0;
        }
      } else if (d <= 1) {
        ring += 1;
        if (alpha > 0.2f) {
          ringLit += 1;
          EXPECT_GT(outline.At(x, y)[0], 2.0f * outline.At(x, y)[1]) << "the highlight colour at " << x << "," << y;
        }
      } else if (d >= 8) {
        far += 1;
        farLit += alpha > 0.0f ? 1 : 0;
      }
    }
  }
  ASSERT_GT(inner, 20);
  EXPECT_EQ(innerLit, 0) << "of " << inner << " pixels well inside the body: its second draw clears them";
  EXPECT_GT(ringLit * 10, ring * 8) << ringLit << " of " << ring << " pixels along the body's edge are outlined";
  EXPECT_EQ(farLit, 0) << "of " << far << " pixels far from the body";
}

// ---------------------------------------------------------------- reflection

TEST_F(ScenePassPixelsTest, TheReflectionMapHoldsTheMirroredModelCutAtTheWater) {
  EffectDefineSet& defines = Defines();
  defines.Set(kReflection, true);
  if (!defines.IsRequested(kReflection)) GTEST_SKIP() << "no reflection on this device";
  defines.SetLevel(kReflection, 0);
  defines.Set(kClipPlane, true);  // as the client's start-up enables it
  ReflectionMapBlock* entry = defines.BlockAs<ReflectionMapBlock>(kReflection);
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(entry->target) << "the level made the reflection map";
  // The mirrored scene keeps the distance fog: here it begins far beyond
  // the cube.
  DistanceFogBlock* fog = defines.BlockAs<DistanceFogBlock>(kFogDistance);
  ASSERT_NE(fog, nullptr);
  fog->distances.Settle({20000.0f, 40000.0f});
  fog->colour.Settle({0.1f, 0.2f, 0.3f, 1.0f});
  fog->Update(host.now);
  // The cube stands half in water whose surface is at height 300.
  constexpr float kWater = 300.0f;
  Stand(kFacetedCube, kSite, kWater - kCubeSize / 2.0f, kSite);
  const Vector3 eye(kSite, kWater + 500.0f, kSite - 1500.0f);
  const Vector3 target(kSite, kWater, kSite);
  const ViewMatrices camera = LookFrom(eye, target);
  Light(Vector3(0.0f, -0.5f, 1.0f), Vector3(0.3f, 0.3f, 0.3f), Vector3(0.7f, 0.7f, 0.7f));
  ASSERT_TRUE(DrawFrames(camera, {kForwardPassId})) << "the cube's lit program never became ready";

  // The mirrored camera: below the water by as much as the eye is above it,
  // looking at the mirrored target with the mirrored up axis.
  Matrix inverse = camera.view;
  inverse.Invert();
  const Vector3 up(inverse.m[4], -inverse.m[5], inverse.m[6]);
  Matrix mirroredView;
  LookAtMatrix(mirroredView, Vector3(eye.x, 2.0f * kWater - eye.y, eye.z),
               Vector3(target.x, 2.0f * kWater - target.y, target.z), up, 0.0f);
  ViewMatrices mirror;
  ViewMatrices::FromViewProjection(mirror, mirroredView, camera.projection);
  entry->camera = mirror;

  const int32_t size = entry->size[0];
  const Vector3 aboveWater(kSite, kWater + 64.0f, kSite - kCubeSize / 2.0f);
  const Vector3 underWater(kSite, kWater - 64.0f, kSite - kCubeSize / 2.0f);
  const Projected above = Project(mirror, aboveWater, size, size);
  const Projected under = Project(mirror, underWater, size, size);
  const Projected line = Project(mirror, Vector3(kSite, kWater, kSite - kCubeSize / 2.0f), size, size);
  // Mirrored: what stands above the water shows below the water line.
  ASSERT_LT(above.y + 8.0f, line.y);
  ASSERT_GT(under.y - 8.0f, line.y);

  struct Case {
    const char* name;
    float planeHeight;
    bool underWaterShown;
  };
  const Case cases[] = {
      {"clipped at the water", kWater, false},
      {"clipped far below", kWater - 1000.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SceneView& sv = *sceneView;
    const float plane[4] = {0.0f, 1.0f, 0.0f, -c.planeHeight};
    // Until the cube's reflection program is ready, and once more; each
    // time after a frame of the main view, which collects what it sees.
    bool ready = false;
    for (int i = 0; i < 30; ++i) {
      ASSERT_TRUE(DrawFrames(camera, {kForwardPassId}));
      sv.reflectionRequested = 1;
      std::copy(plane, plane + 4, sv.reflectionClipPlane);
      const uint64_t filedBefore = renderer->modelBatches->meshRecordsFiled;
      DrawReflectionView(sv, defines);
      EXPECT_EQ(renderer->modelBatches->meshRecordsFiled, filedBefore + 1) << "the mirrored camera sees the cube";
      context->Finish();
      if (ready) break;
      ready = Ready({kReflectionPassId});
    }
    ASSERT_TRUE(ready) << "the cube's reflection program never became ready";
    const Image map = ReadTexture(TargetColour(entry->target.get()), false);
    const float* clear = map.At(2, 2);
    auto shows = [&](const Projected& p) {
      const float* v = map.At(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y));
      return std::fabs(v[0] - clear[0]) + std::fabs(v[1] - clear[1]) + std::fabs(v[2] - clear[2]) > 0.02f;
    };
    EXPECT_TRUE(shows(above)) << "the part above the water is mirrored into the map";
    EXPECT_EQ(shows(under), c.underWaterShown) << "the part under the water";
  }
}

// ---------------------------------------------------------------- ambient occlusion

// Looking at the edge where the floor meets the wall, from above the floor.
ViewMatrices CornerCamera() {
  return LookFrom(Vector3(kSite, 700.0f, kSite - 1400.0f), Vector3(kSite, 150.0f, kSite + 1024.0f));
}

TEST_F(ScenePassPixelsTest, AmbientOcclusionDarkensWhereTheFloorMeetsTheWall) {
  Stand(kFloorAndWall, kSite, 0.0f, kSite);
  const ViewMatrices camera = CornerCamera();
  Light(Vector3(0.0f, -1.0f, 0.3f), Vector3(0.5f, 0.5f, 0.5f), Vector3(0.5f, 0.5f, 0.5f));
  Defines().Set(kSsao, true);
  ASSERT_TRUE(DrawFrames(camera, {kGeometryPassId, kForwardPassId})) << "the programs never became ready";
  EXPECT_TRUE(sceneView->lastDeferred);
  EXPECT_EQ(renderer->ssaoBlurPass->lastRun.draws, 3) << "occlusion, then the two blur steps";
  const Image occlusion = ReadTexture(TargetColour(renderer->ssaoTarget.get()), false);
  const int32_t x = Width() / 2;
  auto row = [&](const Vector3& p) { return static_cast<int32_t>(Project(camera, p, Width(), Height()).y); };
  const int32_t edge = row(Vector3(kSite, 0.0f, kSite + 1024.0f));
  const int32_t floor = row(Vector3(kSite, 0.0f, kSite - 300.0f));
  const int32_t wall = row(Vector3(kSite, 900.0f, kSite + 1024.0f));
  ASSERT_GT(edge - floor, 6);
  ASSERT_GT(wall - edge, 6);
  ASSERT_LT(wall, Height());
  float nearEdge = 1.0f;
  for (int32_t y = edge - 2; y <= edge + 2; ++y) nearEdge = std::min(nearEdge, occlusion.At(x, y)[0]);
  const float openFloor = occlusion.At(x, floor)[0];
  const float openWall = occlusion.At(x, wall)[0];
  EXPECT_GT(openFloor, 0.8f) << "open floor is not occluded";
  EXPECT_GT(openWall, 0.8f) << "an open wall is not occluded";
  EXPECT_LT(nearEdge + 0.1f, openFloor) << "the corner is";
  EXPECT_LT(nearEdge + 0.1f, openWall);
}

// ---------------------------------------------------------------- forward and deferred

TEST_F(ScenePassPixelsTest, ForwardAndDeferredRoadsGiveTheSameLitImageBesidesTheOcclusion) {
  Stand(kFloorAndWall, kSite, 0.0f, kSite);
  Stand(kFacetedCube, kSite - 300.0f, 0.0f, kSite + 200.0f);
  const ViewMatrices camera = CornerCamera();
  Light(Vector3(-0.4f, -0.8f, 0.6f), Vector3(0.3f, 0.3f, 0.35f), Vector3(0.8f, 0.75f, 0.7f));
  Defines().Set(kSsao, false);
  ASSERT_TRUE(DrawFrames(camera, {kForwardPassId})) << "the forward programs never became ready";
  EXPECT_FALSE(sceneView->lastDeferred);
  const Image forward = SceneImage();

  // Deferred with an occlusion target that occludes nothing (mode 3 leaves
  // it as it is): the same image.
  Defines().Set(kSsao, true);
  gAmbientOcclusionMode = 3;
  context->Clear(renderer->ssaoTarget.get(), 1.0f, 1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(DrawFrames(camera, {kGeometryPassId, kForwardPassId})) << "the deferred programs never became ready";
  EXPECT_TRUE(sceneView->lastDeferred);
  EXPECT_EQ(renderer->ssaoBlurPass->lastRun.draws, 0);
  const Image unoccluded = SceneImage();
  ASSERT_EQ(forward.values.size(), unoccluded.values.size());
  int differing = 0, drawn = 0;
  for (size_t i = 0; i < forward.values.size(); ++i) {
    if ((i & 3) == 3) continue;
    differing += std::fabs(forward.values[i] - unoccluded.values[i]) > 0.01f + 0.02f * forward.values[i] ? 1 : 0;
    drawn += forward.values[i] > 0.05f ? 1 : 0;
  }
  EXPECT_GT(drawn, 1000) << "the models fill much of the view";
  EXPECT_EQ(differing, 0) << "the deferred road lights as the forward one does";

  // With the occlusion computed the deferred image is never lighter, and
  // darker where the cube stands on the floor and the floor meets the wall.
  gAmbientOcclusionMode = 2;
  ASSERT_TRUE(DrawFrames(camera, {kGeometryPassId, kForwardPassId}));
  EXPECT_EQ(renderer->ssaoBlurPass->lastRun.draws, 3);
  const Image occluded = SceneImage();
  int lighter = 0, darker = 0;
  for (size_t i = 0; i < forward.values.size(); ++i) {
    if ((i & 3) == 3) continue;
    lighter += occluded.values[i] > forward.values[i] + 0.01f + 0.02f * forward.values[i] ? 1 : 0;
    darker += occluded.values[i] + 0.02f < forward.values[i] ? 1 : 0;
  }
  EXPECT_EQ(lighter, 0);
  EXPECT_GT(darker, 10) << "the occlusion darkens the corners";
}

// ---------------------------------------------------------------- world view

// The cube in mid grey and in a light grey (tools/defgen's generator).
constexpr int32_t kGreyCube = 15;
constexpr int32_t kLightCube = 16;

// The 199-byte environment record of the test world's square (50, 50), as
// the generator writes it into the cache.
std::vector<uint8_t> TestWorldEnvironmentBytes() {
  const ScratchFolder folder;
  const std::string command = std::string(HLX_PYTHON) + " " + HLX_SOURCE_DIR + "/tools/defgen/mapgen.py squares --out " +
                              folder.Path() + " > " + folder.Path() + "/mapgen.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(folder / "environment_50_50.dat", std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The window's pixels (RGBA, row 0 at the bottom) as the last composition
// left them.
std::vector<uint8_t> WindowPixels(int32_t w, int32_t h) {
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  glFinish();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// The red, green and blue of a window pixel (`width` pixels a row) at a point.
std::array<int32_t, 3> Rgb(const std::vector<uint8_t>& window, int32_t width, const Projected& at) {
  const size_t i = (static_cast<size_t>(at.y) * static_cast<size_t>(width) + static_cast<size_t>(at.x)) * 4;
  return {window[i], window[i + 1], window[i + 2]};
}

// The world frame's steps on the scene renderer: the view takes the
// environment of the area the camera stands in, draws the scene into the
// renderer's scene target and the chain composes it into the window, with
// the test world's sun, fog and exposure, from the first frame on.
class WorldViewColoursTest : public ScenePassPixelsTest {
 protected:
  void SetUp() override {
    ScenePassPixelsTest::SetUp();
    if (HasFatalFailure()) return;
    // The chain's copies draw with the process's shared copy programs, as
    // in the client.
    ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    programSet = true;
    // The world frame's view always holds the sky pass's object, so a new
    // area's light fades in as it does in the world.
    sceneView->renderObjects.skyBox = &skyBox;
    const std::vector<uint8_t> bytes = TestWorldEnvironmentBytes();
    area.environment = MakeShared<EnvironmentRecord>();
    ASSERT_TRUE(area.environment->Read(bytes.data(), bytes.size()));
    ASSERT_NE(area.environment->sunColour, EnvironmentRecord{}.sunColour) << "the test world's own sun";
  }
  void TearDown() override {
    if (sceneView) sceneView->renderObjects.skyBox = nullptr;
    if (programSet) ProgramSet::Destroy();
    ScenePassPixelsTest::TearDown();
  }

  // One world frame 16 ms after the last: environment, scene, composition.
  void WorldFrame(const ViewMatrices& camera) {
    host.now += 16;
    RenderTarget& target = *renderer->forwardTarget;
    const Viewport whole{0, 0, static_cast<int32_t>(target.width), static_cast<int32_t>(target.height), 0.0f, 1.0f};
    context->BeginFrame();
    SceneView::UpdateEnvironment(*sceneView, &area, 1, 1, Defines(), kSite, kSite, 20000.0f, host.now);
    SceneView::Render(*sceneView, &target, nullptr, frameNumber++, -1, Defines(), camera, whole, 0);
    ComposeWorldView(*renderer, Viewport{0, 0, kWidth, kHeight, 0.0f, 1.0f}, 0.016f);
    context->EndFrame();
    context->Finish();
  }

  SkyBoxRenderObject skyBox;
  SquareEnvironment area;
  bool programSet = false;
};

TEST_F(WorldViewColoursTest, FromTheFirstFrameTheCubesShowTheAreasLightInTheMiddleOfTheRangeWithoutBloom) {
  StandingModel& grey = Stand(kGreyCube, kSite, 0.0f, kSite);
  Stand(kLightCube, kSite + 420.0f, 0.0f, kSite + 300.0f);
  // Seen from the left, front and above: the grey cube's -x, +y and -z
  // faces, which the test world's sun (from the left, above and behind)
  // lights at three different angles (the -z face by the ambient alone).
  const ViewMatrices camera =
      LookFrom(Vector3(kSite - 700.0f, 900.0f, kSite - 1100.0f), Vector3(kSite + 150.0f, 120.0f, kSite + 100.0f));
  const Vector3 eye(camera.position[0], camera.position[1], camera.position[2]);
  std::vector<std::pair<const CubeFace*, Projected>> faces;
  for (const CubeFace& face : kCubeFaces) {
    const Vector3 centre(kSite + face.centre.x, face.centre.y, kSite + face.centre.z);
    if (Dot(face.normal, Vector3(eye.x - centre.x, eye.y - centre.y, eye.z - centre.z)) <= 0.0f) continue;
    faces.emplace_back(&face, Project(camera, centre, kWidth, kHeight));
  }
  ASSERT_EQ(faces.size(), 3u);
  // The programs are built before the first world frame: frames of the
  // view alone (no environment step) make them.
  ASSERT_TRUE(DrawFrames(camera, {kForwardPassId})) << "the cubes' lit programs never became ready";
  ASSERT_TRUE(grey.model);
  const float threshold = renderer->postSettings.Top().colourGrading.brightThreshold;
  const Projected backdrop{1.0f, static_cast<float>(kHeight - 2), 1.0f};  // top left: nothing stands there

  // The first frames of the world: lit by the area's warm sun at once (not
  // by the renderer's white sun of 1.5 fading out), the backdrop its fog,
  // nothing bright enough to bloom, the faces apart from each other in the
  // middle of the range while the exposure still adapts from its start.
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("world frame " + std::to_string(frame));
    WorldFrame(camera);
    const Image scene = SceneImage();
    int32_t blooming = 0;
    for (size_t k = 0; k + 3 < scene.values.size(); k += 4) {
      const float* p = &scene.values[k];
      blooming += 0.2125f * p[0] + 0.7154f * p[1] + 0.0721f * p[2] > threshold ? 1 : 0;
    }
    EXPECT_EQ(blooming, 0) << "pixels of the scene above the bloom threshold " << threshold;
    const std::vector<uint8_t> shown = WindowPixels(kWidth, kHeight);
    std::vector<std::array<int32_t, 3>> lit;
    for (const auto& [face, where] : faces) {
      const std::array<int32_t, 3> pixel = Rgb(shown, kWidth, where);
      lit.push_back(pixel);
      for (int c = 0; c < 3; ++c) {
        EXPECT_GE(pixel[c], 60) << "face " << face->name << " channel " << c;
        EXPECT_LE(pixel[c], 200) << "face " << face->name << " channel " << c;
      }
      EXPECT_GT(pixel[0], pixel[2] + 20) << "face " << face->name << ": the area's sun is warm";
    }
    for (size_t a = 0; a < lit.size(); ++a) {
      for (size_t b = a + 1; b < lit.size(); ++b) {
        EXPECT_GE(std::abs(lit[a][0] - lit[b][0]), 8) << faces[a].first->name << " and " << faces[b].first->name;
      }
    }
    const std::array<int32_t, 3> sky = Rgb(shown, kWidth, backdrop);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(sky[c], 40) << "the backdrop shows the area's fog, channel " << c;
      EXPECT_LE(sky[c], 250) << "channel " << c;
    }
  }

  // Once the exposure has settled (and any fade would have ended): the
  // faces brighter, still in the middle of the range and apart, the
  // backdrop unclipped.
  for (int frame = 0; frame < 400; ++frame) WorldFrame(camera);
  const std::vector<uint8_t> settled = WindowPixels(kWidth, kHeight);
  std::vector<int32_t> reds;
  for (const auto& [face, where] : faces) {
    const std::array<int32_t, 3> pixel = Rgb(settled, kWidth, where);
    for (int c = 0; c < 3; ++c) {
      EXPECT_GE(pixel[c], 60) << "settled face " << face->name << " channel " << c;
      EXPECT_LE(pixel[c], 200) << "settled face " << face->name << " channel " << c;
    }
    EXPECT_GT(pixel[0], pixel[2] + 20) << "settled face " << face->name << ": the area's sun is warm";
    reds.push_back(pixel[0]);
  }
  std::sort(reds.begin(), reds.end());
  EXPECT_GE(reds[1] - reds[0], 8);
  EXPECT_GE(reds[2] - reds[1], 8);
  const std::array<int32_t, 3> sky = Rgb(settled, kWidth, backdrop);
  for (int c = 0; c < 3; ++c) EXPECT_LT(sky[c], 250) << "the backdrop, channel " << c;
}
}  // namespace
}  // namespace hlx::test::pass_pixels
