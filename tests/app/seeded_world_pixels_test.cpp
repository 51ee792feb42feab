// Worlds made from seeds (tools/defgen/seededworld.py), looked at in the
// window as a player would: the whole client in this process against the
// local game, whose cache holds every seed's block of map squares. Each
// seed's block is brought into the client's view by a region rebuild that
// names its chunks; its crowd (players of one look, NPCs of one definition,
// piles of items, each on a tile of its own) comes and goes by the game
// world's packets. For each seed and each of its six cameras:
// - the ground test sends only the region: below the horizon, where the
//   ground of the block lies, no pixel shows the sky (no hole in the
//   ground, no crack along a square's edge);
// - the crowd test: every entity in view has pixels of its own round the
//   point where its tile projects (the picture with the crowd against the
//   one without), so two entities at two tiles are two blobs; an entity
//   behind the interface (what stays the same on the screen while the
//   camera moves) is not in a player's view and is not asked for; and the
//   player that walked moved in the picture: the pictures before and after
//   differ where it stood and where it went.
// Where a point lies on the screen is computed here from the camera's eye
// and focus positions and its field of view, as the camera reports them,
// never from the client's own matrices. A seed that fails is named by its
// test; keep it in kSeeds.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/init/interfaces/InterfaceRuntime.h"
#include "core/memory/SanitizerBuild.h"
#include "app/init/renderer/GameViewWiring.h"
#include "app/init/renderer/LoadingOverlayWiring.h"
#include "app/init/world/EntityWiring.h"
#include "app/init/world/GroundItemWiring.h"
#include "app/init/world/WorldWiring.h"
#include "camera/CameraSystem.h"
#include "scene/ground/MultiModelNode.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/GameViewProjection.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/SeededWorldCache.h"
#include "tests/app/SeededWorldView.h"
#include "world/update/World.h"

namespace hlx {
namespace {

// The seeds the suite plays; a seed that once failed stays in the list.
constexpr int kSeeds[] = {11, 23, 37, 41, 59, 62, 78, 95};
constexpr int kSeedCount = static_cast<int>(sizeof kSeeds / sizeof kSeeds[0]);

// The sky, as a player tells it from the ground: a pale blue, clearly
// bluer than red and at least about as blue as green. Nothing the seeded
// worlds put on the ground is (earth, roofs and floors in reds, greens and
// yellows, grey walls).
bool SkyLike(uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
  return b > r + 40 && b + 10 >= g && b > 80;
}

class SeededWorldPixels : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    cacheRoot_ = new test::ScratchFolder();
    const std::string cache =
        test::SeededWorldCache(*cacheRoot_, std::vector<int>(std::begin(kSeeds), std::end(kSeeds)), worlds_);
    if (cache.empty()) {
      why_ = "the seeded worlds' cache could not be generated";
      return;
    }
    client_ = new test::InWorldClient();
    started_ = client_->StartOn(cache, why_, "none");
    if (started_) {
      // A region that shows other chunks makes the squares' scenes build
      // again after the squares: the pictures wait for both.
      view_ = new test::SeededWorldView(*client_, true);
      started_ = client_->RunUntil([] { return view_->Loaded(); }, 180);
      if (!started_) why_ = "the test world never finished loading";
    }
  }
  static void TearDownTestSuite() {
    if (client_ != nullptr) client_->Stop();
    delete view_;
    view_ = nullptr;
    delete client_;
    client_ = nullptr;
    delete cacheRoot_;
    cacheRoot_ = nullptr;
  }
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run under Xvfb)";
    ASSERT_TRUE(started_) << why_;
  }

  static ClientApplication& App() { return view_->App(); }
  static ClientMembers& Members() { return view_->Members(); }

  static bool CrowdHere(const Json::Value& seed, bool present) {
    for (const Json::Value& e : seed["entities"]) {
      if (e["kind"] == "player" && static_cast<bool>(Members().entities->players.Find(e["index"].asInt())) != present) {
        return false;
      }
      if (e["kind"] == "npc" && static_cast<bool>(Members().entities->npcs.Find(e["index"].asInt())) != present) {
        return false;
      }
    }
    return true;
  }

  // The seed's block, whose region has just been sent, comes into view: the
  // ground stands at the heights its height bytes give, on both sides of the
  // squares' shared edges; then a picture of the bare block from each camera
  // (`bare`, with the projection of each in `views` and the interface over
  // them in `interface`), none with sky below the horizon.
  // With `lightToo` each picture waits for the block's light to settle
  // (SeededWorldView::Settle), for pictures of models to compare with them.
  static void LookAtTheBareBlock(const Json::Value& seed, const std::string& name,
                                 std::vector<test::SeededPicture>& bare, std::vector<test::CameraProjection>& views,
                                 test::SeededInterfaceMask& interface, bool lightToo) {
    // 1. The seed's block comes into view: the ground stands at the heights
    // its height bytes give, on both sides of the squares' shared edges.
    if (!client_->RunUntil([&] { return view_->GroundAsMade(seed); }, 120)) {
      std::string heights;
      for (const Json::Value& c : seed["ground_checks"]) {
        int32_t h = 0;
        const bool found = Members().world->Get()->GroundHeightAt(0, c["x"].asInt(), c["z"].asInt(), h);
        heights += " (" + c["tile"][0].asString() + ", " + c["tile"][1].asString() + "): " +
                   (found ? std::to_string(h) : std::string("none")) + " for " + c["height"].asString();
      }
      view_->Shoot(name + "-unbuilt");
      FAIL() << "the seed's ground never stood at its heights:" << heights;
    }
    view_->RunDrawing(500, 3);
    // 2. The bare block from each camera.
    const Json::Value& cameras = seed["cameras"];
    bare.assign(cameras.size(), test::SeededPicture());
    views.assign(cameras.size(), test::CameraProjection());
    for (Json::ArrayIndex i = 0; i < cameras.size(); ++i) {
      ASSERT_TRUE(view_->PlaceCamera(cameras[i], views[i], lightToo))
          << "camera " << i << " never came to rest: " << view_->Unsettled();
      bare[i] = view_->Shoot(name + "-bare-" + std::to_string(i));
    }
    interface = test::SeededInterfaceMask::Of(bare, true);
    for (Json::ArrayIndex i = 0; i < cameras.size(); ++i) {
      int32_t looked = 0;
      const int32_t sky = test::SkyBelowHorizon(bare[i], views[i], seed, interface, SkyLike, looked);
      EXPECT_GT(looked, 200) << "camera " << i << " sees little of the block's ground";
      EXPECT_EQ(sky, 0) << "camera " << i << ": sky below the horizon at " << sky << " of " << looked << " samples";
    }
  }

  // Every player and NPC of the crowd has its model.
  static bool CrowdDressed(const Json::Value& seed) {
    for (const Json::Value& e : seed["entities"]) {
      if (e["kind"] == "player") {
        const SharedRef<PlayerActor> a = Members().entities->players.Find(e["index"].asInt());
        if (!a || !a->model.model) return false;
      }
      if (e["kind"] == "npc") {
        const SharedRef<NpcActor> a = Members().entities->npcs.Find(e["index"].asInt());
        if (!a || !a->model.model) return false;
      }
    }
    return true;
  }

  static inline test::ScratchFolder* cacheRoot_ = nullptr;
  static inline test::InWorldClient* client_ = nullptr;
  static inline test::SeededWorldView* view_ = nullptr;
  static inline bool started_ = false;
  static inline std::string why_;
  static inline Json::Value worlds_;
};

// The ground of every seed's block, from each of its six cameras: no hole
// in it and no crack along a square's edge shows the sky. Only the block's
// region is sent: the crowd's packets stay with the crowd test below.
TEST_P(SeededWorldPixels, TheSeedsGroundShowsNoSkyBelowTheHorizonFromAnyCamera) {
  const int index = GetParam();
  const Json::Value& seed = worlds_["seeds"][index];
  ASSERT_EQ(seed["seed"].asInt(), kSeeds[index]);
  SCOPED_TRACE("seed " + std::to_string(kSeeds[index]));
  ASSERT_TRUE(client_->ServerSends(seed["packets"]["region"].asString()));
  std::vector<test::SeededPicture> bare;
  std::vector<test::CameraProjection> views;
  test::SeededInterfaceMask interface;
  LookAtTheBareBlock(seed, "seed" + std::to_string(kSeeds[index]) + "-ground", bare, views, interface, false);
}

// The crowd of every seed's block, from each of its six cameras: every
// player and NPC in view shows pixels of its own model round the point where
// its own tile projects (the picture with the crowd against the one of the
// bare block), so players of one look and NPCs of one definition standing
// on different tiles are as many blobs, none drawn at another's place or
// hidden; and the player that walks between two pictures moved in them.
// Every picture waits for the block's light to settle (SeededWorldView::
// Settle): the NPCs' yellow-green is told from the tan ground by a small
// margin, which a model drawn in the default light before its square's
// capture came in does not keep, and the bare pictures' buildings are lit
// as in the crowd's.
// A model's pixels are told from the bare picture's by a channel moved by
// more than 16 (test::ModelPixelDiffers): lit by its own square, seed 95's
// NPC 626 stands exactly 32 from the ground in green.
TEST_P(SeededWorldPixels, TheSeedsCrowdIsSeenEachAtItsOwnPlaceAndItsWalkerMovesInThePicture) {
  // Two hundred actors drawn under the sanitizers come a few frames a
  // second, and each seed's pictures then take minutes while the light they
  // wait for comes in square by square. The pictures are judged in the
  // release build; the sanitized build plays a crowded world in the soak.
  if (HLX_ASAN) GTEST_SKIP() << "the crowd's pictures are judged in the release build";
  const int index = GetParam();
  const Json::Value& seed = worlds_["seeds"][index];
  ASSERT_EQ(seed["seed"].asInt(), kSeeds[index]);
  const std::string name = "seed" + std::to_string(kSeeds[index]);
  SCOPED_TRACE("seed " + std::to_string(kSeeds[index]));
  ASSERT_NE(Members().world->Get(), nullptr);
  test::SeedPackets packets(*client_, seed["packets"]);

  // 1. The seed's block in view, bare, from each camera.
  ASSERT_TRUE(packets.Send("region"));
  std::vector<test::SeededPicture> bare;
  std::vector<test::CameraProjection> views;
  test::SeededInterfaceMask interface;
  LookAtTheBareBlock(seed, name, bare, views, interface, true);
  if (HasFatalFailure()) return;
  const Json::Value& cameras = seed["cameras"];

  // 2. The crowd comes; each camera again.
  ASSERT_TRUE(packets.Send("arrive"));
  ASSERT_TRUE(client_->RunUntil([&] { return CrowdHere(seed, true) && CrowdDressed(seed); }, 30))
      << "the crowd never came";
  // Their models fade in over a few tenths of a second.
  view_->RunDrawing(700, 4);
  // The walker's tile before and after its walk, where a camera shows them.
  const auto walkerInView = [&](const test::CameraProjection& p) {
    for (const char* end : {"from", "to"}) {
      const Json::Value& at = seed["walker"][end];
      double sx = 0, sy = 0;
      if (!p.Window(at["x"].asDouble(), at["height"].asDouble() + 64.0, at["z"].asDouble(), sx, sy) ||
          interface.In(sx, sy, 3) > 0) {
        return false;
      }
    }
    return true;
  };
  test::SeededPicture last;
  int32_t walkCamera = -1;
  for (Json::ArrayIndex i = 0; i < cameras.size(); ++i) {
    test::CameraProjection p;
    ASSERT_TRUE(view_->PlaceCamera(cameras[i], p, true))
        << "camera " << i << " never came to rest: " << view_->Unsettled();
    const test::SeededPicture crowd = view_->Shoot(name + "-crowd-" + std::to_string(i));
    if (walkerInView(p)) walkCamera = static_cast<int32_t>(i);
    int32_t inView = 0, found = 0;
    std::string missing;
    for (const Json::Value& e : seed["entities"]) {
      double sx = 0, sy = 0, scale = 0;
      // The middle of a model standing on its tile.
      if (!p.Window(e["x"].asDouble(), e["height"].asDouble() + 64.0, e["z"].asDouble(), sx, sy, &scale)) continue;
      const int32_t r = std::clamp(static_cast<int32_t>(96.0 * scale), 3, 30);
      // Behind the interface a player does not see it either.
      if (interface.In(sx, sy, r) * 4 > (2 * r + 1) * (2 * r + 1)) continue;
      ++inView;
      int32_t area = 0;
      const int32_t changed = test::ChangedAround(bare[i], crowd, sx, sy, r, area, test::ModelPixelDiffers);
      if (changed * 6 >= area) {
        ++found;
      } else {
        missing += " " + e["kind"].asString() + " " + e["index"].asString() + " at (" + std::to_string(int(sx)) +
                   ", " + std::to_string(int(sy)) + "): " + std::to_string(changed) + " of " + std::to_string(area);
      }
    }
    EXPECT_GE(inView, 3) << "camera " << i << " sees too little of the crowd";
    EXPECT_EQ(found, inView) << "camera " << i << ": entities without pixels of their own:" << missing;
    if (walkCamera == static_cast<int32_t>(i)) last = crowd;
  }

  // 3. The walker walks: the picture changes where it stood and where it
  // went, seen from the last camera that shows both tiles.
  {
    ASSERT_GE(walkCamera, 0) << "no camera shows the walker's tiles";
    test::CameraProjection p;
    if (walkCamera + 1 != static_cast<int32_t>(cameras.size())) {
      ASSERT_TRUE(view_->PlaceCamera(cameras[walkCamera], p, true));
      last = view_->Shoot(name + "-unwalked");
    }
    ASSERT_TRUE(p.From(Members().cameraSystem->Active(), test::GameViewScene(App())));
    ASSERT_TRUE(packets.Send("walk"));
    // Until the walker stands on its last tile, then a frame or two more.
    const Json::Value& to = seed["walker"]["to"];
    const auto arrived = [&] {
      const SharedRef<PlayerActor> walker = Members().entities->players.Find(seed["walker"]["index"].asInt());
      if (!walker) return false;
      const Vector3 at = walker->GetPosition();
      return std::abs(at.x - to["x"].asDouble()) < 1.0 && std::abs(at.z - to["z"].asDouble()) < 1.0;
    };
    EXPECT_TRUE(client_->RunUntil(arrived, 10)) << "the walker never reached its last tile";
    view_->RunDrawing(200, 3);
    const test::SeededPicture walked = view_->Shoot(name + "-walked");
    for (const char* end : {"from", "to"}) {
      const Json::Value& at = seed["walker"][end];
      double sx = 0, sy = 0, scale = 0;
      ASSERT_TRUE(p.Window(at["x"].asDouble(), at["height"].asDouble() + 64.0, at["z"].asDouble(), sx, sy, &scale));
      const int32_t r = std::clamp(static_cast<int32_t>(96.0 * scale), 3, 30);
      int32_t area = 0;
      EXPECT_GE(test::ChangedAround(last, walked, sx, sy, r, area) * 8, area)
          << "the walker's picture did not change where it walked " << end << " (" << sx << ", " << sy << ")";
    }
  }

  // 4. The crowd goes (after the local player's steps out of its house and
  // back, which the pictures here do not look at); the camera follows the
  // player again.
  ASSERT_TRUE(packets.Send("leave", 50));
  EXPECT_TRUE(client_->RunUntil([&] { return CrowdHere(seed, false); }, 30)) << "the crowd never left";
  Members().cameraSystem->Reset(false);
  view_->RunDrawing(500, 2);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededWorldPixels, ::testing::Range(0, kSeedCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Seed" + std::to_string(kSeeds[info.param]);
                         });

}  // namespace
}  // namespace hlx
