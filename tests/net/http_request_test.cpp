/*
 * Runs HttpRequest against a local HTTP peer and checks how a transfer ends: its state, response
 * code, libcurl result, body and headers. Submit hands the transfer to another thread, so the
 * tests wait for completion before they read the results, while Perform does the work on the
 * calling thread. The last test needs no peer and covers form building and URL encoding.
 */
#include "net/HttpRequest.h"
#include "core/text/UrlEncode.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>
#include <thread>

#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

class HttpRequestTest : public testing::Test {
 protected:
  // One peer for the whole suite: starting Python is the slow part.
  static void SetUpTestSuite() {
    // libcurl's global setup is done here once, before a request thread can need it.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    peer = new test::TestPeer();
    started = peer->Start("httppeer/httppeer.py", {});
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }

  void SetUp() override { ASSERT_TRUE(started); }

  static HeapString Url(const std::string& path) {
    return HeapString(std::string_view("http://127.0.0.1:" + std::to_string(peer->Port("http_port")) + path));
  }

  static HttpRequestState Await(HttpRequest& request) {
    // The transfer's thread fills plain fields such as body and resultCode, so they may be read
    // only after this wait.
    request.completion.wait();
    return request.State();
  }

  static std::string Body(const HttpRequest& request) {
    return std::string(request.body.begin(), request.body.end());
  }

  static inline test::TestPeer* peer = nullptr;
  static inline bool started = false;
};

TEST_F(HttpRequestTest, ErrorAnswersFailWithTheirCodeAndBody) {
  for (int status : {404, 422, 500}) {
    HttpRequest request;
    request.Submit(Url("/answer?status=" + std::to_string(status) + "&body=nope"), HeapString());
    EXPECT_EQ(Await(request), HttpRequestState::Failed);
    EXPECT_EQ(request.responseCode, status);
    EXPECT_EQ(Body(request), "nope");
    // An HTTP error is still a complete transfer for libcurl, so its result is 0 and there is no
    // error text. The failed state comes from the status code.
    EXPECT_EQ(request.resultCode, 0);
    EXPECT_TRUE(request.errorText.IsEmpty());
  }
}

TEST_F(HttpRequestTest, SuccessKeepsContentTypeAndAppendsTrailingZeros) {
  // The argument is the number of zero bytes put behind the body: "abc" grows to 6 bytes while the
  // peer's Content-Length stays 3. The expected string needs its explicit length, or it would end
  // at the first zero.
  HttpRequest request(3);
  request.Submit(Url("/answer?body=abc&type=application/octet-stream"), HeapString());
  EXPECT_EQ(Await(request), HttpRequestState::Succeeded);
  EXPECT_EQ(request.responseCode, 200);
  EXPECT_EQ(request.contentType.View(), "application/octet-stream");
  EXPECT_EQ(Body(request), std::string("abc\0\0\0", 6));
  std::string headers(request.responseHeaders.begin(), request.responseHeaders.end());
  EXPECT_NE(headers.find("Content-Length: 3"), std::string::npos);
}

TEST_F(HttpRequestTest, BodiesAboveTheLimitFailTheTransfer) {
  struct Case {
    const char* path;
    uint64_t limit;
    HttpRequestState state;
  };
  const Case cases[] = {
      {"/big?bytes=3000", 3000, HttpRequestState::Succeeded},  // exactly the limit
      {"/big?bytes=3001", 3000, HttpRequestState::Failed},     // declared length above it
      {"/big?bytes=2097152", HttpRequest::kDefaultBodyLimit, HttpRequestState::Failed},
      {"/drip", 5, HttpRequestState::Failed},  // no declared length: the sixth byte ends it
  };
  for (const Case& c : cases) {
    HttpRequest request;
    // The limit has to be in place before Submit, since the transfer may start right away.
    request.bodyLimit = c.limit;
    request.Submit(Url(c.path), HeapString());
    EXPECT_EQ(Await(request), c.state) << c.path;
    EXPECT_LE(request.body.size(), c.limit) << c.path;
    // This flag tells an oversized body from other failures. It has to stay false at exactly 3000
    // of 3000 bytes.
    EXPECT_EQ(request.bodyTooLarge, c.state == HttpRequestState::Failed) << c.path;
  }
}

TEST_F(HttpRequestTest, RedirectWithoutFollowingSucceedsWithItsLocation) {
  HttpRequest request;
  // With following off, the 302 is itself the final answer and counts as success. The target is
  // merely reported; nothing is expected to listen there, so an attempt to follow it would fail
  // the request.
  request.followRedirects = false;
  request.Submit(Url("/redirect?to=http://127.0.0.1:1/elsewhere"), HeapString());
  EXPECT_EQ(Await(request), HttpRequestState::Succeeded);
  EXPECT_EQ(request.responseCode, 302);
  EXPECT_EQ(request.redirectUrl.View(), "http://127.0.0.1:1/elsewhere");
  EXPECT_TRUE(request.contentType.IsEmpty());
}

TEST_F(HttpRequestTest, EmptyPostDataSendsGetAndABodySendsItUnchanged) {
  struct Case {
    const char* postData;
    const char* method;
  };
  // The post data alone decides the method. The leading & is what AppendFormParameter produces,
  // and it has to reach the peer untouched.
  for (const Case& c : {Case{"", "GET"}, Case{"&a=b", "POST"}}) {
    HttpRequest request;
    request.AddHeader("X-Test", "yes");
    request.Submit(Url("/echo"), HeapString(c.postData));
    ASSERT_EQ(Await(request), HttpRequestState::Succeeded);
    Json::Value echo;
    std::istringstream in(Body(request));
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &echo, nullptr));
    EXPECT_EQ(echo["method"].asString(), c.method);
    EXPECT_EQ(echo["body"].asString(), c.postData);
    EXPECT_EQ(echo["headers"]["x-test"].asString(), "yes");
  }
}

TEST_F(HttpRequestTest, TimeOutFailsWithResult28) {
  HttpRequest request;
  request.timeout = 1;
  request.Submit(Url("/stall"), HeapString());
  EXPECT_EQ(Await(request), HttpRequestState::Failed);
  // 28 is libcurl's code for a timed-out operation. The peer sent no status line, so the response
  // code stays 0.
  EXPECT_EQ(request.resultCode, 28);
  EXPECT_TRUE(request.timedOut);
  EXPECT_EQ(request.errorText.View(), "Error");
  EXPECT_EQ(request.responseCode, 0);
}

TEST_F(HttpRequestTest, AbortDuringADownloadFailsWithResult42) {
  HttpRequest request;
  request.Submit(Url("/drip"), HeapString());
  while (request.received.load() == 0) std::this_thread::yield();
  // The loop above waits for the first bytes, so the abort meets a download in progress. libcurl
  // then reports 42, aborted by callback, and timedOut stays false so that the two failures can be
  // told apart.
  request.abort.store(true);
  EXPECT_EQ(Await(request), HttpRequestState::Failed);
  EXPECT_EQ(request.resultCode, 42);
  EXPECT_FALSE(request.timedOut);
}

TEST_F(HttpRequestTest, PerformOnTheCallersThreadAndEmptyOrUnreachableUrls) {
  HttpRequest direct;
  // Without Submit, the address and the Pending state are set by hand before Perform.
  direct.url = Url("/answer?body=here");
  direct.state.store(HttpRequestState::Pending);
  direct.Perform();
  EXPECT_EQ(direct.State(), HttpRequestState::Succeeded);
  EXPECT_EQ(Body(direct), "here");

  // An empty address fails with no error text, unlike the refused connection below, where a
  // non-zero libcurl result comes with "Error".
  HttpRequest empty;
  empty.Perform();
  EXPECT_EQ(empty.State(), HttpRequestState::Failed);
  EXPECT_TRUE(empty.errorText.IsEmpty());

  HttpRequest refused;
  refused.Submit(HeapString("http://127.0.0.1:1/"), HeapString());
  EXPECT_EQ(Await(refused), HttpRequestState::Failed);
  EXPECT_NE(refused.resultCode, 0);
  EXPECT_EQ(refused.errorText.View(), "Error");
}

TEST_F(HttpRequestTest, DestroyingARunningRequestWaitsForItsTransfer) {
  auto* request = new HttpRequest();
  request->Submit(Url("/gate"), HeapString());
  // The peer's record shows that the request has arrived, so the delete below meets a running
  // transfer. If the destructor did not wait, that transfer would go on writing into freed memory.
  ASSERT_FALSE(peer->WaitForRecord([](const Json::Value& r) { return r["route"] == "gate"; }).isNull());
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    delete request;  // blocks until the transfer below has ended
    destroyed.store(true);
  });
  HttpRequest opener;
  // This second request lets the held one finish, so it has to be sent while the destroyer is
  // blocked.
  opener.Submit(Url("/open"), HeapString());
  EXPECT_EQ(Await(opener), HttpRequestState::Succeeded);
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
}

TEST(HttpForm, AppendFormParameterAndUrlEncoding) {
  HeapString form;
  // Parameters are joined as given, each with a leading &, the first included. The space stays a
  // space, so encoding is a separate step.
  AppendFormParameter(form, "grant_type", "x y");
  AppendFormParameter(form, "a", "b");
  EXPECT_EQ(form.View(), "&grant_type=x y&a=b");
  // The text is turned from UTF-8 into Windows-1252 bytes before it is escaped, so C3 A9 gives one
  // %E9. Letters, digits and * - . _ pass unchanged, and a space becomes +.
  const std::pair<const char*, const char*> cases[] = {
      {"a b_\xC3\xA9", "a+b_%E9"},
      {"AZaz09*-._", "AZaz09*-._"},
      {"/?&=", "%2F%3F%26%3D"},
      {"\xE2\x82\xAC", "%80"},          // euro sign: its Windows-1252 byte
      {"\xE4\xB8\xAD", "%3F"},          // no game-charset byte: "?"
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(UrlEncodeCp1252(HeapString(text)).View(), expected) << text;
  }
}

}  // namespace
}  // namespace hlx
