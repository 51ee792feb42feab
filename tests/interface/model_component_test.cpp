// Model components: their model sources and rebuild rules, and the drawn
// model rendered off screen on Mesa the client's way (the scene renderer's
// model records and sprite pass, the sprite post pass back to display
// colours) and put into the window, read back -- the old model showing
// until the new one is complete, and the targets a 1280 x 720 viewport
// asks for.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ModelComponentSources.h"
#include "core/math/Aabb.h"
#include "model/RenderModel.h"
#include "render/targets/GlobalRTManager.h"
#include "renderer/passes/SpritePass.h"
#include "tests/interface/ModelSourcesTestSupport.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/renderer/SceneSpriteParts.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

TEST(ModelComponentRulesTest, TextureSizesAnglesAndHash) {
  struct Size {
    int32_t w, h, tw, th;
  } sizes[] = {{1280, 720, 2048, 1024}, {800, 600, 1024, 1024}, {400, 300, 512, 512},
               {0, 0, 512, 512},        {1024, 1025, 1024, 2048}};
  for (const Size& s : sizes) {
    int32_t tw = 0, th = 0;
    ModelSpriteTextureSize(s.w, s.h, tw, th);
    EXPECT_EQ(tw, s.tw) << s.w << "x" << s.h;
    EXPECT_EQ(th, s.th) << s.w << "x" << s.h;
  }
  EXPECT_NEAR(ModelComponentAngle(16383, true), -0.00038f, 1e-5f);
  EXPECT_NEAR(ModelComponentAngle(8192, true), 3.14159f, 1e-4f);
  EXPECT_NEAR(ModelComponentAngle(8193, true), -8191 * 0.0003834952f, 1e-5f);
  EXPECT_NEAR(ModelComponentAngle(512, false), 1.570796f, 1e-4f);  // a quarter turn
  EXPECT_EQ(ModelAppearanceHash({}), 0);
  EXPECT_EQ(ModelAppearanceHash({1, 2}), 33);
  EXPECT_EQ(ModelAppearanceHash({0xFF}), -1);  // bytes count as signed
}

// Model files by id, definition and item models, entities and container
// entries the tests put in; what was asked is recorded.
class TestSources final : public test::NoModelSources {
 public:
  // No renderer here: no particles.
  ParticleContext* Particles() override { return nullptr; }
  const AssetStatus& GetModelFile(int32_t id, std::vector<uint8_t>& bytes) override {
    if (!IsDone(*fileStatus)) return *fileStatus;
    auto it = files.find(id);
    if (it == files.end()) return kAssetFailed;
    bytes = it->second;
    return kAssetDone;
  }
  const AssetStatus& GetDefinitionModel(int32_t list, int32_t id, SharedRef<RenderModel>& model) override {
    lastList = list;
    model = Stage4();
    return kAssetDone;
  }
  const AssetStatus& GetItemModel(int32_t itemId, int32_t count, bool, int32_t& usedId,
                                  SharedRef<RenderModel>& model) override {
    lastCount = count;
    usedId = count >= 10 ? itemId + 1000 : itemId;  // the count variant for stacks of ten
    model = Stage4();
    return kAssetDone;
  }
  const ModelComponentEntity& FindEntity(int32_t) override { return entity; }
  const AssetStatus& GetEntityModel(int32_t, int32_t, const int32_t[3], SharedRef<RenderModel>& model) override {
    ++entityRequests;
    model = Stage4();
    return kAssetDone;
  }
  bool ContainerEntryExists(int32_t id) override { return id == 5; }

  static SharedRef<RenderModel> Stage4() {
    SharedRef<RenderModel> model = MakeShared<RenderModel>();
    model->buildStage = 4;
    return model;
  }

  std::map<int32_t, std::vector<uint8_t>> files;
  const AssetStatus* fileStatus = &kAssetDone;
  ModelComponentEntity entity;
  int32_t lastList = -1, lastCount = -1, entityRequests = 0;
};

TEST(ModelComponentSourcesTest, KindsKeysAndRebuild) {
  TestSources sources;
  ModelComponentServices services;
  services.sources = &sources;

  // Kind 2 and 6 ask the two definition lists; the key is the id.
  ModelComponent component(nullptr, 0);
  component.modelKind = 6;
  component.modelId = 42;
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(sources.lastList, 1);
  EXPECT_EQ(component.modelKey, 42);
  ASSERT_TRUE(component.drawnModel);
  EXPECT_FALSE(component.modelDirty);
  EXPECT_FALSE(component.requestModel) << "the finished request is let go";

  // Kind 4 shows the count variant for ten.
  component.modelKind = 4;
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(sources.lastCount, 10);
  EXPECT_EQ(component.modelKey, 1042);

  // Kind 9 for container entry 5: an empty model (nothing of it drawn), key 0x10005.
  component.modelKind = 9;
  component.modelId = 5;
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.modelKey, 0x10005);
  ASSERT_TRUE(component.drawnModel);
  EXPECT_EQ(component.drawnModel->buildStage, 0);
  component.modelId = 6;  // no such entry: the build completes with no model
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_FALSE(component.drawnModel);

  // Kind 0 keeps what it shows.
  component.modelKind = 8;
  component.modelId = 5;
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.modelKey, 5);
  const RenderModel* shown = component.drawnModel.get();
  component.modelKind = 0;
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.drawnModel.get(), shown);

  // Kind 3 naming another player: shown only while the appearance hash matches.
  component.modelKind = 3;
  component.modelId = 17;
  component.sourceParameter = ModelAppearanceHash({1, 2});
  sources.entity.exists = true;
  sources.entity.appearance = {1, 2, 3};
  sources.entity.baseSerial = 900;
  EXPECT_FALSE(component.UpdateModel(services)) << "another appearance draws nothing at all";
  sources.entity.appearance = {1, 2};
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.modelKey, 900);
  sources.entity.exists = false;
  EXPECT_FALSE(component.UpdateModel(services));

  // Kind 5 is changed by every newer appearance version; a new base serial
  // releases the handles and takes the key.
  component.modelKind = 5;
  component.modelId = -1;
  sources.entity = {};
  sources.entity.exists = true;
  sources.entity.localPlayer = true;
  sources.entity.baseSerial = 901;
  sources.entity.appearanceVersion = 3;
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.appearanceSerial, 3u);
  EXPECT_EQ(component.modelKey, 901);
  EXPECT_FALSE(component.modelDirty);
  const RenderModel* posed = component.drawnModel.get();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_EQ(component.drawnModel.get(), posed) << "nothing newer: no rebuild";
  sources.entity.appearanceVersion = 4;
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_NE(component.drawnModel.get(), posed);

  // Without model builds the old model stays and nothing is asked.
  class NoBuilds final : public test::NoModelSources {
   public:
    // No renderer here: no particles.
    ParticleContext* Particles() override { return nullptr; }
    bool ModelBuildAllowed() override { return false; }
    const AssetStatus& GetModelFile(int32_t, std::vector<uint8_t>&) override { return kAssetFailed; }
  } noBuilds;
  services.sources = &noBuilds;
  component.ReleaseModelHandles();
  ASSERT_TRUE(component.UpdateModel(services));
  EXPECT_TRUE(component.modelDirty);
  EXPECT_TRUE(component.drawnModel);
}

// The covered part of a 256 x 256 render holds the projection of the
// model's box and, grown by the box's size, of a pose reaching beyond it by
// half the box's size; it stays within the render, the ungrown part of a
// still model is tighter, and it is refused where the box tells nothing.
TEST(ModelComponentRulesTest, CoveredRectHoldsTheModelsBoxAndAMarginAroundIt) {
  constexpr int32_t kSide = 256;
  float perspective[16] = {};
  perspective[0] = 2.0f * 512.0f / kSide;  // zoom 512, centre of the render
  perspective[5] = 2.0f * 512.0f / kSide;
  perspective[11] = 1.0f;
  float offCentre[16] = {};
  std::copy(perspective, perspective + 16, offCentre);
  offCentre[8] = 2.0f * 240.0f / kSide - 1.0f;  // centre near the right edge
  offCentre[9] = 1.0f - 2.0f * 20.0f / kSide;   // and the top
  float orthographic[16] = {};
  orthographic[0] = 0.01f;
  orthographic[5] = 0.01f;
  orthographic[12] = 0.25f;
  orthographic[15] = 1.0f;
  struct Case {
    const char* what;
    Aabb box;
    const float* p;
    bool ortho;
    bool answer;
  };
  const Case cases[] = {
      {"centred", Aabb({-32, -64, 4000}, {32, 0, 4064}), perspective, false, true},
      {"near the corner", Aabb({-32, -64, 4000}, {32, 0, 4064}), offCentre, false, true},
      {"orthographic", Aabb({-20, -20, -20}, {20, 20, 20}), orthographic, true, true},
      {"reaching the camera", Aabb({-10, -10, 0.5f}, {10, 10, 20}), perspective, false, false},
      {"empty", Aabb(), perspective, false, false},
  };
  for (const Case& c : cases) {
    for (float grown : {1.0f, 0.0f}) {
      SCOPED_TRACE(std::string(c.what) + (grown > 0.0f ? ", grown" : ", still"));
      int32_t rect[4] = {-1, -1, -1, -1};
      ASSERT_EQ(ModelSpriteCoveredRect(c.box, c.p, c.ortho, kSide, kSide, grown, rect), c.answer);
      if (!c.answer) continue;
      if (grown == 0.0f) {
        int32_t wide[4] = {};
        ASSERT_TRUE(ModelSpriteCoveredRect(c.box, c.p, c.ortho, kSide, kSide, 1.0f, wide));
        EXPECT_LT(static_cast<int64_t>(rect[2]) * rect[3], static_cast<int64_t>(wide[2]) * wide[3]);
      }
      EXPECT_GE(rect[0], 0);
      EXPECT_GE(rect[1], 0);
      EXPECT_GT(rect[2], 0);
      EXPECT_GT(rect[3], 0);
      EXPECT_LE(rect[0] + rect[2], kSide);
      EXPECT_LE(rect[1] + rect[3], kSide);
      const Vector3 size = c.box.max - c.box.min;
      for (int corner = 0; corner < 8; ++corner) {
        for (float reach : {0.0f, 0.5f * grown}) {
          const float x = (corner & 1) != 0 ? c.box.max.x + reach * size.x : c.box.min.x - reach * size.x;
          const float y = (corner & 2) != 0 ? c.box.max.y + reach * size.y : c.box.min.y - reach * size.y;
          const float z = (corner & 4) != 0 ? c.box.max.z + reach * size.z : c.box.min.z - reach * size.z;
          const float ndcX = c.ortho ? c.p[0] * x + c.p[12] : c.p[0] * x / z + c.p[8];
          const float ndcY = c.ortho ? c.p[5] * y + c.p[13] : c.p[5] * y / z + c.p[9];
          const float px = (ndcX + 1.0f) * 0.5f * kSide;
          const float py = (1.0f - ndcY) * 0.5f * kSide;  // rows from the top
          if (px < 0.0f || px > kSide || py < 0.0f || py > kSide) continue;  // outside the render anyway
          EXPECT_GE(px, static_cast<float>(rect[0])) << corner << " " << reach;
          EXPECT_LE(px, static_cast<float>(rect[0] + rect[2])) << corner << " " << reach;
          EXPECT_GE(py, static_cast<float>(rect[1])) << corner << " " << reach;
          EXPECT_LE(py, static_cast<float>(rect[1] + rect[3])) << corner << " " << reach;
        }
      }
    }
  }
  int32_t rect[4] = {};
  EXPECT_FALSE(ModelSpriteCoveredRect(cases[0].box, perspective, false, kSide, kSide, -1.0f, rect)) << "no reach";
}

class ModelComponentDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    parts.SetUp(context);
    if (HasFatalFailure()) return;
    drawer.SetInner(parts.drawer.get());
    sources.files[1] = test::GeneratedModelBytes(1);
    sources.files[2] = test::GeneratedModelBytes(2);
    services.sources = &sources;
    services.context = context;
    services.targets = &targets;
    services.drawer = &drawer;
    services.postPass = parts.postPass.get();
    services.view = parts.view.get();
    services.renderer2D = renderer.get();
    services.viewport[2] = kWidth;
    services.viewport[3] = kHeight;
    component.modelKind = 1;
    component.modelId = 1;
    component.width = 24;
    component.height = 24;
    component.zoom = 1024;  // the camera 4096 units away: 64 units are 8 pixels
    renderer->UpdateViewport(true);
  }
  void TearDown() override {
    component.drawnModel.Reset();
    component.drawnSource.Reset();
    component.requestModel.Reset();
    parts.TearDown();
    targets.ReleaseGpuObjects();
    test::Renderer2DTest::TearDown();
  }
  // Drawn until the drawer has drawn the whole model: its programs are made
  // when first asked for, and the component draws again on every frame
  // meanwhile, as it does in the client. A component without a model to
  // draw is drawn once.
  void Draw(ModelComponent& shown, int32_t x, int32_t y) {
    drawer.last = nullptr;
    for (int attempt = 0; attempt < 4000; ++attempt) {
      ClearWindow(0, 0, 0);
      shown.DrawWith(services, x, y);
      ++draws;
      if (drawer.last == nullptr || !IsPending(*drawer.last)) break;
      context->Finish();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (drawer.last != nullptr) { EXPECT_TRUE(IsDone(*drawer.last)) << "the model's programs never became ready"; }
  }
  void Draw() { Draw(component, 8, 8); }
  uint32_t Pixel(int32_t x, int32_t y) {
    const std::vector<uint8_t> rgba = At(x, y);
    return static_cast<uint32_t>(rgba[0]) << 16 | rgba[1] << 8 | rgba[2];
  }

  test::SceneSpriteParts parts;
  test::AnswerKeepingDrawer drawer;
  TestSources sources;
  GlobalRTManager targets;
  ModelComponentServices services;
  ModelComponent component{nullptr, 0};
  int32_t draws = 0;  // the component draws asked for
};

TEST_F(ModelComponentDrawTest, DrawnIntoTheWindowAndKeptUntilTheNewModelIsComplete) {
  int32_t drawn = 0;
  component.drawnCallback = [&drawn] { ++drawn; };
  const int32_t widthBefore = renderer->VirtualWidth();
  Draw();
  ASSERT_TRUE(component.drawnModel);
  EXPECT_EQ(drawn, draws) << "told once for every draw";
  EXPECT_EQ(renderer->VirtualWidth(), widthBefore) << "the 2-D layer gets its size back";
  // Through the renderer's sprite pass, the cube's records in its block.
  ASSERT_TRUE(parts.renderer->spritePass);
  EXPECT_GT(parts.renderer->spritePass->lastRun.queued, 0u);
  // The cube (128 wide, from its base up) around the component's centre
  // (20, 20): 8 pixels to each side, 16 pixels tall on one side of it.
  const uint32_t centre = Pixel(20, 20 + 4) != 0 ? Pixel(20, 20 + 4) : Pixel(20, 20 - 4);
  EXPECT_NE(centre, 0u);
  EXPECT_TRUE((Pixel(20, 20 + 12) != 0) != (Pixel(20, 20 - 12) != 0)) << "the cube stands on one side of its base";
  EXPECT_EQ(Pixel(20 + 12, 20 + 4), 0u);
  EXPECT_EQ(Pixel(20 - 12, 20 - 4), 0u);
  EXPECT_EQ(Pixel(56, 56), 0u);
  ASSERT_EQ(targets.Entries().size(), 2u);
  EXPECT_EQ(targets.Entries()[0].name, "ModelSpriteResolve_512512");
  EXPECT_EQ(targets.Entries()[1].name, "ModelSprite_512512");
  EXPECT_EQ(targets.Entries()[1].depthDesc.format, 22);
  const int32_t probeY = Pixel(20, 24) != 0 ? 24 : 16;
  // The cube's own yellow (hue 10 of 64), lit in linear light and shown in
  // display colours: without the post pass the same draw shows the linear
  // values, whose square roots the window got.
  EXPECT_GT(centre >> 16 & 0xFF, (centre & 0xFF) + 40);
  EXPECT_GT(centre >> 8 & 0xFF, (centre & 0xFF) + 40);
  ModelComponentServices linear = services;
  linear.postPass = nullptr;
  ClearWindow(0, 0, 0);
  component.DrawWith(linear, 8, 8);
  ++draws;
  const uint32_t raw = Pixel(20, probeY);
  for (int shift : {16, 8, 0}) {
    EXPECT_NEAR(static_cast<double>(centre >> shift & 0xFF), 255.0 * std::sqrt((raw >> shift & 0xFF) / 255.0), 1.5)
        << std::hex << centre << " from " << raw;
  }
  EXPECT_LT(raw >> 16 & 0xFF, centre >> 16 & 0xFF) << "linear light is darker";
  Draw();  // the same again: the pooled targets start clean every time
  EXPECT_EQ(Pixel(20, probeY), centre);

  // Another model asked for, its file not there yet: the old one still shows.
  component.modelId = 2;
  component.ReleaseModelHandles();
  sources.fileStatus = &kAssetPending;
  Draw();
  EXPECT_EQ(Pixel(20, probeY), centre);
  EXPECT_TRUE(component.modelDirty);
  // Complete: the new model is drawn instead.
  sources.fileStatus = &kAssetDone;
  Draw();
  EXPECT_FALSE(component.modelDirty);
  EXPECT_NE(Pixel(20, probeY), centre);
  EXPECT_EQ(drawn, draws);

  // Id -1 with the component changed: the drawn model goes.
  component.modelId = -1;
  component.ReleaseModelHandles();
  Draw();
  EXPECT_FALSE(component.drawnModel);
  EXPECT_EQ(Pixel(20, probeY), 0u);
}

TEST_F(ModelComponentDrawTest, A1280By720ViewportRendersInto2048By1024) {
  services.viewport[2] = 1280;
  services.viewport[3] = 720;
  Draw();
  ASSERT_EQ(targets.Entries().size(), 2u);
  for (const GlobalRTManager::Entry& entry : targets.Entries()) {
    EXPECT_EQ(entry.colourDesc.width, 2048);
    EXPECT_EQ(entry.colourDesc.height, 1024);
  }
  EXPECT_EQ(targets.Entries()[0].name, "ModelSpriteResolve_20481024");
  // The model was drawn at the same place of the virtual screen.
  EXPECT_NE(Pixel(20, 20 + 4) | Pixel(20, 20 - 4), 0u);
}

// Two components of one size share the pooled targets, and each renders only
// the part its model covers: what the first left in the targets elsewhere
// never reaches the window with the second.
TEST_F(ModelComponentDrawTest, ASharedTargetsOtherContentsNeverShowWithTheNextComponent) {
  Draw();
  const int32_t probeY = Pixel(20, 24) != 0 ? 24 : 16;
  const uint32_t first = Pixel(20, probeY);
  ASSERT_NE(first, 0u);
  ModelComponent second{nullptr, 0};
  second.modelKind = 1;
  second.modelId = 1;
  second.width = 24;
  second.height = 24;
  second.zoom = 1024;
  Draw(second, 36, 36);
  ASSERT_TRUE(second.drawnModel);
  EXPECT_EQ(targets.Entries().size(), 2u) << "the same two targets";
  // The second cube around (48, 48), the same picture moved by 28 pixels.
  EXPECT_EQ(Pixel(48, probeY + 28), first);
  for (int32_t y = 0; y < 40; ++y) {
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(Pixel(x, y), 0u) << x << ", " << y;
  }
  second.drawnModel.Reset();
  second.drawnSource.Reset();
  second.requestModel.Reset();
}

}  // namespace
}  // namespace hlx
