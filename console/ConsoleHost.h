// ConsoleHost: what the developer console needs of the running client --
// the frame clock, the tick counter, the held-key table, the clipboard, the
// pointer scale and the client's configuration (display language and
// deployment mode).
//
// The application implements every operation (app/ wiring) and outlives the
// console; a test or fuzz host answers each with its own data. Main thread
// only.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // Milliseconds of the frame clock.
  virtual uint64_t FrameTimeMs() = 0;
  // The application's tick counter (the cursor blinks by it).
  virtual uint32_t TickCount() = 0;
  // The application's frame number (widget canvases refresh by it).
  virtual const uint64_t* FrameCounter() = 0;
  virtual bool KeyHeld(int32_t key) = 0;
  virtual bool LeftButtonHeld() = 0;
  // True when the clipboard now holds the text.
  virtual bool SetClipboardText(const std::string&) = 0;
  // The clipboard's text; empty when it holds none.
  virtual std::string GetClipboardText() = 0;
  // Window pixels to virtual pixels.
  virtual float PointerScale() = 0;
  virtual int32_t DisplayLanguage() = 0;
  // 0: the production servers.
  virtual int32_t DeploymentMode() = 0;
};

}  // namespace hlx
