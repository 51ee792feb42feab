// UnboundNotice: the report a stand-in host gives when it answers in place
// of a service the client has not bound yet - once, so that a script run
// before the client is up leaves one trace instead of one per call, and
// again after each Rearm (the service was bound, then found unbound again).
// The notice keeps the file and line of the stand-in that made it, so the
// report names that stand-in.
//
// BoundOrStandIn picks the bound service when there is one (rearming the
// stand-in's notice) and the stand-in otherwise.
//
// Threads: the thread that calls the host (the main thread); no lock.
#pragma once

#include "core/diag/DiagnosticSink.h"

namespace hlx {

class UnboundNotice {
 public:
  UnboundNotice(const char* file, int line, const char* text) : file_(file), line_(line), text_(text) {}

  void Say() {
    if (said_) return;
    said_ = true;
    DiagnosticReport(nullptr, file_, line_, "%s", text_);
  }
  void Rearm() { said_ = false; }

 private:
  const char* file_;
  int line_;
  const char* text_;
  bool said_ = false;
};

template <class Host, class StandIn>
Host& BoundOrStandIn(Host* bound, StandIn& standIn) {
  if (bound != nullptr) {
    standIn.Rearm();
    return *bound;
  }
  return standIn;
}

}  // namespace hlx
