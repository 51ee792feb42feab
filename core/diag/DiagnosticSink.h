// Diagnostic sinks: where failed checks are reported.
//
// The process keeps a chain of sinks. Its bottom is the log sink, a static
// object present for the whole life of the process; the application
// pushes its own sink over it for its lifetime and pops it in its destructor.
// A pushed sink is owned by whoever pushed it; the chain only points at it and
// remembers, in each sink, the sink it covers.
//
// The chain pointer is written by the main thread only (push at application
// construction, pop at its destruction); reports may come from any thread and
// read it without a lock.
#pragma once

#include <cstdarg>

#include "core/diag/ThreadTag.h"

namespace hlx {

class DiagnosticSink {
 public:
  virtual ~DiagnosticSink() = default;
  // A failed check. condition and format may be null.
  virtual void Report(const char* condition, const char* file, int line, const char* format,
                      va_list args) = 0;
  // A failed check after which the program must not go on.
  virtual void Fail(const char* condition, const char* file, int line, const char* format,
                    va_list args) = 0;

  DiagnosticSink* covered = nullptr;  // the sink below this one in the chain
};

// Bottom of the chain: hands each failed check to the logger as one line at
// error level under the "check" tag: "<file>(<line>): <condition>: <text>",
// the condition and the formatted text left out when absent. One line, so
// that the checks of two threads never mix.
class LogDiagnosticSink : public DiagnosticSink {
 public:
  void Write(const char* condition, const char* file, int line, const char* format, va_list args);
  void Report(const char* condition, const char* file, int line, const char* format,
              va_list args) override;
  void Fail(const char* condition, const char* file, int line, const char* format,
            va_list args) override;
};

// The application's sink: reports are silent, a failure stops the process with
// a trap instruction so that the crash handler reports it as SIGILL. It points
// at the process logger (set up by the application's construction), which
// carries the thread-tag formatter of log lines; it writes nothing itself.
class ApplicationDiagnosticSink : public DiagnosticSink {
 public:
  ProcessLogger* logger = nullptr;  // the process logger; not owned

  void Report(const char* condition, const char* file, int line, const char* format,
              va_list args) override;
  [[noreturn]] void Fail(const char* condition, const char* file, int line, const char* format,
                         va_list args) override;
};

LogDiagnosticSink& GetLogDiagnosticSink();
DiagnosticSink& CurrentDiagnosticSink();
void PushDiagnosticSink(DiagnosticSink& sink);
// Restores the sink that `sink` covered; `sink` must be the outermost one.
void PopDiagnosticSink(DiagnosticSink& sink);

// Hand a failed check to the outermost sink.
void DiagnosticReport(const char* condition, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void DiagnosticFail(const char* condition, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

}  // namespace hlx
