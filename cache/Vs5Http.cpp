/*
 * Runs downloads over HTTP in two stages. Enqueue files a request in a list sorted by key; Pump
 * first settles transfers that have ended, then starts everything waiting, so a request is
 * answered at the earliest by the Pump after the one that started it. The request moves by pointer
 * from waiting_ to running_ and is destroyed once its callback returns. Built without the HTTP
 * layer's header, Enqueue refuses and Pump does nothing.
 */
#include "cache/Vs5Http.h"

#include <algorithm>
#include <cstring>

#if __has_include("net/HttpRequest.h")
#include "net/HttpRequest.h"
#define HLX_VS5_HTTP 1
#else
#define HLX_VS5_HTTP 0
#endif

namespace hlx {

struct Vs5HttpClient::Request {
  int32_t archive = 0;
  int32_t group = 0;
  int32_t crc = 0;
  int32_t version = 0;
  bool urgent = false;
  int32_t trailer = 0;
  ByteBuffer body;
  int32_t priority = 0;
  Vs5ResponseCallback success;
  Vs5DropCallback failure;
#if HLX_VS5_HTTP
  // Null while the request waits; Pump creates it on start and drops it before either callback
  // runs.
  std::unique_ptr<HttpRequest> http;
#endif
  bool done = false;
  bool failed = false;
};

namespace {
constexpr size_t kInitialSlots = 4;
}

Vs5HttpClient::Vs5HttpClient(const StringBase& base) : running_(kInitialSlots) {
  base_.Assign(base.begin(), base.end());
  waiting_.reserve(4);
}

Vs5HttpClient::~Vs5HttpClient() {
#if HLX_VS5_HTTP
  // Running transfers are told to stop, so that dropping the client (with
  // its link) does not wait for a slow server.
  for (auto& slot : running_) {
    if (slot && slot->http) slot->http->abort.store(true);
  }
#endif
}

HeapString Vs5HttpClient::MakeUrl(const StringBase& base, int32_t archive, int32_t group, int32_t crc,
                                  int32_t version) {
  HeapString base0(base.begin(), base.end());
  return StringFromFormat(kVs5HttpUrlFormat, base0.CStr(), static_cast<unsigned>(archive), kVs5ClientBuild,
                          static_cast<unsigned>(group), crc, version);
}

size_t Vs5HttpClient::Count() const {
  size_t running = 0;
  // Free slots stay in the vector as null, so its size would overstate the load: four slots with
  // one taken, plus two waiting, count as 3.
  for (const auto& slot : running_) running += slot ? 1 : 0;
  return running + waiting_.size();
}

bool Vs5HttpClient::Enqueue(int32_t archive, int32_t group, int32_t crc, int32_t version, int32_t trailer,
                            bool urgent, Vs5ResponseCallback success, Vs5DropCallback failure, ByteBuffer body,
                            int32_t priority) {
  // A refused request calls neither callback; the return value is the only sign of it.
  if (!HLX_VS5_HTTP || base_.IsEmpty()) return false;
  auto request = std::make_unique<Request>();
  request->archive = archive;
  request->group = group;
  request->crc = crc;
  request->version = version;
  request->urgent = urgent;
  request->trailer = trailer;
  request->body = std::move(body);
  request->priority = priority;
  request->success = std::move(success);
  request->failure = std::move(failure);
  const int32_t key = Vs5Key(archive, group);
  // Finds the first key not below the new one, which is both where a duplicate would sit and where
  // inserting keeps the order.
  auto it = std::lower_bound(waiting_.begin(), waiting_.end(), key,
                             [](const auto& entry, int32_t k) { return entry.first < k; });
  if (it != waiting_.end() && it->first == key) {
    it->second = std::move(request);  // the earlier one is dropped unanswered
  } else {
    waiting_.emplace(it, key, std::move(request));
  }
  return true;
}

void Vs5HttpClient::Pump() {
#if HLX_VS5_HTTP
  // Callbacks run inside this loop. A request they enqueue lands in waiting_, not in running_, so
  // the iteration holds, and it is started further down in this same Pump.
  for (auto& slot : running_) {
    if (!slot) continue;
    Request& request = *slot;
    if (!request.done && !request.failed) {
      const HttpRequestState state = request.http->State();
      if (state == HttpRequestState::Succeeded) {
        const bool ok = request.http->responseCode >= 200 && request.http->responseCode < 300 &&
                        request.http->contentType.Equals(kVs5HttpContentType);
        if (ok) {
          request.done = true;
          Vs5Buffer response = AcquireVs5Buffer(request.http->body.size());
          // An empty body still succeeds, with a response of length zero; the copy is skipped
          // because the data pointer of an empty vector may be null.
          if (!request.http->body.empty()) {
            std::memcpy(response->Data(), request.http->body.data(), request.http->body.size());
          }
          // The bytes now live in response, so the transfer can go before the callback runs.
          request.http.reset();
          if (request.success) request.success(request.archive, request.group, response, request.body, request.urgent);
        } else {
          // Another content type or a redirect: nothing usable, so the
          // requester hears of it and asks again.
          request.failed = true;
          request.http.reset();
          if (request.failure) request.failure(request.archive, request.group, request.body, request.urgent);
        }
      } else if (state == HttpRequestState::Failed) {
        request.failed = true;
        request.http.reset();
        if (request.failure) request.failure(request.archive, request.group, request.body, request.urgent);
      } else {
        // Still in progress: skips the reset below, so the slot keeps its request.
        continue;
      }
    }
    slot.reset();
  }
  for (auto& entry : waiting_) {
    Request& request = *entry.second;
    request.http = std::make_unique<HttpRequest>(static_cast<uint64_t>(request.trailer));
    request.http->followRedirects = false;
    // The body is one container: header, at most the archive's largest payload, trailer.
    request.http->bodyLimit = static_cast<uint64_t>(kVs5ContainerHeader) + 4 + kMaxContainerBytes +
                              static_cast<uint64_t>(request.trailer);
    const HeapString url = MakeUrl(base_, request.archive, request.group, request.crc, request.version);
    request.http->Submit(url, HeapString());
    // Reuses a freed slot first; the vector grows only when all are taken and never shrinks.
    auto empty = std::find_if(running_.begin(), running_.end(), [](const auto& s) { return !s; });
    if (empty != running_.end()) {
      *empty = std::move(entry.second);
    } else {
      running_.push_back(std::move(entry.second));
    }
  }
  // Only moved-from null pointers are left here by now.
  waiting_.clear();
#endif
}

}  // namespace hlx
