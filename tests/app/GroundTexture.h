// The test world's textured ground as the census reads it back: the
// material its textured underlay names, that material's texture and the
// checker's two colours (tools/defgen/groundtextures.py: a 64 x 64 checker
// of two earth tones in squares of 16), the check of a material atlas
// tile against the checker, read back from the atlas texture in GL, and
// texturing turned on for the checks that need the textured ground.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/boot/FrameRenderer.h"
#include "app/init/world/WorldWiring.h"
#include "render/atlas/MaterialTextureAtlas.h"
#include "render/gl/GlFunctions.h"
#include "scene/mapsquare/MapReadiness.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"

namespace hlx::test {

inline constexpr int32_t kGroundMaterial = 5;
inline constexpr int32_t kGroundTexture = 40;
inline constexpr uint8_t kGroundChecker[2][3] = {{200, 72, 36}, {196, 168, 64}};

inline bool NearGroundColour(const uint8_t* texel, int32_t which) {
  // Block compression keeps 5, 6 and 5 bits of the channels.
  for (int32_t c = 0; c < 3; ++c) {
    if (std::abs(static_cast<int32_t>(texel[c]) - static_cast<int32_t>(kGroundChecker[which][c])) > 10) return false;
  }
  return true;
}

// True when the atlas texture holds the checker in the 64-texel tile.
inline bool AtlasTileHoldsGroundChecker(MaterialTextureAtlas& atlas, const MaterialTextureAtlas::Tile& tile) {
  const int32_t size = static_cast<int32_t>(atlas.AtlasSize());
  const int32_t cell = size / atlas.M();
  const int32_t x0 = (tile.column + atlas.ActiveBorder()) * cell, y0 = (tile.row + atlas.ActiveBorder()) * cell;
  std::vector<uint8_t> texels(static_cast<size_t>(size) * size * 4);
  Gl().BindTexture(GL_TEXTURE_2D, atlas.AtlasTexture().name);
  Gl().GetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  Gl().BindTexture(GL_TEXTURE_2D, 0);
  for (int32_t y = 0; y < 64; y += 4) {
    for (int32_t x = 0; x < 64; x += 4) {
      const uint8_t* t = &texels[(static_cast<size_t>(y0 + y) * size + x0 + x) * 4];
      if (!NearGroundColour(t, ((x / 16) + (y / 16)) % 2)) return false;
    }
  }
  return true;
}

// Texturing on, as the client normally runs (the census's benchmark lets
// the automatic set-up choose it), with the squares the world keeps around
// its focus built again under it.
inline void TurnTexturingOn(ClientApplication& app, InWorldClient& client) {
  ASSERT_TRUE(Inside(app).rendering.frameRenderer && Inside(app).clientSettings.graphicsSettings);
  Inside(app).clientSettings.graphicsSettings->Set(GraphicsSettingId::Texturing, 1);
  LoadedSquareMap* map =
      Inside(app).clientMembers && Inside(app).clientMembers->world ? Inside(app).clientMembers->world->Get() : nullptr;
  ASSERT_TRUE(client.RunUntil([&] { return AreRequiredSquaresReady(map); }, 120));
}

}  // namespace hlx::test
