// Compiles and links the programs of a variant table on the current context,
// each distinct pair of stage texts once. The tables build their texts from
// effect sets, and an effect a kind does not read leaves its texts as they
// were: the driver's answer for the same texts cannot differ, so a repeated
// pair takes the first answer instead of being compiled again.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

#include "render/shaders/ShaderProgram.h"

namespace hlx::test {

class ProgramLinkTable {
 public:
  struct Outcome {
    bool linked = false;
    std::string log;  // the driver's messages when the build failed
  };

  // The outcome of building `vertex` and `fragment` as the program `name`.
  const Outcome& Link(const std::string& name, std::string vertex, std::string fragment) {
    auto key = std::make_pair(std::move(vertex), std::move(fragment));
    auto found = outcomes_.find(key);
    if (found != outcomes_.end()) return found->second;
    ShaderProgram program(name);
    Outcome outcome;
    outcome.linked =
        program.InitFromSource(key.first, key.second, nullptr, 0, 0) && program.State() == ShaderProgram::kLinked;
    if (!outcome.linked) outcome.log = program.infoLog;
    return outcomes_.emplace(std::move(key), std::move(outcome)).first->second;
  }

  // How many programs the driver built.
  size_t DistinctCount() const { return outcomes_.size(); }

 private:
  std::map<std::pair<std::string, std::string>, Outcome> outcomes_;
};

}  // namespace hlx::test
