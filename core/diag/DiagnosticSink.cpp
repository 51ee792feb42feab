#include "core/diag/DiagnosticSink.h"

#include <atomic>
#include <cstdio>

#include "core/diag/Log.h"

namespace hlx {
namespace {

// Constant-initialised, so it exists before any other static initialiser runs.
LogDiagnosticSink gLogSink;
std::atomic<DiagnosticSink*> gChain{&gLogSink};

}  // namespace

void LogDiagnosticSink::Write(const char* condition, const char* file, int line, const char* format, va_list args) {
  // The text is formatted first so that the logger writes the whole check as
  // one line; a text longer than the buffer is cut, the place is never lost.
  char text[512];
  text[0] = '\0';
  if (format != nullptr) std::vsnprintf(text, sizeof text, format, args);
  const char* place = file != nullptr ? file : "";
  const char* textSeparator = text[0] != '\0' ? ": " : "";
  if (condition != nullptr) {
    Log(LogLevel::kError, log_tag::kCheck, "%s(%d): %s%s%s", place, line, condition, textSeparator, text);
  } else {
    Log(LogLevel::kError, log_tag::kCheck, "%s(%d)%s%s", place, line, textSeparator, text);
  }
}

void LogDiagnosticSink::Report(const char* condition, const char* file, int line, const char* format, va_list args) {
  Write(condition, file, line, format, args);
}

void LogDiagnosticSink::Fail(const char* condition, const char* file, int line, const char* format, va_list args) {
  // Through the virtual table, so a class derived from this one is honoured.
  Report(condition, file, line, format, args);
}

void ApplicationDiagnosticSink::Report(const char*, const char*, int, const char*, va_list) {}

void ApplicationDiagnosticSink::Fail(const char*, const char*, int, const char*, va_list) {
  __builtin_trap();
}

LogDiagnosticSink& GetLogDiagnosticSink() { return gLogSink; }

DiagnosticSink& CurrentDiagnosticSink() { return *gChain.load(std::memory_order_acquire); }

void PushDiagnosticSink(DiagnosticSink& sink) {
  sink.covered = gChain.load(std::memory_order_relaxed);
  gChain.store(&sink, std::memory_order_release);
}

void PopDiagnosticSink(DiagnosticSink& sink) {
  if (gChain.load(std::memory_order_relaxed) != &sink) return;
  gChain.store(sink.covered != nullptr ? sink.covered : &gLogSink, std::memory_order_release);
  sink.covered = nullptr;
}

void DiagnosticReport(const char* condition, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CurrentDiagnosticSink().Report(condition, file, line, format, args);
  va_end(args);
}

void DiagnosticFail(const char* condition, const char* file, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CurrentDiagnosticSink().Fail(condition, file, line, format, args);
  va_end(args);
}

}  // namespace hlx
