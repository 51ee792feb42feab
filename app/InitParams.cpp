#include "app/InitParams.h"

namespace hlx {

InitParams InitParams::FromCommandLine(int argc, char** argv) {
  InitParams params;
  for (int i = 0; i < argc; ++i) params.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
  return params;
}

size_t FindArgumentPair(const std::vector<std::string>& arguments, std::string_view name) {
  // Every position after the program path counts: a launcher may put its own
  // pair after an address argument, so pairs need not start at odd positions.
  for (size_t i = 1; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == name) return i;
  }
  return arguments.size();
}

std::string_view GetArgument(const InitParams& params, std::string_view name) {
  const std::vector<std::string>& args = params.arguments;
  const size_t at = FindArgumentPair(args, name);
  return at < args.size() ? std::string_view(args[at + 1]) : std::string_view();
}

}  // namespace hlx
