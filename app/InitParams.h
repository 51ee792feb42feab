// InitParams: what the entry point hands to the application's Init.
//
// A plain value: the application keeps its own copy. The arguments are the
// whole command line, program path first, each copied as one string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlx {

struct InitParams {
  static constexpr int32_t kDefaultWidth = 1280;
  static constexpr int32_t kDefaultHeight = 720;

  int32_t width = kDefaultWidth;
  int32_t height = kDefaultHeight;
  bool windowFlag = true;
  float scale = 1.0f;
  uint64_t value = 0;
  std::vector<std::string> arguments;

  static InitParams FromCommandLine(int argc, char** argv);
};

// The command line after the program path holds name and value pairs, found
// wherever they stand: the position of the first name equal to `name` that a
// value follows, else arguments.size(). The boot driver skips the launcher's
// pair by the same rule, so both readers of the command line agree.
size_t FindArgumentPair(const std::vector<std::string>& arguments, std::string_view name);
// The value following that name, else empty.
std::string_view GetArgument(const InitParams& params, std::string_view name);

}  // namespace hlx
