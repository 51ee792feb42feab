// HttpRequest: one HTTP or HTTPS exchange of the client, on libcurl.
//
// The owner fills the request (URL, headers, time-out) on its own thread and
// either submits it, which performs the transfer on a worker of the shared
// thread pool, or calls Perform itself. The outcome is published through the
// atomic state word: the owner reads the result fields only after it has seen
// Succeeded or Failed there (its sequentially consistent store orders every
// field written before it). During a transfer only the abort flag is written
// by another thread. Destroying a request waits for its posted transfer.
//
// The request owns its strings and buffers. No proxy is used unless a proxy
// user is set (then libcurl's usual environment names the proxy).
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <vector>

#include "core/text/String.h"

namespace hlx {

enum class HttpRequestState : int32_t {
  Idle = 0,
  Succeeded = 1,
  Failed = 2,
  Pending = 3,
};

class HttpRequest {
 public:
  static constexpr uint32_t kDefaultTimeoutSeconds = 10;
  // Bodies the client asks for are small pages and JSON replies; a caller
  // that expects more (an archive container) raises the limit for its request.
  static constexpr uint64_t kDefaultBodyLimit = 1ull << 20;

  explicit HttpRequest(uint64_t trailingZeros = 0);
  ~HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  void AddHeader(const char* name, const char* value);  // "%s: %s"
  // Copies the URL and body, marks the request Pending and performs it on the
  // shared thread pool; returns at once. Empty post data means GET.
  void Submit(const StringBase& url, const StringBase& postData);
  // Performs the transfer on the calling thread.
  void Perform();

  HttpRequestState State() const { return state.load(); }

  std::atomic<HttpRequestState> state{HttpRequestState::Idle};
  HeapString url;
  HeapString proxyUser;      // empty: no proxy
  HeapString proxyPassword;  // used only with a proxy user
  std::vector<HeapString> headers;  // complete header lines
  std::vector<uint8_t> body;             // the response body
  std::vector<uint8_t> responseHeaders;  // raw response header lines
  uint64_t trailingZeros;    // zero bytes appended to a 2xx body
  // A body longer than this fails the transfer (a declared length at once,
  // else as soon as the bytes pass it); nothing beyond it is kept.
  uint64_t bodyLimit = kDefaultBodyLimit;
  bool bodyTooLarge = false;
  HeapString contentType;    // of a 2xx answer
  HeapString redirectUrl;    // Location of a 3xx answer
  HeapString errorText;      // "Error" when the transfer itself failed
  std::atomic<uint64_t> expected{0};  // download size as libcurl reports it
  std::atomic<uint64_t> received{0};  // bytes received so far
  uint32_t stallLimit = 0;   // seconds without new bytes before aborting; 0: none
  uint32_t timeout = kDefaultTimeoutSeconds;  // whole-transfer limit, seconds
  bool timedOut = false;
  bool followRedirects = true;
  int64_t lastProgressNs = 0;  // steady clock, at the last progress with new bytes
  std::atomic<bool> abort{false};
  int64_t responseCode = 0;    // 0 until an answer arrived
  int32_t resultCode = 0;      // libcurl's result (0 = CURLE_OK)
  std::future<void> completion;  // the posted transfer
  HeapString postData;         // empty: GET; else POST with this form body

 private:
  static int Progress(void* self, int64_t total, int64_t now, int64_t, int64_t);
  static size_t WriteBody(char* data, size_t size, size_t count, void* self);
  static size_t WriteHeader(char* data, size_t size, size_t count, void* self);
};

// Appends "&key=value" to the text; neither part is percent-encoded.
void AppendFormParameter(HeapString& text, const char* key, const char* value);

}  // namespace hlx
