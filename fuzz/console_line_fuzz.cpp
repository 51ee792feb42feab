// Feeds arbitrary text to the console's line parser, argument masking, and
// the editing keys: names stay within 127 characters, masking keeps the
// line's length, and the cursor stays within the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/ConsoleHost.h"
#include "console/DeveloperConsole.h"

namespace {

// The parser and the editing keys never reach the clipboard; a paste key
// would find it refusing. Time stands still and no key is held.
class FuzzConsoleHost final : public hlx::ConsoleHost {
 public:
  uint64_t FrameTimeMs() override { return 0; }
  uint32_t TickCount() override { return 0; }
  const uint64_t* FrameCounter() override { return &frames_; }
  bool KeyHeld(int32_t) override { return false; }
  bool LeftButtonHeld() override { return false; }
  bool SetClipboardText(const std::string&) override { return false; }
  std::string GetClipboardText() override { return {}; }
  float PointerScale() override { return 1.0f; }
  int32_t DisplayLanguage() override { return 0; }
  int32_t DeploymentMode() override { return 1; }

 private:
  uint64_t frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzConsoleHost host;
  const std::string line(reinterpret_cast<const char*>(data), size);
  std::string name, rest;
  std::vector<std::string> arguments;
  if (hlx::DeveloperConsole::ParseCommandLine(line, name, rest, arguments) && name.size() > 127) std::abort();
  hlx::DeveloperConsole console(host);
  if (console.MaskArguments(line).size() != line.size()) std::abort();
  console.open = true;
  console.swallowNextText = false;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0x20) {
      console.OnKeyDown(b == 1 ? hlx::kKeyLeft : b == 2 ? hlx::kKeyRight : b == 3 ? hlx::kKeyLeftShift : b);
    } else {
      console.OnTextInput(b);
    }
    if (console.input.cursor < 0 || console.input.cursor > static_cast<int32_t>(console.input.text.size())) std::abort();
  }
  return 0;
}
