// Item icons on sprite components: the count text's rules, then a sprite
// component showing an item drawn through the object sprites into the
// window on Mesa and read back -- the icon drawn the client's way (the
// scene renderer's model records, its features on the renderer's defines)
// where the component is, the count text kept until the count changes, and
// a new item dropping the old icon.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "interface/ComponentClasses.h"
#include "interface/ComponentClientServices.h"
#include "interface/ComponentFactory.h"
#include "interface/InterfaceSet.h"
#include "interface/ItemIconServices.h"
#include "interface/Renderer2DCanvas.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "render/shaders/ProgramSet.h"
#include "render/shaders/SharedProgramCache.h"
#include "render/targets/GlobalRTManager.h"
#include "renderer/batches/SceneModelSpriteDrawer.h"
#include "renderer/core/SceneRenderer.h"
#include "tests/interface/ComponentServicesStub.h"
#include "tests/model/ModelSpriteFixture.h"
#include "tests/renderer/SceneRendererTestHost.h"
#include "tests/text/Renderer2DFixture.h"

namespace hlx {
namespace {

TEST(ItemCountTextTest, ModesAndSuffixes) {
  const uint32_t colours[3] = {0xFFFF00, 0xFFFFFF, 0x00FF80};
  struct Case {
    int32_t mode;
    bool stackable;
    int32_t count, language;
    const char* text;
  } cases[] = {
      {2, true, 99999, 0, "<col=00FFFF00>99999</col>"},
      {2, true, 100000, 0, "<col=00FFFFFF>100K</col>"},
      {2, true, 10000000, 0, "<col=0000FF80>10M</col>"},
      {2, true, 250000, 1, "<col=00FFFFFF>250T</col>"},
      {2, true, 250000, 4, "<col=00FFFFFF>250</col>"},
      {2, true, 20000000, 5, "<col=0000FF80>20</col>"},
      {2, false, 1, 0, ""},  // a single item that does not stack
      {2, false, 3, 0, "<col=00FFFF00>3</col>"},
      {2, true, -1, 0, ""},
      {1, false, 1, 0, "<col=00FFFF00>1</col>"},
      {1, false, -1, 0, "<col=00FFFF00>-1</col>"},
      {0, true, 50, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ItemCountText(c.mode, c.stackable, c.count, colours, c.language), c.text)
        << c.mode << " " << c.count << " " << c.language;
  }
}

// Item 4151 shows model 1 (a cube), item 4152 model 2; item 995 stacks.
class IconDefinitions final : public ObjectSpriteSource, public ItemDefinitionLookup {
 public:
  void GetDefinition(int32_t id, int32_t, ObjectSpriteDefinition& out) override {
    out = ObjectSpriteDefinition{};
    out.id = id;
    out.modelId = id == 4151 ? 1 : id == 4152 ? 2 : -1;
    out.zoom = 700;
  }
  const AssetStatus& GetModel(const ObjectSpriteDefinition& definition, const void*,
                              SharedRef<RenderModel>& model) override {
    auto it = models.find(definition.modelId);
    if (it == models.end()) return kAssetFailed;
    model = it->second;
    return kAssetDone;
  }
  bool Item(int32_t id, int32_t, ItemFacts& out) override {
    if (!loaded) return false;
    out.id = id;
    out.stackable = id == 995;
    return true;
  }
  std::map<int32_t, SharedRef<RenderModel>> models;
  bool loaded = true;
};

class IconServices final : public test::ComponentServicesStub {
 public:
  ItemIconServices* ItemIcons() override { return &icons; }
  ItemIconServices icons;
};

class ItemIconDrawTest : public test::Renderer2DTest {
 protected:
  void SetUp() override {
    test::Renderer2DTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    definitions.models[1] = test::BuildGeneratedModel(1);
    definitions.models[2] = test::BuildGeneratedModel(2);
    SharedProgramCache::Create();
    ASSERT_NE(ProgramSet::CreateAndBuild(), nullptr);
    sceneHost.now = 2000;
    SceneRendererSetup setup;
    setup.renderContext = context;
    setup.host = &sceneHost;
    setup.hardwareThreads = 4;
    scene = std::make_unique<SceneRenderer>(setup);
    ASSERT_TRUE(scene->SetUp(nullptr));
    // The lighting features the client's boot starts with.
    for (int32_t id : {kViewTransforms, kSunlightDirectLighting, kVertexColour, kAmbientLighting, kDiffuseLighting,
                       kAlbedoLighting, kGammaCorrectInputs}) {
      scene->effectDefines.Enable(id);
    }
    drawer = std::make_unique<SceneModelSpriteDrawer>(scene.get());
    view = std::make_unique<SceneSpriteView>(scene.get());
    spriteServices.context = context;
    spriteServices.renderer2D = renderer.get();
    spriteServices.owner2D = &owner;
    spriteServices.targets = &targets;
    spriteServices.drawer = drawer.get();
    spriteServices.textures = &store;
    spriteServices.view = view.get();
    spriteServices.source = &definitions;
    sprites = std::make_unique<ObjectSpriteRenderer>(spriteServices);
    client.icons.icons = sprites.get();
    client.icons.items = &definitions;
    set.services = &client;
    sprite = std::make_unique<SpriteComponent>(&set, 0);
    sprite->width = 36;
    sprite->height = 32;
    sprite->alpha = 255;
    sprite->countMode = 2;
    renderer->UpdateViewport(true);
  }
  void TearDown() override {
    if (sprite && sprite->itemIcon) sprite->itemIcon->ReleaseGpuObjects();
    sprite.reset();
    sprites.reset();
    definitions.models.clear();
    view.reset();
    drawer.reset();
    scene.reset();
    targets.ReleaseGpuObjects();
    store.ReleaseGpuObjects();
    ProgramSet::Destroy();
    SharedProgramCache::Destroy();
    test::Renderer2DTest::TearDown();
  }
  void DrawOnce() {
    ClearWindow(0, 0, 0);
    Renderer2DCanvas canvas(*renderer, nullptr, nullptr);
    canvas.Begin();
    sprite->Draw(canvas, 10, 12);
    canvas.End();
  }
  // Drawn until the icon is answered: the model's programs build off the
  // main thread, and the component asks again on each draw meanwhile, as
  // it does in the client. A component without item services stays pending.
  void Draw() {
    DrawOnce();
    for (int attempt = 0; attempt < 4000 && set.services != nullptr && sprite->lastStatus == CanvasStatus::Pending;
         ++attempt) {
      context->Finish();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      DrawOnce();
    }
  }
  // Pixels of the window's box (x, y, w, h) that are not black.
  int32_t Lit(int32_t x, int32_t y, int32_t w, int32_t h) {
    int32_t lit = 0;
    for (int32_t j = y; j < y + h; ++j) {
      for (int32_t i = x; i < x + w; ++i) {
        const std::vector<uint8_t> p = At(i, j);
        lit += p[0] + p[1] + p[2] > 30 ? 1 : 0;
      }
    }
    return lit;
  }

  GlobalRTManager targets;
  test::SceneRendererTestHost sceneHost;
  std::unique_ptr<SceneRenderer> scene;
  std::unique_ptr<SceneModelSpriteDrawer> drawer;
  std::unique_ptr<SceneSpriteView> view;
  ObjectSpriteTextures store;
  IconDefinitions definitions;
  ObjectSpriteServices spriteServices;
  std::unique_ptr<ObjectSpriteRenderer> sprites;
  IconServices client;
  InterfaceSet set{nullptr, &CreateComponent};
  std::unique_ptr<SpriteComponent> sprite;
};

TEST_F(ItemIconDrawTest, TheItemsIconIsDrawnInTheComponentsBox) {
  // Without item services a component showing an item waits.
  set.services = nullptr;
  sprite->SetObject(4151);
  sprite->SetObjectCount(1);
  Draw();
  EXPECT_EQ(sprite->lastStatus, CanvasStatus::Pending);
  EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0);
  set.services = &client;

  Draw();
  ASSERT_EQ(sprite->lastStatus, CanvasStatus::Ready);
  ASSERT_TRUE(sprite->itemIcon && sprite->itemIcon->result);
  EXPECT_EQ(sprite->itemIcon->currentKey, ObjectSpriteKey(4151, 0, false, 0));
  const int32_t inside = Lit(10, 12, 36, 32);
  EXPECT_GT(inside, 40) << "the cube's icon";
  EXPECT_EQ(Lit(0, 0, kWidth, 12), 0) << "nothing above the box";
  EXPECT_EQ(Lit(46, 0, kWidth - 46, kHeight), 0) << "nothing right of the box";
  EXPECT_EQ(sprite->countText, "") << "one item that does not stack";
  EXPECT_FALSE(sprite->countChanged);
  EXPECT_EQ(sprites->RenderedCount(), 1u);

  // Drawn again from the store, without rendering.
  Draw();
  EXPECT_EQ(sprites->RenderedCount(), 1u);
  EXPECT_EQ(Lit(10, 12, 36, 32), inside);

  // Another item: the old icon is dropped at once, the new one rendered.
  sprite->SetObject(4152);
  EXPECT_FALSE(sprite->itemIcon->result);
  sprite->SetObjectCount(7);
  Draw();
  ASSERT_EQ(sprite->lastStatus, CanvasStatus::Ready);
  EXPECT_EQ(sprite->itemIcon->currentKey, ObjectSpriteKey(4152, 0, false, 0));
  EXPECT_EQ(sprites->RenderedCount(), 2u);
  EXPECT_GT(Lit(10, 12, 36, 32), 40);
  EXPECT_EQ(sprite->countText, "<col=00FFFF00>7</col>");

  // Alpha 0 draws nothing, the icon is still answered.
  sprite->alpha = 0;
  Draw();
  EXPECT_EQ(sprite->lastStatus, CanvasStatus::Ready);
  EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0);
}

TEST_F(ItemIconDrawTest, CountTextWaitsForTheDefinitionsAndAMissingModelFails) {
  definitions.loaded = false;
  sprite->SetObject(4151);
  sprite->SetObjectCount(150000);
  DrawOnce();
  EXPECT_TRUE(sprite->countChanged) << "kept until the definitions answer";
  EXPECT_EQ(sprite->countText, "");
  definitions.loaded = true;
  Draw();
  EXPECT_FALSE(sprite->countChanged);
  EXPECT_EQ(sprite->countText, "<col=00FFFFFF>150K</col>");

  // An item whose model does not exist: Failed, nothing drawn.
  sprite->SetObject(77);
  Draw();
  EXPECT_EQ(sprite->lastStatus, CanvasStatus::Failed);
  EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0);
}

// A sprite not drawn this frame is prepared instead: its item's icon is
// rendered then (nothing is drawn), so that its next draw shows it at once.
TEST_F(ItemIconDrawTest, APreparedSpriteHasItsIconReadyForItsNextDraw) {
  // Nothing to prepare without an item, or without the client's icons.
  sprite->Prepare();
  EXPECT_FALSE(sprite->itemIcon);
  sprite->SetObject(4151);
  sprite->SetObjectCount(1);
  set.services = nullptr;
  sprite->Prepare();
  EXPECT_FALSE(sprite->itemIcon);
  set.services = &client;

  ClearWindow(0, 0, 0);
  sprite->Prepare();
  // The model's programs build off the main thread: prepared again on each
  // frame until the icon is there, as the client's draw walk does.
  for (int attempt = 0; attempt < 4000 && !(sprite->itemIcon && sprite->itemIcon->result); ++attempt) {
    context->Finish();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    sprite->Prepare();
  }
  ASSERT_TRUE(sprite->itemIcon && sprite->itemIcon->result) << "the icon is rendered while the sprite is not drawn";
  EXPECT_EQ(sprite->itemIcon->currentKey, ObjectSpriteKey(4151, 0, false, 0));
  EXPECT_EQ(sprites->RenderedCount(), 1u);
  EXPECT_EQ(sprite->lastStatus, CanvasStatus::Failed) << "no draw answered";
  context->Finish();
  EXPECT_EQ(Lit(0, 0, kWidth, kHeight), 0) << "preparing draws nothing";
  // Held: preparing again asks for nothing.
  const std::shared_ptr<ObjectSpriteCell> held = sprite->itemIcon->result;
  sprite->Prepare();
  EXPECT_EQ(sprite->itemIcon->result, held);
  EXPECT_EQ(sprites->RenderedCount(), 1u);

  // The first draw shows it, rendering nothing more.
  DrawOnce();
  EXPECT_EQ(sprite->lastStatus, CanvasStatus::Ready);
  EXPECT_GT(Lit(10, 12, 36, 32), 40);
  EXPECT_EQ(sprites->RenderedCount(), 1u);

  // A new item (even the same id) drops the icon: the next prepare asks again.
  sprite->SetObject(4151);
  EXPECT_FALSE(sprite->itemIcon->result);
  sprite->Prepare();
  EXPECT_EQ(sprite->itemIcon->result, held) << "answered from the store";
  EXPECT_EQ(sprites->RenderedCount(), 1u);

  // The compass kind shows no item: its prepare does nothing.
  SharedRef<Component> compass = CreateComponent(&set, 5, 1339);
  ASSERT_NE(dynamic_cast<RotatedSpriteComponent*>(compass.get()), nullptr);
  compass->SetObject(4151);
  compass->Prepare();
  EXPECT_FALSE(static_cast<SpriteComponent&>(*compass).itemIcon);
}

}  // namespace
}  // namespace hlx
