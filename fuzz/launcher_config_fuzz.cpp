// Feeds arbitrary bytes to the launcher configuration reader as the web
// site's answer: it must read every line without crashing, whatever the
// bytes, and answer a server version from what it kept.
#include <cstdint>

#include "app/boot/LauncherConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hlx::LauncherConfig config;
  hlx::ParseLauncherConfig(config, data, size, std::string());
  config.IsOutOfDate();
  hlx::FindConfigValue(config.parameters, "codebase");
  hlx::FindConfigValue(config.messages, "");
  return 0;
}
