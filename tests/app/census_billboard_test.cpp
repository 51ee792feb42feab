// The census of the world's quad meshes: the test world's billboard
// (location 111 of tools/defgen/mapgen.py at tile (26, 34) of square
// (50, 50), model 13: one quad and no triangle mesh) is merged into a batch
// of its square's locations with its quad mesh, and the game view's frame
// shows the quad over its tile, drawn at the merged model's place; hidden
// the way the client hides a merged location (its record in the batch's
// flag map), its pixels are gone from there. The pixels it adds carry its
// quad's colour: 0x03B2, the format's packed HSL (hue 0, saturation 7,
// lightness 50), a red.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/init/world/WorldWiring.h"
#include "tests/app/GameViewProjection.h"
#include "app/init/renderer/GameViewWiring.h"
#include "core/image/Colour.h"
#include "definitions/types/GroundDefinitions.h"
#include "app/init/interfaces/InterfaceRuntime.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/scene/Scene.h"
#include "model/RenderModel.h"
#include "model/mesh/MeshRenderable.h"
#include "render/gl/GlFunctions.h"
#include "render/gl/RenderContext.h"
#include "renderer/views/SceneView.h"
#include "scene/locations/LocationBatch.h"
#include "tests/app/InWorldClient.h"
#include "world/mapsquare/SceneBuildRequest.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

// mapgen.BILLBOARD_LOCATION and where the square places it.
constexpr int32_t kBillboardLocation = 111;
constexpr int32_t kBillboardTileX = 50 * 64 + 26, kBillboardTileZ = 50 * 64 + 34;
constexpr uint16_t kBillboardColour = 0x03B2;  // modelgen's quad of model 13

ClientGameSceneView* GameScene(ClientApplication& app) {
  auto* runtime = Inside(app).subsystems.interfaces.get();
  if (runtime == nullptr || runtime->GameView() == nullptr) return nullptr;
  return &static_cast<ClientGameView*>(runtime->GameView())->Scene();
}

// Where a world point is in the game view's last frame (window pixels, y down).
bool ScreenPointOf(ClientGameSceneView& scene, const Vector3& p, int32_t& x, int32_t& y) {
  return test::GameViewWindowPoint(scene, p.x, p.y, p.z, x, y);
}

// Pixels of the box of half-size `half` round (x, y) (window pixels, y
// down) that differ clearly between two frames read back (rows from the
// bottom).
int32_t ChangedPixelsAround(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t width,
                            int32_t height, int32_t x, int32_t y, int32_t half) {
  int32_t changed = 0;
  for (int32_t row = std::max(0, y - half); row < std::min(height, y + half); ++row) {
    const int32_t glRow = height - 1 - row;
    for (int32_t column = std::max(0, x - half); column < std::min(width, x + half); ++column) {
      const size_t i = (static_cast<size_t>(glRow) * static_cast<size_t>(width) + column) * 4;
      const int32_t d = std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]);
      changed += d > 40 ? 1 : 0;
    }
  }
  return changed;
}

// Whether the pixel at index i differs clearly between two frames.
bool Differs(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t i) {
  return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 40;
}

// The mean colour (0..1 per channel) of the pixels in the box round (x, y)
// that a drawable adds: shown in `with` and again in `again`, hidden in
// `without` and still in `still`. A pixel counts where `with` differs
// clearly from `without` while `with` matches `again` and `without` matches
// `still`, so a pixel that changes by itself between the frames (animated
// world content) is left out. Answers how many pixels counted.
int32_t MeanOfAddedPixels(const std::vector<uint8_t>& with, const std::vector<uint8_t>& again,
                          const std::vector<uint8_t>& without, const std::vector<uint8_t>& still, int32_t width,
                          int32_t height, int32_t x, int32_t y, int32_t half, float mean[3]) {
  double sum[3] = {0.0, 0.0, 0.0};
  int32_t count = 0;
  for (int32_t row = std::max(0, y - half); row < std::min(height, y + half); ++row) {
    const int32_t glRow = height - 1 - row;
    for (int32_t column = std::max(0, x - half); column < std::min(width, x + half); ++column) {
      const size_t i = (static_cast<size_t>(glRow) * static_cast<size_t>(width) + column) * 4;
      if (!Differs(with, without, i) || Differs(with, again, i) || Differs(without, still, i)) continue;
      for (int c = 0; c < 3; ++c) sum[c] += with[i + c];
      ++count;
    }
  }
  for (int c = 0; c < 3; ++c) mean[c] = count > 0 ? static_cast<float>(sum[c] / count / 255.0) : 0.0f;
  return count;
}

// How far apart two hues (0..1, wrapping) are.
float HueDistance(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 1.0f - d);
}

TEST_F(HostCensus, TheWorldsBillboardIsDrawnAsItsQuadMeshWhereItStandsAndGoneWhenHidden) {
  ASSERT_TRUE(Client().RunUntil([] { return Members().world->Get() != nullptr; }, 60));
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  ClientGameSceneView* scene = GameScene(App());
  ASSERT_NE(scene, nullptr) << "the interface has no game view";

  // The merged batch the main view draws that holds the billboard's record.
  LocationBatch* merged = nullptr;
  BatchedLocation* record = nullptr;
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        Scene* world = holder->CurrentSceneView() != nullptr ? holder->CurrentSceneView()->scene : nullptr;
        if (world == nullptr) return false;
        for (const VisibleEntry& entry : world->viewState.visible) {
          auto* batch = dynamic_cast<MergedLocationObject*>(entry.component);
          if (batch == nullptr || !batch->mergedModel || batch->mergedModel->buildStage != 4) continue;
          for (BatchedLocation& r : batch->records) {
            if (r.id == kBillboardLocation && r.x == kBillboardTileX && r.y == kBillboardTileZ) {
              merged = batch;
              record = &r;
            }
          }
        }
        return record != nullptr;
      },
      240))
      << "no drawn merged batch holds the billboard";
  RenderModel& model = *merged->mergedModel;
  ASSERT_FALSE(model.billboards.empty()) << "the merged model lost the billboard's quad mesh";
  // Its quad mesh draws at the merged model's own place.
  const BillboardRenderable& quad = *model.billboards.front();
  EXPECT_EQ(quad.draw.node, nullptr) << "no other object places the location's quads";
  EXPECT_GT(quad.draw.indexCount, 0u);
  // Its four corners carry the quad's colour from the format's HSL table
  // (red, green, blue, then the quad's alpha 255).
  const uint32_t rgb = static_cast<uint32_t>(BuildHslPalette()[kBillboardColour]);
  ASSERT_TRUE(quad.geometry && quad.geometry->vertices.size() >= 4u);
  for (size_t v = 0; v < 4; ++v) {
    const uint8_t* c = quad.geometry->vertices[v].colour;
    EXPECT_EQ(c[0], static_cast<uint8_t>(rgb >> 16)) << "corner " << v;
    EXPECT_EQ(c[1], static_cast<uint8_t>(rgb >> 8)) << "corner " << v;
    EXPECT_EQ(c[2], static_cast<uint8_t>(rgb)) << "corner " << v;
    EXPECT_EQ(c[3], 255) << "corner " << v;
  }
  float expectedHue = 0.0f, expectedSaturation = 0.0f, expectedLightness = 0.0f;
  RgbToHsl(static_cast<float>((rgb >> 16) & 0xFF) / 255.0f, static_cast<float>((rgb >> 8) & 0xFF) / 255.0f,
           static_cast<float>(rgb & 0xFF) / 255.0f, expectedHue, expectedSaturation, expectedLightness);
  ASSERT_GT(expectedSaturation, 0.5f) << "the quad's colour is a clear hue";

  // The tile's ground point: the quad stands on it, 320 units high.
  Vector3 at{static_cast<float>(kBillboardTileX * 512 + 256), 0.0f, static_cast<float>(kBillboardTileZ * 512 + 256)};
  ASSERT_TRUE(scene->GroundHeight(0, at.x, at.z, at.y));
  int32_t x = 0, y = 0;
  ASSERT_TRUE(Client().RunUntil([&] { return ScreenPointOf(*scene, at, x, y); }, 30))
      << "the billboard's tile is not in the 3-D view";

  // The quad program and the ground round it build over a few frames: frames
  // with and without the billboard are read until the box over its tile
  // tells them apart, two frames without it are alike, and enough of its
  // pixels match again in one more frame with it shown again, which leaves
  // out of its colour the pixels that change by themselves (on a slow
  // machine the first frame with it can still be of the ground loading).
  int32_t width = 0, height = 0, shown = 0, left = 0, added = 0;
  float mean[3] = {0.0f, 0.0f, 0.0f};
  for (int32_t attempt = 0; attempt < 30 && (added < 200 || left * 10 > shown); ++attempt) {
    Client().RunFor(300);
    ASSERT_TRUE(ScreenPointOf(*scene, at, x, y));
    const std::vector<uint8_t> with = Client().DrawnWindow(width, height);
    merged->SetRecordFlags(merged->maps[0], *record, LocationFlagMap::kHidden);
    Client().RunFor(200);
    const std::vector<uint8_t> without = Client().DrawnWindow(width, height);
    Client().RunFor(200);
    const std::vector<uint8_t> still = Client().DrawnWindow(width, height);
    merged->ClearRecordFlags(merged->maps[0], *record, LocationFlagMap::kHidden);
    Client().RunFor(200);
    const std::vector<uint8_t> again = Client().DrawnWindow(width, height);
    ASSERT_FALSE(with.empty() || without.empty() || still.empty() || again.empty())
        << "the window's frame could not begin";
    shown = ChangedPixelsAround(with, without, width, height, x, y, 40);
    left = ChangedPixelsAround(without, still, width, height, x, y, 40);
    added = MeanOfAddedPixels(with, again, without, still, width, height, x, y, 40, mean);
  }
  EXPECT_GE(shown, 200) << "the billboard is not in the window over " << x << "," << y;
  EXPECT_GE(added, 200) << "the billboard's pixels never held across a frame with it shown again at " << x << "," << y;
  EXPECT_LE(left * 10, shown) << "the box over the hidden billboard keeps changing at " << x << "," << y;
  // The frame's fog and tone mapping change its shade and pull its hue a
  // little towards the fog's, but the billboard's pixels stay a clear red
  // (a black quad under the fog shows the fog's orange brown there).
  float hue = 0.0f, saturation = 0.0f, lightness = 0.0f;
  RgbToHsl(mean[0], mean[1], mean[2], hue, saturation, lightness);
  const std::string drawn = std::to_string(mean[0]) + "," + std::to_string(mean[1]) + "," + std::to_string(mean[2]);
  EXPECT_GT(lightness, 0.1f) << "the billboard is drawn dark: " << drawn;
  EXPECT_GT(saturation, 0.4f) << "the billboard is drawn grey: " << drawn;
  EXPECT_LT(HueDistance(hue, expectedHue), 0.07f) << "the billboard is drawn in another hue: " << drawn;
  EXPECT_GT(mean[0] - std::max(mean[1], mean[2]), 0.25f) << "the billboard's red does not stand out: " << drawn;
  const PassSlot& forward = quad.state.slots[3];
  ASSERT_NE(forward.program, nullptr) << "the quad mesh never resolved its forward program";
  EXPECT_EQ(forward.program->ready, 1);
  Client().RunFor(300);
}

}  // namespace
}  // namespace hlx
