// RenderFrameClock: the renderer's clock for "time of last use" stamps on
// programs and vertex arrays, in seconds since the clock's first reading.
//
// Read on any thread (the start time is set once, thread-safely). A test may
// pin the clock to a value; Unpin returns to the steady clock.
#pragma once

namespace hlx {

class RenderFrameClock {
 public:
  static float Seconds();
  static void Pin(float seconds);
  static void Unpin();
};

}  // namespace hlx
