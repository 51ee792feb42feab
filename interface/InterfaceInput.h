// InterfaceInput: the input state the interface manager reads each tick --
// the pointer, held buttons and button mask, the queue of presses, the
// wheel total, the key-down table and modifiers, and three rings of input
// events (key ring A: typed characters; key ring B: key presses; the code
// ring) with read and write indexes.
//
// The application fills it once a frame from the client's input records
// (through the Push operations) and the manager's tick empties the rings
// (GatherInput); both on the main thread. Rings keep 255 (keys) and 16 (codes) entries: a write that would
// reach the read index drops the oldest entry, so nothing is written past.
#pragma once

#include <array>
#include <cstdint>
#include <deque>

namespace hlx {

struct InputKeyEvent {
  int32_t first = 0;   // ring A: the character; ring B: 0
  int32_t second = 0;  // the key code
  int64_t timeMs = 0;
};

struct InputCodeEvent {
  int32_t code = 0;
  uint8_t flag = 0;
};

// A ring of N entries with the read and write indexes the gathering walks.
template <typename T, uint32_t N>
struct InputRing {
  std::array<T, N> entries{};
  uint32_t readIndex = 0;
  uint32_t writeIndex = 0;
  void Push(const T& value) {
    entries[writeIndex] = value;
    writeIndex = writeIndex + 1 == N ? 0 : writeIndex + 1;
    if (writeIndex == readIndex) readIndex = readIndex + 1 == N ? 0 : readIndex + 1;
  }
  static constexpr uint32_t kSize = N;
};

struct PressEvent {
  int32_t type = 0;  // 0 a press, 2 a press that a gesture consumes
  float x = 0.0f;
  float y = 0.0f;
};

struct InterfaceInput {
  static constexpr int32_t kKeyCount = 256;
  static constexpr size_t kPressQueueSize = 50;

  float pointerX = 0.0f, pointerY = 0.0f;  // virtual screen units
  uint8_t buttonHeld[3] = {};              // left, middle, right
  int32_t buttonMask = 0;                  // bit 0 left, 1 right, 2 middle
  std::deque<PressEvent> pressQueue;       // oldest first, at most kPressQueueSize
  float wheelDelta = 0.0f;                 // fractions of a wheel step not yet taken
  std::array<uint8_t, kKeyCount> keyDown{};
  uint8_t modifiers = 0;                   // bit 1 shift, 2 control, 4 alt
  int32_t heldKeyCount = 0;
  uint8_t inputSuppressed = 0;             // code events are dropped while set
  InputRing<InputKeyEvent, 255> keyRingA;
  InputRing<InputKeyEvent, 255> keyRingB;
  InputRing<InputCodeEvent, 16> codeRing;

  void PushPress(const PressEvent& press) {
    if (pressQueue.size() == kPressQueueSize) pressQueue.pop_front();
    pressQueue.push_back(press);
  }
};

}  // namespace hlx
