// Vs5HttpClient: the HTTP side of the update link, for archives served by a
// web server and for the second copy of the master index.
//
// Each request becomes one GET of "<base>/ms?m=0&a=..&k=917&g=..&c=..&v=.."
// on the client's HTTP layer; at most 20 are waiting or running (the worker
// checks Count before it enqueues). The pump, run with every worker update,
// hands a finished body of type "application/octet-stream" to the same
// completion callback the socket path uses, so checks and decoding are the
// same on both paths; any other answer (transport error, error status,
// redirect, another content type) goes to the failure callback, which the
// worker reports as not sent.
//
// Ownership: the client owns its requests and their HTTP transfers; the
// worker owns the client and replaces it (dropping every request unanswered)
// together with the socket link. Threads: only the worker thread touches the
// client; the HTTP layer runs the transfers on the thread pool and publishes
// their state atomically.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cache/Vs5Connection.h"
#include "core/text/String.h"

namespace hlx {

inline constexpr const char* kVs5HttpContentType = "application/octet-stream";
inline constexpr const char* kVs5HttpUrlFormat = "%s/ms?m=0&a=%u&k=%d&g=%u&c=%d&v=%d";

class Vs5HttpClient {
 public:
  explicit Vs5HttpClient(const StringBase& base);
  ~Vs5HttpClient();
  Vs5HttpClient(const Vs5HttpClient&) = delete;
  Vs5HttpClient& operator=(const Vs5HttpClient&) = delete;

  // False only when no base address is configured or the program has no HTTP
  // layer. A waiting request with the same key is replaced.
  bool Enqueue(int32_t archive, int32_t group, int32_t crc, int32_t version, int32_t trailer, bool urgent,
               Vs5ResponseCallback success, Vs5DropCallback failure, ByteBuffer body, int32_t priority);
  void Pump();
  // Requests waiting or running.
  size_t Count() const;
  size_t RunningSlots() const { return running_.size(); }

  static HeapString MakeUrl(const StringBase& base, int32_t archive, int32_t group, int32_t crc, int32_t version);

 private:
  struct Request;

  HeapString base_;
  std::vector<std::pair<int32_t, std::unique_ptr<Request>>> waiting_;  // sorted by key
  std::vector<std::unique_ptr<Request>> running_;                     // empty slots are null
};

}  // namespace hlx
