/*
 * Lays out, draws and routes mouse input through a tree of widgets, with the canvas on top. Each
 * frame the canvas refreshes widgets if needed, measures the root, fixes the view and scroll
 * range, then draws. Drawing leaves a rectangle in every container drawn, and later hover and
 * click tests read it, so a tree that has not been drawn cannot be hit properly. Rectangles are in
 * content coordinates: the canvas adds the scroll offsets to pointer positions on the way in and
 * its drawing helpers subtract them on the way out.
 */
#include "console/DebugWidget.h"

#include <algorithm>

#include "console/DebugWidgets.h"
#include "core/image/Colour.h"

namespace hlx {

// ---- DebugWidget ----

void DebugWidget::PostEvent(int32_t type) {
  // Without a callback no event is built. Otherwise the source reference taken below also keeps
  // the widget alive until the callback returns, even if the callback removes it from its
  // container.
  if (!callback) return;
  // A copy, so a callback that replaces or detaches its widget's callback
  // finishes on the one it was called through.
  Callback copy = callback;
  WidgetEvent event;
  // Gives a null source, where shared_from_this would throw, for a widget that no shared reference
  // owns.
  event.source = weak_from_this().lock();
  event.type = type;
  copy(event);
}

// The refresh event goes first, so a callback that pulls a bound value has done so before the
// default is captured. The flag makes this a one-time capture: later refreshes change the value
// but not the default.
void DebugWidget::RequestRefresh() {
  PostEvent(WidgetEvent::kRefresh);
  if (defaultsCaptured == 0) {
    CaptureDefault();
    defaultsCaptured = 1;
  }
}

void DebugWidget::RequestFocus() {
  if (auto c = canvas.lock()) c->SetFocus(shared_from_this());
}

// ---- DebugWidgetContainer ----

void DebugWidgetContainer::AddChild(const std::shared_ptr<DebugWidget>& child) {
  // The container must itself be held by a shared reference, because shared_from_this below throws
  // otherwise. The child gets the canvas the container has at this moment, so attach the container
  // to its canvas before filling it.
  if (!child) return;
  child->SetCanvas(canvas.lock());
  child->parent = std::static_pointer_cast<DebugWidgetContainer>(shared_from_this());
  children.push_back(child);
}

// Binds the box to target in both directions: a refresh copies the variable into the box, a value
// change writes it back. The variable must outlive the callback. With a null target the box starts
// unchecked and writes nowhere.
std::shared_ptr<DebugWidget> DebugWidgetContainer::AddCheckBox(const std::string& text, bool* target) {
  auto box = std::make_shared<DebugCheckBox>(text);
  box->value = box->saved = (target != nullptr && *target) ? 1 : 0;
  AddChild(box);
  // The callback is stored in the box itself, so capturing the shared reference would make the box
  // own itself and never be freed. The plain pointer is enough while the box lives.
  DebugCheckBox* raw = box.get();
  box->callback = [raw, target](const WidgetEvent& event) {
    if (target == nullptr) return;
    if (event.type == WidgetEvent::kRefresh) raw->SetBoolValue(*target ? 1 : 0);
    if (event.type == WidgetEvent::kValueChanged) *target = raw->GetBoolValue() != 0;
  };
  return box;
}

std::shared_ptr<DebugWidget> DebugWidgetContainer::AddSlider(const std::string& text, Callback sliderCallback,
                                                             float minimum, float maximum, float step) {
  auto slider = std::make_shared<DebugFloatSlider>(text);
  slider->minimum = minimum;
  slider->maximum = std::max(minimum, maximum);
  slider->step = std::min(maximum - minimum, step);
  slider->caption = text;
  slider->minText = DebugFloatSlider::TrimmedNumber(slider->minimum);
  slider->maxText = DebugFloatSlider::TrimmedNumber(slider->maximum);
  int32_t w = 0, h = 0;
  auto c = canvas.lock();
  // The size is taken once, here. Without a canvas or font the fixed 50 by 18 - 1 fallback stands
  // in, and it is not measured again later in this method.
  if (c && c->MeasureText(text, w, h)) {
    slider->captionWidth = w;
    slider->captionHeight = h + 5;
  } else {
    slider->captionWidth = 50;
    slider->captionHeight = 17;
  }
  AddChild(slider);
  slider->callback = std::move(sliderCallback);
  return slider;
}

// Children are detached before the list drops them, so a child still referenced elsewhere no
// longer holds its callback or what that captured.
void DebugWidgetContainer::Detach() {
  for (auto& child : children) child->Detach();
  children.clear();
  hoveredChild.reset();
  headerChild.reset();
  callback = nullptr;
}

// Sums children along the orientation (1 is a row, else a column) with a gap of 2 after each, and
// takes the largest across it. Two 50 by 15 children in a framed, unlabelled column give 50 by 34,
// then 58 by 42 with the frame. A 40 by 16 label raises that to 64 by 54. On failure the outputs
// and the stored width and height keep their old values.
bool DebugWidgetContainer::Measure(int32_t& outWidth, int32_t& outHeight) {
  int32_t cw = 0, ch = 0;
  if (expanded) {
    for (auto& child : children) {
      int32_t w = 0, h = 0;
      // One child that cannot be measured fails the whole container, and Draw then skips it
      // entirely.
      if (!child->Measure(w, h)) return false;
      if (orientation == 1) {
        cw += w + 2;
        ch = std::max(ch, h);
      } else {
        cw = std::max(cw, w);
        ch += h + 2;
      }
    }
  }
  if (headerChild) {
    int32_t w = 0, h = 0;
    if (headerChild->Measure(w, h)) {
      cw += w;
      ch = std::max(ch, h);
    }
  }
  int32_t w = 0, h = 0;
  if (label.empty()) {
    labelWidth = labelHeight = 0;
    if (framed && expanded) {
      w = cw + 8;
      h = ch + 8;
    } else {
      w = cw;
      h = ch;
    }
    if (w < 1) return false;
  } else {
    auto c = canvas.lock();
    if (!c || !c->MeasureText(label, labelWidth, labelHeight)) labelWidth = labelHeight = 0;
    const bool hasLabel = labelWidth > 0;
    if (framed && expanded) {
      w = std::max(cw + 8, hasLabel ? labelWidth + 24 : 0);
      h = ch + 8 + (hasLabel ? labelHeight / 2 + 4 : 0);
    } else {
      w = std::max(cw, hasLabel ? labelWidth + 24 : 0);
      h = ch + ((expanded && hasLabel) ? labelHeight / 2 + 4 : 0);
    }
  }
  if (h < 1) return false;
  width = outWidth = w;
  height = outHeight = h;
  return true;
}

void DebugWidgetContainer::Draw(int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  if (!Measure(w, h)) return;
  // Stored before the canvas check and used by the mouse handlers until the next draw or
  // ResetLayout.
  rect = {x + offsetX, y + offsetY, x + offsetX + width, y + offsetY + height};
  auto c = canvas.lock();
  if (!c) return;
  if (framed) {
    // The frame starts half a label height down, so its top edge runs behind the middle of the
    // label; a 16-pixel label moves it down 8. The fill behind the label then interrupts that
    // edge.
    const int32_t e = std::max(0, labelHeight / 2);
    if (expanded) {
      c->SetColour(0x303030FF, false);
      c->FillRect(x, y + e, rect.right - rect.left - 2, rect.bottom - rect.top - e - 2);
      c->SetColour(0x808080FF, false);
      c->DrawBevel(x, y + e, rect.right - rect.left - 2, rect.bottom - rect.top - e - 2, false);
    }
    if (headerChild) {
      headerChild->Draw(x, y);
      int32_t hw = 0, hh = 0;
      if (headerChild->Measure(hw, hh)) x += hw;
    }
    if (labelWidth > 0) {
      c->SetColour(0x303030FF, false);
      c->FillRect(x + 6, y, labelWidth + 4, labelHeight);
      c->SetColour(0xC0C0C0FF, false);
      c->DrawText(x + 6, y, label, textFlag);
      y += labelHeight;
    } else {
      y += 4;
    }
    x += 4;
  }
  if (!expanded) return;
  for (auto& child : children) {
    int32_t cw = 0, ch = 0;
    const bool measured = child->Measure(cw, ch);
    child->Draw(x, y);
    if (!measured) continue;
    if (orientation == 1) {
      x += cw + 2;
    } else {
      y += ch + 2;
    }
  }
}

// Keeps at most one hovered child: the old one is told to leave before the new one is entered. The
// header is tested before the children, and the first child containing the point wins.
bool DebugWidgetContainer::OnMouseMove(float x, float y) {
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  if (!rect.Contains(ix, iy)) return false;
  auto take = [&](const std::shared_ptr<DebugWidget>& child) {
    if (hoveredChild && hoveredChild != child) hoveredChild->SetHovered(false);
    hoveredChild = child;
    child->SetHovered(true);
    return child->OnMouseMove(x, y);
  };
  if (headerChild && headerChild->rect.Contains(ix, iy)) return take(headerChild);
  if (expanded) {
    for (auto& child : children) {
      if (child->rect.Contains(ix, iy)) return take(child);
      if (child == hoveredChild) {
        child->SetHovered(false);
        hoveredChild.reset();
      }
    }
  }
  if (hoveredChild) {
    hoveredChild->SetHovered(false);
    hoveredChild.reset();
  }
  return false;
}

// Only leaving is passed down; entering a child is decided by OnMouseMove, which knows the
// position.
void DebugWidgetContainer::SetHovered(bool value) {
  hovered = value ? 1 : 0;
  if (!value && expanded) {
    for (auto& child : children) child->SetHovered(false);
  }
}

// Offers the button to the header, then to the children in order, until one accepts. An accepted
// release activates the child's callback first and the container's own second. If nobody accepts,
// focus is dropped and false lets the canvas start a scroll drag on a press.
bool DebugWidgetContainer::OnMouseButton(bool down, float x, float y) {
  const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
  if (!rect.Contains(ix, iy)) return false;
  auto offer = [&](const std::shared_ptr<DebugWidget>& child) -> bool {
    if (!child->rect.Contains(ix, iy) || !child->OnMouseButton(down, x, y)) return false;
    if (!down) {
      // The container names itself as the source of the activation.
      if (child->callback) {
        // Built by hand because the child's PostEvent would name the child as source. The callback
        // is copied since it may replace itself while running.
        WidgetEvent event{shared_from_this(), WidgetEvent::kActivated};
        auto copy = child->callback;
        copy(event);
      }
      PostEvent(WidgetEvent::kActivated);
    }
    return true;
  };
  if (headerChild && offer(headerChild)) return true;
  if (expanded) {
    // A copy: a callback may change the children.
    auto snapshot = children;
    for (auto& child : snapshot) {
      if (offer(child)) return true;
    }
    PostEvent(WidgetEvent::kActivated);
  }
  if (auto c = canvas.lock()) c->ClearFocus();
  return false;
}

// Children refresh first, so the container's own refresh callback sees their new values.
void DebugWidgetContainer::RequestRefresh() {
  for (auto& child : children) child->RequestRefresh();
  DebugWidget::RequestRefresh();
}
void DebugWidgetContainer::CaptureDefault() {
  for (auto& child : children) child->CaptureDefault();
}
void DebugWidgetContainer::RestoreDefault() {
  for (auto& child : children) child->RestoreDefault();
}
void DebugWidgetContainer::Notify() {
  for (auto& child : children) child->Notify();
}
void DebugWidgetContainer::ResetLayout() {
  for (auto& child : children) child->ResetLayout();
  DebugWidget::ResetLayout();
}

void DebugWidgetContainer::SetCanvas(const std::shared_ptr<DebugWidgetCanvas>& target) {
  canvas = target;
  if (headerChild) headerChild->SetCanvas(target);
}

// Looks at direct children only, and sets each one whose label equals a key. The answer is that of
// the last match, or false when no label matched.
bool DebugWidgetContainer::SetValueTexts(const std::map<std::string, std::string>& values) {
  bool result = false;
  for (const auto& [key, value] : values) {
    for (auto& child : children) {
      if (child->label == key) result = child->SetValueText(value);
    }
  }
  return result;
}

void DebugWidgetContainer::GetValueTexts(std::map<std::string, std::string>& values) {
  // Indexing creates an entry for every child, so one that supplies no text still appears, with an
  // empty string unless the map already held its label. Children sharing a label share one entry.
  for (auto& child : children) child->GetValueText(values[child->label]);
}

// ---- DebugWidgetCanvas ----

void DebugWidgetCanvas::SetRoot(std::shared_ptr<DebugWidgetContainer> container) {
  root = std::move(container);
  if (root) root->SetCanvas(shared_from_this());
}

void DebugWidgetCanvas::AddWidget(const std::shared_ptr<DebugWidget>& widget) {
  // The first widget creates an unlabelled root on demand. Setting the canvas again covers a root
  // assigned directly to the public field, and must precede AddChild, which copies it to the
  // child.
  if (!root) SetRoot(std::make_shared<DebugWidgetContainer>());
  root->SetCanvas(shared_from_this());
  root->AddChild(widget);
}

bool DebugWidgetCanvas::ContentSize(int32_t& outWidth, int32_t& outHeight) {
  return root && HasFont() && root->Measure(outWidth, outHeight);
}

void DebugWidgetCanvas::Draw(int32_t x, int32_t y, int32_t maxWidth, int32_t maxHeight) {
  if (!HasFont() || !root) return;
  const uint64_t frame = frameCounter != nullptr ? *frameCounter : 0;
  // Refreshes on the first draw and after a gap in drawing: if the last draw was in frame 100,
  // frame 101 does not refresh but 102 does. With no frame counter the frame stays 0, so just the
  // first draw refreshes.
  if (!drawnOnce || frame > lastRefreshFrame + 1) root->RequestRefresh();
  if (captureDefaultsPending) {
    root->CaptureDefault();
    captureDefaultsPending = 0;
  }
  viewLeft = x;
  viewTop = y;
  viewRight = x + maxWidth;
  viewBottom = y + maxHeight;
  lastRefreshFrame = frame;
  drawnOnce = true;
  int32_t w = 0, h = 0;
  if (!root->Measure(w, h)) return;
  // The view shrinks to the content before ClampScroll, which derives its range from these edges.
  viewRight = std::min(viewRight, x + w);
  viewBottom = std::min(viewBottom, y + h);
  ClampScroll();
  const int32_t vh = viewHeight != -1 ? viewHeight : std::min(h, maxHeight);
  const int32_t vw = viewWidth != -1 ? viewWidth : std::min(w, maxWidth);
  const SurfaceClip previous = surface->GetClip();
  surface->SetClip({x, y, vw, vh});
  if ((background & 0xFF) != 0) surface->FillRect(x, y, vw, vh, background);
  root->Draw(x, y);
  if (showScrollBars) {
    if (vh < h) {
      const int32_t r = viewWidth != -1 ? viewLeft + viewWidth : viewRight;
      // The offsets are added because DrawScrollBar subtracts them again; the bar thus stays fixed
      // to the view while the content moves.
      DrawScrollBar(viewRight - 1 + scrollX, y + scrollY, r - 1 + scrollX, y + vh + scrollY, true, h, vh, scrollY);
    }
    if (vw < w) {
      const int32_t b = viewHeight != -1 ? viewTop + viewHeight : viewBottom;
      DrawScrollBar(x + scrollX, viewBottom - 1 + scrollY, x + vw + scrollX, b - 1 + scrollY, false, w, vw, scrollX);
    }
  }
  surface->SetClip(previous);
}

void DebugWidgetCanvas::ClampScroll() {
  int32_t w = 0, h = 0;
  if (!root || !root->Measure(w, h)) {
    scrollX = scrollY = 0;
    return;
  }
  // Content 300 wide in a view of 100 allows 0 to 200. Content smaller than the view gives an
  // upper bound of 0, keeping the clamp range valid.
  scrollX = std::clamp(scrollX, 0, std::max(0, w - ViewExtentX()));
  scrollY = std::clamp(scrollY, 0, std::max(0, h - ViewExtentY()));
}

// Tells the old widget before the new one, then scrolls the new one into view. With viewBottom
// 200, no scroll and a widget ending at 250, scrollY becomes 64, placing its bottom edge at 186,
// before clamping to the content.
void DebugWidgetCanvas::SetFocus(const std::shared_ptr<DebugWidget>& widget) {
  auto current = focus.lock();
  if (current == widget) return;
  if (current) current->SetFocused(false);
  focus = widget;
  if (!widget) return;
  widget->SetFocused(true);
  const WidgetRect& r = widget->rect;
  // Left and right both 0 mean the widget has no layout yet, or it was reset, so there is no
  // position to scroll to.
  if (r.left == 0 && r.right == 0) return;
  if (r.right - scrollX >= viewRight - 3) scrollX = r.right - viewRight + 14;
  if (viewLeft + 3 >= r.left - scrollX) scrollX = r.left - 14;
  if (r.bottom - scrollY >= viewBottom - 3) scrollY = r.bottom - viewBottom + 14;
  if (viewTop + 3 >= r.top - scrollY) scrollY = r.top - 14;
  ClampScroll();
}

void DebugWidgetCanvas::ClearFocus() {
  if (auto current = focus.lock()) current->SetFocused(false);
  focus.reset();
}

bool DebugWidgetCanvas::WantsKeyboard() {
  auto current = focus.lock();
  return current && current->WantsKeyboard();
}

bool DebugWidgetCanvas::ViewContains(float x, float y) const {
  const int32_t right = viewWidth != -1 ? viewLeft + viewWidth : viewRight;
  const int32_t bottom = viewHeight != -1 ? viewTop + viewHeight : viewBottom;
  return x >= static_cast<float>(viewLeft) && x <= static_cast<float>(right) && y >= static_cast<float>(viewTop) &&
         y <= static_cast<float>(bottom);
}

bool DebugWidgetCanvas::OnMouseMove(float x, float y) {
  if (!root) return false;
  const float sx = x + static_cast<float>(scrollX), sy = y + static_cast<float>(scrollY);
  if (ViewContains(x, y) && root->rect.Contains(static_cast<int32_t>(sx), static_cast<int32_t>(sy))) {
    root->SetHovered(true);
    root->OnMouseMove(sx, sy);
    return true;
  }
  root->SetHovered(false);
  return false;
}

// Any press inside the view counts as handled. One that no widget accepts starts a scroll drag,
// whose positions are kept in view coordinates, without the scroll offsets.
bool DebugWidgetCanvas::OnMouseDown(float x, float y) {
  scrollDragging = 0;
  if (!root || !ViewContains(x, y)) {
    ClearFocus();
    return false;
  }
  if (!root->OnMouseButton(true, x + static_cast<float>(scrollX), y + static_cast<float>(scrollY))) {
    scrollDragging = 1;
    lastMouseX = x;
    lastMouseY = y;
  }
  return true;
}

// The release goes to the focused widget wherever the pointer is, not down the tree; if it is
// refused, focus is dropped.
bool DebugWidgetCanvas::OnMouseUp(float x, float y) {
  auto current = focus.lock();
  if (!current || !current->OnMouseButton(false, x + static_cast<float>(scrollX), y + static_cast<float>(scrollY))) {
    ClearFocus();
    return false;
  }
  return true;
}

bool DebugWidgetCanvas::OnMouseDrag(float x, float y) {
  if (scrollDragging) {
    // Previous minus current makes the content follow the pointer: dragging from 100 to 90 adds 10
    // to the offset.
    scrollX += static_cast<int32_t>(lastMouseX - x);
    scrollY += static_cast<int32_t>(lastMouseY - y);
    ClampScroll();
    lastMouseX = x;
    lastMouseY = y;
    return true;
  }
  auto current = focus.lock();
  return current && current->OnMouseDrag(x + static_cast<float>(scrollX), y + static_cast<float>(scrollY));
}

bool DebugWidgetCanvas::OnMouseWheel(float x, float y, float delta) {
  if (!ViewContains(x, y)) return false;
  const float sx = x + static_cast<float>(scrollX), sy = y + static_cast<float>(scrollY);
  auto current = focus.lock();
  if (current && current->rect.Contains(static_cast<int32_t>(sx), static_cast<int32_t>(sy)) &&
      current->OnMouseWheel(sx, sy, delta)) {
    return true;
  }
  // A positive delta moves towards the top. The event counts as handled even when the clamp leaves
  // the offset unchanged.
  scrollY -= static_cast<int32_t>(20.0f * delta);
  ClampScroll();
  return true;
}

int32_t DebugWidgetCanvas::LineHeight() const {
  if (!HasFont()) return 15;
  return std::max(surface->Ascent() + surface->Descent(), 15);
}

int32_t DebugWidgetCanvas::BaselineOffset() const { return HasFont() ? surface->VerticalOffset() : 0; }

void DebugWidgetCanvas::DrawText(int32_t x, int32_t y, const std::string& text, uint8_t) {
  if (text.empty() || !HasFont()) return;
  surface->DrawText(x - scrollX, y - textOffsetY - scrollY, text, colour, shadowColour, true, 0);
}

bool DebugWidgetCanvas::MeasureText(const std::string& text, int32_t& outWidth, int32_t& outLineHeight) const {
  if (!HasFont()) return false;
  outWidth = surface->MeasureWidth(text, true);
  outLineHeight = surface->Ascent() + surface->Descent();
  return true;
}

void DebugWidgetCanvas::FillRect(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (surface != nullptr) surface->FillRect(x - scrollX, y - scrollY, w, h, colour);
}

// Shades derive from the current colour, so SetColour comes first. The dark edges lie at x + w and
// y + h, one pixel beyond the given size; inverted swaps the shades.
void DebugWidgetCanvas::DrawBevel(int32_t x, int32_t y, int32_t w, int32_t h, bool inverted) {
  if (surface == nullptr) return;
  uint32_t light = ScaleColour(colour, 1.2f);
  uint32_t dark = ScaleColour(colour, 0.6f);
  if (inverted) std::swap(light, dark);
  x -= scrollX;
  y -= scrollY;
  surface->FillRect(x, y, w, 1, light);
  surface->FillRect(x, y, 1, h, light);
  surface->FillRect(x, y + h, w + 1, 1, dark);
  surface->FillRect(x + w, y, 1, h, dark);
}

void DebugWidgetCanvas::DrawScrollBar(int32_t fromX, int32_t fromY, int32_t toX, int32_t toY, bool vertical,
                                      int32_t content, int32_t view, int32_t position) {
  // Returning when the view holds all the content also keeps both divisors below above zero.
  if (surface == nullptr || view >= content || content <= 0) return;
  fromX -= scrollX;
  toX -= scrollX;
  fromY -= scrollY;
  toY -= scrollY;
  surface->FillRect(fromX, fromY, toX - fromX, toY - fromY, 0x000000FF);
  const int32_t track = vertical ? toY - fromY : toX - fromX;
  // Content 400, view 100 and a track of 100 give a thumb of 25. At the last position, 300, its
  // offset is 75, so it ends exactly at the track's end. The 64-bit products avoid overflow.
  const int32_t thumb = static_cast<int32_t>(static_cast<int64_t>(view) * track / content);
  const int32_t offset = static_cast<int32_t>(static_cast<int64_t>(track - thumb) * position / (content - view));
  if (vertical) {
    surface->FillRect(fromX, fromY + offset, toX - fromX, thumb, 0xFFFFFFFF);
  } else {
    surface->FillRect(fromX + offset, fromY, thumb, toY - fromY, 0xFFFFFFFF);
  }
}

// The colour stays in force for later text, fills and bevels until it is set again.
void DebugWidgetCanvas::SetColour(uint32_t value, bool brighten) { colour = brighten ? ScaleColour(value, 1.4f) : value; }

}  // namespace hlx
