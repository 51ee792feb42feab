// Collects the reports handed to the diagnostic chain while it lives: it is
// the outermost sink from construction to destruction.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "core/diag/DiagnosticSink.h"

namespace hlx::test {

class DiagnosticCapture final : public DiagnosticSink {
 public:
  DiagnosticCapture() { PushDiagnosticSink(*this); }
  ~DiagnosticCapture() override { PopDiagnosticSink(*this); }
  DiagnosticCapture(const DiagnosticCapture&) = delete;
  DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

  void Report(const char*, const char*, int, const char* format, va_list args) override {
    char text[512] = {};
    if (format != nullptr) std::vsnprintf(text, sizeof text, format, args);
    lines.emplace_back(text);
  }
  void Fail(const char* condition, const char* file, int line, const char* format, va_list args) override {
    Report(condition, file, line, format, args);
  }
  // How many reports contain `part`.
  size_t Count(const std::string& part) const {
    size_t n = 0;
    for (const std::string& line : lines) n += line.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  std::vector<std::string> lines;
};

}  // namespace hlx::test
