// The client's default graphics set over the test world's cache
// (tools/defgen --manager): the definition manager decodes the settings
// archive, whose interface style ids name the markup image and click-marker
// sheets, and the frame pass's refresh fills the set from them, so the
// click marker has its sheet.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "app/tick/DefaultGraphicsRefresh.h"
#include "app/tick/Interface2D.h"
#include "definitions/DefinitionManager.h"
#include "render/gl/RenderContext.h"
#include "tests/definitions/DefinitionsFixture.h"
#include "tests/render/GlTestSupport.h"
#include "text/TextMarkup.h"

namespace hlx {
namespace {

const test::DefinitionCacheFolder& GraphicsWorldCache() {
  static test::ScratchFolder root;
  static test::DefinitionCacheFolder folder = test::MakeDefinitionsCache(root.Path() + "/defs", "--manager --seed 7");
  return folder;
}

class DefaultGraphicsRefreshTest : public test::GlTest {};

TEST_F(DefaultGraphicsRefreshTest, TheTestWorldsDefaultsGiveTheClickMarkerItsSheet) {
  ASSERT_FALSE(GraphicsWorldCache().dir.empty()) << "tools/defgen failed";
  const Json::Value& want = GraphicsWorldCache().expected["settings"]["graphics_defaults"];
  ASSERT_EQ(want.size(), static_cast<Json::ArrayIndex>(DefaultGraphicsSet::kDefaultCount));
  test::UpdateServer server;
  ASSERT_TRUE(server.Start(GraphicsWorldCache().dir));
  auto session = std::make_unique<test::DefinitionSession>(server, "", true);
  RenderContext& context = ReadyMainContext();
  {
    DefinitionManager definitions(*session->manager);
    Interface2D drawing;
    drawing.Prepare(context, &definitions, session->manager.get());
    DefaultGraphicsSet* graphics = drawing.Graphics();
    ASSERT_NE(graphics, nullptr);
    EXPECT_FALSE(RefreshDefaultGraphics(graphics, &definitions)) << "no defaults before the settings decode";
    EXPECT_FALSE(RefreshDefaultGraphics(nullptr, &definitions));
    EXPECT_FALSE(graphics->Ready());
    EXPECT_EQ(graphics->MarkerSheet(), nullptr);

    // Frames until the definitions are ready and the markup sheet is loaded.
    ASSERT_TRUE(session->RunUntil([&] { return RefreshDefaultGraphics(graphics, &definitions); },
                                  [&] { definitions.Update(); }));
    for (int32_t slot = 0; slot < DefaultGraphicsSet::kDefaultCount; ++slot) {
      EXPECT_EQ(graphics->SlotAt(slot).id, want[static_cast<Json::ArrayIndex>(slot)].asInt()) << slot;
    }
    EXPECT_EQ(graphics->SlotAt(DefaultGraphicsSet::kScriptMarkerSlot).id, -1);
    // Sprite set 1 of the test world holds two images, 2 x 2 and 2 x 3.
    EXPECT_EQ(InlineImageList().size(), 2u);
    std::shared_ptr<SpriteSheet> marker;
    ASSERT_TRUE(session->RunUntil([&] { return (marker = graphics->MarkerSheet()) != nullptr; }));
    ASSERT_EQ(marker->images.size(), 2u);
    EXPECT_TRUE(RefreshDefaultGraphics(graphics, &definitions)) << "a ready set stays ready";

    // A device reset drops the sheets; the next frame's refresh brings them back.
    graphics->OnDeviceReset(0);
    EXPECT_FALSE(graphics->Ready());
    ASSERT_TRUE(session->RunUntil([&] { return RefreshDefaultGraphics(graphics, &definitions); }));
    ASSERT_NE(graphics->MarkerSheet(), nullptr);
    EXPECT_EQ(graphics->MarkerSheet()->images.size(), 2u);
  }
  session.reset();
}

}  // namespace
}  // namespace hlx
