// The census of the overlays above entities: the game server's hit mark on
// entering the world (tools/gamepeer) reaches the local player's hit display
// with its overhead mark's duration, the pair table gives the player its
// head icon from the sprite archive's set, and the game view's draw shows
// both above the player: the mark's yellow value text is in the frame read
// back, and gone with the overlays switched off. The interface tick runs the
// overlays' marker pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/init/world/WorldWiring.h"
#include "app/init/ClientInit.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/world/EntityOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "camera/CameraSystem.h"
#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"
#include "interface/menu/EntityOverlay.h"
#include "protocol/HuffmanCodec.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "scene/actors/EntityTables.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

// tools/gamepeer's TEST_WORLD_HIT and tools/defgen's overhead mark 1.
constexpr int32_t kHitMark = 1;
constexpr int32_t kHitValue = 37;
constexpr int32_t kHitMarkDuration = 60000;
constexpr int32_t kIconSet = 1;
constexpr int32_t kIconIndex = 0;

SharedRef<PlayerActor> LocalPlayerActor(ClientApplication& app) {
  return Inside(app).clientMembers->entities->players.Find(
      Inside(app).gameProtocol.protocolClient->localPlayer->playerIndex);
}

// Pixels of one colour in the box around (x, y) of one frame drawn and read
// back (window coordinates, y down).
template <typename Colour>
int32_t PixelsAround(ClientApplication& app, int32_t x, int32_t y, int32_t half, Colour colour) {
  RenderContext& main = *app.MainContext();
  if (!main.BeginFrame()) return -1;
  app.Draw(0.02f);
  Gl().Finish();
  const int32_t width = main.Width(), height = main.Height();
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  Gl().ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  main.EndFrame();
  int32_t yellow = 0;
  for (int32_t row = std::max(0, y - half); row < std::min(height, y + half); ++row) {
    const int32_t glRow = height - 1 - row;
    for (int32_t column = std::max(0, x - half); column < std::min(width, x + half); ++column) {
      const uint8_t* p = &pixels[(static_cast<size_t>(glRow) * static_cast<size_t>(width) + column) * 4];
      if (colour(p)) ++yellow;
    }
  }
  return yellow;
}

// The mark's text colour (0xFFFF00).
int32_t YellowPixelsAround(ClientApplication& app, int32_t x, int32_t y, int32_t half) {
  return PixelsAround(app, x, y, half, [](const uint8_t* p) { return p[0] > 230 && p[1] > 230 && p[2] < 40; });
}

// Where the player's feet are in the game view of the last frame.
bool PlayerOnScreen(ClientApplication& app, PlayerActor& player, int32_t& x, int32_t& y) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  if (runtime == nullptr) return false;
  ClientGameSceneView& scene = static_cast<ClientGameView*>(runtime->GameView())->Scene();
  if (!scene.RefreshView()) return false;
  const Vector3 at = player.GetPosition();
  const float in[4] = {at.x, at.y, at.z, 1.0f};
  float clip[4];
  scene.viewProjection.TransformVector4(in, clip);
  if (clip[3] <= 0.0f) return false;
  x = scene.viewX + static_cast<int32_t>((clip[0] / clip[3] + 1.0f) * 0.5f * scene.viewWidth);
  y = scene.viewY + static_cast<int32_t>((-clip[1] / clip[3] + 1.0f) * 0.5f * scene.viewHeight);
  return true;
}

std::string Hex(const uint8_t* bytes, uint64_t count) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (uint64_t i = 0; i < count; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

TEST_F(HostCensus, TheServersHitMarkAndHeadIconAreDrawnAboveThePlayer) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  SharedRef<PlayerActor> player = LocalPlayerActor(App());
  ASSERT_TRUE(player);
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(player->hitDisplay); }, 30))
      << "the server's hit mark never reached the player";
  const HitMarkSlot* mark = nullptr;
  for (const HitMarkSlot& slot : player->hitDisplay->slots) {
    if (slot.type == kHitMark) mark = &slot;
  }
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark->value, kHitValue);
  EXPECT_EQ(mark->duration, kHitMarkDuration) << "the duration of the overhead mark's definition";
  EXPECT_EQ(mark->extraA, -1) << "a single mark";
  EXPECT_EQ(player->headIconIndex[0], kIconIndex);
  EXPECT_EQ(player->headIconSet[0], kIconSet);
  for (int32_t i = 1; i < PlayerActor::kHeadIcons; ++i) EXPECT_EQ(player->headIconIndex[i], -1) << i;

  // The head icon's set comes from the sprite archive through the client's own host.
  ClientEntityOverlayHost* host = Members().entityOverlayHost.get();
  ASSERT_NE(host, nullptr);
  HeadIcon icon;
  ASSERT_TRUE(Client().RunUntil([&] { return host->HeadIcons().GetEntry(kIconSet, kIconIndex, icon); }, 30));
  EXPECT_FALSE(icon.Empty());
  EXPECT_GT(icon.a, 0);

  // The game view's draw shows the popup and the icon above the player.
  EntityOverlay& overlay = *Members().entityOverlay;
  ASSERT_TRUE(overlay.enabled);
  EXPECT_TRUE(Client().RunUntil([&] { return overlay.popupsDrawn >= 1 && overlay.headIconsDrawn >= 1; }, 30))
      << "popups " << overlay.popupsDrawn << ", head icons " << overlay.headIconsDrawn;

  // The mark's yellow text is in the frame near the player's projected point.
  int32_t x = 0, y = 0;
  ASSERT_TRUE(PlayerOnScreen(App(), *player, x, y));
  // The popup rises from half the player's height: the box reaches well above its feet.
  const int32_t shown = YellowPixelsAround(App(), x, y, 160);
  EXPECT_GT(shown, 0) << "no text of the mark's colour near (" << x << ", " << y << ")";
  overlay.enabled = false;
  const int32_t hidden = YellowPixelsAround(App(), x, y, 160);
  overlay.enabled = true;
  EXPECT_LT(hidden, shown) << "the yellow was the mark's";

  // The interface tick runs the marker pass (the character definitions name
  // no marker sprite, so no NPC keeps a marker).
  const int32_t passes = overlay.markerPasses;
  EXPECT_TRUE(Client().RunUntil([&] { return overlay.markerPasses > passes; }, 10));
  EXPECT_TRUE(overlay.markers.empty());
}

// The overlay pass draws the player's head icon every frame: the host
// makes one sprite for the set's image and hands the same one to every
// pass that draws it (its size the image's), without a heap block once
// made; a pass that does not draw it lets it go, and an empty icon has no
// sprite.
TEST_F(HostCensus, AHeadIconsSpriteIsKeptFromPassToPassWithoutTheHeap) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  ClientEntityOverlayHost* host = Members().entityOverlayHost.get();
  ASSERT_NE(host, nullptr);
  HeadIcon icon;
  ASSERT_TRUE(Client().RunUntil([&] { return host->HeadIcons().GetEntry(kIconSet, kIconIndex, icon); }, 30));
  EXPECT_FALSE(host->HeadIconSprite(HeadIcon{})) << "an empty icon";
  SharedRef<MenuSprite> first = host->HeadIconSprite(icon);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, icon.a);
  EXPECT_EQ(first->height, icon.b);
  host->EndPass();
  // Each pass asks the set again: a new entry of the same image.
  HeadIcon again;
  ASSERT_TRUE(host->HeadIcons().GetEntry(kIconSet, kIconIndex, again));
  if (!test::ThreadAllocationWatch::Supported()) GTEST_SKIP() << "this build cannot see operator new";
  constexpr int kPasses = 40;
  test::ThreadAllocationWatch watch;
  watch.PrintStacks(8);
  uint64_t allocations = 0;
  int same = 0;
  for (int pass = 0; pass < kPasses; ++pass) {
    watch.Start();
    const SharedRef<MenuSprite> sprite = host->HeadIconSprite(again);
    host->EndPass();
    allocations += watch.Stop();
    if (sprite.get() == first.get() && sprite->width == icon.a && sprite->height == icon.b) ++same;
  }
  EXPECT_EQ(same, kPasses) << "every pass draws the icon's one sprite";
  EXPECT_EQ(allocations, 0u) << "heap allocations of " << kPasses << " passes drawing the icon";
  const WeakRef<MenuSprite> kept(first);
  first.Reset();
  host->EndPass();
  EXPECT_TRUE(kept.Expired()) << "a pass that did not draw the icon let its sprite go";
}

// The game server's public chat of the local player (packet 30, the text
// coded with the test world's chat code): the player says it above its
// head, in the colour the packet's effects choose (3: cyan), drawn by the
// game view's overlay pass, until the text's three seconds are over.
TEST_F(HostCensus, APlayersPublicChatIsDrawnAboveItsHeadUntilItExpires) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  SharedRef<PlayerActor> player = LocalPlayerActor(App());
  ASSERT_TRUE(player);
  ASSERT_NE(Members().huffman, nullptr);
  ByteBuffer text;
  text.Resize(64);
  const uint64_t coded = Members().huffman->Compress(text, String(std::string_view("Hello there")));
  ASSERT_GT(coded, 0u) << "the test world's chat code did not load";
  const int32_t index = Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex;
  // The packet's one-byte size, then the speaker, the effects and the chat kind.
  const uint64_t size = 5 + coded;
  const uint8_t head[6] = {static_cast<uint8_t>(size), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index),
                           0x03, 0x00, 0x00};
  ASSERT_TRUE(Client().ServerSends("30:" + Hex(head, 6) + Hex(text.Data(), coded)));
  ASSERT_TRUE(Client().RunUntil([&] { return player->overheadText == "Hello there"; }, 20))
      << "the public chat never reached the player";
  EXPECT_EQ(player->overheadColour, 3);

  int32_t x = 0, y = 0;
  ASSERT_TRUE(PlayerOnScreen(App(), *player, x, y));
  const auto cyan = [](const uint8_t* p) { return p[0] < 40 && p[1] > 230 && p[2] > 230; };
  const int32_t shown = PixelsAround(App(), x, y, 200, cyan);
  EXPECT_GT(shown, 10) << "no text of the chat's colour above the player near (" << x << ", " << y << ")";
  ASSERT_TRUE(Client().RunUntil([&] { return player->overheadText.empty(); }, 20)) << "the text never expired";
  EXPECT_EQ(PixelsAround(App(), x, y, 200, cyan), 0) << "the expired text is still drawn";
}

}  // namespace
}  // namespace hlx
