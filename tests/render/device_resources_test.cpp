// The render device's resource registries, their walks and the frame listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "render/gl/RenderDevice.h"
#include "render/resources/DeviceResource.h"
#include "tests/core/ThreadAllocationWatch.h"

namespace hlx {
namespace {

// Registers small resources and listeners with a freshly created device, drives the walks by hand
// and compares what was logged or counted with the expected result. A resource joins the registry
// of its category when it is constructed and leaves it when it is destroyed, so the scope of a
// test's locals decides what a walk reaches. The logging types append to one vector shared with
// the fixture, which makes the order of calls across objects visible as one list. The last test
// needs no device and checks only how an array of references is emptied.
class LoggingResource : public DeviceResource {
 public:
  LoggingResource(std::string name, int32_t category, std::vector<std::string>& log)
      : DeviceResource(category), name_(std::move(name)), log_(log) {}
  void ReleaseGpuObjects() override { log_.push_back(name_ + " release"); }
  void OnDeviceReset(int32_t phase) override {
    // Logged before the callback runs, so this entry precedes anything the callback causes.
    log_.push_back(name_ + " " + std::to_string(phase));
    if (phase == 0 && onPhase0) onPhase0();
  }
  std::function<void()> onPhase0;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class DeviceResourceTest : public ::testing::Test {
 protected:
  // The device exists before a test body constructs its resources, and those locals are destroyed
  // before TearDown, so they unregister while it is still there.
  void SetUp() override { device = &RenderDevice::Create(); }
  void TearDown() override { RenderDevice::Destroy(); }
  RenderDevice* device = nullptr;
  std::vector<std::string> log;
};

TEST_F(DeviceResourceTest, ResetPhasesWalkCategoriesInOppositeOrders) {
  // Constructed in the category order 3, 0, 1, so neither registration order nor its reverse could
  // give the expected log. Phase 0 and the release go upwards (0, 1, 3), phase 1 downwards (3, 1,
  // 0).
  LoggingResource low("low", 3, log);
  LoggingResource high("high", 0, log);
  LoggingResource middle("middle", 1, log);
  device->WalkReset(0);
  device->WalkReset(1);
  device->WalkRelease();
  const std::vector<std::string> expected = {"high 0",      "middle 0",       "low 0",      "low 1",
                                             "middle 1",    "high 1",         "high release", "middle release",
                                             "low release"};
  // The device's own vertex-array cache is walked too but logs nothing.
  EXPECT_EQ(log, expected);
}

TEST_F(DeviceResourceTest, UnregistrationDuringAWalkIsParked) {
  struct Case {
    const char* name;
    bool victimFirst;  // the destroyed resource comes before the destroyer
    std::vector<std::string> expected;
  };
  // With the victim later, "a 0" destroys b before the walk reaches it, so b never logs. With the
  // victim earlier, "b 0" is already logged when a destroys it. Phase 1 finds only a in both
  // cases.
  const Case cases[] = {
      {"victim later", false, {"a 0", "a 1"}},
      {"victim earlier", true, {"b 0", "a 0", "a 1"}},
  };
  for (const Case& c : cases) {
    log.clear();
    std::unique_ptr<LoggingResource> victim;
    std::unique_ptr<LoggingResource> destroyer;
    if (c.victimFirst) {
      victim = std::make_unique<LoggingResource>("b", 1, log);
      destroyer = std::make_unique<LoggingResource>("a", 1, log);
    } else {
      destroyer = std::make_unique<LoggingResource>("a", 1, log);
      victim = std::make_unique<LoggingResource>("b", 1, log);
    }
    // Kept only to be compared with the registry's entries; the object is gone by the time it is
    // used.
    DeviceResource* victimAddress = victim.get();
    destroyer->onPhase0 = [&] {
      // The destructor runs in the middle of the walk, so the removal is counted as pending and is
      // settled by the time WalkReset returns.
      victim.reset();
      EXPECT_EQ(device->PendingUnregistrations(), 1u);
    };
    device->WalkReset(0);
    EXPECT_FALSE(device->WalkingResources());
    EXPECT_EQ(device->PendingUnregistrations(), 0u);
    EXPECT_FALSE(device->IsRegistered(victimAddress)) << c.name;
    device->WalkReset(1);
    EXPECT_EQ(log, c.expected) << c.name;
  }
}

TEST_F(DeviceResourceTest, RegistrationIsIdempotentAndRemovalSearchesEveryCategory) {
  LoggingResource a("a", 1, log);
  LoggingResource b("b", 2, log);
  LoggingResource c("c", 1, log);
  // The constructor has already registered a, so this second call must leave a single entry.
  device->RegisterResource(&a);
  const std::vector<DeviceResource*>& ones = device->Resources(1);
  ASSERT_EQ(std::count(ones.begin(), ones.end(), &a), 1);
  b.SetCategory(0);  // the registry it is in still finds it
  device->UnregisterResource(&b);
  EXPECT_FALSE(device->IsRegistered(&b));
  device->UnregisterResource(nullptr);
  device->UnregisterResource(&a);
  device->WalkReset(0);
  EXPECT_EQ(log, std::vector<std::string>{"c 0"});
}

// Actors register as they come into view and unregister as they leave: once
// the registry has held its largest count, the arrivals take nothing from
// the heap, and a reset walk reaches exactly the resources alive then.
TEST_F(DeviceResourceTest, ResourcesThatComeAndGoTakeTheRegistrysRoomOfThoseThatLeft) {
  struct Counted : DeviceResource {
    explicit Counted(int32_t* resets) : DeviceResource(1), resets_(resets) {}
    // A stand-in for an actor's registration alone: it owns no GPU object to let go.
    void ReleaseGpuObjects() override {}
    void OnDeviceReset(int32_t phase) override {
      if (phase == 0) ++*resets_;
    }
    int32_t* resets_;
  };
  constexpr size_t kCrowd = 40;
  const size_t others = device->Resources(1).size();  // the device's own
  std::array<int32_t, kCrowd> resets{};
  std::array<std::optional<Counted>, kCrowd> crowd;
  // Fills the registry to all 40 and empties it again, so the later rounds of 20 arrivals fit in
  // the room already made.
  for (size_t i = 0; i < kCrowd; ++i) crowd[i].emplace(&resets[i]);
  for (auto& actor : crowd) actor.reset();
  const bool counted = test::ThreadAllocationWatch::Supported();
  test::ThreadAllocationWatch watch;
  for (int round = 0; round < 3; ++round) {
    // Rounds 0 and 2 use slots 0 to 19, round 1 slots 20 to 39, so different objects take over the
    // room.
    const size_t first = round % 2 == 0 ? 0 : kCrowd / 2;
    if (counted) watch.Start();
    for (size_t i = first; i < first + kCrowd / 2; ++i) crowd[i].emplace(&resets[i]);
    // Stopped before the checks, whose own allocations must not count. Where the watch is
    // unsupported the count is 0 and only the walk is tested.
    const uint64_t arrived = counted ? watch.Stop() : 0;
    EXPECT_EQ(arrived, 0u) << "heap allocations of " << kCrowd / 2 << " arrivals in round " << round;
    resets.fill(0);
    device->WalkReset(0);
    for (size_t i = 0; i < kCrowd; ++i) {
      const bool alive = i >= first && i < first + kCrowd / 2;
      EXPECT_EQ(resets[i], alive ? 1 : 0) << "resource " << i << " in round " << round;
      // has_value() comes first because an empty slot must not be dereferenced.
      EXPECT_EQ(crowd[i].has_value() && device->IsRegistered(&*crowd[i]), alive);
    }
    for (size_t i = first; i < first + kCrowd / 2; ++i) crowd[i].reset();
  }
  EXPECT_EQ(device->Resources(1).size(), others) << "every one that left is gone from the walk";
}

class CountingListener : public FrameListener {
 public:
  explicit CountingListener(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  void OnFrameEnd() override { log_.push_back(name_); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST_F(DeviceResourceTest, FrameListenersAddOnceAndRemoveByMovingTheLast) {
  const size_t own = device->FrameListenerCount();  // the vertex-array cache listens too
  CountingListener a(log, "a");
  CountingListener b(log, "b");
  CountingListener c(log, "c");
  device->AddFrameListener(&a);
  // The repeated add is ignored: the count below grows by 3, not 4.
  device->AddFrameListener(&a);
  device->AddFrameListener(&b);
  device->AddFrameListener(&c);
  EXPECT_EQ(device->FrameListenerCount(), own + 3);
  // The entries after the device's own go from a, b, c to c, b, so removal doesn't keep the order
  // of listeners.
  device->RemoveFrameListener(&a);
  EXPECT_EQ(device->FrameListenerAt(own), &c) << "the last entry takes the removed one's place";
  EXPECT_EQ(device->FrameListenerAt(own + 1), &b);
  // Removal leaves the flag set on the listener, so the test clears it by hand.
  EXPECT_TRUE(a.listenerRegistered);
  a.listenerRegistered = false;
}

TEST(ResourceArrays, ReleaseDropsEveryReference) {
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> watch = first;
  std::vector<std::shared_ptr<void>> array = {first, nullptr, std::make_shared<int>(2)};
  // Leaves the array as the sole owner, so the weak pointer expires only if the array lets go. The
  // null entry checks that empty slots are accepted.
  first.reset();
  ReleaseResourceArray(array);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(array.empty());
  // Clearing alone would keep the storage; a capacity of 0 shows that it was given back too.
  EXPECT_EQ(array.capacity(), 0u);
}

}  // namespace
}  // namespace hlx
