#include "app/InitParams.h"

namespace hlx {

InitParams InitParams::FromCommandLine(int argc, char** argv) {
  InitParams params;
  for (int i = 0; i < argc; ++i) params.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return params;
}

std::string_view GetArgument(const InitParams& params, std::string_view name) {
  const std::vector<std::string>& args = params.arguments;
  if (args.size() < 3) return {};
  for (size_t i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == name) return args[i + 1];
  }
  return {};
}

}  // namespace hlx
