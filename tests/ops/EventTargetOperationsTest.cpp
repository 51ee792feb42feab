// The event-object, mouse-over and destination-marker operations through
// the machine, with event objects and hosts that answer as the scene and
// the interface would.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/script/NeutralEventEntity.h"
#include "ops/EventTargetOperations.h"
#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

class SceneTarget final : public test::NeutralEventEntity {
 public:
  int32_t Kind() const override { return 2; }
  VariableStorage* Variables() override { return nullptr; }
  String DisplayName() override { return String(std::string_view("Hero")); }
  bool ScreenRect(int32_t& l, int32_t& t, int32_t& r, int32_t& b) override {
    if (!hasBox) return false;
    l = 10, t = 20, r = 30, b = 40;
    return true;
  }
  bool ProjectToScreen(int32_t height, int32_t offsetXZ, int32_t& x, int32_t& y, int32_t& depth) override {
    if (!hasView) return false;
    x = offsetXZ;
    y = height;
    depth = 7;
    return true;
  }
  bool OverheadChatText(int32_t chatMode, String& text) override {
    if (chatMode != 0) return false;
    text = String(std::string_view("hello :)"));
    return true;
  }
  bool hasBox = true;
  bool hasView = true;
};

class Targets final : public MouseOverTargets {
 public:
  bool MenuOpen(int32_t& value) override {
    value = 6;
    return open;
  }
  bool Target(bool second, MouseOverTarget& target) override {
    if (!second) return false;
    target.kind = 0;
    target.first = String(std::string_view("Take"));
    target.second = String(std::string_view("Lamp"));
    target.sprites = {3, 12};
    return true;
  }
  bool open = false;
};

class Marker final : public DestinationMarkerAppearance {
 public:
  void SetSprite(int32_t id) override { calls.push_back("sprite " + std::to_string(id)); }
  void SetModel(int32_t id) override { calls.push_back("model " + std::to_string(id)); }
  std::vector<std::string> calls;
};

class EventMachine : public OpsMachine {
 public:
  EventMachine() {
    RegisterEventTargetOperations(table_);
    BindEventTargetHosts({&targets, &marker});
  }
  ~EventMachine() { BindEventTargetHosts({}); }
  Targets targets;
  Marker marker;
};

TEST(EventTargetOperationsTest, EventObjects) {
  EventMachine ops;
  auto target = std::make_shared<SceneTarget>();
  // Empty slots: no name, no box, no camera view.
  ops.Run("GetEventEntityName", {});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{""});
  EXPECT_EQ(ops.Pushed("GetEventObjectScreenRect", {}), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(ops.Pushed("ProjectEventLocation", {5}), (std::vector<int32_t>{0, 0, -1}));

  ops.State().eventEntity = target;
  ops.State().eventLocation = target;
  ops.State().eventObject = target;
  ops.Run("GetEventEntityName", {});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"Hero"});
  for (const char* name : {"GetEventEntityScreenRect", "GetEventLocationScreenRect", "GetEventObjectScreenRect"}) {
    EXPECT_EQ(ops.Pushed(name, {}), (std::vector<int32_t>{1, 10, 20, 30, 40})) << name;
  }
  EXPECT_EQ(ops.Pushed("ProjectEventEntity", {5}), (std::vector<int32_t>{0, 5, 7}));
  EXPECT_EQ(ops.Pushed("ProjectEventLocation", {5}), (std::vector<int32_t>{0, 5, 7}));
  EXPECT_EQ(ops.Pushed("ProjectEventObject", {5}), (std::vector<int32_t>{256, 5, 7}));  // the tile's centre
  target->hasBox = false;
  target->hasView = false;
  EXPECT_EQ(ops.Pushed("GetEventEntityScreenRect", {}), (std::vector<int32_t>{0, 0, 0, 0, 0}));
  EXPECT_EQ(ops.Pushed("ProjectEventObject", {5}), (std::vector<int32_t>{0, 0, -1}));

  // The overhead text, with sprite keywords while the table is on; none
  // when the first chat mode filters it.
  ops.Run("GetEventEntityChatText", {});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"hello :)"});
  ops.game.chatMode1 = 2;
  ops.Run("GetEventEntityChatText", {});
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{""});
}

TEST(EventTargetOperationsTest, MouseOverTargetsAndMarker) {
  EventMachine ops;
  EXPECT_EQ(ops.Pushed("PushMouseOverTargetA", {}), std::vector<int32_t>{0});
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(ops.Pushed("PushMouseOverTargetB", {}), std::vector<int32_t>{5});  // kind 0 reads as 5
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"Take", "Lamp", "<sprite=3><sprite=12>"}));
  ops.targets.open = true;
  EXPECT_EQ(ops.Pushed("PushMouseOverTargetB", {}), std::vector<int32_t>{6});
  EXPECT_EQ(ops.Strings(), (std::vector<std::string>{"", "", ""}));

  ASSERT_EQ(ops.Run("SetDestinationMarkerAppearance", {4, 9}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("SetDestinationMarkerAppearance", {4, 9}), ScriptStatus::Continue);  // the stored ids
  ASSERT_EQ(ops.Run("SetDestinationMarkerAppearance", {-1, 9}), ScriptStatus::Continue);
  EXPECT_EQ(ops.marker.calls, (std::vector<std::string>{"sprite 4", "model 9", "sprite -1"}));
  EXPECT_EQ(DestinationMarkerSpriteId(), -1);
  EXPECT_EQ(DestinationMarkerModelId(), 9);
}

}  // namespace
}  // namespace hlx::test
