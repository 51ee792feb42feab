// HttpErrorReportTransport: the error reporter's road to the report service,
// one blocking HTTP POST per report on the calling thread.
//
// Stateless; any thread, as many at once as the reporter allows (it sends
// one report at a time).
#pragma once

#include "core/crash/ErrorReporter.h"

namespace hlx {

class HttpErrorReportTransport : public ErrorReportTransport {
 public:
  void PostForm(HeapString url, HeapString body) override;
};

}  // namespace hlx
