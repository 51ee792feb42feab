// Object sprites drawn the client's way on Mesa -- a test-world model
// through the scene renderer's model records and sprite pass, its features
// switched on the renderer's defines -- stored, read back from the sprite
// page and answered again without rendering; every Pending answer leaving
// the 2-D clip and size, the lights and the renderer's defines as they were;
// and a driver that cannot build the model programs (a child process on
// Mesa limited to an old shading language without the lookups the programs
// use) failing the sprites with one report, and with one more after a
// device reset builds the programs again.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "assets/preload/AssetPreloadList.h"
#include "core/diag/DiagnosticSink.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "renderer/passes/SpritePass.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/renderer/SceneSpriteParts.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

// Definitions by id and their built models; every model request is counted.
class SpriteDefinitions final : public ObjectSpriteSource {
 public:
  void GetDefinition(int32_t id, int32_t, ObjectSpriteDefinition& out) override {
    auto it = definitions.find(id);
    out = it != definitions.end() ? it->second : ObjectSpriteDefinition{};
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

// The scene renderer's drawer, answering "programs not ready" while asked to.
class CompilingDrawer final : public SpriteModelDrawer {
 public:
  const AssetStatus& DrawModel(RenderContext& context, RenderModel& model, const SpriteModelView& view) override {
    const AssetStatus& drawn = inner->DrawModel(context, model, view);
    return compiling && IsDone(drawn) ? kAssetPending : drawn;
  }
  SceneModelSpriteDrawer* inner = nullptr;
  bool compiling = false;
};

constexpr const char* kProgramChildVariable = "HLX_OBJECT_SPRITE_PROGRAM_CHILD";

class ObjectSpriteTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The child on a driver that cannot build the renderer's programs
    // expects the driver's compile errors, and a renderer without its post
    // chain, from the renderer's set-up on.
    const bool child = std::getenv(kProgramChildVariable) != nullptr;
    if (child) glDisable(GL_DEBUG_OUTPUT);
    parts.SetUp(context, false);
    if (HasFatalFailure()) return;
    if (!child) { ASSERT_TRUE(parts.complete); }
    drawer.inner = parts.drawer.get();
    ObjectSpriteDefinition item;
    item.id = 4151;
    item.modelId = 1;
    item.zoom = 700;
    definitions.definitions[4151] = item;
    definitions.models[1] = test::BuildGeneratedModel(1);
    // Stored as drawn, without the post pass: the cells show the drawer's
    // coverage alone (the outline's own tests are SpriteOutlineTest's).
    services.context = context;
    services.renderer2D = renderer.get();
    services.owner2D = &owner;
    services.targets = &targets;
    services.drawer = &drawer;
    services.textures = &textures;
    services.view = parts.view.get();
    services.source = &definitions;
    sprites = std::make_unique<ObjectSpriteRenderer>(services);
    // A feature the sprite switches off, and lights of the caller's own.
    parts.view->SetFeature("SSAO", true);
    SpriteLighting lighting;
    lighting.firstColour[1] = 0.25f;
    lighting.sunDirection[2] = 1.0f;
    parts.view->SetLighting(lighting);
    requested = parts.renderer->effectDefines.Requested();
    SetClipRect(owner, 3, 4, 20, 30);
  }
  void TearDown() override {
    sprites.reset();
    state.ReleaseGpuObjects();
    definitions.models.clear();
    parts.TearDown();
    targets.ReleaseGpuObjects();
    textures.ReleaseGpuObjects();
    test::Renderer2DTest::TearDown();
  }

  // Asked until the answer is not Pending: the model's programs are made
  // when first asked for, and the component asks again on each draw
  // meanwhile, as it does in the client.
  const AssetStatus* Sprite(ObjectSpriteState& shown, int32_t id, bool& changed, const void* appearance = nullptr) {
    const AssetStatus* status = &kAssetPending;
    for (int attempt = 0; attempt < 4000 && IsPending(*status); ++attempt) {
      status = &sprites->GetSprite(shown, id, 1, appearance, changed);
      if (IsPending(*status)) {
        context->Finish();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return status;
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
    const EffectMask& now = parts.renderer->effectDefines.Requested();
    EXPECT_EQ(now.words[0], requested.words[0]) << "the renderer's defines are back";
    EXPECT_EQ(now.words[1], requested.words[1]);
    const SpriteLighting& lighting = parts.view->Lighting();
    EXPECT_FLOAT_EQ(lighting.firstColour[1], 0.25f);
    EXPECT_FLOAT_EQ(lighting.thirdColour[0], 1.0f);
    EXPECT_FLOAT_EQ(lighting.sunDirection[2], 1.0f);
  }

  test::SceneSpriteParts parts;
  GlobalRTManager targets;
  CompilingDrawer drawer;
  ObjectSpriteTextures textures;
  SpriteDefinitions definitions;
  ObjectSpriteServices services;
  std::unique_ptr<ObjectSpriteRenderer> sprites;
  ObjectSpriteState state;
  EffectMask requested;
  int32_t virtualWidth = 0, virtualHeight = 0;
};

TEST_F(ObjectSpriteTest, RenderedOnceThenAnsweredFromTheStore) {
  renderer->UpdateViewport(true);
  virtualWidth = renderer->VirtualWidth();
  virtualHeight = renderer->VirtualHeight();
  bool changed = false;
  ASSERT_EQ(Sprite(state, 4151, changed), &kAssetDone);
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
  // Drawn by the renderer's sprite pass, the cube's records in its block.
  ASSERT_TRUE(parts.renderer->spritePass);
  EXPECT_GT(parts.renderer->spritePass->lastRun.queued, 0u);
  EXPECT_GT(parts.drawer->RecordsDrawn(), 0u);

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
  ASSERT_EQ(Sprite(other, 4151, changed), &kAssetDone);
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
  ASSERT_EQ(Sprite(state, 4151, changed), &kAssetDone);
  EXPECT_TRUE(list.entries.empty()) << "nothing is listed while the pass has not run";
  list.PreloadStep(none, textures);
  ASSERT_TRUE(list.Finished());

  ObjectSpriteState outlined;
  outlined.outlineMode = 1;
  ASSERT_EQ(Sprite(outlined, 4151, changed), &kAssetDone);
  const uint64_t key = ObjectSpriteKey(4151, 1, false, 0);
  EXPECT_EQ(list.entries, (std::vector<uint64_t>{key}));
  EXPECT_TRUE(list.Dirty());
  EXPECT_EQ(textures.PinnedCount(), 1);
  ObjectSpriteState own;
  own.useAppearance = true;
  const int appearance = 0;
  ASSERT_EQ(Sprite(own, 4151, changed, &appearance), &kAssetDone);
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

  // The model's programs are still being built: rendered, not stored. The
  // renderer's own programs are made on the first draws (pending too),
  // then the model's records draw.
  drawer.compiling = true;
  for (int attempt = 0; attempt < 4000 && parts.drawer->RecordsDrawn() == 0; ++attempt) {
    ASSERT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
    ExpectRestored();
    if (parts.drawer->RecordsDrawn() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(textures.Count(), 0u);
  EXPECT_GT(parts.drawer->RecordsDrawn(), 0u);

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
    held.push_back(targets.CreateNamedRenderTarget("Held", 0x0DE1, &small, 1, TextureDesc{}, RenderTargetFlags::kDiscardContents));
  }
  EXPECT_EQ(&sprites->GetSprite(state, 4151, 1, nullptr, changed), &kAssetPending);
  ExpectRestored();
  for (auto& target : held) targets.Release(target);
  targets.Sweep(true);

  // Room again: the underlay and the main model are rendered and stored.
  EXPECT_EQ(Sprite(state, 4151, changed), &kAssetDone);
  EXPECT_TRUE(changed);
  ExpectRestored();
  EXPECT_EQ(textures.Count(), 1u);
}

// Counts the reports of failed checks that name the sprite's model program.
class ProgramReports final : public DiagnosticSink {
 public:
  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
    if (std::string(text).find(SceneModelSpriteDrawer::kProgramFailedReport) != std::string::npos) ++count;
  }
  void Fail(const char*, const char*, int, const char*, va_list) override {}
  int32_t count = 0;
};

char AnswerLetter(const AssetStatus& status) { return IsDone(status) ? 'D' : IsPending(status) ? 'P' : 'F'; }

TEST_F(ObjectSpriteTest, ProgramFailureChild) {
  if (std::getenv(kProgramChildVariable) == nullptr) GTEST_SKIP() << "runs as the child of the program failure test";
  ProgramReports reports;
  PushDiagnosticSink(reports);
  bool changed = false;
  std::string answers;
  for (int i = 0; i < 3; ++i) answers += AnswerLetter(sprites->GetSprite(state, 4151, 1, nullptr, changed));
  const int32_t reportsBeforeReset = reports.count;
  const bool modelHeld = static_cast<bool>(state.mainModel);
  // A device reset builds the renderer's programs once more on the new context.
  device->WalkReset(0);
  device->WalkReset(1);
  for (int i = 0; i < 2; ++i) answers += AnswerLetter(sprites->GetSprite(state, 4151, 1, nullptr, changed));
  PopDiagnosticSink(reports);
  std::printf("answers=%s\nreports=%d\nreportsAfterReset=%d\nstored=%zu\nmodelHeld=%d\nqueued=%d\n",
              answers.c_str(), reportsBeforeReset, reports.count, textures.Count(), modelHeld ? 1 : 0,
              parts.renderer->spritePass->lastRun.queued > 0 ? 1 : 0);
  std::fflush(stdout);
}

TEST(ObjectSprites, AProgramTheDriverCannotBuildFailsTheSpritesWithOneReport) {
  // A GL 2.1 driver whose shading language (1.20) lacks the explicit-level
  // texture lookups of EXT_gpu_shader4 cannot build the renderer's model
  // programs (nor its post chain, which these sprites go without).
  const auto fields = test::RunChildTest(
      "MESA_GL_VERSION_OVERRIDE=2.1 MESA_GLSL_VERSION_OVERRIDE=120 MESA_EXTENSION_OVERRIDE=-GL_EXT_gpu_shader4",
      kProgramChildVariable, "ObjectSpriteTest.ProgramFailureChild");
  ASSERT_FALSE(fields.empty()) << "the child reported nothing";
  EXPECT_EQ(fields.at("answers"), "FFFFF") << "the icons stop waiting";
  EXPECT_EQ(fields.at("reports"), "1");
  EXPECT_EQ(fields.at("reportsAfterReset"), "2") << "tried once more after the reset";
  EXPECT_EQ(fields.at("stored"), "0");
  EXPECT_EQ(fields.at("modelHeld"), "0") << "a failed sprite holds no model";
  EXPECT_EQ(fields.at("queued"), "1") << "the model's records were filed for the renderer's sprite pass";
}

}  // namespace
}  // namespace hlx
