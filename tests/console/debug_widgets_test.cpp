/*
 * Exercises the debug widgets and the console snow without a window or a renderer. Tests set
 * layout fields such as track width, view size and row height by hand, where drawing would
 * otherwise supply them, then call the input handlers and read the fields back. Much of it checks
 * limits: empty ranges, empty lists, unmeasured sizes and positions outside a widget.
 */
#include <gtest/gtest.h>

#include "console/ConsoleSnow.h"
#include "console/DebugWidgets.h"

namespace hlx {
namespace {

std::shared_ptr<DebugFloatSlider> Slider(float minimum, float maximum, float step) {
  // The container is released on return, so the slider must work without a living parent.
  auto container = std::make_shared<DebugWidgetContainer>();
  return std::static_pointer_cast<DebugFloatSlider>(container->AddSlider("s", nullptr, minimum, maximum, step));
}

TEST(DebugSlider, SnapsInDecimalStepsAndNeverDividesByZero) {
  // Values snap to the nearest step: 0.125 at a step of 0.01 is 12.5 steps and rounds up to 0.13,
  // while 0.4 at 0.25 is 1.6 steps and becomes 0.5.
  struct Case {
    float minimum, maximum, step, in, want;
  } cases[] = {
      {1, 100, 1, 37.6f, 38},       {0, 1, 0.01f, 0.125f, 0.13f}, {0, 1, 0.25f, 0.4f, 0.5f},
      {0, 10, 0, 3.3f, 3.3f},        // a step of 0 has no grid
      {5, 5, 1, 7, 5},               // min = max: the step becomes 0
      {0, 100, 5, 1000, 100},        // clamped to the range
  };
  for (const Case& c : cases) {
    auto slider = Slider(c.minimum, c.maximum, c.step);
    slider->SetValue(c.in);
    EXPECT_NEAR(slider->value, c.want, 1e-4) << c.in << " step " << c.step;
    std::string text;
    slider->GetValueText(text);
    EXPECT_FALSE(text.empty());
  }
  // A step wider than the range is cut to the range, here from 5 to 1.
  EXPECT_EQ(Slider(0, 1, 5)->step, 1.0f);
  EXPECT_EQ(DebugFloatSlider::TrimmedNumber(2.5f), "2.5");
  EXPECT_EQ(DebugFloatSlider::TrimmedNumber(3.0f), "3");
  // A drag over a slider that was never measured (track of zero width).
  auto slider = Slider(0, 10, 1);
  // A pointer position is turned into a value relative to the track width, so zero must not be
  // divided by; the drag is consumed and the value stays put.
  slider->trackWidth = 0;
  slider->dragging = 1;
  EXPECT_TRUE(slider->OnMouseDrag(50, 0));
  EXPECT_EQ(slider->value, 0.0f);
}

TEST(DebugSlider, PostsValueChangesOnly) {
  int changes = 0;
  auto container = std::make_shared<DebugWidgetContainer>();
  auto slider = std::static_pointer_cast<DebugFloatSlider>(container->AddSlider(
      "s", [&](const WidgetEvent& e) { changes += e.type == WidgetEvent::kValueChanged; }, 0, 10, 1));
  slider->SetValue(4);
  // Setting the value it already has posts no second event.
  slider->SetValue(4);
  EXPECT_EQ(changes, 1);
}

TEST(DebugCheckBox, FollowsItsTargetAndValueText) {
  bool target = true;
  auto container = std::make_shared<DebugWidgetContainer>();
  // The box reads and writes the bool through this pointer, so the target must outlive it.
  auto box = container->AddCheckBox("Display Memory Usage", &target);
  EXPECT_EQ(box->GetBoolValue(), 1);
  // The trailing blank matters: "1 " is not "1" and counts as off.
  box->SetValueText("1 ");
  EXPECT_EQ(box->GetBoolValue(), 0);
  EXPECT_FALSE(target);
  box->OnMouseButton(true, 0, 0);
  box->OnMouseButton(false, 0, 0);
  EXPECT_TRUE(target);
  // The first refresh captures the default; a restore brings it back.
  box->RequestRefresh();
  box->SetValueText("0");
  EXPECT_FALSE(target);
  box->RestoreDefault();
  EXPECT_TRUE(target);
  std::map<std::string, std::string> values;
  container->GetValueTexts(values);
  // Values are keyed by the widget's label, so equal labels would share one entry.
  EXPECT_EQ(values["Display Memory Usage"], "1");
}

TEST(DebugListBox, KeysAndWheelStayWithinTheItems) {
  std::vector<std::string> items;
  for (int i = 0; i < 25; ++i) items.push_back("item" + std::to_string(i));
  DebugListBox list("Matches", items, 10);
  list.visibleRows = 10;
  // A height of 200 holds the 10 visible rows of 20.
  list.list = {0, 0, 100, 200};
  list.rowHeight = 20;
  list.firstVisible = 15;
  list.selected = 20;
  // Ten rows on from 20 would be 30, so the selection stops at the last index, 24. The first
  // visible row is already at its limit, 25 - 10 = 15.
  EXPECT_TRUE(list.OnKeyDown(0x4000004E));
  EXPECT_EQ(list.firstVisible, 15);
  EXPECT_EQ(list.selected, 24);
  EXPECT_TRUE(list.OnKeyDown(0x4000004A));
  EXPECT_EQ(list.selected, 0);
  EXPECT_EQ(list.firstVisible, 0);
  EXPECT_EQ(list.GetSelectedText(), "item0");
  // The text is taken as an index and clamped to the last item.
  list.SetValueText("999");
  EXPECT_EQ(list.selected, 24);
  EXPECT_TRUE(list.OnMouseWheel(10, 10, 1));
  EXPECT_FALSE(list.OnMouseWheel(500, 10, 1));
  DebugListBox empty("e", {}, 10);
  // With no items the key is still consumed and nothing gets selected.
  EXPECT_TRUE(empty.OnKeyDown(0x40000051));
  EXPECT_EQ(empty.GetSelectedText(), "");
}

TEST(DebugCanvas, DragScrollStaysWithinTheContent) {
  auto canvas = std::make_shared<DebugWidgetCanvas>(nullptr, nullptr);
  canvas->AddWidget(std::make_shared<DebugLabel>("x"));
  canvas->viewRight = canvas->viewBottom = 100;
  EXPECT_TRUE(canvas->OnMouseDown(50, 50));
  EXPECT_EQ(canvas->scrollDragging, 1);
  // The pointer moves 50 each way, but the scroll range is empty, so both offsets are clamped to
  // 0.
  EXPECT_TRUE(canvas->OnMouseDrag(0, 0));
  EXPECT_EQ(canvas->scrollX, 0);  // nothing measured: no room to scroll
  EXPECT_EQ(canvas->scrollY, 0);
  EXPECT_FALSE(canvas->OnMouseDown(500, 500));
}

TEST(ConsoleSnowTest, FirstStepSpawnsOneAndDipsFillFirst) {
  ConsoleSnow snow(1000);
  snow.Step(nullptr, 1000, 64, 100);
  EXPECT_EQ(snow.LiveCount(), 1);
  snow.piles.assign(5, 3);
  snow.piles[2] = 1;
  // Column 1 is 3 high and its neighbour only 1, so the unit slides into column 2.
  snow.AddSnow(1);
  EXPECT_EQ(snow.piles[2], 2);
  snow.AddSnow(2);
  EXPECT_EQ(snow.piles[2], 3);
  snow.AddSnow(2);
  EXPECT_EQ(snow.piles[2], 4);  // level ground: the unit stays where it fell
}

}  // namespace
}  // namespace hlx
