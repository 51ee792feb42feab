// ConsoleHost: what the developer console needs of the running client --
// the frame clock, the tick counter, the held-key table, the clipboard, the
// pointer scale and the client's configuration (display language and
// deployment mode).
//
// The application implements it (app/ wiring) and outlives the console; the
// defaults answer as a client without those services: time 0, nothing held,
// an empty clipboard, language 0, production deployment. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace hlx {

class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // Milliseconds of the frame clock.
  virtual uint64_t FrameTimeMs() { return 0; }
  // The application's tick counter (the cursor blinks by it).
  virtual uint32_t TickCount() { return 0; }
  // The application's frame number (widget canvases refresh by it).
  virtual const uint64_t* FrameCounter() { return nullptr; }
  virtual bool KeyHeld(int32_t) { return false; }
  virtual bool LeftButtonHeld() { return false; }
  // True when the clipboard now holds the text.
  virtual bool SetClipboardText(const std::string&) = 0;
  virtual std::string GetClipboardText() { return {}; }
  // Window pixels to virtual pixels.
  virtual float PointerScale() { return 1.0f; }
  virtual int32_t DisplayLanguage() { return 0; }
  // 0: the production servers.
  virtual int32_t DeploymentMode() { return 0; }
};

}  // namespace hlx
