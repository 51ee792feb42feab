// The input sink against SDL's own event queue: events are pushed with
// SDL_PushEvent, polled back and handed to the sink as the event loop does.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/input/InputSink.h"
#include "core/threads/MainThreadQueue.h"

namespace hlx {
namespace {

// Stands in for the application behind the sink. It counts what the sink asks for, so a test can
// check a request without a real console, login or camera. Its defaults describe a host that is
// not the first game, has no settings and allows no debug camera.
class ConsoleHost : public InputSinkHost {
 public:
  // The task is captured by value, so it stays valid if the queue runs it after this call has
  // returned. The queue hands its tasks the host, which the wrapper ignores.
  void RunOnMainThread(std::function<void()> task) override {
    queue.RunOnMainThread(*this, [task](ConsoleHost&) { task(); });
  }
  void ToggleDeveloperConsole() override { ++consoleToggles; }
  // A host of no listed game, before its settings: the console key needs Alt.
  bool RunsFirstGame() const override { return firstGame; }
  const GraphicsSettings* GetGraphicsSettings() const override { return nullptr; }
  bool DebugCameraAllowed() const override { return debugCamera; }
  void StartDirectLogin() override { ++directLogins; }
  void ToggleFreeFlyCamera() override { ++freeFlyToggles; }

  MainThreadQueue<ConsoleHost> queue;
  int consoleToggles = 0;
  bool firstGame = false;
  bool debugCamera = false;
  int directLogins = 0;
  int freeFlyToggles = 0;
};

// Runs input from end to end: the Push helpers fill SDL's queue, Pump passes the events to the
// sink, and the default hub's listeners write a line for each key or text dispatch they get. Tests
// compare the whole log, so a missing, extra or misplaced dispatch fails.
class InputSinkTest : public ::testing::Test {
 protected:
  // The event subsystem alone is enough for pushing and polling, so these tests need no window or
  // display. It is started once for the whole suite.
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    // SDL's queue belongs to the process and outlives a test, so leftovers are dropped before the
    // sink sees anything.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    sink.LinkListeners(hub);
    // The callables are members because the lists are given their addresses; a temporary would be
    // gone before the first dispatch.
    keyDown = [this](int32_t& key) { return Log("down " + std::to_string(key)); };
    keyUp = [this](int32_t& key) { return Log("up " + std::to_string(key)); };
    text = [this](uint32_t& c) { return Log("text " + std::to_string(c)); };
    hub.keyPressed.Add(&keyDown);
    hub.keyReleased.Add(&keyUp);
    hub.text.Add(&text);
  }

  // Returns false so that a logging listener does not consume the event, and the ones after it
  // still get their turn.
  bool Log(const std::string& line) {
    log.push_back(line);
    return false;
  }

  // SDL_PushEvent returns 1 when the event was queued, 0 when it was filtered out and a negative
  // value on error. A failed assertion leaves just this helper, and the test goes on, marked as
  // failed.
  static void PushKey(bool down, SDL_Scancode scancode, SDL_Keycode sym) {
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    event.key.keysym.sym = sym;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void PushText(const char* utf8) {
    SDL_Event event = {};
    event.type = SDL_TEXTINPUT;
    // Bounded by the event's own fixed buffer: longer text would be cut, so test strings must stay
    // short.
    SDL_strlcpy(event.text.text, utf8, sizeof event.text.text);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

  // Handles queued events in the order they were pushed until the queue is empty. Nothing pushed
  // reaches the sink before this is called.
  void Pump() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) sink.HandleEvent(event);
  }

  // The host is declared before the sink that keeps its address, so it is built first and
  // destroyed last.
  ConsoleHost host;
  InputListeners hub;
  InputSink sink{&host};
  InputListeners::KeyList::Listener keyDown, keyUp;
  InputListeners::TextList::Listener text;
  std::vector<std::string> log;
};

std::string Down(int32_t key) { return "down " + std::to_string(key); }
std::string Up(int32_t key) { return "up " + std::to_string(key); }

TEST_F(InputSinkTest, ConsoleKeyYields7331ThenItsOwnCodeAndKeepsItsTextOut) {
  // Alt has to be down before the grave key, as the sink decides on the console when the grave key
  // is pressed.
  PushKey(true, SDL_SCANCODE_LALT, SDLK_LALT);
  PushKey(true, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);
  // Pushed between the press and the release, while the console key is held. That is what keeps
  // the character out of the log.
  PushText("`");
  PushKey(false, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);
  PushKey(false, SDL_SCANCODE_LALT, SDLK_LALT);
  Pump();
  // The press of 7331 is never dispatched; its release is, before the grave key's own.
  EXPECT_EQ(log, (std::vector<std::string>{Down(SDLK_LALT), Down(SDLK_BACKQUOTE), Up(kConsoleKeyCode),
                                           Up(SDLK_BACKQUOTE), Up(SDLK_LALT)}));
  EXPECT_EQ(host.consoleToggles, 1);
  EXPECT_FALSE(sink.ConsoleKeyHeld());
  // The console code must not stay in the process-wide list of held keys after its release, or
  // later tests would find it held.
  EXPECT_FALSE(GlobalList::Find(kConsoleKeyCode));
}

TEST_F(InputSinkTest, ConsoleKeyWithoutRequiredAltStillDispatchesGraveAndText) {
  // Without graphics settings an Alt key is required.
  PushKey(true, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);
  // The same character as in the Alt case, but here it arrives as code point 96, since no console
  // key press took it.
  PushText("`");
  PushKey(false, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE);
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{Down(SDLK_BACKQUOTE), "text 96", Up(kConsoleKeyCode),
                                           Up(SDLK_BACKQUOTE)}));
  // The release of the console code is dispatched even though no console was opened, so listeners
  // must accept a release without a matching toggle.
  EXPECT_EQ(host.consoleToggles, 0);
}

TEST_F(InputSinkTest, PressConsumedByLayerLeavesKeyNotHeldReleaseAlwaysClears) {
  InputListeners layer;
  // Returning true consumes the press: later layers and the default hub do not get it.
  InputListeners::KeyList::Listener swallow = [](int32_t&) { return true; };
  layer.keyPressed.Add(&swallow);
  sink.AddLayer("chat", &layer);

  EXPECT_FALSE(GlobalList::Find(SDLK_F7));  // never pressed
  PushKey(true, SDL_SCANCODE_F7, SDLK_F7);
  Pump();
  // The key is physically down, but a press taken by a layer does not count as held. Code that
  // asks the held list therefore does not act on keys typed into a layer.
  EXPECT_FALSE(GlobalList::Find(SDLK_F7));
  EXPECT_TRUE(log.empty());  // the default hub never saw it

  // Layers are removed by the name they were added under. The same press now reaches the default
  // hub and is marked held, which shows that the layer made the difference.
  sink.RemoveLayer("chat");
  PushKey(true, SDL_SCANCODE_F7, SDLK_F7);
  Pump();
  EXPECT_TRUE(GlobalList::Find(SDLK_F7));
  PushKey(false, SDL_SCANCODE_F7, SDLK_F7);
  Pump();
  EXPECT_FALSE(GlobalList::Find(SDLK_F7));
}

TEST_F(InputSinkTest, LayersAreAskedInNameOrderBeforeTheDefaultHub) {
  InputListeners first, second;
  InputListeners::KeyList::Listener a = [this](int32_t&) { return Log("layer a"); };
  InputListeners::KeyList::Listener b = [this](int32_t&) {
    log.push_back("layer b");
    return true;
  };
  first.keyReleased.Add(&a);
  second.keyReleased.Add(&b);
  // Added in the reverse of name order, so the expected log can come from sorting by name and not
  // from the order of adding. Layer a lets the release pass and layer b consumes it, so the hub's
  // own "up" line must be missing.
  sink.AddLayer("b", &second);
  sink.AddLayer("a", &first);
  sink.OnKeyUp(SDLK_F8);
  EXPECT_EQ(log, (std::vector<std::string>{"layer a", "layer b"}));
}

TEST_F(InputSinkTest, TextInputPassesEveryCodePoint) {
  // One text event holds four characters of one, two, three and four UTF-8 bytes. The sink decodes
  // them and dispatches four times; for example C3 A9 gives 3 * 64 + 41 = 233.
  PushText("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  Pump();
  EXPECT_EQ(log, (std::vector<std::string>{"text 97", "text 233", "text 8364", "text 128512"}));
}

// Buttons and wheel: what reaches the default hub and the process-wide pointer state.
TEST_F(InputSinkTest, ButtonsAndWheel) {
  // The three arrays run in parallel: index i picks the listener, its log name and the hub list it
  // is added to. Pointers to members let one loop attach to all six lists.
  InputListeners::PointerList::Listener lists[6];
  const char* names[6] = {"left+", "left-", "middle+", "middle-", "right+", "right-"};
  InputListeners::PointerList InputListeners::*members[6] = {
      &InputListeners::leftPressed,  &InputListeners::leftReleased,  &InputListeners::middlePressed,
      &InputListeners::middleReleased, &InputListeners::rightPressed, &InputListeners::rightReleased};
  for (int i = 0; i < 6; ++i) {
    // Copied into a string that the lambda captures by value, so the listener does not depend on a
    // loop variable that ends with the iteration.
    std::string name = names[i];
    lists[i] = [this, name](float& x, float& y) {
      return Log(name + " " + std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    (hub.*members[i]).Add(&lists[i]);
  }
  InputListeners::WheelList::Listener wheel = [this](float& px, float& py, float& wx, float& wy) {
    return Log("wheel " + std::to_string(int(px)) + "," + std::to_string(int(py)) + " " + std::to_string(int(wx)) +
               "," + std::to_string(int(wy)));
  };
  hub.wheel.Add(&wheel);

  auto button = [](bool down, int which, int x, int y) {
    SDL_Event event = {};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    // SDL numbers the buttons 1 left, 2 middle, 3 right, and 4 and 5 for the side buttons.
    event.button.button = static_cast<Uint8>(which);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = x;
    event.button.y = y;
    return event;
  };
  SDL_Event motion = {};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 40;
  motion.motion.y = 50;
  SDL_Event scroll = {};
  scroll.type = SDL_MOUSEWHEEL;
  scroll.wheel.x = 2;
  scroll.wheel.y = -3;

  // One event with the log line it must cause, where an empty string means no line at all, and the
  // held flags expected once it has been handled.
  struct Case {
    SDL_Event event;
    std::string expected;
    uint8_t left, middle, right;
  };
  // The rows depend on their order. The motion comes first because it sets the position 40,50 that
  // the wheel rows report; the button rows between do not move it. A press must also be followed
  // by its release, or its flag would still be set in the next row.
  const Case cases[] = {
      {motion, "", 0, 0, 0},
      {button(true, 1, 10, 20), "left+ 10,20", 1, 0, 0},
      {button(false, 1, 11, 21), "left- 11,21", 0, 0, 0},
      {button(true, 2, 12, 22), "middle+ 12,22", 0, 1, 0},
      {button(false, 2, 13, 23), "middle- 13,23", 0, 0, 0},
      {button(true, 3, 14, 24), "right+ 14,24", 0, 0, 1},
      {button(false, 3, 15, 25), "right- 15,25", 0, 0, 0},
      // Side buttons are wheel steps at the sink's pointer position.
      {button(true, 4, 99, 99), "wheel 40,50 0,1", 0, 0, 0},
      {button(true, 5, 99, 99), "wheel 40,50 0,-1", 0, 0, 0},
      {button(false, 4, 99, 99), "", 0, 0, 0},
      {scroll, "wheel 40,50 2,-3", 0, 0, 0},
  };
  for (const Case& c : cases) {
    log.clear();
    Push(c.event);
    Pump();
    EXPECT_EQ(log, c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected})
        << c.expected;
    // Checked after every row, including the wheel rows, so a side button that set one of the
    // three held flags would be noticed.
    const PointerButtonState& pointer = GetPointerButtonState();
    EXPECT_EQ(pointer.leftHeld, c.left) << c.expected;
    EXPECT_EQ(pointer.middleHeld, c.middle) << c.expected;
    EXPECT_EQ(pointer.rightHeld, c.right) << c.expected;
  }
  for (int i = 0; i < 6; ++i) (hub.*members[i]).Remove(&lists[i]);
}

TEST_F(InputSinkTest, MiddleAndRightNeverReachLayersLeftReleaseStopsAtConsumingLayer) {
  InputListeners layer;
  int layerCalls = 0;
  InputListeners::PointerList::Listener take = [&](float&, float&) {
    ++layerCalls;
    return true;
  };
  // The layer would consume all three events if asked. Its count staying at 0 after the middle and
  // right calls shows that the sink goes straight to the default hub for those buttons.
  layer.middlePressed.Add(&take);
  layer.rightReleased.Add(&take);
  layer.leftReleased.Add(&take);
  int defaultCalls = 0;
  InputListeners::PointerList::Listener count = [&](float&, float&) {
    ++defaultCalls;
    return false;
  };
  hub.middlePressed.Add(&count);
  hub.rightReleased.Add(&count);
  hub.leftReleased.Add(&count);
  sink.AddLayer("menu", &layer);

  sink.OnOtherButton(2, true, 1, 1);
  sink.OnOtherButton(3, false, 1, 1);
  EXPECT_EQ(layerCalls, 0);
  EXPECT_EQ(defaultCalls, 2);
  sink.OnLeftButtonUp(5, 6);
  EXPECT_EQ(layerCalls, 1);
  // Still 2: the layer consumed the left release, so the hub's listener was not called a third
  // time.
  EXPECT_EQ(defaultCalls, 2);
  // The process-wide pointer position is updated even though the layer consumed the release,
  // unlike a consumed move.
  EXPECT_EQ(GetPointerButtonState().x, 5.0f);
}

TEST_F(InputSinkTest, MoveConsumedByLayerUpdatesSinkPointerOnly) {
  // Handled with no layer, so it sets both the sink's position and the process-wide one to 1,2.
  // The second move can then show which of the two stays behind.
  sink.OnMouseMove(1, 2);
  InputListeners layer;
  InputListeners::PointerList::Listener take = [](float&, float&) { return true; };
  layer.pointerMoved.Add(&take);
  sink.AddLayer("drag", &layer);
  sink.OnMouseMove(30, 40);
  EXPECT_EQ(sink.PointerX(), 30.0f);
  EXPECT_EQ(sink.PointerY(), 40.0f);
  EXPECT_EQ(GetPointerButtonState().x, 1.0f);
  EXPECT_EQ(GetPointerButtonState().y, 2.0f);
}

TEST_F(InputSinkTest, JoystickEventsReachTheDefaultHub) {
  InputListeners::JoystickAxisList::Listener axis = [this](int32_t& d, int32_t& a, int16_t& v) {
    return Log("axis " + std::to_string(d) + " " + std::to_string(a) + " " + std::to_string(v));
  };
  InputListeners::JoystickTriggerList::Listener trigger = [this](int32_t& d, int32_t& t, uint8_t& v) {
    return Log("trigger " + std::to_string(d) + " " + std::to_string(t) + " " + std::to_string(v));
  };
  InputListeners::JoystickButtonList::Listener button = [this](int32_t& d, int32_t& b, uint8_t& p) {
    return Log("button " + std::to_string(d) + " " + std::to_string(b) + " " + std::to_string(p));
  };
  hub.joystickAxis.Add(&axis);
  hub.joystickTrigger.Add(&trigger);
  hub.joystickButton.Add(&button);

  // Builds a raw SDL axis event. The axis is stored in 8 bits and the value in 16 signed bits, so
  // arguments must fit those ranges.
  auto axisEvent = [](int device, int which, int value) {
    SDL_Event event = {};
    event.type = SDL_JOYAXISMOTION;
    event.jaxis.which = device;
    event.jaxis.axis = static_cast<Uint8>(which);
    event.jaxis.value = static_cast<Sint16>(value);
    return event;
  };
  auto buttonEvent = [](bool down, int device, int which) {
    SDL_Event event = {};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = device;
    event.jbutton.button = static_cast<Uint8>(which);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return event;
  };
  Push(axisEvent(0, 2, -1000));
  // The shift by 7 brings the positive range 0 to 32767 down to 0 to 255, the range of a trigger
  // byte.
  Push(axisEvent(1, 5, 16384));  // trigger 1, value 16384 >> 7 = 128
  Push(axisEvent(1, 6, -128));   // later axes are trigger 0; -128 >> 7 = -1 -> 255
  Push(buttonEvent(true, 1, 3));
  Push(buttonEvent(false, 1, 3));
  Pump();
  // Three axis events give five lines: axis 2 is reported as an axis alone, while axes 5 and 6 are
  // reported as an axis first and then as a trigger with the scaled value.
  EXPECT_EQ(log, (std::vector<std::string>{"axis 0 2 -1000", "axis 1 5 16384", "trigger 1 1 128", "axis 1 6 -128",
                                           "trigger 1 0 255", "button 1 3 1", "button 1 3 0"}));
}

TEST(ListenerListTest, EmptyListConsumesNothingAndEmptyCallablesAreRefused) {
  InputListenerList<int32_t> list;
  int32_t key = 5;
  EXPECT_FALSE(list.Dispatch(key));
  // An empty callable is refused when added, so Dispatch does not meet one it cannot call.
  InputListenerList<int32_t>::Listener empty;
  EXPECT_FALSE(list.Add(&empty));
  InputListenerList<int32_t>::Listener consume = [](int32_t&) { return true; };
  EXPECT_TRUE(list.Add(&consume));
  // Adding a callable again succeeds without a second entry, so the return value does not tell
  // whether it was new. One Remove is then enough to take it out, as the last dispatch shows.
  EXPECT_TRUE(list.Add(&consume));  // the same callable is held once
  EXPECT_EQ(list.Size(), 1u);
  EXPECT_TRUE(list.Dispatch(key));
  list.Remove(&consume);
  EXPECT_FALSE(list.Dispatch(key));
}

}  // namespace
}  // namespace hlx
