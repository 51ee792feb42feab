// The client-state change, the re-broadcast to the world-state holders and
// the device-reset work, on a real application object (no window needed).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/ClientApplication.h"
#include "render/gl/RenderDevice.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"

namespace hlx {
namespace {

// Writes "<name> old->new @stored;" for every announcement.
class Recorder final : public ClientStateObserver {
 public:
  Recorder(std::string name, std::string& log, const ClientState& state) : name(std::move(name)), log(log), state(state) {}
  void OnStateChange(int32_t oldState, int32_t newState) override {
    log += name + " " + std::to_string(oldState) + "->" + std::to_string(newState) + " @" +
           std::to_string(state.Get()) + ";";
    if (onChange) onChange();
  }
  std::function<void()> onChange;

 private:
  std::string name;
  std::string& log;
  const ClientState& state;
};

class PooledEntities final : public PooledEntityHolder {
 public:
  explicit PooledEntities(std::string& log) : log(log) {}
  void OnStateChange(int32_t o, int32_t n) override { log += "pooled " + std::to_string(o) + "," + std::to_string(n) + ";"; }
  void SetKeepFlag() override { log += "keep;"; }
  std::string& log;
};

class WalkList final : public ReleaseWalkHolder {
 public:
  WalkList(const char* name, std::string& log) : name(name), log(log) {}
  void ReleaseAll() override { log += name + ";"; }
  std::string name;
  std::string& log;
};

class ObservedWorld final : public WorldDeviceRebuild, public WorldConnectionHolder, public LoadedRegionSource {
 public:
  explicit ObservedWorld(std::string& log) : log(log) {}
  void ResetProviders() override { log += "providers;"; }
  void RebuildCurrentSceneArea() override { log += "area;"; }
  void RetireWorldConnection() override { log += "retire;"; }
  void GetLoadedRegion(int32_t& x, int32_t& y, int32_t& size) const override { x = 0, y = 0, size = 64; }
  std::string& log;
};

class TileObject final : public TileStackObject {
 public:
  explicit TileObject(std::string& log) : log(log) {}
  void ReleaseFromScene() override { log += "tile;"; }
  std::string& log;
};

class ClientStateTest : public ::testing::Test {
 protected:
  ManualClock clock;
  ClientApplication app{clock};
  std::string log;
};

TEST_F(ClientStateTest, ObserversAreToldLastRegisteredFirstBeforeTheValueIsStored) {
  Recorder a("A", log, Inside(app).clientState), b("B", log, Inside(app).clientState),
      c("C", log, Inside(app).clientState);
  // The login controller reacts to 35 itself (it leaves the world); only the recorders' order is tested here.
  Inside(app).clientState.RemoveObserver(*Inside(app).signInSession.loginController);
  Inside(app).clientState.AddObserver(a);
  Inside(app).clientState.AddObserver(b);
  Inside(app).clientState.AddObserver(c);

  app.SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(log, "C 0->10 @0;B 0->10 @0;A 0->10 @0;");
  EXPECT_EQ(Inside(app).clientState.Get(), 10);

  log.clear();
  app.SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(log, "") << "the same state again tells nobody";

  // The move to another world stores 37 without a word; the next change
  // starts from it.
  app.SetClientState(ClientState::kInGame);
  log.clear();
  Inside(app).clientState.SetDirect(ClientState::kChangingWorld);
  EXPECT_EQ(log, "");
  EXPECT_EQ(Inside(app).clientState.Get(), 37);
  app.SetClientState(ClientState::kConnectionLost);
  EXPECT_EQ(log, "C 37->35 @37;B 37->35 @37;A 37->35 @37;");

  // An observer that moves the state changes the old value of the later ones.
  log.clear();
  b.onChange = [&] { Inside(app).clientState.SetDirect(ClientState::kReconnecting); };
  app.SetClientState(ClientState::kLoginScreen);
  EXPECT_EQ(log, "C 35->10 @35;B 35->10 @35;A 36->10 @36;");
  EXPECT_EQ(Inside(app).clientState.Get(), 10);
}

TEST_F(ClientStateTest, BroadcastEmptiesTheWorldHoldersAndKeepsTheState) {
  ObservedWorld world(log);
  PooledEntities pooled(log);
  WalkList first("first", log), second("second", log);
  Recorder objects("objects", log, Inside(app).clientState), table0("table0", log, Inside(app).clientState),
      table1("table1", log, Inside(app).clientState), models("models", log, Inside(app).clientState),
      observer("observer", log, Inside(app).clientState);
  app.SetClientState(ClientState::kInGame);
  Inside(app).clientState.AddObserver(observer);

  // Only the holders that exist are reached.
  app.BroadcastClientState();
  EXPECT_EQ(log, "");

  Inside(app).tileStacks = std::make_unique<TileStackRegistry>(world);
  Inside(app).tileStacks->UpdateRegion();
  Inside(app).tileStacks->Put({0, 3, 4}, std::make_shared<TileObject>(log));
  Inside(app).worldHolders = {&pooled, &objects, &first, &second, {&table0, &table1}, &models, &world, &world};
  app.BroadcastClientState();
  EXPECT_EQ(log, "pooled 30,30;objects 30->30 @30;first;tile;second;table0 30->30 @30;table1 30->30 @30;models 30->30 @30;");
  EXPECT_EQ(Inside(app).tileStacks->Size(), 0u);
  EXPECT_TRUE(Inside(app).tileStacks->KeptRegion().IsZero());
  EXPECT_EQ(Inside(app).clientState.Get(), 30);

  // The device-reset work: the keep flag before the broadcast, then the
  // world's GPU state, then (in the game world only) the world connection.
  log.clear();
  app.ResetDeviceWork();
  EXPECT_EQ(log, "keep;pooled 30,30;objects 30->30 @30;first;second;table0 30->30 @30;table1 30->30 @30;"
                 "models 30->30 @30;providers;area;retire;");
  app.SetClientState(ClientState::kConnectionLost);
  log.clear();
  Inside(app).worldHolders = {};
  Inside(app).worldHolders.world = &world;
  Inside(app).worldHolders.gameConnections = &world;
  app.ResetDeviceWork();
  EXPECT_EQ(log, "providers;area;");
}

// The application is one of the render device's resources from its
// construction on: the device's reset walk reaches its device-reset work in
// phase 0 (before the GL context goes) and in no other phase, and the
// shutdown's release walk leaves the world alone.
TEST_F(ClientStateTest, TheDevicesResetWalkRunsTheDeviceResetWorkInPhaseZeroOnly) {
  RenderDevice* device = RenderDevice::Get();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(Inside(app).deviceResource.Registered());
  EXPECT_TRUE(device->IsRegistered(&Inside(app).deviceResource));
  EXPECT_EQ(Inside(app).deviceResource.Category(), 1);
  ObservedWorld world(log);
  app.SetClientState(ClientState::kInGame);
  struct Case {
    int32_t phase;
    const char* work;
  };
  for (const Case& c : {Case{0, "providers;area;retire;"}, Case{1, ""}, Case{2, ""}}) {
    Inside(app).worldHolders = {};
    Inside(app).worldHolders.world = &world;
    Inside(app).worldHolders.gameConnections = &world;
    log.clear();
    device->WalkReset(c.phase);
    EXPECT_EQ(log, c.work) << "phase " << c.phase;
  }
  log.clear();
  device->WalkRelease();
  EXPECT_EQ(log, "") << "the shutdown's release walk";
  Inside(app).worldHolders = {};
}

class Tree final : public InterfaceTreeRoot {
 public:
  int32_t RootInterfaceId() const override { return root; }
  int32_t root = -1;
};

TEST_F(ClientStateTest, LoginInterfaceReadiness) {
  EXPECT_TRUE(app.LoginInterfaceReady()) << "without an interface runtime the bare window is the login screen";
  Tree tree;
  Inside(app).interfaceTree = &tree;
  EXPECT_FALSE(app.LoginInterfaceReady());
  tree.root = 0;
  EXPECT_TRUE(app.LoginInterfaceReady());
}

}  // namespace
}  // namespace hlx
