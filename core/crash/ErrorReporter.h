// ErrorReporter: sends crash and script-error reports to the game's
// error-report service, each distinct report once per process.
//
// A report is an HTTP POST to "hlxclienterror.ws" under the service's base
// address; the query names the client, the body is "data=" and the base64
// text (alphabet ending "*" and "-") of a binary record: the message in the
// game character set, optionally the call stack as module-relative
// addresses, and the client-state block. Everything that depends on the
// running game comes from the ErrorReportProvider (the application), and the
// HTTP exchange from the ErrorReportTransport, which the network layer above
// the core implements (net/HttpErrorReportTransport.h).
//
// Crashes take a different road, because the signal handler must not
// allocate, lock or talk to the network: ArmCrashSpool opens a spool file
// ahead of time and snapshots the provider's values; SpoolCrash (safe inside
// the handler) appends the crash to it with plain writes; the next start of
// the client sends what the spool holds with SendSpooledReports.
//
// Report and SendSpooledReports keep no lock of their own: callers must not
// run them concurrently (the crash-guard callbacks are serialised by the crash
// handler). The crash snapshot is double-buffered: RefreshCrashContext (main
// thread) fills the idle copy and then publishes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/buffer/ByteBuffer.h"
#include "core/text/String.h"

namespace hlx {

class CrashReport;

class ErrorReportProvider {
 public:
  virtual ~ErrorReportProvider() = default;
  virtual HeapString GetServiceUrl() = 0;   // base address; may be empty
  virtual HeapString GetClientToken() = 0;
  virtual HeapString GetSystemName() = 0;   // "HLX-Linux"
  virtual HeapString GetUserName() = 0;     // empty without a player
  // Sizes the buffer (empty, or kept from an earlier call) and writes the
  // client-state block; the block is the bytes before the buffer's position.
  virtual void WriteClientState(ByteBuffer& buffer) = 0;
};

// Carries one report to the service: posts the form body to the address and
// waits for the exchange to end; the answer is not used. Called on the
// thread that reports.
class ErrorReportTransport {
 public:
  virtual ~ErrorReportTransport() = default;
  virtual void PostForm(HeapString url, HeapString body) = 0;
};

class ErrorReporter {
 public:
  static constexpr int32_t kClientBuild = 917;
  static constexpr int32_t kClientSubBuild = 1;

  // Both must outlive the reporter.
  ErrorReporter(ErrorReportProvider& provider, ErrorReportTransport& transport);
  ~ErrorReporter();
  ErrorReporter(const ErrorReporter&) = delete;
  ErrorReporter& operator=(const ErrorReporter&) = delete;

  // message is UTF-8; frames (absolute return addresses) may be absent.
  void Report(const char* message, int32_t frameCount, const uint64_t* frames, bool withStack);

  // CRC-32 of the message, then per frame: rotate right by 8, xor the
  // address's low 32 bits.
  static uint32_t ReportHash(const char* message, uint64_t length, int32_t frameCount,
                             const uint64_t* frames);
  // The binary record; relative frames and entry address as the service wants them.
  static void BuildReportBody(const char* message, uint64_t length, int32_t frameCount,
                              const uint64_t* relativeFrames, uint64_t relativeEntry, bool withStack,
                              const uint8_t* clientState, uint64_t clientStateLength, ByteBuffer& body);

  // The crash road.
  bool ArmCrashSpool(const char* path);
  void RefreshCrashContext();
  // The same snapshot of values the caller holds (the provider's own, on
  // the thread that sets them), read in place: nothing is copied but into
  // the snapshot's kept storage.
  void RefreshCrashContext(std::string_view serviceUrl, std::string_view clientToken, std::string_view systemName,
                           std::string_view userName, const uint8_t* clientState, uint64_t clientStateLength);
  void SpoolCrash(const CrashReport& report);  // async-signal-safe
  // Sends every valid record of the spool file and removes it; answers how
  // many requests were sent. A record spooled before its run knew the
  // service address goes to the provider's current address (dropped when
  // that is empty too).
  int SendSpooledReports(const char* path);

 private:
  void Send(const std::string& base, const HeapString& token, const HeapString& system,
            const HeapString& user, uint64_t seconds, const ByteBuffer& body);

  ErrorReportProvider& provider_;
  ErrorReportTransport& transport_;
  std::set<uint32_t> sent_;

  int spoolFd_ = -1;
  std::string snapshots_[2];       // serialised provider values for the spool
  std::atomic<int> snapshot_{0};   // the published copy
  ByteBuffer contextState_;        // the provider's client-state block, kept for its storage (main thread)
};

}  // namespace hlx
