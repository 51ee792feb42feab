#include "protocol/TilePathPacket.h"

#include <utility>

#include "camera/CameraSystem.h"
#include "camera/CameraTypes.h"
#include "core/buffer/ByteBuffer.h"
#include "protocol/PacketDecoderSet.h"
#include "protocol/ProtocolClient.h"

namespace hlx {
namespace {

constexpr int32_t kTilePathOpcode = 79;
constexpr int32_t kTilePathUnits = 512;
constexpr int32_t kTilePathCentre = 256;
constexpr int32_t kTilePathTopLevel = 3;

int32_t TilePathStep(int32_t from, int32_t to) { return from < to ? from + 1 : (from > to ? from - 1 : from); }

}  // namespace

void BuildTilePath(TilePath& path, const std::vector<std::pair<int32_t, int32_t>>& points, const CameraGround* ground) {
  path.nodes.clear();
  path.complete = true;
  path.built = false;
  if (points.empty()) return;
  int32_t x = points[0].first, z = points[0].second;
  for (size_t i = 1; i < points.size(); ++i) {
    const auto [tx, tz] = points[i];
    while (x != tx || z != tz) {
      x = TilePathStep(x, tx);
      z = TilePathStep(z, tz);
      if (path.nodes.size() >= ClientValues::kMaxTilePathNodes) {
        path.complete = false;
        return;
      }
      TilePathNode node;
      node.x = x * kTilePathUnits + kTilePathCentre;
      node.z = z * kTilePathUnits + kTilePathCentre;
      path.nodes.push_back(node);
      int32_t level = path.level;
      if (ground != nullptr && level < kTilePathTopLevel && ground->IsBridgeTile(x, z)) ++level;
      int32_t height = 0;
      if (ground == nullptr || !ground->GetGroundHeight(level, node.x, node.z, false, height)) {
        // Not known yet: go on with the next point.
        path.complete = false;
        x = tx;
        z = tz;
        break;
      }
      path.nodes.back().y = height;
    }
  }
}

void RegisterTilePathPacket(PacketDecoderSet& set, ProtocolClient& client) {
  ProtocolClient* c = &client;
  set.SetHandler(kTilePathOpcode, [c](ByteBuffer& p, int32_t, IsaacRandom*) -> const PacketStatus& {
    const int32_t slot = p.ReadUInt8();
    const int32_t style = p.ReadSmart32();
    if (p.Failed()) return PacketStatus::Failed;
    auto& paths = c->gameState.clientValues.tilePaths;
    if (style == -1) {
      paths.erase(slot);
      return PacketStatus::Handled;
    }
    ClientServiceHost* host = c->gameState.services;
    CameraSystem* cameras = host != nullptr ? host->Cameras() : nullptr;
    if (cameras == nullptr || !cameras->localPlayer) return PacketStatus::Retry;
    const int32_t count = p.ReadSignedSmart();
    const int32_t baseX = p.ReadUInt16();
    const int32_t baseZ = p.ReadUInt16();
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t i = 0; i < count && !p.Failed(); ++i) {
      const int32_t dx = static_cast<int8_t>(p.ReadUInt8());
      const int32_t dz = static_cast<int8_t>(p.ReadUInt8());
      points.emplace_back(baseX + dx, baseZ + dz);
    }
    if (p.Failed()) return PacketStatus::Failed;
    TilePath& path = paths[slot];
    path.styleId = style;
    path.level = cameras->localPlayer->Plane();
    BuildTilePath(path, points, cameras->ground);
    return PacketStatus::Handled;
  });
}

}  // namespace hlx
