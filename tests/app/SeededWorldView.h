// The window of a client that plays the seeded worlds
// (tools/defgen/seededworld.py), as the tests that look at them read it:
// pictures of the window, colours told apart as a player tells them, the
// scripted camera brought to rest at a seed's camera, and the seeds'
// packets sent in their order.
#pragma once

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "scene/mapsquare/MapSquareSceneNode.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/GameViewProjection.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/SquareLight.h"
#include "world/update/MapCellGrid.h"
#include "world/update/MapSquareNode.h"
#include "world/update/World.h"

namespace hlx::test {

// One picture of the window, RGBA rows from the bottom.
struct SeededPicture {
  std::vector<uint8_t> rgba;
  int32_t width = 0, height = 0;
  // The pixel at (x, y), y from the top, as 0xRRGGBB; 0 outside.
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    const uint8_t* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
  }
};

// The window of `client` as drawn; kept as HLX_SCREENSHOTS/FILE.ppm when
// that folder is named.
inline SeededPicture KeptWindow(InWorldClient& client, const std::string& file) {
  SeededPicture shot;
  shot.rgba = client.DrawnWindow(shot.width, shot.height);
  const char* keep = std::getenv("HLX_SCREENSHOTS");
  if (std::FILE* f = keep != nullptr && !shot.rgba.empty()
                         ? std::fopen((std::string(keep) + "/" + file + ".ppm").c_str(), "wb")
                         : nullptr) {
    std::fprintf(f, "P6 %d %d 255\n", shot.width, shot.height);
    for (int32_t y = 0; y < shot.height; ++y) {
      for (int32_t x = 0; x < shot.width; ++x) {
        const uint32_t p = shot.At(x, y);
        const uint8_t rgb[3] = {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)};
        std::fwrite(rgb, 1, 3, f);
      }
    }
    std::fclose(f);
  }
  return shot;
}

// Two colours a player tells apart: one channel far off, or all a little
// (a yellow-green model on tan ground differs by about 25 in each).
inline bool ColoursDiffer(uint32_t p, uint32_t q) {
  int32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int32_t d = std::abs(static_cast<int32_t>(p >> shift & 0xFF) - static_cast<int32_t>(q >> shift & 0xFF));
    if (d > 32) return true;
    sum += d;
  }
  return sum > 48;
}

// Two pixels of pictures taken from one camera in one settled light differ
// by what was added between them: a channel moved by more than 16. The NPC
// cube's yellow-green in the seeds' light stands 32 from the tan ground in
// green alone, which a player sees at once and ColoursDiffer just misses.
inline bool ModelPixelDiffers(uint32_t p, uint32_t q) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(static_cast<int32_t>(p >> shift & 0xFF) - static_cast<int32_t>(q >> shift & 0xFF)) > 16) return true;
  }
  return false;
}

// The pixels that differ (by `differ`) between two pictures in the box of
// half-size `r` round (cx, cy), and the box's area.
inline int32_t ChangedAround(const SeededPicture& a, const SeededPicture& b, double cx, double cy, int32_t r,
                             int32_t& area, bool (*differ)(uint32_t, uint32_t) = ColoursDiffer) {
  int32_t n = 0;
  area = 0;
  for (int32_t y = static_cast<int32_t>(cy) - r; y <= static_cast<int32_t>(cy) + r; ++y) {
    for (int32_t x = static_cast<int32_t>(cx) - r; x <= static_cast<int32_t>(cx) + r; ++x) {
      ++area;
      n += differ(a.At(x, y), b.At(x, y)) ? 1 : 0;
    }
  }
  return n;
}

// The interface over the 3-D view, as a player finds it: what stays the
// same on the screen while the camera moves round the world. A pixel is
// the interface's when it is the same in every picture of `views`; with
// `enclosedToo`, also when no path of other pixels leads from it to the
// window's edge (a map panel framed by the interface shows its own
// picture, which changes with the camera).
struct SeededInterfaceMask {
  std::vector<uint8_t> covered;
  int32_t width = 0, height = 0;
  static SeededInterfaceMask Of(const std::vector<SeededPicture>& views, bool enclosedToo = false) {
    SeededInterfaceMask mask;
    if (views.empty()) return mask;
    mask.width = views[0].width;
    mask.height = views[0].height;
    mask.covered.assign(static_cast<size_t>(mask.width) * static_cast<size_t>(mask.height), 1);
    for (int32_t y = 0; y < mask.height; ++y) {
      for (int32_t x = 0; x < mask.width; ++x) {
        for (const SeededPicture& v : views) {
          if (v.width != mask.width || v.height != mask.height || v.At(x, y) != views[0].At(x, y)) {
            mask.covered[static_cast<size_t>(y) * mask.width + x] = 0;
            break;
          }
        }
      }
    }
    if (enclosedToo) mask.CoverEnclosed();
    return mask;
  }
  bool At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    return covered[static_cast<size_t>(y) * width + x] != 0;
  }
  // The pixels of the box of half-size `r` round (cx, cy) the interface covers.
  int32_t In(double cx, double cy, int32_t r) const {
    int32_t n = 0;
    for (int32_t y = static_cast<int32_t>(cy) - r; y <= static_cast<int32_t>(cy) + r; ++y) {
      for (int32_t x = static_cast<int32_t>(cx) - r; x <= static_cast<int32_t>(cx) + r; ++x) n += At(x, y) ? 1 : 0;
    }
    return n;
  }

 private:
  // The pixels the window's edge reaches through uncovered pixels are the
  // world's; the rest is enclosed by the interface.
  void CoverEnclosed() {
    std::vector<uint8_t> reached(covered.size(), 0);
    std::vector<std::pair<int32_t, int32_t>> open;
    const auto reach = [&](int32_t x, int32_t y) {
      if (x < 0 || y < 0 || x >= width || y >= height) return;
      const size_t at = static_cast<size_t>(y) * width + x;
      if (covered[at] != 0 || reached[at] != 0) return;
      reached[at] = 1;
      open.emplace_back(x, y);
    };
    for (int32_t x = 0; x < width; ++x) {
      reach(x, 0);
      reach(x, height - 1);
    }
    for (int32_t y = 0; y < height; ++y) {
      reach(0, y);
      reach(width - 1, y);
    }
    while (!open.empty()) {
      const auto [x, y] = open.back();
      open.pop_back();
      reach(x + 1, y);
      reach(x - 1, y);
      reach(x, y + 1);
      reach(x, y - 1);
    }
    for (size_t at = 0; at < reached.size(); ++at) covered[at] = reached[at] != 0 ? 0 : 1;
  }
};

// Samples of the sky where the line of sight meets the seed's block of
// ground, on a grid over the view away from the interface; `looked`: the
// samples that lay on the ground the world shows in full and nearer than
// the fog. `skyColoured` tells the sky as the test's pictures show it.
inline int32_t SkyBelowHorizon(const SeededPicture& shot, const CameraProjection& p, const Json::Value& seed,
                               const SeededInterfaceMask& interface, bool (*skyColoured)(uint32_t),
                               int32_t& looked) {
  constexpr double kGroundRadius = 18.0 * 512, kFogFree = 22.0 * 512;
  const double low = seed["lowest_ground"].asDouble();
  // The region names the block's chunks from tile 3200 to 3287; its
  // outermost tiles border ground no chunk names, so the check keeps a few
  // tiles inside.
  const double first = 3204.0 * 512, last = 3283.0 * 512;
  int32_t sky = 0;
  looked = 0;
  for (int32_t y = p.viewY + 2; y < p.viewY + p.viewHeight - 2; y += 6) {
    for (int32_t x = p.viewX + 2; x < p.viewX + p.viewWidth - 2; x += 6) {
      if (interface.At(x, y)) continue;
      double gx = 0, gz = 0;
      if (!p.Ground(x + 0.5, y + 0.5, low, gx, gz) || !p.WithinFar(gx, low, gz)) continue;
      if (gx < first || gx > last || gz < first || gz > last) continue;
      // Within the ground round the point looked at that the world builds
      // in full, and nearer the eye than the fog, which turns the far
      // ground into the sky's colour.
      if (std::hypot(gx - p.focus[0], gz - p.focus[2]) > kGroundRadius) continue;
      if (std::hypot(gx - p.eye[0], gz - p.eye[2]) > kFogFree) continue;
      ++looked;
      sky += skyColoured(shot.At(x, y)) ? 1 : 0;
    }
  }
  return sky;
}

// The client of a test program that plays the seeded worlds.
class SeededWorldView {
 public:
  // `scenesToo`: the squares count as built only once their drawn scenes
  // have caught up with them too.
  explicit SeededWorldView(InWorldClient& client, bool scenesToo = false) : client_(client), scenesToo_(scenesToo) {}

  ClientApplication& App() { return *client_.app; }
  ClientMembers& Members() { return *Inside(*client_.app).clientMembers; }

  // The world is loaded and on the screen, nothing loading over it.
  bool Loaded() {
    const LoadingOverlay* overlay = ClientLoadingOverlay(App());
    return Inside(App()).gameProtocol.protocolClient->entities.mapLoaded && overlay != nullptr && !overlay->loading &&
           Members().world->Get() != nullptr;
  }

  // The window as drawn; kept as HLX_SCREENSHOTS/seeded-NAME.ppm when that
  // folder is named.
  SeededPicture Shoot(const std::string& name) { return KeptWindow(client_, "seeded-" + name); }
  // Runs the client for `milliseconds`, and then until `frames` more are drawn.
  void RunDrawing(int milliseconds, uint64_t frames) {
    const uint64_t start = App().frameCount;
    client_.RunFor(milliseconds);
    client_.RunUntil([&] { return App().frameCount >= start + frames; }, 10);
  }

  // Every square the block shows in (x 3200-3327, y 3200-3327) is built at
  // the detail its distance from the camera asks, and with `scenesToo` its
  // drawn scene with it: a camera moved far, or a region that shows other
  // chunks, makes the squares build again, and a picture taken meanwhile
  // lacks ground or shows the ground they showed before.
  bool SquaresBuilt() {
    World* w = Members().world->Get();
    if (w == nullptr) return false;
    for (int32_t x = 50; x <= 51; ++x) {
      for (int32_t y = 50; y <= 51; ++y) {
        const MapCell& cell = w->Cells().GetCell(x, y);
        if (!cell.node || cell.node->levelBuilt != cell.node->levelWanted) return false;
        if (!scenesToo_) continue;
        const MapSquareSceneNode* scene = cell.node->sceneNode.get();
        if (scene == nullptr || scene->stage != scene->stageTarget || scene->request) return false;
      }
    }
    return true;
  }

  // The light the block's squares stand in has settled (SquareLightSettled):
  // a model's picture taken before shows it in another light than the next.
  bool LightingSettled() {
    World* w = Members().world->Get();
    if (w == nullptr) return false;
    for (int32_t x = 50; x <= 51; ++x) {
      for (int32_t y = 50; y <= 51; ++y) {
        if (!SquareLightSettled(*w, x, y)) return false;
      }
    }
    return true;
  }

  // The seed's ground stands at the heights its height bytes give, on both
  // sides of the squares' shared edges, and nothing is loading.
  bool GroundAsMade(const Json::Value& seed) {
    World* w = Members().world->Get();
    if (w == nullptr || !Inside(App()).gameProtocol.protocolClient->entities.mapLoaded) return false;
    for (const Json::Value& c : seed["ground_checks"]) {
      int32_t h = 0;
      if (!w->GroundHeightAt(0, c["x"].asInt(), c["z"].asInt(), h) || std::abs(h - c["height"].asInt()) > 2) {
        return false;
      }
    }
    const LoadingOverlay* overlay = ClientLoadingOverlay(App());
    return overlay != nullptr && !overlay->loading;
  }

  // The frames run until the active camera's eye has come to rest (three
  // frames without moving) and the squares are built, with `lightToo` their
  // light settled too (for pictures of models compared with each other);
  // false when it never did.
  bool Settle(bool lightToo = false) {
    CameraSystem& cameras = *Members().cameraSystem;
    Vector3d last{};
    int still = 0;
    for (int look = 0; look < 200 && still < 3; ++look) {
      RunDrawing(0, 1);
      Vector3d e{};
      if (!cameras.Active().GetEyeCurrentPosition3d(e)) continue;
      still = std::abs(e.x - last.x) + std::abs(e.y - last.y) + std::abs(e.z - last.z) < 2.0 ? still + 1 : 0;
      last = e;
    }
    const bool built =
        client_.RunUntil([this, lightToo] { return SquaresBuilt() && (!lightToo || LightingSettled()); }, 60);
    RunDrawing(0, 2);
    unsettled_ = std::string(still >= 3 ? "" : "the eye still moved after 200 frames; ") +
                 (SquaresBuilt() ? "" : "the squares were not built within 60 s; ") +
                 (!lightToo || LightingSettled() ? "" : "their light had not settled within 60 s; ");
    return still >= 3 && built;
  }
  // What the last Settle (or PlaceCamera) that failed waited for in vain.
  const std::string& Unsettled() const { return unsettled_; }

  // The scripted camera at camera `c` of a seed (eye_x, eye_z, eye_height
  // over the ground, focus_x, focus_z and, when given, focus_height over the
  // ground, else 300); the frames run until its eye has come to rest and
  // the squares are built (`lightToo`: as Settle). False when it never did.
  bool PlaceCamera(const Json::Value& c, CameraProjection& projection, bool lightToo = false) {
    CameraSystem& cameras = *Members().cameraSystem;
    const int32_t focusHeight = c.isMember("focus_height") ? c["focus_height"].asInt() : 300;
    if (!cameras.LookAt(c["focus_x"].asInt(), c["focus_z"].asInt(), focusHeight, 100, 100, 1)) return false;
    if (!cameras.MoveTo(c["eye_x"].asInt(), c["eye_z"].asInt(), c["eye_height"].asInt(), 100, 100)) return false;
    // The eye goes there at once rather than gliding from the last view:
    // the pictures are of where it comes to rest.
    int32_t ground = 0;
    Vector3d from{};
    if (cameras.GroundHeightAt(c["eye_x"].asInt(), c["eye_z"].asInt(), ground) &&
        cameras.mainCamera.GetEyePoint3d(from)) {
      cameras.mainCamera.LookAtPoint(c["eye_x"].asInt(), c["eye_z"].asInt(), ground + c["eye_height"].asInt(), 100,
                                     100, true, from);
    }
    return Settle(lightToo) && projection.From(cameras.Active(), GameViewScene(App()));
  }

 private:
  InWorldClient& client_;
  bool scenesToo_;
  std::string unsettled_;
};

// The packets of a seed go out in their order even when a check stops the
// seed's test early: the player updates of the next seed count on the
// players each of them brought and took away.
class SeedPackets {
 public:
  // `gapMs`: how long the client runs after each line of a group of
  // several (steps of a walk); `tailMs`: after the groups left unsent are
  // sent at the end.
  SeedPackets(InWorldClient& client, const Json::Value& packets, int gapMs = 300, int tailMs = 1500)
      : client_(client), packets_(packets), gapMs_(gapMs), tailMs_(tailMs) {}
  ~SeedPackets() {
    if (next_ < kOrder.size()) {
      Send(kOrder.back().c_str());
      client_.RunFor(tailMs_);
    }
  }
  SeedPackets(const SeedPackets&) = delete;
  SeedPackets& operator=(const SeedPackets&) = delete;
  // The lines of `group`, after any group before it not sent yet; `gapMs`,
  // when given, in place of the one set for every group.
  bool Send(const char* group, int gapMs = -1) {
    const int gap = gapMs >= 0 ? gapMs : gapMs_;
    bool all = true;
    while (next_ < kOrder.size()) {
      const std::string name = kOrder[next_++];
      const Json::Value& lines = packets_[name];
      if (lines.isArray()) {
        for (const Json::Value& line : lines) {
          all = client_.ServerSends(line.asString()) && all;
          client_.RunFor(gap);
        }
      } else {
        all = client_.ServerSends(lines.asString()) && all;
      }
      if (name == group) break;
    }
    return all;
  }

 private:
  static inline const std::vector<std::string> kOrder = {"region", "arrive", "walk", "step_out", "step_in", "leave"};
  InWorldClient& client_;
  const Json::Value& packets_;
  int gapMs_, tailMs_;
  size_t next_ = 0;
};

}  // namespace hlx::test
