// DebugWidget, DebugWidgetContainer and DebugWidgetCanvas: the retained-mode
// widget toolkit of the developer panels (the console's completion pop-up and
// the overlays' option panels).
//
// Widgets are shared references; each keeps a weak reference to itself so it
// can name itself as the source of an event, and weak references to its
// canvas and parent. A container owns its children; the canvas owns the root
// container and keeps the focus as a weak reference, so a destroyed widget
// needs no notification. User actions post a WidgetEvent to the widget's
// stored callback; Detach breaks the cycles a callback may hold.
//
// Bounds: every size and scroll offset is clamped to its content, so an
// empty or shrunken tree never scrolls out of range. Main thread only: input
// arrives on the main thread, so an event's callback runs at once there.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "console/DeveloperDrawSurface.h"

namespace hlx {

class DebugWidget;
class DebugWidgetCanvas;
class DebugWidgetContainer;

struct WidgetEvent {
  static constexpr int32_t kRefresh = 1;
  static constexpr int32_t kActivated = 2;
  static constexpr int32_t kValueChanged = 3;
  std::shared_ptr<DebugWidget> source;
  int32_t type = 0;
};

struct WidgetRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Contains(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

class DebugWidget : public std::enable_shared_from_this<DebugWidget> {
 public:
  using Callback = std::function<void(const WidgetEvent&)>;

  static constexpr int32_t kLabel = 1;
  static constexpr int32_t kButton = 2;
  static constexpr int32_t kContainer = 3;
  static constexpr int32_t kCheckBox = 5;
  static constexpr int32_t kListBox = 7;
  static constexpr int32_t kFloatSlider = 10;

  explicit DebugWidget(int32_t kind, std::string label = {}) : kind(kind), label(std::move(label)) {}
  virtual ~DebugWidget() = default;

  virtual void Detach() { callback = nullptr; }
  virtual void SetFocused(bool) {}
  virtual void Draw(int32_t x, int32_t y) = 0;
  virtual bool Measure(int32_t& outWidth, int32_t& outHeight) = 0;
  virtual bool OnMouseButton(bool down, float x, float y) = 0;
  virtual bool OnMouseDrag(float, float) { return false; }
  virtual bool OnMouseMove(float x, float y) = 0;
  virtual bool OnMouseWheel(float, float, float) { return false; }
  virtual void RequestRefresh();
  virtual void CaptureDefault() {}
  virtual void RestoreDefault() {}
  virtual void Notify() {}
  virtual void ResetLayout() {
    width = height = 0;
    rect = {};
  }
  virtual int32_t GetBoolValue() { return 0; }
  virtual void SetBoolValue(int32_t) {}
  virtual std::string GetLabel() { return label; }
  virtual int32_t GetSelectedIndex() { return -1; }
  virtual std::string GetSelectedText() { return {}; }
  virtual bool SetValueText(const std::string&) { return true; }
  virtual void GetValueText(std::string&) {}
  virtual bool OnTextInput(uint32_t) { return false; }
  virtual bool OnKeyDown(int32_t) { return false; }
  virtual bool OnKeyUp(int32_t) { return false; }
  virtual bool WantsKeyboard() { return false; }
  virtual void SetHovered(bool value) { hovered = value ? 1 : 0; }
  virtual void SetCanvas(const std::shared_ptr<DebugWidgetCanvas>& target) { canvas = target; }

  // Hands the event to the callback; nothing without one.
  void PostEvent(int32_t type);
  void RequestFocus();
  std::shared_ptr<DebugWidgetCanvas> Canvas() const { return canvas.lock(); }

  int32_t offsetX = 0, offsetY = 0;
  int32_t kind;
  int32_t width = 0, height = 0;
  std::string label;
  std::weak_ptr<DebugWidgetCanvas> canvas;
  std::weak_ptr<DebugWidgetContainer> parent;
  WidgetRect rect;
  Callback callback;
  int32_t hovered = 0;
  uint8_t defaultsCaptured = 0;
  uint8_t textFlag = 0;
};

class DebugWidgetContainer : public DebugWidget {
 public:
  explicit DebugWidgetContainer(std::string label = {}) : DebugWidget(kContainer, std::move(label)) {}

  void AddChild(const std::shared_ptr<DebugWidget>& child);
  std::shared_ptr<DebugWidget> AddCheckBox(const std::string& label, bool* target);
  std::shared_ptr<DebugWidget> AddSlider(const std::string& label, Callback sliderCallback, float minimum,
                                         float maximum, float step);
  virtual void SetOrientation(int32_t value) { orientation = value; }
  // Empties the layout of every child and of the container itself.
  void ResetChildren() { ResetLayout(); }

  void Detach() override;
  void Draw(int32_t x, int32_t y) override;
  bool Measure(int32_t& outWidth, int32_t& outHeight) override;
  bool OnMouseButton(bool down, float x, float y) override;
  bool OnMouseMove(float x, float y) override;
  void RequestRefresh() override;
  void CaptureDefault() override;
  void RestoreDefault() override;
  void Notify() override;
  void ResetLayout() override;
  void SetHovered(bool value) override;
  void SetCanvas(const std::shared_ptr<DebugWidgetCanvas>& target) override;
  bool SetValueTexts(const std::map<std::string, std::string>& values);
  void GetValueTexts(std::map<std::string, std::string>& values);

  std::list<std::shared_ptr<DebugWidget>> children;
  std::shared_ptr<DebugWidget> hoveredChild;
  int32_t labelWidth = 0, labelHeight = 0;
  std::shared_ptr<DebugWidget> headerChild;
  int32_t orientation = 0;
  uint8_t framed = 1;
  uint8_t expanded = 1;
};

class DebugWidgetCanvas : public std::enable_shared_from_this<DebugWidgetCanvas> {
 public:
  // surface: the drawing and font services (not owned; may be null: nothing draws).
  // frameCounter: the application's frame number, read by Draw (may be null).
  DebugWidgetCanvas(DeveloperDrawSurface* surface, const uint64_t* frameCounter)
      : surface(surface), frameCounter(frameCounter) {}

  void SetRoot(std::shared_ptr<DebugWidgetContainer> container);
  void AddWidget(const std::shared_ptr<DebugWidget>& widget);
  void Draw(int32_t x, int32_t y, int32_t maxWidth, int32_t maxHeight);
  // Size of the root, false when it cannot be measured.
  bool ContentSize(int32_t& outWidth, int32_t& outHeight);
  void SetFocus(const std::shared_ptr<DebugWidget>& widget);
  void ClearFocus();
  bool WantsKeyboard();
  std::shared_ptr<DebugWidget> Focus() const { return focus.lock(); }
  bool OnMouseMove(float x, float y);
  bool OnMouseDown(float x, float y);
  bool OnMouseUp(float x, float y);
  bool OnMouseDrag(float x, float y);
  // The wheel: the focused widget under the pointer first, else the content
  // scrolls 20 pixels per notch. True when the point lies in the view.
  bool OnMouseWheel(float x, float y, float delta);
  bool ViewContains(float x, float y) const;
  void ScrollToTop() { scrollX = scrollY = 0; }

  // Drawing helpers; positions are shifted by the scroll offsets.
  bool HasFont() const { return surface != nullptr && surface->HasFont(); }
  int32_t LineHeight() const;
  int32_t BaselineOffset() const;
  void DrawText(int32_t x, int32_t y, const std::string& text, uint8_t flag);
  bool MeasureText(const std::string& text, int32_t& outWidth, int32_t& outLineHeight) const;
  void FillRect(int32_t x, int32_t y, int32_t w, int32_t h);
  void DrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, bool inverted);
  void DrawScrollBar(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, bool vertical, int32_t content,
                     int32_t view, int32_t position);
  void SetTextColour(bool highlight) { colour = highlight ? 0xFFFFFFFFu : 0xC0C0C0FFu; }
  void SetFrameColour(bool highlight) { colour = highlight ? 0xB3B3B3FFu : 0x808080FFu; }
  void SetColour(uint32_t value, bool brighten);

  std::shared_ptr<DebugWidgetContainer> root;
  std::weak_ptr<DebugWidget> focus;
  DeveloperDrawSurface* surface;
  const uint64_t* frameCounter;
  int32_t textOffsetY = 0;
  uint64_t lastRefreshFrame = 0;
  int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
  uint8_t scrollDragging = 0;
  float lastMouseX = 0.0f, lastMouseY = 0.0f;
  int32_t scrollY = 0, scrollX = 0;
  int32_t viewWidth = -1, viewHeight = -1;
  uint32_t colour = 0xFFFFFFFF;
  uint32_t shadowColour = 0x20202080;
  uint32_t background = 0;  // filled behind the content when its alpha is not 0
  uint8_t showScrollBars = 1;
  uint8_t captureDefaultsPending = 1;
  bool drawnOnce = false;

 private:
  int32_t ViewExtentX() const { return viewWidth != -1 ? viewWidth : viewRight - viewLeft; }
  int32_t ViewExtentY() const { return viewHeight != -1 ? viewHeight : viewBottom - viewTop; }
  void ClampScroll();
};

}  // namespace hlx
