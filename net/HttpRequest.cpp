/*
 * Runs one HTTP transfer through libcurl, blocking inside Perform, which is called directly or
 * posted to the thread pool by Submit. Perform sets the options from the request's fields; during
 * the transfer curl calls Progress, WriteBody and WriteHeader with the request as their user
 * pointer, and these collect the data and enforce abort, the stall limit and the body limit. The
 * final state is stored last, after the result fields are written, so state is what another thread
 * should watch.
 */
#include "net/HttpRequest.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdint>

#include "core/threads/ThreadPool.h"

namespace hlx {
namespace {

constexpr const char* kTransferErrorText = "Error";
constexpr int64_t kNsPerSecond = 1000000000;

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void AppendBytes(std::vector<uint8_t>& target, const char* data, size_t count) {
  size_t at = target.size();
  target.resize(at + count);
  std::copy(data, data + count, target.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

HttpRequest::HttpRequest(uint64_t trailingZeros) : trailingZeros(trailingZeros) {}

HttpRequest::~HttpRequest() {
  // The posted task captured this, so the object must not go away while Perform may still use it.
  if (completion.valid()) completion.wait();
}

void HttpRequest::AddHeader(const char* name, const char* value) {
  HeapString line;
  line.Format("%s: %s", name, value);
  headers.push_back(std::move(line));
}

void HttpRequest::Submit(const StringBase& newUrl, const StringBase& newPostData) {
  // Pending is set before the task is posted; set afterwards, it could overwrite the final state
  // of a quick transfer.
  state.exchange(HttpRequestState::Pending);
  url.Assign(newUrl.begin(), newUrl.end());
  postData.Assign(newPostData.begin(), newPostData.end());
  completion = ThreadPool::Get().Post([this] { Perform(); });
}

// A nonzero answer makes curl end the transfer. Only a growing download count renews the stall
// clock: with a stallLimit of 10 and the last new bytes at second 5, the first call past second 15
// sets abort and answers 1. A stallLimit of 0 turns the check off.
int HttpRequest::Progress(void* self, int64_t total, int64_t now, int64_t, int64_t) {
  auto* request = static_cast<HttpRequest*>(self);
  int result;
  if (static_cast<uint64_t>(now) > request->received.load()) {
    request->lastProgressNs = SteadyNowNs();
    result = request->abort.load() ? 1 : 0;
  } else if (request->stallLimit != 0 &&
             SteadyNowNs() > request->lastProgressNs + int64_t{request->stallLimit} * kNsPerSecond) {
    request->abort.store(true);
    result = 1;
  } else {
    result = request->abort.load() ? 1 : 0;
  }
  request->received.store(static_cast<uint64_t>(now));
  request->expected.store(static_cast<uint64_t>(total));
  return result;
}

size_t HttpRequest::WriteBody(char* data, size_t size, size_t count, void* self) {
  auto* request = static_cast<HttpRequest*>(self);
  const uint64_t n = uint64_t{size} * count;
  // Testing n first keeps the subtraction from wrapping. With a limit of 100 and 60 bytes held, a
  // block of 50 is refused because 60 exceeds 100 - 50.
  if (n > request->bodyLimit || request->body.size() > request->bodyLimit - n) {
    // Any count other than n ends the transfer with a write error.
    request->bodyTooLarge = true;
    return 0;
  }
  AppendBytes(request->body, data, n);
  return n;
}

size_t HttpRequest::WriteHeader(char* data, size_t size, size_t count, void* self) {
  AppendBytes(static_cast<HttpRequest*>(self)->responseHeaders, data, size * count);
  return size * count;
}

void HttpRequest::Perform() {
  responseCode = 0;
  resultCode = 0;
  if (url.IsEmpty()) {
    state.store(HttpRequestState::Failed);
    return;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    state.store(HttpRequestState::Failed);
    return;
  }
  curl_easy_setopt(curl, CURLOPT_URL, url.CStr());
  if (!postData.IsEmpty()) {
    // The explicit size lets the data contain zero bytes. Curl keeps only the pointer given below,
    // so postData must not change until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postData.Length()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postData.CStr());
  }
  // Curl calls the progress function only when this option is 0; without it neither abort nor the
  // stall limit would work.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &HttpRequest::Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &HttpRequest::WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  bodyTooLarge = false;
  if (bodyLimit < static_cast<uint64_t>(INT64_MAX)) {
    // Lets curl refuse early when the server announces too large a size; WriteBody still counts
    // the bytes when none is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(bodyLimit));
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &HttpRequest::WriteHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(timeout));
  HeapString proxyCredentials;
  if (proxyUser.IsEmpty()) {
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
  } else {
    proxyCredentials.Format("%s:%s", proxyUser.CStr(), proxyPassword.CStr());
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, proxyCredentials.CStr());
  }
  curl_slist* headerList = nullptr;
  for (const HeapString& line : headers) headerList = curl_slist_append(headerList, line.CStr());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);

  lastProgressNs = SteadyNowNs();
  CURLcode result = curl_easy_perform(curl);
  resultCode = static_cast<int32_t>(result);
  HttpRequestState outcome = HttpRequestState::Failed;
  if (result == CURLE_FILESIZE_EXCEEDED) bodyTooLarge = true;
  if (result != CURLE_OK) {
    errorText.AssignCString(kTransferErrorText);
    timedOut = result == CURLE_OPERATION_TIMEDOUT;
  } else {
    long code = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK) {
      responseCode = code;
      // A 404 matches neither range: the outcome stays Failed while responseCode holds 404 and
      // resultCode 0, which tells it from a transfer error.
      if (code >= 200 && code <= 299) {
        char* type = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
          // Curl owns this string and frees it at cleanup, so it is copied.
          contentType.AssignCString(type);
        }
        // The padding counts in body.size(): 100 received bytes with trailingZeros 1 give 101.
        if (trailingZeros != 0) body.resize(body.size() + trailingZeros, 0);
        outcome = HttpRequestState::Succeeded;
      } else if (code >= 300 && code <= 399) {
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
            location != nullptr) {
          redirectUrl.AssignCString(location);
        }
        outcome = HttpRequestState::Succeeded;
      }
    }
  }
  // Freed only now because curl uses the list during the transfer without copying it.
  curl_slist_free_all(headerList);
  curl_easy_cleanup(curl);
  state.store(outcome);
}

// Each pair brings its own leading "&", the first one too: "a" and "1" added to an empty text give
// "&a=1".
void AppendFormParameter(HeapString& text, const char* key, const char* value) {
  text.AppendFormat("&%s=%s", key, value);
}

}  // namespace hlx
