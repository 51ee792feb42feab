// The buildings of the worlds made from seeds (tools/defgen/seededworld.py),
// looked at in the window as a player would: the whole client in this
// process against the local game, whose cache holds every seed's block of
// map squares, each brought into view by a region rebuild that names its
// chunks. Every seed has a house over the tile where the local player
// stands and three more buildings round it, of one to four levels, with
// upper storeys stepped in so that each shows a strip of its own floor,
// roofed with overlay-only tiles, underlay tiles or both. For each seed:
// - with the player outside every building and roof removal 2 (roofs hidden
//   only round the player and on the camera's line to what it looks at,
//   here neither), every upper level of every building is drawn: where
//   its floor strip and its roof lie the picture differs from the one in
//   roof removal 1, where the levels above the player's are not drawn;
// - with the player back under the house's roof in roof removal 2, the
//   roof's pixels are gone (the picture there is the one without the
//   upper levels) while the other buildings' roofs stay;
// - before every building, no pixel below the horizon shows the sky.
// Roof removal is chosen as the options and the scripts choose it, so that
// the world view draws by it. Window points are worked out here from the
// camera's eye, the point it looks at and its field of view. A seed that
// fails is named by its test; keep it in kBuildingSeeds.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "app/init/world/EntityWiring.h"
#include "protocol/LocalPlayer.h"
#include "protocol/ProtocolClient.h"
#include "settings/GraphicsSettings.h"
#include "tests/app/CameraProjection.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/InWorldClient.h"
#include "tests/app/RoofRemovalSetting.h"
#include "tests/app/SeededWorldCache.h"
#include "tests/app/SeededWorldView.h"
#include "tests/app/WorldCameraMoves.h"

namespace hlx {
namespace {

// The seeds the suite plays; a seed that once failed stays in the list.
constexpr int kBuildingSeeds[] = {11, 23, 37, 41, 59, 62, 78, 95};
constexpr int kBuildingSeedCount = static_cast<int>(sizeof kBuildingSeeds / sizeof kBuildingSeeds[0]);

// The sky as a player tells it from what stands on the ground: a pale
// cyan, clearly bluer than red with green nearly as strong as blue. The
// blue roof slabs of the one-level buildings are blue with much less green
// (about 69, 113, 167 against the sky's 97, 191, 199) and are no sky.
bool SkyColoured(uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
  return b > r + 40 && b > 80 && std::abs(g - b) <= 30;
}

class SeededWorldBuildings : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    if (std::getenv("DISPLAY") == nullptr) return;
    cacheRoot_ = new test::ScratchFolder();
    const std::string cache = test::SeededWorldCache(
        *cacheRoot_, std::vector<int>(std::begin(kBuildingSeeds), std::end(kBuildingSeeds)), worlds_);
    if (cache.empty()) {
      why_ = "the seeded worlds' cache could not be generated";
      return;
    }
    client_ = new test::InWorldClient();
    // The checks compare pictures with each other at the places they
    // project: they hold at any window size.
    client_->window = test::kSmallTestWindow;
    started_ = client_->StartOn(cache, why_, "none");
    if (started_) {
      view_ = new test::SeededWorldView(*client_);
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

  // The local player stands on `tile` (world tiles x, z).
  static bool StandsOn(const Json::Value& tile) {
    const SharedRef<PlayerActor> self = view_->Members().entities->players.Find(
        Inside(view_->App()).gameProtocol.protocolClient->localPlayer->playerIndex);
    if (!self) return false;
    const Vector3 at = self->GetPosition();
    return static_cast<int32_t>(at.x) / 512 == tile[0].asInt() && static_cast<int32_t>(at.z) / 512 == tile[1].asInt();
  }

  // Roof removal as the options choose it, and a few frames drawn by it.
  static bool RoofRemoval(int32_t mode) {
    if (!test::ChooseRemoveRoof(view_->App(), mode)) return false;
    view_->RunDrawing(0, 1);
    return true;
  }

  // A camera south-west of a building, looking at the open ground before
  // it from high above: the building stands right of the view's middle,
  // away from the interface on the left, and neither the point looked at
  // nor the camera's line to it lies under a roof, which roof removal 2
  // would hide as it hides one over the player.
  static Json::Value BeforeBuilding(const Json::Value& b) {
    Json::Value c;
    const int32_t x = (b["tiles"][0][0].asInt() + b["tiles"][1][0].asInt() + 1) * 256 - 4 * 512;
    const int32_t z = b["tiles"][0][1].asInt() * 512 - 2 * 512;
    c["focus_x"] = x;
    c["focus_z"] = z;
    c["eye_x"] = x;
    c["eye_z"] = z - 10 * 512;
    // High enough over the building's top to look down on its roof and
    // into its storeys, not at their edges, and at the height of its
    // middle, so that the top of a tall one is in the view too.
    c["eye_height"] = 2400 + 960 * b["levels"].asInt();
    c["focus_height"] = 300 + 480 * (b["levels"].asInt() - 1);
    return c;
  }

  static inline test::ScratchFolder* cacheRoot_ = nullptr;
  static inline test::InWorldClient* client_ = nullptr;
  static inline test::SeededWorldView* view_ = nullptr;
  static inline bool started_ = false;
  static inline std::string why_;
  static inline Json::Value worlds_;
};

// What a player sees of a seed's buildings: the roof over the player gone
// while it stands under it, every upper level of every building from
// outside while no roof is hidden, and no sky below the horizon.
TEST_P(SeededWorldBuildings, EveryLevelShowsFromOutsideAndTheRoofOverThePlayerGoesInRoofRemovalTwo) {
  const int index = GetParam();
  const Json::Value& seed = worlds_["seeds"][index];
  ASSERT_EQ(seed["seed"].asInt(), kBuildingSeeds[index]);
  const std::string name = "seed" + std::to_string(kBuildingSeeds[index]) + "-buildings";
  SCOPED_TRACE("seed " + std::to_string(kBuildingSeeds[index]));
  GraphicsSettings& settings = *Inside(view_->App()).clientSettings.graphicsSettings;
  const int32_t chosen = settings.Get(GraphicsSettingId::RemoveRoof).GetValue();
  // The walks' steps go out a tenth of a second apart; the player walks
  // them over the next seconds, while the pictures are taken.
  test::SeedPackets packets(*client_, seed["packets"], 100, 300);
  const Json::Value& buildings = seed["buildings"];
  CameraSystem& cameras = *view_->Members().cameraSystem;

  // The seed's block comes into view, with the local player under the
  // house that stands over the tile where it entered the world (where the
  // last seed's walk took it back).
  ASSERT_TRUE(packets.Send("region"));
  ASSERT_TRUE(client_->RunUntil([&] { return view_->GroundAsMade(seed) && StandsOn(seed["player_tile"]); }, 120))
      << "the seed's ground never stood at its heights with the player in its house";

  // The player under its house's roof in roof removal 2, seen by the
  // player's own camera, looking down on it: where each level above the
  // player stands over it, the picture is the one without the levels above
  // the player's (roof removal 1). That these levels are drawn from
  // outside is checked below. (A scripted camera does not hide the roofs
  // round the player, only those on its own line of sight.)
  for (Json::ArrayIndex bi = 0; bi < buildings.size(); ++bi) {
    const Json::Value& b = buildings[bi];
    if (!b["over_player"].asBool()) continue;
    cameras.Reset(false);
    test::TapArrowKey(*client_, SDLK_UP, SDL_SCANCODE_UP);
    ASSERT_TRUE(view_->Settle()) << "the player's camera never came to rest: " << view_->Unsettled();
    ASSERT_TRUE(RoofRemoval(2));
    const test::SeededPicture under = view_->Shoot(name + "-roof-under");
    ASSERT_TRUE(RoofRemoval(1));
    const test::SeededPicture limited = view_->Shoot(name + "-roof-under-limited");
    test::CameraProjection p;
    ASSERT_TRUE(p.From(cameras.Active(), test::GameViewScene(view_->App())));
    std::vector<Json::Value> levels(b["storeys"].begin(), b["storeys"].end());
    levels.push_back(b["roof_middle"]);
    int32_t seen = 0;
    for (const Json::Value& level : levels) {
      double sx = 0, sy = 0, scale = 0;
      if (!p.Window(level["x"].asDouble(), level["height"].asDouble(), level["z"].asDouble(), sx, sy, &scale)) {
        continue;
      }
      ++seen;
      const int32_t r = std::clamp(static_cast<int32_t>(160.0 * scale), 3, 16);
      int32_t area = 0;
      EXPECT_LE(test::ChangedAround(limited, under, sx, sy, r, area) * 4, area)
          << "level " << level["level"].asInt() << " of the " << b["levels"].asInt() << "-level house (a roof of "
          << b["roof"].asString() << " tiles) over the player at (" << sx << ", " << sy
          << ") is not gone while the player stands under it";
    }
    EXPECT_GE(seen, 1) << "the player's camera sees nothing of the house over it";
  }

  // The player steps out of its house, east past its wall; each building
  // from its camera in roof removal 2 and 1, the house it left last.
  ASSERT_TRUE(packets.Send("step_out"));
  std::vector<Json::ArrayIndex> order;
  for (Json::ArrayIndex bi = 0; bi < buildings.size(); ++bi) {
    if (!buildings[bi]["over_player"].asBool()) order.push_back(bi);
  }
  for (Json::ArrayIndex bi = 0; bi < buildings.size(); ++bi) {
    if (buildings[bi]["over_player"].asBool()) order.push_back(bi);
  }
  std::vector<test::SeededPicture> shown;
  std::vector<test::CameraProjection> views;
  int32_t mode = 1;  // the under-roof pictures ended in roof removal 1
  for (const Json::ArrayIndex bi : order) {
    const Json::Value& b = buildings[bi];
    if (b["over_player"].asBool()) {
      ASSERT_TRUE(client_->RunUntil([&] { return StandsOn(seed["outside_tile"]); }, 30))
          << "the local player never stepped out of its house";
    }
    // The storeys' floor strips, and the roof of a building of two levels
    // or more (a one-level building's roof is made of locations on the
    // ground level, which roof removal 1 keeps while the player stands
    // there too). A level left out changes no pixel there; one drawn
    // changes a fifth of them or more (a storey's strip one tile wide,
    // partly behind the storey above it, about a quarter).
    std::vector<Json::Value> levels(b["storeys"].begin(), b["storeys"].end());
    if (b["levels"].asInt() > 1) levels.push_back(b["roof_middle"]);
    test::CameraProjection p;
    ASSERT_TRUE(view_->PlaceCamera(BeforeBuilding(b), p))
        << "the camera before building " << bi << " never came to rest: " << view_->Unsettled();
    // The two pictures in the mode the last building left first (one
    // change of mode a building); a building with no upper level needs only
    // the picture with every level.
    test::SeededPicture all, limited;
    if (mode == 1 && !levels.empty()) {
      limited = view_->Shoot(name + "-" + std::to_string(bi) + "-limited");
      ASSERT_TRUE(RoofRemoval(mode = 2));
      all = view_->Shoot(name + "-" + std::to_string(bi));
    } else {
      if (mode != 2) {
        ASSERT_TRUE(RoofRemoval(mode = 2));
      }
      all = view_->Shoot(name + "-" + std::to_string(bi));
      if (!levels.empty()) {
        ASSERT_TRUE(RoofRemoval(mode = 1));
        limited = view_->Shoot(name + "-" + std::to_string(bi) + "-limited");
      }
    }
    shown.push_back(all);
    views.push_back(p);
    for (const Json::Value& level : levels) {
      double sx = 0, sy = 0, scale = 0;
      if (!p.Window(level["x"].asDouble(), level["height"].asDouble(), level["z"].asDouble(), sx, sy, &scale)) {
        ADD_FAILURE() << "level " << level["level"].asInt() << " of building " << bi << " is not in its camera's view";
        continue;
      }
      const int32_t r = std::clamp(static_cast<int32_t>(160.0 * scale), 3, 16);
      int32_t area = 0;
      EXPECT_GE(test::ChangedAround(limited, all, sx, sy, r, area) * 5, area)
          << "level " << level["level"].asInt() << " of the " << b["levels"].asInt() << "-level building " << bi
          << " (a roof of " << b["roof"].asString() << " tiles) is not drawn from outside at (" << sx << ", " << sy
          << ")";
    }
  }
  const test::SeededInterfaceMask interface = test::SeededInterfaceMask::Of(shown);
  for (size_t i = 0; i < shown.size(); ++i) {
    int32_t looked = 0;
    const int32_t sky = test::SkyBelowHorizon(shown[i], views[i], seed, interface, SkyColoured, looked);
    EXPECT_GT(looked, 100) << "the camera before building " << order[i] << " sees little of the block's ground";
    EXPECT_EQ(sky, 0) << "sky below the horizon before building " << order[i] << " at " << sky << " of " << looked
                      << " samples";
  }

  // The player walks back into its house for the next seed.
  ASSERT_TRUE(packets.Send("step_in"));
  ASSERT_TRUE(test::ChooseRemoveRoof(view_->App(), chosen));
  cameras.Reset(false);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SeededWorldBuildings, ::testing::Range(0, kBuildingSeedCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "Seed" + std::to_string(kBuildingSeeds[info.param]);
                         });

}  // namespace
}  // namespace hlx
