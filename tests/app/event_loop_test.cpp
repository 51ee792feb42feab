/*
 * Pushes hand-built SDL events onto SDL's own queue, lets PollEvents drain it and compares what
 * came out. A recorder on the application's listener hub turns each call it hears into a short
 * string, so a batch of events can be checked as an ordered list of strings. The fixture first
 * resets the pointer and joystick state and links the input sink, since no event reaches the
 * recorder's expectations without that. Other tests read the kept state directly, follow a quit
 * before and after activation, and count touch updates and frames per loop iteration.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/ClientApplication.h"
#include "app/EventLoop.h"
#include "app/input/InputListeners.h"
#include "app/input/InputSink.h"
#include "app/input/TouchHandler.h"
#include "tests/app/ClientHarness.h"
#include "tests/app/ManualClock.h"

namespace hlx {
namespace {

// Listeners on the application's own hub that write every event they hear.
struct Recorder {
  // The hub is given addresses of members and the lambdas capture this, so a recorder has to stay
  // where it was built and must not be copied or moved.
  explicit Recorder(InputListeners& hub) {
    AddPointer(hub.leftPressed, "left");
    AddPointer(hub.leftReleased, "left-up");
    AddPointer(hub.middlePressed, "middle");
    AddPointer(hub.middleReleased, "middle-up");
    AddPointer(hub.rightPressed, "right");
    AddPointer(hub.rightReleased, "right-up");
    AddPointer(hub.pointerMoved, "move");
    // The first two floats are left out of the record, so the wheel strings check the scroll
    // amounts and not the first pair.
    wheel = [this](float&, float&, float& dx, float& dy) { return Add("wheel " + Xy(dx, dy)); };
    hub.wheel.Add(&wheel);
    down = [this](int32_t& key) { return Add("down " + std::to_string(key)); };
    up = [this](int32_t& key) { return Add("up " + std::to_string(key)); };
    text = [this](uint32_t& cp) { return Add("text " + std::to_string(cp)); };
    hub.keyPressed.Add(&down);
    hub.keyReleased.Add(&up);
    hub.text.Add(&text);
    axis = [this](int32_t& j, int32_t& a, int16_t& v) {
      return Add("jaxis " + std::to_string(j) + " " + std::to_string(a) + " " + std::to_string(v));
    };
    // std::to_string promotes the uint8_t to int, so a trigger value of 128 is written as digits
    // and not as a character.
    trigger = [this](int32_t& j, int32_t& s, uint8_t& v) {
      return Add("trigger " + std::to_string(j) + " " + std::to_string(s) + " " + std::to_string(v));
    };
    button = [this](int32_t& j, int32_t& b, uint8_t& p) {
      return Add("jbutton " + std::to_string(j) + " " + std::to_string(b) + " " + std::to_string(p));
    };
    hub.joystickAxis.Add(&axis);
    hub.joystickTrigger.Add(&trigger);
    hub.joystickButton.Add(&button);
  }
  void AddPointer(InputListeners::PointerList& list, std::string name) {
    // The name is captured by value because the parameter is gone once this method returns, while
    // the listener is called later.
    pointer.emplace_back([this, name](float& x, float& y) { return Add(name + " " + Xy(x, y)); });
    list.Add(&pointer.back());
  }
  // The casts cut fractions towards zero: 0.9 would be recorded as 0, so the strings suit
  // whole-number input only.
  static std::string Xy(float x, float y) {
    return std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
  }
  // Every listener answers with this false, and the expected lists depend on that answer: a
  // changed return value could alter which calls follow.
  bool Add(std::string call) {
    calls.push_back(std::move(call));
    return false;
  }

  // A deque keeps its elements in place as more are appended; a vector could reallocate and leave
  // the hub with stale listener addresses.
  std::deque<InputListeners::PointerList::Listener> pointer;
  InputListeners::WheelList::Listener wheel;
  InputListeners::KeyList::Listener down, up;
  InputListeners::TextList::Listener text;
  InputListeners::JoystickAxisList::Listener axis;
  InputListeners::JoystickTriggerList::Listener trigger;
  InputListeners::JoystickButtonList::Listener button;
  std::vector<std::string> calls;
};

class EventLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0);
    // Events left in the queue would otherwise be drained with the first batch and add calls to
    // its list.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    // Both states live outside the application object, so a new fixture alone would still see
    // buttons held by an earlier test.
    GetPointerButtonState() = PointerButtonState();
    GetJoystickState() = JoystickState();
    ASSERT_TRUE(app.InitJoysticks());  // links the sink with the application's hub
  }
  void TearDown() override { SDL_Quit(); }

  // Takes the events by value because SDL_PushEvent wants a mutable pointer. It copies each event
  // into the queue and returns 1 when the event was added. The check is EXPECT because ASSERT
  // cannot be used in a function that returns a value.
  std::vector<std::string> Route(std::vector<SDL_Event> events) {
    for (SDL_Event& event : events) EXPECT_EQ(SDL_PushEvent(&event), 1);
    recorder.calls.clear();
    PollEvents(app);
    return recorder.calls;
  }

  // Declaration order matters: the application refers to the clock, and the recorder registers on
  // a hub inside the application.
  ManualClock clock;
  ClientApplication app{clock};
  Recorder recorder{Inside(app).inputListeners};
};

SDL_Event Key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event e = {};
  e.type = type;
  e.key.keysym.scancode = scancode;
  e.key.keysym.sym = sym;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

// The state field stays zero, so only the event type tells a press from a release. SDL numbers the
// buttons 1 left, 2 middle and 3 right.
SDL_Event Button(Uint32 type, Uint8 button, Sint32 x, Sint32 y) {
  SDL_Event e = {};
  e.type = type;
  e.button.button = button;
  e.button.x = x;
  e.button.y = y;
  return e;
}

SDL_Event Axis(SDL_JoystickID which, Uint8 axis, Sint16 value) {
  SDL_Event e = {};
  e.type = SDL_JOYAXISMOTION;
  e.jaxis.which = which;
  e.jaxis.axis = axis;
  e.jaxis.value = value;
  return e;
}

SDL_Event JoyButton(SDL_JoystickID which, Uint8 button, bool pressed) {
  SDL_Event e = {};
  e.type = pressed ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
  e.jbutton.which = which;
  e.jbutton.button = button;
  e.jbutton.state = pressed ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

TEST_F(EventLoopTest, EventsMapToInputCalls) {
  SDL_Event text = {};
  text.type = SDL_TEXTINPUT;
  // The bytes C3 A9 are one code point in UTF-8: 3 * 64 + 41 = 233. The listeners are thus
  // expected to hear 233, 120 and 121, not one call per byte.
  std::strcpy(text.text.text, "\xC3\xA9xy");  // é then two more characters
  SDL_Event motion = {};
  motion.type = SDL_MOUSEMOTION;
  motion.motion.x = 12;
  motion.motion.y = 34;
  SDL_Event wheel = {};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.x = -2;
  wheel.wheel.y = 0;

  struct Case {
    const char* name;
    std::vector<SDL_Event> events;
    std::vector<std::string> calls;
  };
  // Axes 5 and 6 are expected to give a trigger call after the axis call, as triggers 1 and 0. The
  // values fit a division by 128 held in eight bits: 16384 gives 128, and -256 gives -2, which
  // reads as 254. The cases run in order on one application, so state left by one carries into the
  // next.
  const Case cases[] = {
      // 7331 goes first; without Alt the console key does not act, so only
      // the key's own press reaches the listeners, while its release goes to both.
      {"grave press", {Key(SDL_KEYDOWN, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE)}, {"down 96"}},
      {"grave release", {Key(SDL_KEYUP, SDL_SCANCODE_GRAVE, SDLK_BACKQUOTE)}, {"up 7331", "up 96"}},
      {"other key", {Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a), Key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a)},
       {"down 97", "down 97"}},
      {"text passes every code point", {text}, {"text 233", "text 120", "text 121"}},
      {"motion", {motion}, {"move 12,34"}},
      {"left", {Button(SDL_MOUSEBUTTONDOWN, 1, 5, 6), Button(SDL_MOUSEBUTTONUP, 1, 7, 8)},
       {"left 5,6", "left-up 7,8"}},
      {"middle and right",
       {Button(SDL_MOUSEBUTTONDOWN, 2, 1, 2), Button(SDL_MOUSEBUTTONUP, 2, 3, 4),
        Button(SDL_MOUSEBUTTONDOWN, 3, 5, 6), Button(SDL_MOUSEBUTTONUP, 3, 7, 8)},
       {"middle 1,2", "middle-up 3,4", "right 5,6", "right-up 7,8"}},
      {"side buttons scroll", {Button(SDL_MOUSEBUTTONDOWN, 4, 0, 0), Button(SDL_MOUSEBUTTONDOWN, 5, 0, 0)},
       {"wheel 0,1", "wheel 0,-1"}},
      {"other buttons", {Button(SDL_MOUSEBUTTONDOWN, 6, 0, 0), Button(SDL_MOUSEBUTTONUP, 4, 0, 0)}, {}},
      {"horizontal wheel", {wheel}, {"wheel -2,0"}},
      {"axes", {Axis(0, 3, 1000), Axis(1, 4, 300), Axis(0, 5, 16384), Axis(2, 6, -256)},
       {"jaxis 0 3 1000", "jaxis 1 4 300", "jaxis 0 5 16384", "trigger 0 1 128", "jaxis 2 6 -256",
        "trigger 2 0 254"}},
      {"joystick out of the table", {Axis(7, 2, 5), JoyButton(9, 40, true)}, {"jaxis 7 2 5", "jbutton 9 40 1"}},
      {"joystick buttons", {JoyButton(1, 3, true), JoyButton(1, 3, false)}, {"jbutton 1 3 1", "jbutton 1 3 0"}},
  };
  // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
  for (const Case& c : cases) {
    EXPECT_EQ(Route(c.events), c.calls) << c.name;
  }
}

TEST_F(EventLoopTest, LoopKeepsPointerAndJoystickState) {
  Route({Button(SDL_MOUSEBUTTONDOWN, 3, 40, 50)});
  EXPECT_TRUE(GetPointerButtonState().rightHeld);
  EXPECT_EQ(GetPointerButtonState().x, 40.0f);
  EXPECT_EQ(GetPointerButtonState().y, 50.0f);
  Route({Button(SDL_MOUSEBUTTONUP, 3, 41, 51), Button(SDL_MOUSEBUTTONDOWN, 2, 1, 1)});
  EXPECT_FALSE(GetPointerButtonState().rightHeld);
  EXPECT_TRUE(GetPointerButtonState().middleHeld);

  // The tables are indexed by joystick first, then by control. Trigger values are scaled down as
  // in the calls: 32767 / 128 gives 255 and 200 / 128 gives 1.
  Route({Axis(1, 2, -77), Axis(3, 5, 32767), Axis(0, 6, 200), JoyButton(2, 15, true), Axis(4, 0, 9)});
  const JoystickState& joysticks = GetJoystickState();
  EXPECT_EQ(joysticks.axes[1][2], -77);
  EXPECT_EQ(joysticks.triggers[3][1], 255);
  EXPECT_EQ(joysticks.triggers[0][0], 1);
  EXPECT_EQ(joysticks.buttons[2][15], 1);
}

TEST_F(EventLoopTest, QuitBecomesACloseRequest) {
  SDL_Event quit = {};
  quit.type = SDL_QUIT;
  // Before activation the request is remembered and start-up stops.
  Route({quit});
  EXPECT_TRUE(Inside(app).shell.quitBeforeActivation);
  EXPECT_FALSE(app.running);
  // Has to run while the remembered quit is still set, as that is what makes start-up refuse.
  EXPECT_FALSE(app.OnInit(InitParams{}));

  // Cleared by hand so that the second half starts without the early quit; the same event must
  // then end a running application.
  Inside(app).shell.quitBeforeActivation = false;
  app.SetActive(true);
  EXPECT_TRUE(app.running);
  Route({quit});
  EXPECT_FALSE(app.running);
}

class CountingTouch final : public TouchHandler {
 public:
  bool Update() override {
    ++updates;
    return true;
  }
  int updates = 0;
};

TEST_F(EventLoopTest, OneIterationUpdatesTouchHandlersAndRunsAFrame) {
  CountingTouch touch;
  Inside(app).inputListeners.AddTouchHandler(&touch);
  // Two iterations show that both counts grow by one each time, not just on the first pass.
  RunLoopIteration(app);
  RunLoopIteration(app);
  EXPECT_EQ(touch.updates, 2);
  EXPECT_EQ(app.frameCount, 2u);
  // The handler is a local that dies before the fixture's application, so it is taken off the hub
  // before the test returns.
  Inside(app).inputListeners.RemoveTouchHandler(&touch);
}

}  // namespace
}  // namespace hlx
