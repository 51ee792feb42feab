// Object sprites: the key, angle and second-model rules, then sprites of a
// test-world model rendered on Mesa, stored, read back from the sprite
// page, answered again without rendering, every Pending answer leaving
// the 2-D clip and size, the lights and the feature switches as they were,
// and a driver that cannot build the sprite program (a child process on
// Mesa's oldest shading language) failing the sprites with one report.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/diag/DiagnosticSink.h"

#include "assets/preload/AssetPreloadList.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/support/TestSpriteModelDrawer.h"
#include "tests/support/TestSpriteViewState.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

TEST(ObjectSpriteMathTest, KeyAnglesAndSecondModels) {
  EXPECT_EQ(ObjectSpriteKey(-1, 0, false, 0), ~uint64_t{0});
  const uint64_t outline1 = ObjectSpriteKey(4151, 1, false, 0);
  const uint64_t outline2 = ObjectSpriteKey(4151, 2, false, 0);
  EXPECT_EQ(outline1, uint64_t{4151} | 1u << 17 | 1u << 18);
  EXPECT_EQ(outline1 ^ outline2, uint64_t{3} << 18);
  EXPECT_EQ(ObjectSpriteKey(5, 0, true, 0x334455), uint64_t{5} | 1u << 17 | 1u << 20 | uint64_t{0x334455} << 21);
  EXPECT_EQ(ObjectSpriteZoom(1000, 2, false), 1080);
  EXPECT_EQ(ObjectSpriteZoom(1000, 1, false), 1000);
  EXPECT_EQ(ObjectSpriteZoom(1000, 2, true), 1500);

  EXPECT_NEAR(ObjectSpriteAngle(-1), -0.00307f, 1e-5f);  // t = 16376 - 16384 = -8
  EXPECT_NEAR(ObjectSpriteAngle(1024), 3.14159f, 1e-4f);  // t = 8192
  EXPECT_NEAR(ObjectSpriteAngle(1025), -3.13852f, 1e-4f);  // t = 8200 - 16384

  struct Case {
    int16_t ids[4], flags[4];
    int32_t id;
    bool overlay;
  } cases[] = {
      {{10, 20, 30, 40}, {-1, 0, -1, 0}, 40, true},   // P4 decides before P2
      {{10, 20, 30, 40}, {-1, 0, -1, -1}, 20, false},  // P2 is an underlay
      {{10, 20, 30, 40}, {-1, -1, 0, -1}, 30, false},
      {{-1, 20, 30, 40}, {0, 0, 0, 0}, -1, false},    // P1 decides: no model
      {{10, 20, 30, 40}, {-1, -1, -1, -1}, -1, false},
  };
  for (const Case& c : cases) {
    ObjectSpriteDefinition definition;
    std::copy(c.ids, c.ids + 4, definition.pairIds);
    std::copy(c.flags, c.flags + 4, definition.pairFlags);
    const ObjectSpriteSecondModel second = SelectSecondModel(definition);
    EXPECT_EQ(second.id, c.id);
    if (c.id != -1) {
      EXPECT_EQ(second.overlay, c.overlay);
    }
  }

  // The camera: a view-space point lands at (16 + 512 x / z, 16 + 512 y / z).
  Aabb placed({-10, -10, 500}, {10, 10, 900});
  float p[16];
  ObjectSpriteProjection(placed, p);
  const float x = 30.0f, y = -20.0f, z = 700.0f;
  const float clipX = p[0] * x + p[8] * z, clipY = p[5] * y, clipW = p[11] * z;
  EXPECT_NEAR((clipX / clipW + 1.0f) * 18.0f, 16.0f + 512.0f * x / z, 1e-3f);
  EXPECT_NEAR((clipY / clipW + 1.0f) * 16.0f, 16.0f + 512.0f * y / z, 1e-3f);
  const float nearZ = 499.0f, farZ = 901.0f;
  EXPECT_NEAR((p[10] * nearZ + p[14]) / nearZ, -1.0f, 1e-4f);
  EXPECT_NEAR((p[10] * farZ + p[14]) / farZ, 1.0f, 1e-4f);
}

// Definitions by id and their built models; every model request is counted.
class SpriteDefinitions final : public ObjectSpriteSource {
 public:
  void GetDefinition(int32_t id, int32_t count, ObjectSpriteDefinition& out) override {
    auto it = definitions.find(id);
    out = it != definitions.end() ? it->second : ObjectSpriteDefinition{};
    (void)count;
  }
  const AssetStatus& GetModel(const ObjectSpriteDefinition& definition, const void*,
                              SharedRef<RenderModel>& model) override {
    ++requests;
    if (!IsDone(*status)) return *status;
    auto it = models.find(definition.modelId);
    if (it == models.end()) return kAssetFailed;
    model = it->second;
    return kAssetDone;
  }

  std::map<int32_t, ObjectSpriteDefinition> definitions;
  std::map<int32_t, SharedRef<RenderModel>> models;
  const AssetStatus* status = &kAssetDone;
  int32_t requests = 0;
};

// The basic drawer, answering "programs not ready" while asked to.
class CompilingDrawer final : public SpriteModelDrawer {
 public:
  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override {
    const AssetStatus& drawn = inner.DrawModel(context, model, view);
    return compiling && IsDone(drawn) ? kAssetPending : drawn;
  }
  test::TestSpriteModelDrawer inner;
  bool compiling = false;
};

class ObjectSpriteTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    ObjectSpriteDefinition item;
    item.id = 4151;
    item.modelId = 1;
    item.zoom = 700;
    definitions.definitions[4151] = item;
    definitions.models[1] = test::BuildGeneratedModel(1);
    services.context = context;
    services.renderer2D = renderer.get();
    services.owner2D = &owner;
    services.targets = &targets;
    services.drawer = &drawer;
    services.textures = &textures;
    services.view = &view;
    services.source = &definitions;
    sprites = std::make_unique<ObjectSpriteRenderer>(services);
    view.SetFeature("SSAO", true);
    SpriteLighting lighting;
    lighting.firstColour[1] = 0.25f;
    lighting.sunDirection[2] = 1.0f;
    view.SetLighting(lighting);
    SetClipRect(owner, 3, 4, 20, 30);
  }
  void TearDown() override {
    sprites.reset();
    state.ReleaseGpuObjects();
    definitions.models.clear();
    targets.ReleaseGpuObjects();
    textures.ReleaseGpuObjects();
    drawer.inner.ReleaseGpuObjects();
    test::Renderer2DTest::TearDown();
  }

  // What every answer must leave as it found it.
  void ExpectRestored() {
    EXPECT_EQ(owner.clip.left, 3);
    EXPECT_EQ(owner.clip.top, 4);
    EXPECT_EQ(owner.clip.width, 20);
    EXPECT_EQ(owner.clip.height, 30);
    EXPECT_EQ(renderer->VirtualWidth(), virtualWidth);
    EXPECT_EQ(renderer->VirtualHeight(), virtualHeight);
    EXPECT_EQ(renderer->SizeMode(), Renderer2D::VirtualSizeMode::FollowWindow);
    EXPECT_TRUE(view.FeatureAllowed("SSAO"));
    EXPECT_TRUE(view.FeatureAllowed("GOURAUD_SHADING"));
    EXPECT_FLOAT_EQ(view.Lighting().firstColour[1], 0.25f);
    EXPECT_FLOAT_EQ(view.Lighting().thirdColour[0], 1.0f);
    EXPECT_FLOAT_EQ(view.Lighting().sunDirection[2], 1.0f);
  }

  GlobalRTManager targets;
  CompilingDrawer drawer;
  ObjectSpriteTextures textures;
  test::TestSpriteViewState view;
  SpriteDefinitions definitions;
  ObjectSpriteServices services;
  std::unique_ptr<ObjectSpriteRenderer> sprites;
  ObjectSpriteState state;
  int32_t virtualWidth = 0, virtualHeight = 0;
};

TEST_F(ObjectSpriteTest, RenderedOnceThenAnsweredFromTheStore) {
  renderer->UpdateViewport(true);
  virtualWidth = renderer->VirtualWidth();
  virtualHeight = renderer->VirtualHeight();
  bool changed = false;
  ASSERT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetDone);
  ExpectRestored();
  EXPECT_TRUE(changed);
  EXPECT_EQ(sprites->RenderedCount(), 1u);
  ASSERT_TRUE(state.result);
  EXPECT_EQ(state.currentKey, ObjectSpriteKey(4151, 0, false, 0));
  EXPECT_FALSE(state.mainModel) << "models are held only while a sprite is built";
  ASSERT_EQ(targets.Entries().size(), 2u);
  EXPECT_EQ(targets.Entries()[0].name, "ObjectSprite0");
  EXPECT_EQ(targets.Entries()[0].colourDesc.width, 38);
  EXPECT_EQ(targets.Entries()[0].colourDesc.height, 34);

  // The cube's colour in the middle of the cell, transparent corners.
  const std::vector<uint8_t> texels = test::CellTexels(*state.result);
  auto at = [&](int32_t x, int32_t y) { return &texels[static_cast<size_t>((y * 36 + x) * 4)]; };
  int32_t covered = 0;
  for (int32_t i = 0; i < 36 * 32; ++i) covered += texels[static_cast<size_t>(i) * 4 + 3] == 255 ? 1 : 0;
  EXPECT_GT(covered, 40);
  EXPECT_LT(covered, 36 * 32 * 3 / 4);
  EXPECT_EQ(at(14, 15)[3], 255);
  EXPECT_GT(at(14, 15)[0] + at(14, 15)[1] + at(14, 15)[2], 30);
  EXPECT_EQ(at(0, 0)[3], 0);
  EXPECT_EQ(at(35, 31)[3], 0);

  // Again, from this component and from another: no model asked, nothing rendered.
  const int32_t requests = definitions.requests;
  ASSERT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetDone);
  EXPECT_FALSE(changed);
  ObjectSpriteState other;
  ASSERT_EQ(&sprites->GetSprite(other, 4151, 1, nullptr, changed), &kAssetDone);
  EXPECT_TRUE(changed);
  EXPECT_EQ(other.result, state.result);
  EXPECT_EQ(definitions.requests, requests);
  EXPECT_EQ(sprites->RenderedCount(), 1u);
  ExpectRestored();

  // Outline mode 2 is another key: rendered again, larger.
  other.outlineMode = 2;
  ASSERT_EQ(&sprites->GetSprite(other, 4151, 1, nullptr, changed), &kAssetDone);
  EXPECT_TRUE(changed);
  EXPECT_EQ(sprites->RenderedCount(), 2u);
  EXPECT_NE(other.result, state.result);
  const std::vector<uint8_t> larger = test::CellTexels(*other.result);
  int32_t coveredLarger = 0;
  for (int32_t i = 0; i < 36 * 32; ++i) coveredLarger += larger[static_cast<size_t>(i) * 4 + 3] == 255 ? 1 : 0;
  EXPECT_LT(coveredLarger, covered) << "zoom x 1.08 puts the camera further away";
  other.ReleaseGpuObjects();
}

// Once the preload list's pass is through, a sprite rendered anew is listed
// and pinned; one of the local player's appearance is not listed. Pinned
// cells outlive a full store's reuse, and at most half the store is pinned.
TEST_F(ObjectSpriteTest, NewSpritesAreListedForPreloadAndPinnedCellsStay) {
  struct NoPreloads final : SpritePreloader {
    Fetch Render(uint64_t) override { return Fetch::NoObject; }
  } none;
  AssetPreloadList list;
  sprites->SetPreloadList(&list);
  bool changed = false;
  ASSERT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetDone);
  EXPECT_TRUE(list.entries.empty()) << "nothing is listed while the pass has not run";
  list.PreloadStep(none, textures);
  ASSERT_TRUE(list.Finished());

  ObjectSpriteState outlined;
  outlined.outlineMode = 1;
  ASSERT_EQ(&sprites->GetSprite(outlined, 4151, 1, nullptr, changed), &kAssetDone);
  const uint64_t key = ObjectSpriteKey(4151, 1, false, 0);
  EXPECT_EQ(list.entries, (std::vector<uint64_t>{key}));
  EXPECT_TRUE(list.Dirty());
  EXPECT_EQ(textures.PinnedCount(), 1);
  ObjectSpriteState own;
  own.useAppearance = true;
  const int appearance = 0;
  ASSERT_EQ(&sprites->GetSprite(own, 4151, 1, &appearance, changed), &kAssetDone);
  EXPECT_EQ(list.entries.size(), 1u) << "the appearance's sprite is not listed";

  // Fill the store with sprites nobody shows; the pinned one is not reused.
  outlined.ReleaseGpuObjects();
  own.ReleaseGpuObjects();
  state.ReleaseGpuObjects();
  const int32_t cells = ObjectSpriteTextures::kColumns * ObjectSpriteTextures::kRows;
  for (int32_t i = 0; i < cells + 8; ++i) ASSERT_TRUE(textures.Reserve(uint64_t{1000} + i)) << i;
  EXPECT_NE(textures.Find(key), nullptr) << "the pinned sprite kept its cell";
  for (int32_t i = 0; i < cells; ++i) textures.Pin(uint64_t{1000} + i);
  EXPECT_EQ(textures.PinnedCount(), ObjectSpriteTextures::kMaxPinned);
  EXPECT_TRUE(textures.Reserve(5000)) << "the store keeps room for new sprites";
  textures.Unpin(key);
  EXPECT_EQ(textures.PinnedCount(), ObjectSpriteTextures::kMaxPinned - 1);
  sprites->SetPreloadList(nullptr);
}

TEST_F(ObjectSpriteTest, EveryPendingPutsTheViewBack) {
  renderer->UpdateViewport(true);
  virtualWidth = renderer->VirtualWidth();
  virtualHeight = renderer->VirtualHeight();
  bool changed = true;

  // The model request is still running.
  definitions.status = &kAssetPending;
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
  EXPECT_FALSE(changed);
  ExpectRestored();
  definitions.status = &kAssetFailed;
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetFailed);
  ExpectRestored();
  definitions.status = &kAssetDone;

  // The model's programs are still being built: rendered, not stored.
  drawer.compiling = true;
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
  ExpectRestored();
  EXPECT_EQ(textures.Count(), 0u);
  EXPECT_GT(drawer.inner.DrawCalls(), 0u);

  // With an underlay whose programs are not ready, the answer comes before the main model.
  ObjectSpriteDefinition under;
  under.id = 77;
  under.modelId = 2;
  under.zoom = 900;
  definitions.definitions[77] = under;
  definitions.models[2] = test::BuildGeneratedModel(2);
  definitions.definitions[4151].pairIds[1] = 77;
  definitions.definitions[4151].pairFlags[1] = 0;
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
  ExpectRestored();

  // The render-target pool has nothing free for the sprite targets.
  drawer.compiling = false;
  sprites->ReleaseTargets();
  std::vector<std::shared_ptr<RenderTarget>> held;
  for (size_t i = 0; i < GlobalRTManager::kReservedEntries; ++i) {
    TextureDesc small;
    small.width = 1 + static_cast<int32_t>(i);
    small.height = 1;
    small.format = 7;
    held.push_back(targets.CreateNamedRenderTarget("Held", 0x0DE1, &small, 1, TextureDesc{}, 0));
  }
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
  ExpectRestored();
  for (auto& target : held) targets.Release(target);
  targets.Sweep(true);

  // Room again: the underlay and the main model are rendered and stored.
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetDone);
  EXPECT_TRUE(changed);
  ExpectRestored();
  EXPECT_EQ(textures.Count(), 1u);
}

constexpr const char* kProgramChildVariable = "HLX_OBJECT_SPRITE_PROGRAM_CHILD";

// Counts the reports of failed checks that name the sprite program.
class ProgramReports final : public DiagnosticSink {
 public:
  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
    if (std::string(text).find(test::kSpriteProgramFailedMessage) != std::string::npos) ++count;
  }
  void Fail(const char*, const char*, int, const char*, va_list) override {}
  int32_t count = 0;
};

char AnswerLetter(const AssetStatus& status) { return IsDone(status) ? 'D' : IsPending(status) ? 'P' : 'F'; }

TEST_F(ObjectSpriteTest, ProgramFailureChild) {
  if (std::getenv(kProgramChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the program failure test";
  glDisable(GL_DEBUG_OUTPUT);  // the driver's compile errors are expected here
  ProgramReports reports;
  PushDiagnosticSink(reports);
  bool changed = false;
  std::string answers;
  for (int i = 0; i < 3; ++i) answers += AnswerLetter(sprites->GetSprite(state, 4151, 1, nullptr, changed));
  const int32_t reportsBeforeReset = reports.count;
  const bool modelHeld = static_cast<bool>(state.mainModel);
  // A device reset gives the program one more try on the new context.
  drawer.inner.OnDeviceReset(1);
  for (int i = 0; i < 2; ++i) answers += AnswerLetter(sprites->GetSprite(state, 4151, 1, nullptr, changed));
  PopDiagnosticSink(reports);
  std::printf("answers=%s\nreports=%d\nreportsAfterReset=%d\nstored=%zu\nmodelHeld=%d\n", answers.c_str(),
              reportsBeforeReset, reports.count, textures.Count(), modelHeld ? 1 : 0);
  std::fflush(stdout);
}

TEST(ObjectSprites, AProgramTheDriverCannotBuildFailsTheSpritesWithOneReport) {
  // Mesa's oldest shading language has no matrix casts: the program cannot build.
  const auto fields = test::RunChildTest("MESA_GL_VERSION_OVERRIDE=3.0 MESA_GLSL_VERSION_OVERRIDE=110",
                                         kProgramChildVariable, "ObjectSpriteTest.ProgramFailureChild");
  ASSERT_FALSE(fields.empty()) << "the child reported nothing";
  EXPECT_EQ(fields.at("answers"), "FFFFF") << "the icons stop waiting";
  EXPECT_EQ(fields.at("reports"), "1");
  EXPECT_EQ(fields.at("reportsAfterReset"), "2") << "tried once more after the reset";
  EXPECT_EQ(fields.at("stored"), "0");
  EXPECT_EQ(fields.at("modelHeld"), "0") << "a failed sprite holds no model";
}

}  // namespace
}  // namespace hlx
