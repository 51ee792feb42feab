#include "net/HttpErrorReportTransport.h"

#include <utility>

#include "net/HttpRequest.h"

namespace hlx {

void HttpErrorReportTransport::PostForm(HeapString url, HeapString body) {
  HttpRequest request;
  request.state.store(HttpRequestState::Pending);
  request.url = std::move(url);
  request.postData = std::move(body);
  request.Perform();
}

}  // namespace hlx
