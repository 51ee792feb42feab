// The environment probes in the running client: with irradiance lighting on
// (as the boot leaves it), the world frames capture the loaded squares (six faces into a capture set
// of the renderer's pool, read back some frames later), reduce each capture
// to an ambient lighting block on a pool worker, cache it in the world's
// probe manager and blend the square towards it; the local player standing
// on the square is lit with that block. The faces are drawn with texturing
// on, as the client normally runs: its sky then stands behind the ground
// and locations in every face, not in front of them.
#include <cmath>

#include "app/FrameClock.h"
#include "app/init/ClientInit.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/renderer/SceneRendererWiring.h"
#include "lighting/blocks/FeatureIds.h"
#include "protocol/LocalPlayer.h"
#include "render/lighting/CubeMapIrradiance.h"
#include "renderer/core/ProbeCapturePool.h"
#include "renderer/core/SceneRenderer.h"
#include "renderer/views/WorldProbeCapture.h"
#include "scene/locations/LocationBatch.h"
#include "tests/app/GroundTexture.h"
#include "tests/app/InWorldClient.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"
#include "tests/app/ClientHarness.h"

namespace hlx {
namespace {

bool SameBlock(const AmbientLighting& a, const AmbientLighting& b) {
  for (int v = 0; v < 7; ++v) {
    for (int k = 0; k < 4; ++k) {
      if (std::fabs(a.vectors[v][k] - b.vectors[v][k]) > 1e-6f) return false;
    }
  }
  return true;
}

TEST_F(HostCensus, IrradianceLightingCapturesTheSquaresAndLightsTheirModelsWithTheResult) {
  auto* holder = ClientSceneEntry(App());
  ASSERT_NE(holder, nullptr) << "the client has no scene renderer";
  World* world = Members().world ? Members().world->Get() : nullptr;
  ASSERT_NE(world, nullptr);
  ClientEntities& entities = *Members().entities;
  const SharedRef<PlayerActor>& player =
      entities.players.Find(Inside(App()).gameProtocol.protocolClient->localPlayer->playerIndex);
  ASSERT_TRUE(player);
  ASSERT_NO_FATAL_FAILURE(test::TurnTexturingOn(App(), Client()));

  // On from the boot: the world frames capture the squares.
  ASSERT_TRUE(Client().RunUntil([&] { return holder->probes != nullptr; }, 60)) << "no world frame ran";
  SceneRenderer& renderer = *holder->renderer;
  EXPECT_TRUE(renderer.effectDefines.IsRequested(kIrradianceLighting)) << "the boot enabled irradiance lighting";
  EXPECT_TRUE(Client().RunUntil([&] { return world->environmentProbes; }, 30));
  // The square the player stands on.
  const int32_t squareX = static_cast<int32_t>(player->tickPosition[0]) / World::kSquareUnits;
  const int32_t squareY = static_cast<int32_t>(player->tickPosition[2]) / World::kSquareUnits;
  const uint64_t packed = (static_cast<uint64_t>(static_cast<uint32_t>(squareY)) << 32) | static_cast<uint32_t>(squareX);
  const auto cached = [&]() -> const ProbeResult* {
    for (const ProbeResult& r : world->probes.cache) {
      if (r.square == packed) return &r;
    }
    return nullptr;
  };
  const bool captured = Client().RunUntil([&] { return cached() != nullptr; }, 240);
  renderer.effectDefines.Clear(kIrradianceLighting);
  ASSERT_TRUE(captured) << "the player's square was never captured (faces " << holder->probes->facesDrawn
                        << ", read back " << holder->probes->capturesRead << ")";
  EXPECT_TRUE(world->environmentProbes) << "the frames follow the renderer's feature";
  ASSERT_TRUE(world->probes.source) << "the environment at the focus is the probe source set";
  EXPECT_TRUE(world->probes.source->record);
  EXPECT_GE(holder->probes->facesDrawn, 6u);
  EXPECT_GE(holder->probes->capturesRead, 1u);

  // The cached block is the capture's, not the default sky light, and its
  // key follows the source set.
  const ProbeResult result = *cached();
  AmbientLighting sky;
  AmbientLighting::Init(sky);
  EXPECT_FALSE(SameBlock(result.values, sky)) << "the block came from the captured faces";
  EXPECT_EQ(result.hash, EnvironmentProbeManager::SquareHash(result.source->contentHash, squareX, squareY));
  EXPECT_EQ(result.values.vectors[6][3], 1.0f) << "packed as the shaders read it";
  // The constant term of each channel is the faces' mean colour: a capture of
  // a lit world is neither black nor over-bright.
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(result.values.vectors[c][3], 0.0f);
    EXPECT_LT(result.values.vectors[c][3], 2.0f);
  }

  // The block is the read-back faces' own: a capture of the drawn world (not
  // one clear colour), whose solid-angle weighted mean colour is the
  // block's constant term.
  const WorldProbeCapture::EvaluatedCapture evaluated = holder->probes->LastEvaluated();
  ASSERT_NE(evaluated.faces, nullptr);
  const uint64_t evaluatedSquare =
      (static_cast<uint64_t>(static_cast<uint32_t>(evaluated.y)) << 32) | static_cast<uint32_t>(evaluated.x);
  ASSERT_TRUE(Client().RunUntil(
      [&] {
        for (const ProbeResult& r : world->probes.cache) {
          if (r.square == evaluatedSquare && SameBlock(r.values, evaluated.lighting)) return true;
        }
        return false;
      },
      30))
      << "the evaluated capture's block is cached for its square";
  const CubeFaceImages& faces = *evaluated.faces;
  ASSERT_EQ(faces.copy.size(), 6u * 32u * 32u * 4u) << "six 32 x 32 RGBA faces side by side";
  double sum[3] = {0, 0, 0};
  double weights = 0;
  bool uniform = true;
  int flatFaces = 0;
  for (int f = 0; f < 6; ++f) {
    const CpuImage& face = faces.faces[f];
    ASSERT_EQ(face.width, 32);
    ASSERT_EQ(face.rowPitch, 6 * 32 * 4);
    bool flat = true;
    for (int j = 0; j < 32; ++j) {
      for (int k = 0; k < 32; ++k) {
        const uint8_t* texel = face.data + j * face.rowPitch + k * 4;
        const double s = (2 * k + 1) / 32.0 - 1, t = (2 * j + 1) / 32.0 - 1, d = s * s + t * t + 1;
        const double w = 4.0 / (d * std::sqrt(d));
        for (int c = 0; c < 3; ++c) {
          sum[c] += w * texel[c] / 256.0;
          uniform = uniform && texel[c] == faces.faces[0].data[c];
          flat = flat && texel[c] == face.data[c];
        }
        weights += w;
      }
    }
    flatFaces += flat ? 1 : 0;
  }
  EXPECT_FALSE(uniform) << "the faces show the world, not only the clear colour (every texel "
                        << int(faces.faces[0].data[0]) << ", " << int(faces.faces[0].data[1]) << ", "
                        << int(faces.faces[0].data[2]) << ")";
  // Nor is each face one colour of its own (a sky drawn over everything in
  // it): some face holds the world's edges against the sky.
  EXPECT_LT(flatFaces, 6) << "every face is one flat colour";
  for (int c = 0; c < 3; ++c) {
    EXPECT_NEAR(evaluated.lighting.vectors[c][3], sum[c] / weights, 0.1) << "channel " << c;
  }

  // The square blends towards the result, and once the blend is over the
  // player standing on it is lit with exactly that block.
  const MapCell& cell = world->Cells().GetCell(squareX, squareY);
  ASSERT_TRUE(cell.node);
  EXPECT_TRUE(SameBlock(cell.node->ambient.end, result.values));
  EXPECT_EQ(cell.node->ambient.endTime - cell.node->ambient.startTime, 750u);
  const uint64_t end = cell.node->ambient.endTime;
  ASSERT_TRUE(Client().RunUntil([&] { return GetFrameClock().frameTimeMs > end + 50; }, 30));
  ASSERT_TRUE(Client().RunUntil([&] { return static_cast<bool>(player->model.model); }, 30));
  EXPECT_TRUE(SameBlock(player->model.model->ambient, result.values))
      << "the player's model takes its square's ambient lighting";
  // So do the locations standing on it, on the world's ticks: the models of
  // its location entities and the merged models of its location batches.
  const auto locationsLit = [&] {
    int32_t entitiesLit = 0, batchesLit = 0;
    for (const SharedRef<LocationBlock>& block : cell.node->blocks) {
      if (!block) continue;
      for (const SharedRef<LocationEntity>& e : block->standaloneEntities) {
        if (!e || !e->model.model) continue;
        if (!SameBlock(e->model.model->ambient, result.values)) return false;
        ++entitiesLit;
      }
      for (const LocationLevelSlot& slot : block->slots) {
        for (const SharedRef<LocationBatch>& batch : slot.models) {
          if (!batch || !batch->mergedModel || batch->records.empty()) continue;
          if (!SameBlock(batch->mergedModel->ambient, result.values)) return false;
          ++batchesLit;
        }
      }
    }
    return entitiesLit > 0 && batchesLit > 0;
  };
  EXPECT_TRUE(Client().RunUntil(locationsLit, 30)) << "the square's locations take its ambient lighting";

  // Switched off, the frames stop capturing; on again, they go on.
  ASSERT_TRUE(Client().RunUntil([&] { return !world->environmentProbes; }, 30));
  renderer.effectDefines.Enable(kIrradianceLighting);
  EXPECT_TRUE(Client().RunUntil([&] { return world->environmentProbes; }, 30));
}

}  // namespace
}  // namespace hlx
