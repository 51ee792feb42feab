// The loading screen in the running client: while it covers the window the
// interface pass shows a black screen instead of the game frame, and the
// loading bar goes over that; once it ends the game frame is back.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/client/ClientObject.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/world/WorldWiring.h"
#include "app/input/ClientMouseState.h"
#include "app/tick/LoadingFrame.h"
#include "app/tick/LoadingOverlay.h"
#include "scene/mapsquare/MapReadiness.h"
#include "tests/app/InWorldClient.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

struct Rgb {
  int32_t r = -1, g = -1, b = -1;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

// A window pixel of one drawn frame, at a point of the interface (0, 0 at
// the top left) or, with `window` set, of the window (GL rows from the bottom).
Rgb PixelAt(test::InWorldClient& client, float x, float y, bool window) {
  const InterfaceTransform& transform = Inside(*client.app).clientMembers->clientObject->interfaceTransform;
  const float scale = transform.scale > 0.0f ? transform.scale : 1.0f;
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> pixels = client.DrawnWindow(width, height);
  const int32_t col = window ? static_cast<int32_t>(x) : static_cast<int32_t>(x / scale);
  const int32_t row = window ? static_cast<int32_t>(y) : height - 1 - static_cast<int32_t>(y / scale);
  if (pixels.empty() || col < 0 || row < 0 || col >= width || row >= height) return {};
  const uint8_t* p = &pixels[(static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)) * 4];
  return Rgb{p[0], p[1], p[2]};
}

TEST_F(HostCensus, WhileTheLoadingScreenCoversTheWindowTheInterfacePassIsBlackUnderTheBar) {
  auto* runtime = Inside(App()).subsystems.interfaces.get();
  ASSERT_NE(runtime, nullptr);
  ASSERT_TRUE(runtime->Manager().TopLevel());
  LoadingOverlay* overlay = ClientLoadingOverlay(App());
  ASSERT_NE(overlay, nullptr);
  ASSERT_FALSE(overlay->loading) << "the world's loading screen has ended";
  // The middle of the game frame's chat box (tools/defgen/interfaces.py:
  // CHAT_BOX at 8, 370, 400 x 100 in 0x101C28).
  constexpr float kChatX = 208.0f, kChatY = 420.0f;
  const Rgb chatBox{0x10, 0x1C, 0x28};
  ASSERT_EQ(PixelAt(Client(), kChatX, kChatY, false), chatBox) << "the game frame shows";
  EXPECT_FALSE(runtime->CoversWindow());

  // The loading screen covers the window: the world's area not yet built,
  // so the frame's end-of-loading step leaves it.
  ClientWorld& world = *Members().world;
  const int32_t percent = world.loadingPercent;
  world.loadingPercent = 0;
  overlay->loading = true;
  const bool sceneLoaded = overlay->sceneLoaded;
  overlay->sceneLoaded = false;
  EXPECT_TRUE(runtime->CoversWindow());
  const Rgb covered = PixelAt(Client(), kChatX, kChatY, false);
  int32_t width = 0, height = 0;
  Client().DrawnWindow(width, height);
  const LoadingBar bar = LoadingBarRect(width, height, 0.0f);
  const Rgb track = PixelAt(Client(), static_cast<float>(bar.x + bar.width - 2),
                            static_cast<float>(bar.y + bar.height / 2), true);
  const bool stillLoading = overlay->loading;
  overlay->loading = false;
  overlay->sceneLoaded = sceneLoaded;
  world.loadingPercent = percent;
  ASSERT_TRUE(stillLoading) << "the loading screen stayed up for the frames read";
  EXPECT_EQ(covered, (Rgb{0, 0, 0})) << "a black screen instead of the game frame";
  // The bar's end: its track, or its fill once the loading is done.
  const auto near = [&](const LoadingColour& c) {
    return std::abs(track.r - static_cast<int32_t>(c.r * 255.0f + 0.5f)) +
               std::abs(track.g - static_cast<int32_t>(c.g * 255.0f + 0.5f)) +
               std::abs(track.b - static_cast<int32_t>(c.b * 255.0f + 0.5f)) <=
           3;
  };
  EXPECT_TRUE(near(kLoadingTrack) || near(kLoadingFill))
      << "the loading bar over it: " << track.r << " " << track.g << " " << track.b;

  EXPECT_EQ(PixelAt(Client(), kChatX, kChatY, false), chatBox) << "the game frame is back";
}

// Entering the world, the loading screen stays until the squares round the
// player have their scenes in place, not only until the world has built
// them: the first frame after it shows the ground, not a black world under
// the game frame.
TEST_F(HostCensus, TheWorldsLoadingScreenStaysUntilTheSquaresRoundThePlayerHaveTheirScenes) {
  LoadingOverlay* overlay = ClientLoadingOverlay(App());
  ASSERT_NE(overlay, nullptr);
  ASSERT_FALSE(overlay->loading) << "the world's loading screen has ended";
  World* world = Members().world->Get();
  ASSERT_NE(world, nullptr);
  ASSERT_TRUE(Client().RunUntil([&] { return AreRequiredSquaresReady(world); }, 60));
  ASSERT_GE(Members().world->loadingPercent, 100) << "the area round the player is built";
  // The squares make their scenes again while the area stays built, and the
  // loading screen goes up as it does on entering the world.
  RebuildRequiredSquares(world);
  ASSERT_FALSE(AreRequiredSquaresReady(world));
  overlay->loading = true;
  overlay->sceneLoaded = false;
  overlay->areaBuiltAt = -1.0;
  bool readyWhenItEnded = false;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        if (overlay->loading) return false;
        readyWhenItEnded = AreRequiredSquaresReady(world);
        return true;
      },
      60))
      << "the loading screen never ended";
  EXPECT_TRUE(readyWhenItEnded) << "it ended before the squares' scenes were in place";
}

}  // namespace
}  // namespace hlx
