// DebugLabel, DebugButton, DebugCheckBox, DebugFloatSlider and DebugListBox:
// the concrete widgets of the developer toolkit (see DebugWidget.h).
//
// Each draws through its canvas and posts WidgetEvents (1 refresh, 2
// activated, 3 value changed). The slider snaps in decimal fixed point; a
// range of zero width or a step of 0 leaves the value at the range's minimum
// instead of dividing by zero. The list box keeps its selection and first
// visible row within the items. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "console/DebugWidget.h"

namespace hlx {

// The held-key table the widgets read modifiers from (set by the wiring;
// without one no key counts as held).
using HeldKeyQuery = bool (*)(int32_t key);
void SetHeldKeyQuery(HeldKeyQuery query);
bool KeyHeld(int32_t key);

class DebugLabel final : public DebugWidget {
 public:
  explicit DebugLabel(std::string text = {}) : DebugWidget(kLabel, std::move(text)) {}
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  bool OnMouseButton(bool, float, float) override { return false; }
  bool OnMouseMove(float, float) override { return false; }

  uint8_t growOnly = 0;
  int32_t maxWidth = 0;  // below 1: one unwrapped line
};

class DebugButton final : public DebugWidget {
 public:
  explicit DebugButton(std::string text) : DebugWidget(kButton, std::move(text)) {}
  void SetFocused(bool focused) override {
    if (!focused) pressed = 0;
  }
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  bool OnMouseButton(bool down, float x, float y) override;
  bool OnMouseDrag(float x, float y) override;
  bool OnMouseMove(float, float) override { return true; }

  uint8_t pressed = 0;
  int32_t fixedWidth = -1;
  int32_t textX = 0;
};

class DebugToggle : public DebugWidget {
 public:
  DebugToggle(int32_t kind, std::string text) : DebugWidget(kind, std::move(text)) {}
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  void CaptureDefault() override { saved = value; }
  int32_t GetBoolValue() override { return value; }
  void SetBoolValue(int32_t v) override { value = v != 0 ? 1 : 0; }
  bool SetValueText(const std::string& text) override;
  void GetValueText(std::string& text) override { text.assign(1, value != 0 ? '1' : '0'); }
  virtual void DrawBox(int32_t x, int32_t y) = 0;

  uint8_t value = 0;
  uint8_t saved = 0;
};

class DebugCheckBox final : public DebugToggle {
 public:
  explicit DebugCheckBox(std::string text) : DebugToggle(kCheckBox, std::move(text)) {}
  bool OnMouseButton(bool down, float x, float y) override;
  bool OnMouseMove(float, float) override { return true; }
  void RestoreDefault() override;
  void DrawBox(int32_t x, int32_t y) override;
};

class DebugFloatSlider final : public DebugWidget {
 public:
  explicit DebugFloatSlider(std::string text) : DebugWidget(kFloatSlider, std::move(text)) {}
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  bool OnMouseButton(bool down, float x, float y) override;
  bool OnMouseDrag(float x, float y) override;
  bool OnMouseMove(float x, float y) override;
  void CaptureDefault() override { saved = value; }
  void RestoreDefault() override;
  bool SetValueText(const std::string& text) override;
  void GetValueText(std::string& text) override { text = TrimmedNumber(value); }
  virtual void SnapValue(float v);
  void SetValue(float v);
  // "%f" with trailing zeros and then a trailing point removed.
  static std::string TrimmedNumber(float v);

  float shiftDivisor = 4.0f, altMultiplier = 4.0f;
  int32_t trackGap = 3;
  float trackHeightFactor = 0.75f, handleWidthFactor = 0.5f;
  int32_t handleOffset = 0, handleWidth = 7, handleHeight = 20, trackWidth = 250, trackHeight = 10;
  WidgetRect track, handle;
  std::string caption, minText, maxText, valueText;
  int32_t captionWidth = 50, captionHeight = 12;
  float value = 1.5f, rawValue = 1.5f, saved = 0.0f;
  float minimum = 0.0f, maximum = 0.0f, step = 0.0f;
  float valuePerPixel = 0.01f, lastMouseX = 0.0f;
  uint8_t handleHovered = 0, dragging = 0;
};

class DebugListBox final : public DebugWidget {
 public:
  DebugListBox(std::string text, std::vector<std::string> items, int32_t maxVisibleRows)
      : DebugWidget(kListBox, std::move(text)), items(std::move(items)), maxVisibleRows(maxVisibleRows) {}
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  bool OnMouseButton(bool down, float x, float y) override;
  bool OnMouseDrag(float x, float y) override;
  bool OnMouseMove(float x, float y) override;
  bool OnMouseWheel(float x, float y, float delta) override;
  int32_t GetSelectedIndex() override { return selected; }
  std::string GetSelectedText() override;
  bool SetValueText(const std::string& text) override;
  void GetValueText(std::string& text) override { text = std::to_string(selected); }
  bool OnKeyDown(int32_t key) override;
  bool WantsKeyboard() override { return true; }
  void EnsureVisible();
  void SelectAt(float x, float y);

  std::vector<std::string> items;
  int32_t maxVisibleRows;
  int32_t selected = -1;
  int32_t lastNotified = -1;
  int32_t firstVisible = 0;
  int32_t labelHeight = 0, labelWidth = 0;
  int32_t visibleRows = 0;
  int32_t rowHeight = 0;
  int32_t activatedIndex = -1;
  WidgetRect list;
  float dragAccumulator = 0.0f, lastMouseY = 0.0f;
  uint8_t buttonDown = 0, dragScrolled = 0;
};

}  // namespace hlx
