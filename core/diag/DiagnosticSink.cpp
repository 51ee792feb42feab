#include "core/diag/DiagnosticSink.h"

#include <atomic>
#include <cstdio>

namespace hlx {
namespace {

// Constant-initialised, so it exists before any other static initialiser runs.
StderrLogSink gStderrSink;
std::atomic<DiagnosticSink*> gChain{&gStderrSink};

}  // namespace

void StderrLogSink::Write(const char* condition, const char* file, int line, const char* format,
                          va_list args) {
  if (format != nullptr) {
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
  }
  if (condition != nullptr) {
    std::fprintf(stderr, "%s(%d): %s\n", file, line, condition);
  } else {
    std::fprintf(stderr, "%s(%d)\n", file, line);
  }
}

void StderrLogSink::Report(const char* condition, const char* file, int line, const char* format,
                           va_list args) {
  Write(condition, file, line, format, args);
}

void StderrLogSink::Fail(const char* condition, const char* file, int line, const char* format,
                         va_list args) {
  // Through the virtual table, so a class derived from this one is honoured.
  Report(condition, file, line, format, args);
}

void ApplicationDiagnosticSink::Report(const char*, const char*, int, const char*, va_list) {}

void ApplicationDiagnosticSink::Fail(const char*, const char*, int, const char*, va_list) {
  __builtin_trap();
}

StderrLogSink& GetStderrLogSink() { return gStderrSink; }

DiagnosticSink& CurrentDiagnosticSink() { return *gChain.load(std::memory_order_acquire); }

void PushDiagnosticSink(DiagnosticSink& sink) {
  sink.covered = gChain.load(std::memory_order_relaxed);
  gChain.store(&sink, std::memory_order_release);
}

void PopDiagnosticSink(DiagnosticSink& sink) {
  if (gChain.load(std::memory_order_relaxed) != &sink) return;
  gChain.store(sink.covered != nullptr ? sink.covered : &gStderrSink, std::memory_order_release);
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
