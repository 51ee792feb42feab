// ScopedVariable: one environment variable of the test process, set (or
// removed) for the object's lifetime, then put back as it was. A test
// program runs all its tests in one process, and every process a test starts
// inherits the environment: a variable a test leaves behind changes the
// tests after it and the clients they start.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace hlx::test {

class ScopedVariable {
 public:
  // No value: the variable is removed meanwhile.
  ScopedVariable(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* before = std::getenv(name_.c_str())) previous_ = before;
    Assign(value);
  }
  ~ScopedVariable() { Assign(previous_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

  // A new value for the rest of the lifetime; the old one still comes back.
  void Set(const std::optional<std::string>& value) { Assign(value); }

 private:
  void Assign(const std::optional<std::string>& value) {
    if (value) {
      setenv(name_.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace hlx::test
