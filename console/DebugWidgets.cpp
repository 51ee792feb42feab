/*
 * Sizes, draws and handles input for the toolkit's widgets. Measure computes a widget's size and
 * stores it; Draw then places that stored size and records the rectangles that the slider, the
 * list box and the button's drag later test the pointer against, so input depends on an earlier
 * Draw. Handlers change the widget's state and report it through PostEvent. The canvas is fetched
 * again in each call and may be missing, in which case drawing stops and sizes keep their last
 * values or Measure fails.
 */
#include "console/DebugWidgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hlx {

namespace {
HeldKeyQuery gHeldKeyQuery = nullptr;  // main thread only, set once by the wiring

// Centres text vertically in a box: with y 100, h 20 and a baseline offset of 6 the result is 100
// + 10 - 6 + 2 = 106.
int32_t TextY(const DebugWidgetCanvas& canvas, int32_t y, int32_t h) { return y + h / 2 - canvas.BaselineOffset() + 2; }
}  // namespace

void SetHeldKeyQuery(HeldKeyQuery query) { gHeldKeyQuery = query; }
bool KeyHeld(int32_t key) { return gHeldKeyQuery != nullptr && gHeldKeyQuery(key); }

// ---- DebugLabel ----

bool DebugLabel::Measure(int32_t& outWidth, int32_t& outHeight) {
  auto c = Canvas();
  if (c && c->HasFont()) {
    int32_t w = c->surface->MeasureWidth(label, true);
    int32_t h = c->LineHeight();
    // Wrapping starts only when the single line is wider than maxWidth; the width is then capped
    // and the height becomes that of the wrapped text.
    if (maxWidth > 0 && maxWidth < w) {
      w = maxWidth;
      int32_t rows = 0;
      c->surface->MeasureWrapped(label, maxWidth, c->LineHeight(), true, rows, h);
    }
    // With growOnly set the label keeps its largest size so far: 120 wide, then a text of 80,
    // stays 120.
    if (growOnly) {
      width = std::max(width, w);
      height = std::max(height, h);
    } else {
      width = w;
      height = h;
    }
  }
  outWidth = width;
  outHeight = height;
  return width >= 1 || height >= 1;
}

void DebugLabel::Draw(int32_t x, int32_t y) {
  rect = {x, y, x + width, y + height};
  auto c = Canvas();
  if (!c || !c->HasFont()) return;
  c->SetTextColour(hovered != 0);
  if (maxWidth < 1) {
    c->DrawText(x + offsetX, TextY(*c, y, height), label, textFlag);
  } else {
    // This call goes straight to the surface rather than through the canvas, so the canvas scroll
    // has to be subtracted here.
    c->surface->DrawTextBox(x + offsetX - c->scrollX, y - c->scrollY, maxWidth, height, c->LineHeight(), label,
                            c->colour, c->shadowColour, true);
  }
}

// ---- DebugButton ----

bool DebugButton::Measure(int32_t& outWidth, int32_t& outHeight) {
  auto c = Canvas();
  int32_t w = 0, lh = 0;
  if (!c || !c->MeasureText(label, w, lh)) return false;
  // A fixedWidth of -1 fits the button to its text; otherwise the text is centred, so a width of
  // 100 with 40 pixels of text gives textX 30.
  if (fixedWidth == -1) {
    textX = 2;
    width = w + 8;
  } else {
    textX = (fixedWidth - w) / 2;
    width = fixedWidth;
  }
  height = c->LineHeight() + 4;
  outWidth = width;
  outHeight = height;
  return true;
}

void DebugButton::Draw(int32_t x, int32_t y) {
  rect = {x, y, x + width, y + height};
  auto c = Canvas();
  if (!c) return;
  c->SetFrameColour(hovered != 0);
  c->FillRect(x, y, width, height);
  c->DrawBevel(x, y, width, height, pressed != 0);
  c->SetTextColour(hovered != 0);
  const int32_t shift = pressed ? 1 : 0;
  c->DrawText(x + offsetX + textX + shift, TextY(*c, y, height) + shift, label, textFlag);
}

bool DebugButton::OnMouseButton(bool down, float, float) {
  // A press only takes the focus; the activation is posted on release, before the focus is given
  // up.
  pressed = down ? 1 : 0;
  if (down) {
    RequestFocus();
    return true;
  }
  PostEvent(WidgetEvent::kActivated);
  if (auto c = Canvas()) c->ClearFocus();
  return true;
}

bool DebugButton::OnMouseDrag(float x, float y) {
  pressed = rect.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y)) ? 1 : 0;
  return true;
}

// ---- DebugToggle / DebugCheckBox ----

bool DebugToggle::Measure(int32_t& outWidth, int32_t& outHeight) {
  auto c = Canvas();
  if (c && c->HasFont()) {
    height = c->LineHeight();
    // The extra height in the width is a square for the box; Draw starts the text one height to
    // the right to leave it free.
    width = c->surface->MeasureWidth(label, true) + height;
  }
  outWidth = width;
  outHeight = height;
  return width > 0 || height > 0;
}

void DebugToggle::Draw(int32_t x, int32_t y) {
  rect = {x, y, x + width, y + height};
  auto c = Canvas();
  if (!c) return;
  c->SetColour(hovered ? 0xFFFFFFFFu : 0xC0C0C0FFu, false);
  c->DrawText(x + offsetX + height, TextY(*c, y, height), label, textFlag);
  DrawBox(x + offsetX, y + offsetY);
}

bool DebugToggle::SetValueText(const std::string& text) {
  // Only the exact text "1" switches the toggle on; "true" or "01" switch it off. An event follows
  // only a real change.
  const uint8_t next = text == "1" ? 1 : 0;
  const bool changed = next != value;
  value = next;
  if (changed) PostEvent(WidgetEvent::kValueChanged);
  return true;
}

bool DebugCheckBox::OnMouseButton(bool down, float, float) {
  if (down) {
    RequestFocus();
    return true;
  }
  // The value flips before the events are posted, so a listener reading it gets the new state.
  value = value ? 0 : 1;
  PostEvent(WidgetEvent::kActivated);
  PostEvent(WidgetEvent::kValueChanged);
  return true;
}

void DebugCheckBox::RestoreDefault() {
  if (saved == value) return;
  value = saved;
  PostEvent(WidgetEvent::kActivated);
  PostEvent(WidgetEvent::kValueChanged);
}

void DebugCheckBox::DrawBox(int32_t x, int32_t y) {
  auto c = Canvas();
  if (!c) return;
  const int32_t h = height;
  c->SetColour(hovered ? 0xB3B3B3FFu : 0x808080FFu, false);
  c->FillRect(x + 1, y + 2, h - 5, h - 5);
  c->DrawBevel(x, y + 1, h - 4, h - 4, true);
  c->FillRect(x + 3, y + 4, h - 7, h - 7);
  if (value) {
    c->SetColour(0xFFFFFFFF, false);
    c->FillRect(x + h / 4 - 1, y + h / 4, h / 2, h / 2);
  }
}

// ---- DebugFloatSlider ----

std::string DebugFloatSlider::TrimmedNumber(float v) {
  // The longest float in this format has a sign, 39 digits, a point and 6 decimals, 47 characters,
  // so 64 bytes hold any value.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(v));
  std::string text = buffer;
  // The check for a point keeps zeros of whole numbers: "100.000000" loses its decimals and the
  // point, and stops at "100".
  if (text.find('.') != std::string::npos) {
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

bool DebugFloatSlider::Measure(int32_t& outWidth, int32_t& outHeight) {
  auto c = Canvas();
  if (c && c->HasFont()) {
    int32_t w = 0, lh = 0;
    if (c->MeasureText(caption, w, lh)) {
      captionWidth = w;
      captionHeight = lh + 5;
    }
    const int32_t h = c->LineHeight();
    handleHeight = h;
    handleWidth = static_cast<int32_t>(handleWidthFactor * static_cast<float>(h));
    trackHeight = static_cast<int32_t>(static_cast<float>(h) * trackHeightFactor);
    // With a line height of 16 and the default factors, the handle is 8 wide and the track 12
    // high; a trackWidth of 250 gives a width of at least 266.
    width = std::max(trackWidth + 2 * handleWidth, captionWidth);
    height = trackHeight + 2 * trackGap + 2 * captionHeight;
    valuePerPixel = width > 0 ? (maximum - minimum) / static_cast<float>(width) : 0.0f;
  }
  outWidth = width;
  outHeight = height;
  return width >= 1 && height >= 1;
}

void DebugFloatSlider::Draw(int32_t x, int32_t y) {
  const int32_t X = x + offsetX, Y = y + offsetY;
  rect = {X, Y, X + width, Y + height};
  const int32_t trackTop = Y + captionHeight + trackGap;
  track = {X, trackTop, X + trackWidth + handleWidth, trackTop + trackHeight};
  auto c = Canvas();
  if (!c) return;
  // Negative when the handle is taller than the track: 12 against 16 gives -2, so the handle
  // sticks out 2 pixels above and below.
  const int32_t e = trackHeight / 2 - handleHeight / 2;
  const float range = maximum - minimum;
  // The position comes from rawValue, not the snapped value, so the handle glides with the pointer
  // while the shown number moves in steps. An empty range puts it at 0 and avoids the division.
  handleOffset = range > 0.0f ? static_cast<int32_t>(static_cast<float>(trackWidth - handleWidth) *
                                                     (rawValue - minimum) / range)
                              : 0;
  handle = {X + handleOffset, track.top + e, X + handleOffset + handleWidth, track.bottom - e};
  const bool bright = hovered != 0 && (handleHovered != 0 || dragging != 0);
  c->SetTextColour(false);
  c->DrawText(X, Y, caption, textFlag);
  c->SetColour(0x808080FF, false);
  c->FillRect(X, track.top, trackWidth, trackHeight);
  c->SetColour(0x303030FF, bright);
  c->FillRect(handle.left + 1, handle.top + 1, handleWidth + 1, handleHeight + 1);
  c->SetColour(0x3030C0FF, bright);
  c->FillRect(handle.left, handle.top, handleWidth, handleHeight);
  c->SetColour(0x8080FFFF, bright);
  c->DrawBevel(handle.left, handle.top, handleWidth, handleHeight, false);
  c->SetTextColour(false);
  int32_t w = 0, lh = 0;
  if (c->MeasureText(minText, w, lh) && handleOffset >= offsetX + w) c->DrawText(X, handle.bottom, minText, textFlag);
  if (c->MeasureText(maxText, w, lh) && trackWidth - w - handleWidth >= handleOffset)
    c->DrawText(X + trackWidth - w, handle.bottom, maxText, textFlag);
  valueText = TrimmedNumber(value);
  if (c->MeasureText(valueText, w, lh)) {
    // In the right half the number ends where the handle begins instead of starting there, which
    // keeps it from running past the track's end.
    const int32_t vx = X + handleOffset - (handleOffset >= trackWidth / 2 ? w : 0);
    c->DrawText(vx, handle.bottom, valueText, textFlag);
  }
}

bool DebugFloatSlider::OnMouseMove(float x, float y) {
  // The grab zone is wider than the drawn handle, by one handle width on each side and half a
  // caption height below.
  handleHovered = x >= static_cast<float>(handle.left - handleWidth) &&
                  x <= static_cast<float>(handle.right + handleWidth) && y >= static_cast<float>(handle.top) &&
                  y <= static_cast<float>(handle.bottom + captionHeight / 2);
  lastMouseX = x;
  return false;
}

bool DebugFloatSlider::OnMouseButton(bool down, float x, float y) {
  // Grabbing the handle leaves the value alone; a press elsewhere on the track jumps to that place
  // and starts a drag as well. The handle test must come first, or taking hold of it would shift
  // the value.
  if (down && hovered && handleHovered) {
    dragging = 1;
    lastMouseX = x;
    RequestFocus();
    return true;
  }
  if (down && track.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) {
    RequestFocus();
    const int32_t span = track.right - track.left;
    if (span > 0) SetValue((x - static_cast<float>(track.left)) / static_cast<float>(span) * (maximum - minimum) + minimum);
    dragging = 1;
    lastMouseX = x;
    return true;
  }
  if (dragging) {
    if (auto c = Canvas()) c->ClearFocus();
    dragging = 0;
    return true;
  }
  return false;
}

bool DebugFloatSlider::OnMouseDrag(float x, float) {
  if (!dragging) {
    lastMouseX = x;
    return false;
  }
  const bool ctrl = KeyHeld(0x400000E0) || KeyHeld(0x400000E4);
  const bool shift = KeyHeld(0x400000E1) || KeyHeld(0x400000E5);
  const bool alt = KeyHeld(0x400000E2) || KeyHeld(0x400000E6);
  float next = 0.0f;
  // With ctrl the drag is relative. For step 0.1, valuePerPixel 0.5 and the default factors, 10
  // pixels add 1.0, with shift 0.25, with alt 4.0. Without ctrl the pointer's place on the track
  // sets the value directly.
  if (ctrl) {
    float d = (x - lastMouseX) * step;
    if (valuePerPixel > step) {
      if (shift) d = d / shiftDivisor;
    } else {
      const float d2 = (x - lastMouseX) * valuePerPixel;
      d = (shift && valuePerPixel > step / shiftDivisor) ? d / shiftDivisor : d2;
    }
    if (alt && valuePerPixel > step * altMultiplier) d = d * altMultiplier;
    // Adding to rawValue lets moves smaller than a step build up; adding to the snapped value
    // would lose them.
    next = rawValue + d;
  } else {
    next = trackWidth > 0 ? (x - static_cast<float>(track.left)) / static_cast<float>(trackWidth) * (maximum - minimum) + minimum
                          : minimum;
  }
  SetValue(std::clamp(next, minimum, maximum));
  lastMouseX = x;
  return true;
}

void DebugFloatSlider::SetValue(float v) {
  // minimum must not be above maximum, since std::clamp is undefined for such a range.
  v = std::clamp(v, minimum, maximum);
  const float previous = value;
  SnapValue(v);
  if (v != previous) PostEvent(WidgetEvent::kValueChanged);
}

void DebugFloatSlider::SnapValue(float v) {
  rawValue = v;
  // A step of 0 (or a range of 0, which limits the step to 0) has no grid:
  // the value stays as given, within the range.
  if (!(step > 0.0f) || !std::isfinite(v)) {
    value = std::clamp(std::isfinite(v) ? v : minimum, minimum, maximum);
    return;
  }
  auto round = [](double x) { return std::floor(x + 0.5); };
  // Counts the decimals of the step in g by shifting out digits until the rest is within a tenth
  // of the step, a tolerance that absorbs float error. A step of 0.25 gives 2, a step of 0.1 gives
  // 1.
  double r = step - round(step);
  int g = 0;
  while (std::fabs(r) > std::fabs(step * 0.1) && g < 9) {
    r = r * 10.0;
    r = r - round(r);
    ++g;
  }
  double sv = v, ss = step;
  int k = 0;
  // Value and step are scaled by the same power of ten so that snapping runs on integers. Scaling
  // stops early rather than pass 2^31, which leaves k below g.
  while (k < g && std::fabs(sv * 10.0) <= 2147483648.0 && std::fabs(ss * 10.0) <= 2147483648.0) {
    sv *= 10.0;
    ss *= 10.0;
    ++k;
  }
  const int64_t h = static_cast<int64_t>(std::llround(sv));
  const int64_t m = static_cast<int64_t>(std::llround(ss));
  double snapped = 0.0;
  if (m < 1) {
    snapped = sv;  // a step that rounds to 0 after scaling cannot snap
  } else {
    // Adding half a step and dropping the remainder picks the multiple: 1.37 with step 0.25
    // becomes 137 and 25, then 149 - 24 = 125, which is 1.25.
    const int64_t o = h + m / 2;
    snapped = static_cast<double>(o - o % m);
  }
  double result = snapped * std::pow(0.1, k);
  const double scale = std::pow(10.0, g);
  // The small addition stops an error from pow, such as 124.9999999, from being floored to 124.
  result = std::floor(result * scale + 1e-6) / scale;
  // Snapping can pass the end of the range: 1.0 with step 0.4 snaps to 1.2 and is brought back to
  // a maximum of 1, so the ends can lie off the grid.
  value = std::clamp(static_cast<float>(result), minimum, maximum);
}

bool DebugFloatSlider::SetValueText(const std::string& text) {
  // Text with no leading number reads as 0 and is then limited to the range.
  SetValue(std::strtof(text.c_str(), nullptr));
  return true;
}

void DebugFloatSlider::RestoreDefault() {
  if (saved == value) return;
  SetValue(saved);
  PostEvent(WidgetEvent::kValueChanged);
}

// ---- DebugListBox ----

std::string DebugListBox::GetSelectedText() {
  if (selected >= 0 && selected < static_cast<int32_t>(items.size())) return items[static_cast<size_t>(selected)];
  return {};
}

bool DebugListBox::Measure(int32_t& outWidth, int32_t& outHeight) {
  auto c = Canvas();
  if (!c || !c->HasFont()) return false;
  labelWidth = labelHeight = 0;
  if (!label.empty() && !c->MeasureText(label, labelWidth, labelHeight)) return false;
  rowHeight = c->LineHeight() + 4;
  int32_t w = 0;
  for (const auto& item : items) {
    int32_t iw = 0, lh = 0;
    if (!c->MeasureText(item, iw, lh)) return false;
    w = std::max(w, iw + 4);
  }
  w += 8;
  const int32_t available = c->viewHeight != -1 ? c->viewHeight : c->viewBottom - c->viewTop;
  const int32_t count = static_cast<int32_t>(items.size());
  // The rows get the space left after label and margins, at most maxVisibleRows. With 300
  // available, rows of 20 and a label of 16, 252 is free, so 10 rows take 200.
  const int32_t f = std::max(0, std::min(available - (rowHeight + labelHeight + 12),
                                         rowHeight * std::min(maxVisibleRows, count)));
  int32_t h = f + 4;
  visibleRows = rowHeight > 0 ? f / rowHeight : 0;
  if (!label.empty()) {
    w = std::max(w, labelWidth + 24);
    h = f + labelHeight + 4;
  }
  width = outWidth = w;
  height = outHeight = h;
  return true;
}

void DebugListBox::Draw(int32_t x, int32_t y) {
  int32_t w = 0, h = 0;
  // Measuring again picks up changed items and view size; its success also guarantees a canvas
  // with a font below.
  if (!Measure(w, h)) return;
  rect = {x, y, x + width, y + height};
  auto c = Canvas();
  const int32_t t = labelHeight;
  c->SetColour(0x808080FF, false);
  c->DrawBevel(x, t < 1 ? y : y + t / 2, width - 3, height - (t < 1 ? 0 : t / 2) - 3, false);
  int32_t clipDrop = 6;
  if (!label.empty()) {
    c->SetColour(0x303030FF, false);
    c->FillRect(x + 6, y, labelWidth + 4, labelHeight);
    c->SetColour(0xC0C0C0FF, false);
    c->DrawText(x + 8, y, label, textFlag);
    // The pointer handlers hit-test against this rectangle, so it must match where the rows are
    // drawn.
    list = {x + 4, y + labelHeight, x + width - 6, y + height - 4};
    clipDrop = labelHeight + 4;
  } else {
    list = {x + 4, y + 4, x + width - 6, y + height - 4};
  }
  const SurfaceClip previous = c->surface->GetClip();
  c->surface->SetClip({x + 4 - c->scrollX, list.top - c->scrollY, width - 10, height - clipDrop});
  const int32_t count = static_cast<int32_t>(items.size());
  const int32_t s = visibleRows < count ? 5 : 0;
  int32_t rowTop = list.top;
  for (int32_t i = std::max(0, firstVisible); i < count && rowTop <= rect.bottom; ++i) {
    if (i == selected) {
      c->SetColour(0x8080FFFF, false);
      c->FillRect(x + 4, rowTop, width - s - 10, rowHeight);
      c->SetColour(0x000000FF, false);
    } else {
      c->SetColour(0xC0C0C0FF, false);
    }
    c->DrawText(x + 5, rowTop + rowHeight / 2 - c->BaselineOffset() + 2, items[static_cast<size_t>(i)], textFlag);
    rowTop += rowHeight;
  }
  c->surface->SetClip(previous);
  if (visibleRows < count) c->DrawScrollBar(list.right - 4, list.top, list.right + 2, list.bottom, true, count, visibleRows, firstVisible);
}

void DebugListBox::EnsureVisible() {
  // The selection is limited first because the scroll position is derived from it. Callers may
  // therefore pass values out of range. An empty list ends at selection 0, which GetSelectedText
  // answers with an empty string.
  const int32_t count = static_cast<int32_t>(items.size());
  selected = count == 0 ? 0 : std::clamp(selected, 0, count - 1);
  if (firstVisible + visibleRows < selected) firstVisible = selected - visibleRows;
  if (selected < firstVisible) firstVisible = selected;
  firstVisible = std::max(0, std::min(firstVisible, count - visibleRows));
  // Comparing with the last reported row makes repeated calls post one event per change.
  if (selected != lastNotified) {
    lastNotified = selected;
    PostEvent(WidgetEvent::kValueChanged);
  }
}

void DebugListBox::SelectAt(float x, float y) {
  if (!list.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y)) || rowHeight <= 0) return;
  // With the list top at 20, rows of 20 and firstVisible 3, y 65 gives row 2 + 3 = 5.
  selected = static_cast<int32_t>((y - static_cast<float>(list.top)) / static_cast<float>(rowHeight)) + firstVisible;
  EnsureVisible();
}

bool DebugListBox::OnMouseMove(float x, float y) {
  if (!list.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) return false;
  RequestFocus();
  SelectAt(x, y);
  return true;
}

bool DebugListBox::OnMouseButton(bool down, float x, float y) {
  // Stored before the hit test so that a release outside the list still ends the drag.
  buttonDown = down ? 1 : 0;
  if (!list.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) return false;
  if (down) {
    dragScrolled = 0;
    lastMouseY = y;
    dragAccumulator = 0.0f;
    return true;
  }
  // A press that turned into scrolling neither selects nor activates on release.
  if (!dragScrolled) {
    SelectAt(x, y);
    activatedIndex = selected;
    PostEvent(WidgetEvent::kActivated);
  }
  return true;
}

bool DebugListBox::OnMouseDrag(float x, float y) {
  if (!buttonDown || !list.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) return false;
  dragAccumulator += y - lastMouseY;
  lastMouseY = y;
  int32_t move = 0;
  // Dragging down by more than a row brings in an earlier row: with rows of 20, two moves of 12
  // scroll by one, and the accumulator starts again at 0.
  if (dragAccumulator > static_cast<float>(rowHeight)) move = -1;
  if (dragAccumulator < -static_cast<float>(rowHeight)) move = 1;
  if (move != 0) {
    selected += move;
    firstVisible += move;
    EnsureVisible();
    dragAccumulator = 0.0f;
    dragScrolled = 1;
  }
  SelectAt(x, y);
  return true;
}

bool DebugListBox::OnMouseWheel(float x, float y, float delta) {
  if (!list.Contains(static_cast<int32_t>(x), static_cast<int32_t>(y))) return false;
  // A quarter of the visible rows, at least one: 10 visible rows scroll by 2. The wheel is
  // consumed over the list even at either end.
  const int32_t stepRows = std::max(1, visibleRows / 4);
  const int32_t count = static_cast<int32_t>(items.size());
  bool changed = false;
  if (delta > 0 && firstVisible != 0) {
    selected -= stepRows;
    firstVisible -= stepRows;
    changed = true;
  } else if (delta < 0 && firstVisible + visibleRows != count) {
    selected += stepRows;
    firstVisible += stepRows;
    changed = true;
  }
  if (changed) EnsureVisible();
  return true;
}

bool DebugListBox::OnKeyDown(int32_t key) {
  switch (key) {
    case 0x4000004A: selected = 0; break;
    case 0x4000004B:
      // Selection and top row move together, so the selected row keeps its place in the window
      // until EnsureVisible limits them.
      selected -= visibleRows;
      firstVisible -= visibleRows;
      break;
    case 0x4000004D: selected = static_cast<int32_t>(items.size()) - 1; break;
    case 0x4000004E:
      selected += visibleRows;
      firstVisible += visibleRows;
      break;
    case 0x40000051: selected += 1; break;
    case 0x40000052: selected -= 1; break;
    default: return false;
  }
  EnsureVisible();
  return true;
}

bool DebugListBox::SetValueText(const std::string& text) {
  selected = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
  EnsureVisible();
  return true;
}

}  // namespace hlx
