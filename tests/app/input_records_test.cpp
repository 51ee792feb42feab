// The client's keyboard, mouse and joystick records fed through the real
// sink and listener hub.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include <vector>

#include "app/input/ClientJoystickState.h"
#include "app/input/ClientKeyboardState.h"
#include "app/input/ClientMouseState.h"
#include "app/input/InputSink.h"

namespace hlx {
namespace {

// Clock value that FrameTime hands to the records. A test sets it before sending events, so timeMs
// can be checked exactly. It is shared by the whole program and nothing resets it between tests.
int64_t gFrameTimeMs = 0;
int64_t FrameTime() { return gFrameTimeMs; }

// Links a real sink to a listener hub, so a call on the sink reaches the state record a test has
// attached. The sink has no host, so tests call its On... methods directly. Tests declare the
// record after the Hub, which means the record is destroyed while the listeners still exist.
struct Hub {
  Hub() { sink.LinkListeners(listeners); }
  InputListeners listeners;
  InputSink sink{nullptr};
};

// Several SDL keys may share a game key: SDLK_0 and SDLK_KP_0 both give 25, and both Enter keys
// give 84. A result of 0 means no game key, as for the right-hand modifiers and the plain grave
// key, whose console code gives 28 instead.
TEST(KeyCodeTest, TableTranslatesSdlKeysToGameKeys) {
  MapSdlKeyCode();
  const struct {
    int32_t sdl;
    int32_t game;
  } cases[] = {
      {SDLK_F1, 1},       {SDLK_F12, 12},        {SDLK_ESCAPE, 13},     {SDLK_1, 16},       {SDLK_KP_9, 24},
      {SDLK_0, 25},       {SDLK_KP_0, 25},       {SDLK_EQUALS, 27},     {kConsoleKeyCode, 28}, {SDLK_q, 32},
      {SDLK_p, 41},       {SDLK_RIGHTBRACKET, 43}, {SDLK_a, 48},        {SDLK_l, 56},       {SDLK_QUOTE, 58},
      {SDLK_z, 64},       {SDLK_m, 70},          {SDLK_BACKSLASH, 74},  {SDLK_TAB, 80},     {SDLK_LSHIFT, 81},
      {SDLK_LCTRL, 82},   {SDLK_SPACE, 83},      {SDLK_RETURN, 84},     {SDLK_KP_ENTER, 84}, {SDLK_BACKSPACE, 85},
      {SDLK_LALT, 86},    {SDLK_KP_PLUS, 87},    {SDLK_KP_DIVIDE, 90},  {SDLK_CLEAR, 91},   {SDLK_LEFT, 96},
      {SDLK_DOWN, 99},    {SDLK_INSERT, 100},    {SDLK_DELETE, 101},    {SDLK_KP_PERIOD, 101}, {SDLK_HOME, 102},
      {SDLK_PAGEDOWN, 105}, {SDLK_RSHIFT, 0},    {SDLK_RCTRL, 0},       {SDLK_RALT, 0},     {SDLK_LGUI, 0},
      {SDLK_BACKQUOTE, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TranslateKeyCode(c.sdl), c.game) << c.sdl;
  // The right-hand modifiers translate to 0 above and yet own a modifier bit, so the two lookups
  // must stay separate. An ordinary letter has no bit.
  EXPECT_EQ(ModifierBitOf(SDLK_RSHIFT), kModifierShift);
  EXPECT_EQ(ModifierBitOf(SDLK_RALT), kModifierAlt);
  EXPECT_EQ(ModifierBitOf(SDLK_RCTRL), kModifierCtrl);
  EXPECT_EQ(ModifierBitOf(SDLK_RGUI), kModifierGui);
  EXPECT_EQ(ModifierBitOf(SDLK_d), 0u);
}

// Empties the key ring, oldest press first, and collects the repeat flags. Calling it twice would
// give an empty second result.
std::vector<int> RepeatFlags(ClientKeyboardState& keyboard) {
  std::vector<int> flags;
  KeyEventRecord record;
  while (keyboard.keyRing.Read(record)) flags.push_back(record.repeat);
  return flags;
}

TEST(ClientKeyboardStateTest, RepeatFlagsAndModifiers) {
  Hub hub;
  ClientKeyboardState keyboard(hub.listeners, FrameTime);
  gFrameTimeMs = 1234;
  hub.sink.OnKeyDown(SDLK_a);
  hub.sink.OnKeyDown(SDLK_a);  // auto-repeat
  hub.sink.OnKeyDown(SDLK_a);
  hub.sink.OnKeyDown(SDLK_LSHIFT);
  hub.sink.OnKeyDown(SDLK_a);  // Shift came in between
  hub.sink.OnKeyDown(SDLK_a);
  EXPECT_EQ(keyboard.keyRing.Count(), 6u);
  // Reads until one record is left and then reads that one, so last ends up holding the newest
  // press, the A that followed Shift.
  KeyEventRecord last;
  while (keyboard.keyRing.Count() > 1) keyboard.keyRing.Read(last);
  keyboard.keyRing.Read(last);
  EXPECT_EQ(last.keyCode, 48);
  EXPECT_EQ(last.modifiers, kModifierShift);
  EXPECT_EQ(last.timeMs, 1234);
  // Held and pressed count keys, not presses: six presses of A and Shift give 2.
  EXPECT_EQ(keyboard.keysHeld, 2);
  EXPECT_EQ(keyboard.keysPressed, 2);
  hub.sink.OnKeyUp(SDLK_a);
  hub.sink.OnKeyUp(SDLK_LSHIFT);
  EXPECT_EQ(keyboard.keysHeld, 0);
  EXPECT_EQ(keyboard.modifiers, 0u);
  // modifiersSeen keeps the Shift bit after the release, while modifiers has dropped it.
  EXPECT_EQ(keyboard.modifiersSeen, kModifierShift);

  // A second record joins the same hub while the first is still linked, and it must receive the
  // six presses as well. It starts with no previous key, so its first flag is 0.
  ClientKeyboardState fresh(hub.listeners, FrameTime);
  keyboard.keyRing.Clear();
  hub.sink.OnKeyDown(SDLK_b);
  hub.sink.OnKeyDown(SDLK_b);
  hub.sink.OnKeyDown(SDLK_b);
  hub.sink.OnKeyDown(SDLK_LSHIFT);
  hub.sink.OnKeyDown(SDLK_b);
  hub.sink.OnKeyDown(SDLK_b);
  // The flag compares a press with the one just before it, not with the held state. B, B, B gives
  // 0, 1, 1; Shift gives 0; the next B gives 0 although B was never released; the last B gives 1.
  EXPECT_EQ(RepeatFlags(fresh), (std::vector<int>{0, 1, 1, 0, 0, 1}));
  hub.sink.OnKeyUp(SDLK_b);
  hub.sink.OnKeyUp(SDLK_LSHIFT);
}

TEST(ClientKeyboardStateTest, RightShiftSetsItsBitWithoutARecordAndTextNeverCarriesGui) {
  Hub hub;
  ClientKeyboardState keyboard(hub.listeners, FrameTime);
  hub.sink.OnKeyDown(SDLK_RSHIFT);
  hub.sink.OnKeyDown(SDLK_LGUI);
  EXPECT_TRUE(keyboard.keyRing.IsEmpty());
  EXPECT_EQ(keyboard.modifiers, kModifierShift | kModifierGui);
  // Shift and Gui are both down here, but the text record carries Shift alone. Its key code is -1
  // because text is identified by its code point.
  hub.sink.OnTextInput('X');
  KeyEventRecord record;
  ASSERT_TRUE(keyboard.textRing.Read(record));
  EXPECT_EQ(record.keyCode, -1);
  EXPECT_EQ(record.codePoint, uint32_t{'X'});
  EXPECT_EQ(record.modifiers, kModifierShift);
  hub.sink.OnKeyUp(SDLK_RSHIFT);
  hub.sink.OnKeyUp(SDLK_LGUI);
  EXPECT_EQ(keyboard.modifiers, 0u);
}

TEST(ClientKeyboardStateTest, KeyRingKeeps254Of255) {
  Hub hub;
  ClientKeyboardState keyboard(hub.listeners, FrameTime);
  for (int i = 0; i < 255; ++i) {
    gFrameTimeMs = i;
    hub.sink.OnKeyDown(SDLK_c);
  }
  // The release must not enter the ring. If it did, it would push out one more press and the
  // oldest time read below would be 2, not 1.
  hub.sink.OnKeyUp(SDLK_c);
  EXPECT_EQ(keyboard.keyRing.Count(), 254u);
  KeyEventRecord record;
  ASSERT_TRUE(keyboard.keyRing.Read(record));
  EXPECT_EQ(record.timeMs, 1);  // the oldest was dropped
  // The surviving oldest record is the second press of the same key, hence a repeat.
  EXPECT_EQ(record.repeat, 1);
}

TEST(ClientKeyboardStateTest, ConsoleKeyReleaseIsRecordedAsGameKey28) {
  Hub hub;
  ClientKeyboardState keyboard(hub.listeners, FrameTime);
  // The held state is set by hand because the sink dispatches no press for the console code, just
  // its release. The release must find game key 28 through the key table and bring the count back
  // to 0.
  keyboard.held[28] = 1;
  keyboard.keysHeld = 1;
  hub.sink.OnKeyUp(kConsoleKeyCode);
  EXPECT_FALSE(keyboard.IsHeld(28));
  EXPECT_EQ(keyboard.keysHeld, 0);
}

TEST(WindowToInterfaceTest, FitsTheFixedAreaKeepingItsAspect) {
  const struct {
    InterfaceTransform transform;
    // With a fixed size, the window point loses the bars and is then scaled to the fixed area. In
    // a 1600 by 600 window the 800-wide area leaves 400 on either side, so 600 becomes 200. In a
    // 400 by 300 window the factor is 2, so 200 becomes 400, and the offset 5 makes it 405.
    float x, y, expectedX, expectedY;
  } cases[] = {
      {{0, 0, 2.0f, 800, 600, 0, 0}, 10, 20, 20, 40},            // no fixed size: scaled
      {{800, 600, 1.0f, 1600, 600, 0, 0}, 600, 300, 200, 300},   // wider: bars left and right
      {{800, 600, 1.0f, 800, 1200, 0, 0}, 400, 600, 400, 300},   // taller: bars above and below
      {{800, 600, 1.0f, 400, 300, 5, 7}, 200, 150, 405, 307},    // same aspect, half size, offsets
  };
  for (const auto& c : cases) {
    float x = c.x, y = c.y;
    WindowToInterface(c.transform, x, y);
    EXPECT_FLOAT_EQ(x, c.expectedX);
    EXPECT_FLOAT_EQ(y, c.expectedY);
  }
}

TEST(ClientMouseStateTest, ClickRecordsWindowAndInterfacePositionReleaseOnlyHeld) {
  Hub hub;
  // The window is twice as wide as the fixed area, so interface x is window x minus 400: 700 gives
  // 300 and 600 gives 200.
  InterfaceTransform transform{800, 600, 1.0f, 1600, 600, 0, 0};
  ClientMouseState mouse(hub.listeners, transform, FrameTime);
  gFrameTimeMs = 77;
  hub.sink.OnMouseMove(700, 100);
  hub.sink.OnLeftButton(600, 300);
  hub.sink.OnOtherButton(3, true, 610, 310);
  EXPECT_EQ(mouse.held[0], 1);
  // Button numbers from the sink start at 1 and the record's indexes at 0, so button 3 is held[2].
  EXPECT_EQ(mouse.held[2], 1);
  // The current position follows moves and not clicks: it stays 700 after presses at 600 and 610.
  EXPECT_EQ(mouse.windowX, 700.0f);
  EXPECT_FLOAT_EQ(mouse.interfaceX, 300.0f);
  MouseEventRecord click;
  ASSERT_TRUE(mouse.clickRing.Read(click));
  EXPECT_EQ(click.button, 0);
  EXPECT_EQ(click.windowX, 600.0f);
  EXPECT_FLOAT_EQ(click.interfaceX, 200.0f);
  EXPECT_FLOAT_EQ(click.interfaceY, 300.0f);
  EXPECT_EQ(click.timeMs, 77);
  ASSERT_TRUE(mouse.clickRing.Read(click));
  EXPECT_EQ(click.button, 2);

  hub.sink.OnLeftButtonUp(650, 350);
  EXPECT_EQ(mouse.held[0], 0);
  // A release clears the held flag but adds no click record, and the last press position stays at
  // 610, where button 3 went down, rather than the 650 of this release.
  EXPECT_TRUE(mouse.clickRing.IsEmpty());
  EXPECT_EQ(mouse.lastPressX, 610.0f);
  MouseEventRecord move;
  ASSERT_TRUE(mouse.moveRing.Read(move));
  // A move has no button, which the record marks with -1, since 0 is the left button.
  EXPECT_EQ(move.button, -1);

  hub.sink.OnMouseWheel(0, -1.5f);
  hub.sink.OnMouseWheel(0, 0.25f);
  EXPECT_FLOAT_EQ(mouse.wheelTotal, -1.25f);
  hub.sink.OnOtherButton(3, false, 0, 0);
}

TEST(ClientJoystickStateTest, DevicesShareOneRecordAndOutOfRangeIndexesAreIgnored) {
  Hub hub;
  ClientJoystickState joystick(hub.listeners);
  int32_t device0 = 0, device1 = 1, button = 7, bigButton = 16, axis = 3, bigAxis = 4;
  uint8_t pressed = 1, released = 0;
  // Listeners take their arguments by reference, which is why the values are named variables and
  // not literals.
  EXPECT_FALSE(hub.listeners.joystickButton.Dispatch(device0, button, pressed))
      << "a button goes on to the other listeners of its list";
  hub.listeners.joystickButton.Dispatch(device1, button, pressed);
  EXPECT_EQ(joystick.buttonsHeld, 2);
  EXPECT_EQ(joystick.buttonHeld[7], 1);
  hub.listeners.joystickButton.Dispatch(device1, button, released);
  // Two presses and one release leave a count of 1, but the flag of button 7 is already 0, because
  // the flag is shared by both devices while the count sums their presses. Releases enter this
  // ring too, so it holds three records.
  EXPECT_EQ(joystick.buttonsHeld, 1);
  EXPECT_EQ(joystick.buttonHeld[7], 0);
  EXPECT_EQ(joystick.buttonRing.Count(), 3u);
  // Index 16 must change neither the count nor the ring.
  hub.listeners.joystickButton.Dispatch(device0, bigButton, pressed);
  EXPECT_EQ(joystick.buttonsHeld, 1);
  EXPECT_EQ(joystick.buttonRing.Count(), 3u);

  int16_t value = -500;
  // An axis event is consumed here, unlike a button event, which goes on to later listeners.
  EXPECT_TRUE(hub.listeners.joystickAxis.Dispatch(device0, axis, value));
  hub.listeners.joystickAxis.Dispatch(device0, bigAxis, value);
  EXPECT_EQ(joystick.axes[3], -500);
  int32_t trigger = 1, bigTrigger = 2;
  uint8_t triggerValue = 200;
  hub.listeners.joystickTrigger.Dispatch(device0, trigger, triggerValue);
  hub.listeners.joystickTrigger.Dispatch(device0, bigTrigger, triggerValue);
  EXPECT_EQ(joystick.triggers[1], 200);
}

}  // namespace
}  // namespace hlx
