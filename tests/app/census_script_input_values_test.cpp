// What the scripts read of the client object's input: the modifier keys held
// at the window are the flag word's bits 0-2 (1 Shift, 2 Ctrl, 4 Alt), and
// the pointer is the mouse record's window position, not its interface one.
#include <SDL2/SDL.h>

#include <cstdint>
#include <vector>

#include "app/client/ClientObject.h"
#include "tests/app/ClientInputSupport.h"
#include "tests/app/ClientScriptRun.h"
#include "tests/app/InWorldClient.h"

namespace hlx {
namespace {

// The zeroed event leaves its modifier mask at none, and SDL_PushEvent does not update SDL's own
// keyboard state, so the client can learn of the key solely from the event's type, scancode and
// symbol.
SDL_Event KeyEvent(bool down, SDL_Scancode scancode, SDL_Keycode sym) {
  SDL_Event key{};
  key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  key.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  key.key.keysym.scancode = scancode;
  key.key.keysym.sym = sym;
  return key;
}

// Both codes are needed because a pushed event is not translated by SDL: neither is derived from
// the other.
struct ModifierKey {
  SDL_Scancode scancode;
  SDL_Keycode sym;
};

// The ops run from bit 0 to bit 2, so the integers a run returns line up with Case::bits without
// reordering.
constexpr const char* kFlagScript =
    "script 1 \"flags\"\n  op @GetInputFlagBit0\n  op @GetInputFlagBit1\n  op @GetInputFlagBit2\n"
    "  op @ReturnFromScript\nend\n";

TEST_F(HostCensus, TheScriptsFlagWordIsTheModifierKeysHeldAtTheWindow) {
  ASSERT_TRUE(Members().clientObject);
  ClientKeyboardState& keyboard = Members().clientObject->keyboard;
  struct Case {
    std::vector<ModifierKey> held;
    // The byte is the sum of the held keys' bits, and the field below spreads the same value out
    // lowest bit first: 2 goes with {0, 1, 0}.
    uint8_t byte;
    std::vector<int32_t> bits;
  };
  const std::vector<Case> cases = {
      {{}, 0, {0, 0, 0}},
      {{{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}}, 1, {1, 0, 0}},
      {{{SDL_SCANCODE_LCTRL, SDLK_LCTRL}}, 2, {0, 1, 0}},
      {{{SDL_SCANCODE_LALT, SDLK_LALT}}, 4, {0, 0, 1}},
      {{{SDL_SCANCODE_LSHIFT, SDLK_LSHIFT}, {SDL_SCANCODE_LCTRL, SDLK_LCTRL}, {SDL_SCANCODE_LALT, SDLK_LALT}},
       7,
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    for (const ModifierKey& key : c.held) {
      SDL_Event down = KeyEvent(true, key.scancode, key.sym);
      ASSERT_EQ(SDL_PushEvent(&down), 1);
    }
    // Pushed events wait in SDL's queue until the client runs. With three keys the byte may pass
    // through partial values, so the wait is for the full one, 7.
    ASSERT_TRUE(Client().RunUntil([&] { return keyboard.ModifierByte() == c.byte; }, 10))
        << "the keyboard record never took modifier byte " << int{c.byte};
    const test::ClientScriptRun run = test::RunClientScript(App(), kFlagScript);
    ASSERT_EQ(run.status, ScriptStatus::Continue);
    EXPECT_EQ(run.ints, c.bits) << "modifier byte " << int{c.byte};
    for (const ModifierKey& key : c.held) {
      SDL_Event up = KeyEvent(false, key.scancode, key.sym);
      ASSERT_EQ(SDL_PushEvent(&up), 1);
    }
    // The byte must be back at 0 before the next case: with Shift still down, the Ctrl case would
    // reach 3 and never equal its 2.
    ASSERT_TRUE(Client().RunUntil([&] { return keyboard.ModifierByte() == 0; }, 10)) << "the keys stay held";
  }
}

TEST_F(HostCensus, TheScriptsPointerIsTheWindowPositionOfTheClientsMouseRecord) {
  ASSERT_TRUE(Members().clientObject);
  ClientObject& client = *Members().clientObject;
  // Interfaces drawn at twice the size and shifted: the interface position
  // of the pointer is then far from its window position.
  const InterfaceTransform saved = client.interfaceTransform;
  client.interfaceTransform.scale = 2.0f;
  client.interfaceTransform.offsetX = 40.0f;
  client.interfaceTransform.offsetY = 30.0f;
  const bool moved = test::MovePointerTo(App(), 301, 157);
  const float interfaceX = client.mouse.interfaceX;
  const float interfaceY = client.mouse.interfaceY;
  const test::ClientScriptRun run = test::RunClientScript(
      App(), "script 1 \"pointer\"\n  op @GetPointerX\n  op @GetPointerY\n  op @ReturnFromScript\nend\n");
  // The transform is put back before the first assertion on the results, because a failing ASSERT
  // leaves the test at once and the other tests share this client.
  client.interfaceTransform = saved;
  ASSERT_TRUE(moved) << "the pointer never reached the window position";
  ASSERT_NE(static_cast<int32_t>(interfaceX), 301) << "the transform keeps the two positions apart";
  ASSERT_NE(static_cast<int32_t>(interfaceY), 157);
  ASSERT_EQ(run.status, ScriptStatus::Continue);
  EXPECT_EQ(run.ints, (std::vector<int32_t>{301, 157}));
}

}  // namespace
}  // namespace hlx
