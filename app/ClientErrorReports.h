// ClientErrorReports: the client's error reporter, the values it reports
// with, and the crash spool of this run and of the run before.
//
// A crash is reported from inside the signal handler, where nothing may lock
// or allocate: SpoolCrash only appends the report to the spool opened by Arm
// (ErrorReporter::SpoolCrash, plain writes). Arm first takes over the spool a
// previous run left (renamed, so a second client starting from the same
// folder does not send it too); once this run knows its report service
// (Update with a non-empty address) a sender thread posts the taken reports
// and removes the file. Failures that are not crashes (Report) are sent at
// once on the failing thread.
//
// The values (service address, client token, user name, client-state block)
// are set by the main thread with Update and read under the object's mutex
// by the reporter on any thread; Update also refreshes the crash snapshot.
// Report and the sender never run at once (the report mutex). The sender is
// joined by Join and by the destructor.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/login/ClientErrorReport.h"
#include "core/buffer/ByteBuffer.h"
#include "core/crash/ErrorReporter.h"
#include "net/HttpErrorReportTransport.h"
#include "script/vm/ScriptContext.h"

namespace hlx {

class CrashReport;

class ClientErrorReports final : public ErrorReportProvider {
 public:
  static constexpr const char* kSpoolFile = "crashreports.spool";
  static constexpr const char* kTakenSuffix = ".sending";

  struct Values {
    std::string serviceUrl;  // empty until the run knows its report service
    std::string clientToken;
    std::string userName;
    std::vector<uint8_t> clientState;  // shorter than 65536 bytes
  };

  ClientErrorReports();
  ~ClientErrorReports() override;
  ClientErrorReports(const ClientErrorReports&) = delete;
  ClientErrorReports& operator=(const ClientErrorReports&) = delete;

  // Main thread, at start. Takes over the previous run's spool in folder and
  // opens this run's; false when the spool cannot be opened (crashes are
  // then not reported).
  bool Arm(const std::string& folder);
  bool Armed() const { return armed_; }
  // Main thread: new values. Refreshes the crash snapshot when they changed
  // and starts sending the taken spool once a service address is known.
  void Update(const Values& values);

  // What the main thread's refresh of the values fills in place, once a
  // second: kept from refresh to refresh, so that its texts and the status
  // block keep their storage and a refresh takes nothing from the heap.
  struct Refresh {
    bool hasServer = false;  // the service's server is known (else no address)
    ReportServer server;
    std::string clientToken;
    std::string userName;
    ClientStatus status;
  };
  Refresh& NextRefresh() { return refresh_; }
  // Main thread: the refresh's values become the reported ones, as Update:
  // the service address (built again only when its server changed) and the
  // client-state block written from its status.
  void UpdateFromRefresh();
  // Inside the crash handler: async-signal-safe.
  void SpoolCrash(const CrashReport& report);
  // Any thread but the crash handler.
  void Report(const char* message, int32_t frameCount, const uint64_t* frames);
  // Waits for the sender; answers how many spooled reports it sent in all.
  int Join();

  // ErrorReportProvider
  HeapString GetServiceUrl() override;
  HeapString GetClientToken() override;
  HeapString GetSystemName() override;
  HeapString GetUserName() override;
  void WriteClientState(ByteBuffer& buffer) override;

 private:
  std::mutex mutex_;  // guards values_
  Values values_;
  // Main thread only: the refresh's record, the values it makes (copied
  // into values_ when they changed), the server the address was built for.
  Refresh refresh_;
  Values refreshed_;
  ReportServer addressServer_;
  bool addressBuilt_ = false;
  ByteBuffer statusBlock_;
  bool valuesSet_ = false;
  bool armed_ = false;

  HttpErrorReportTransport transport_;
  ErrorReporter reporter_{*this, transport_};
  std::mutex reportMutex_;  // one of Report and the sender at a time

  std::string takenSpool_;  // the previous run's reports, until sent
  std::thread sender_;
  int spooledSent_ = 0;
};

// The script machine's error reports, sent through the client's reports: a
// failed run at once with its call stack, a fault inside an operation
// spooled from the crash handler. The reports object is not owned. Main
// thread, except ReportScriptCrash (crash handler, async-signal-safe).
class ClientScriptReports final : public ScriptReportSink {
 public:
  explicit ClientScriptReports(ClientErrorReports& reports) : reports_(reports) {}
  void ReportScriptError(const char* text, const NativeCallStack* stack) override;
  void ReportScriptCrash(const char* text, const CrashReport& report) override;

 private:
  ClientErrorReports& reports_;
};

}  // namespace hlx
