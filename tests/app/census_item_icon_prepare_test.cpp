// An item icon out of view in the running client: a sprite component a
// script makes on the game frame, showing the inventory's cube (item 8)
// with an outline and shadow no other icon of the world uses, and without
// a size, so the frame's draw passes it by. Its icon is rendered all the
// same while it is out of view, and the first draw once it has a size
// finds it ready.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/models/ModelSpriteRuntime.h"
#include "interface/ComponentClasses.h"
#include "interface/InterfaceManager.h"
#include "model/sprite/ObjectSpriteMath.h"
#include "model/sprite/ObjectSpriteRenderer.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

constexpr int32_t kItem = 8;  // the cube, the inventory's first slot
constexpr int32_t kOutline = 1;
constexpr int32_t kShadow = 0x2040A0;

TEST_F(HostCensus, AnItemIconOutOfViewIsRenderedBeforeItsFirstDraw) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ModelSpriteRuntime* sprites = runtime->ModelSpriteRuntimeOrNull();
  ASSERT_NE(sprites, nullptr);
  const SharedRef<Interface>& frame = runtime->Manager().TopLevel();
  ASSERT_TRUE(frame);
  auto* root = dynamic_cast<LayerComponent*>(frame->components.at(0).component.get());
  ASSERT_NE(root, nullptr);
  const uint64_t key = ObjectSpriteKey(kItem, kOutline, false, kShadow);
  ASSERT_FALSE(sprites->IconStore().Find(key)) << "no icon of the world has this look yet";

  // The script's child: a sprite without a size, showing one cube.
  const int32_t childIndex = static_cast<int32_t>(root->listC.size());
  const std::string make = "script 1 \"icon\"\n  int " + std::to_string(root->Uid()) + "\n  int 5\n  int " +
                           std::to_string(childIndex) + "\n  op @CreateChildComponent\n  int " +
                           std::to_string(kOutline) + "\n  op @SetSpriteOutline\n  int " + std::to_string(kShadow) +
                           "\n  op @SetSpriteShadowColour\n  int " + std::to_string(kItem) +
                           "\n  int 1\n  op @ShowItemWithCount\n  op @ReturnFromScript\nend\n";
  ASSERT_EQ(test::RunClientScript(App(), make).status, ScriptStatus::Continue);
  ASSERT_EQ(root->listC.size(), static_cast<size_t>(childIndex) + 1);
  SharedRef<Component> child = root->listC.back().component;
  auto* icon = dynamic_cast<SpriteComponent*>(child.get());
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->GetObject(), kItem);
  EXPECT_LT(icon->GetBoundsWidth(), 1) << "not drawn: prepared";

  ASSERT_TRUE(Client().RunUntil([&] { return icon->itemIcon && icon->itemIcon->result; }, 60))
      << "the prepared sprite's icon is asked for and rendered";
  EXPECT_EQ(icon->lastStatus, CanvasStatus::Failed) << "never drawn so far (its status is the draw's)";
  const std::shared_ptr<ObjectSpriteCell> cell = icon->itemIcon->result;
  ASSERT_NE(cell->texture, nullptr);
  EXPECT_EQ(sprites->IconStore().Find(key), cell) << "stored under the component's key";
  ASSERT_NE(sprites->Icons(), nullptr);
  const uint64_t rendered = sprites->Icons()->RenderedCount();

  // With a size, in the frame's top left corner, it is drawn: the first
  // draw finds its icon ready, rendering nothing new.
  // A run-time child is chosen by its parent's uid and its child index.
  const std::string show = "script 1 \"show\"\n  int " + std::to_string(root->Uid()) + "\n  int " +
                           std::to_string(childIndex) +
                           "\n  op @SelectComponentChild\n  int 8\n  int 8\n  int 0\n  int 0\n"
                           "  op @SetComponentPosition\n  int 36\n  int 32\n  int 0\n  int 0\n"
                           "  op @SetComponentSize\n  op @ReturnFromScript\nend\n";
  const test::ClientScriptRun shown = test::RunClientScript(App(), show);
  ASSERT_EQ(shown.status, ScriptStatus::Continue);
  ASSERT_EQ(shown.ints, std::vector<int32_t>{1}) << "the child is found";
  EXPECT_EQ(icon->width, 36);
  ASSERT_TRUE(Client().RunUntil([&] { return icon->lastStatus != CanvasStatus::Failed; }, 30))
      << "drawn once it has a size";
  EXPECT_EQ(icon->lastStatus, CanvasStatus::Ready) << "its first draw shows the icon";
  EXPECT_EQ(icon->itemIcon->result, cell);
  EXPECT_EQ(sprites->Icons()->RenderedCount(), rendered) << "nothing rendered again for the draw";

  root->DeleteChildAt(childIndex);
  Client().RunFor(200);
}

}  // namespace
}  // namespace hlx
