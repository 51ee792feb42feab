/*
 * Follows an error report from ErrorReporter through the HTTP transport to a local peer, whose
 * records show the query and the data that arrived. A second path writes a crash to a spool file,
 * and a later reporter reads that file and sends it. The fixture's tests share one peer and its
 * log, so they compare report counts before and after a step. The crash itself happens in a death
 * test's child process, which runs the same fixture but starts no peer and takes the service
 * address from the environment.
 */
#include "core/crash/CrashHandler.h"
#include "core/crash/ErrorReporter.h"
#include "core/fs/Paths.h"
#include "core/threads/ThreadPool.h"
#include "net/HttpErrorReportTransport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/net/TestPeer.h"
#include "tests/support/NullWrite.h"

namespace hlx {
namespace {

using test::WriteThroughNull;

// The child inherits the environment, and this is how it learns the peer's port.
constexpr const char* kUrlVariable = "HLX_TEST_ERROR_REPORT_URL";

// GoogleTest fills this flag in the process it starts for a threadsafe-style death test; in the
// parent it is empty.
bool IsDeathTestChild() { return !GTEST_FLAG_GET(internal_run_death_test).empty(); }

class TestProvider : public ErrorReportProvider {
 public:
  HeapString GetServiceUrl() override { return HeapString(std::string_view(url)); }
  // The space and the accented letter below test the query encoding: the space must arrive as +
  // and the two UTF-8 bytes of the letter as the single byte %E9.
  HeapString GetClientToken() override { return HeapString("tok en"); }
  HeapString GetSystemName() override { return HeapString("HLX-Linux"); }
  HeapString GetUserName() override { return HeapString("Zo\xC3\xA9 Name"); }
  void WriteClientState(ByteBuffer& buffer) override {
    buffer.Resize(3);
    buffer.WriteUInt8(1);
    buffer.WriteUInt8(2);
    buffer.WriteUInt8(3);
  }
  std::string url;
};

class ErrorReportTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (IsDeathTestChild()) return;  // the child of a death test talks to no peer
    peer = new test::TestPeer();
    // The result is kept for SetUp, which fails the test if the peer did not come up.
    started = peer->Start("errorreport/errorreport.py", {});
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    // This style starts the test program again for the child instead of going on from a bare fork,
    // which would carry over just the calling thread. SetUp therefore runs in both processes.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (!IsDeathTestChild()) {
      ASSERT_TRUE(started);
      provider.url = "http://127.0.0.1:" + std::to_string(peer->Port("http_port")) + "/svc";
      setenv(kUrlVariable, provider.url.c_str(), 1);  // for the child of a death test
    } else if (const char* url = std::getenv(kUrlVariable)) {
      provider.url = url;
    }
    // A fixed entry address makes that field of the stack record predictable: 0000000000000040 in
    // hex.
    SetEntryPointAddress(reinterpret_cast<const void*>(0x40));
  }

  static std::vector<Json::Value> Reports() {
    std::vector<Json::Value> reports;
    for (const Json::Value& record : peer->Records()) {
      if (record["route"] == "report") reports.push_back(record);
    }
    return reports;
  }

  TestProvider provider;
  HttpErrorReportTransport transport;
  static inline test::TestPeer* peer = nullptr;
  static inline bool started = false;
};

// Addresses outside every module stay absolute in the record.
const uint64_t kFrames[3] = {0x10, 0x20, 0x30};

TEST_F(ErrorReportTest, SendsTheQueryAndTheEncodedRecord) {
  ErrorReporter reporter(provider, transport);
  size_t before = Reports().size();
  reporter.Report("boom \xC3\xA9", 3, kFrames, true);
  std::vector<Json::Value> reports = Reports();
  ASSERT_EQ(reports.size(), before + 1);
  const Json::Value& report = reports.back();
  EXPECT_EQ(report["method"].asString(), "POST");
  EXPECT_EQ(report["path"].asString(), "/svc/hlxclienterror.ws");
  EXPECT_EQ(report["query"]["c"].asString(), "917");
  EXPECT_EQ(report["query"]["cs"].asString(), "1");
  EXPECT_EQ(report["query"]["clientToken"].asString(), "tok+en");
  EXPECT_EQ(report["query"]["hlx"].asString(), "HLX-Linux");
  EXPECT_EQ(report["query"]["u"].asString(), "Zo%E9+Name");
  uint64_t stamp = std::stoull(report["query"]["timeStamp"].asString());
  EXPECT_GT(stamp, 0u);
  EXPECT_EQ(stamp % 1000, 0u);
  EXPECT_EQ(report["body"].asString().substr(0, 5), "data=");
  // The bytes of "boom " come first, then the accented letter as the single byte e9, then a
  // closing zero.
  std::string message = "626f6f6d20e900";
  // The stack part is a two-byte frame count, the byte 08, the entry address, three frames and a
  // closing zero, with numbers high byte first: 2 + 1 + 8 + 3 * 8 + 1 = 36 bytes.
  std::string stack = "0003" "08" "0000000000000040" "0000000000000010" "0000000000000020"
                      "0000000000000030" "00";
  EXPECT_EQ(stack.size() / 2, 36u);
  // The 0003 in front of the client state is the length of the three bytes the provider wrote.
  EXPECT_EQ(report["data_hex"].asString(), message + stack + "0003" "010203");
}

TEST_F(ErrorReportTest, EachDistinctReportIsSentOnce) {
  ErrorReporter reporter(provider, transport);
  size_t before = Reports().size();
  reporter.Report("same", 3, kFrames, true);
  reporter.Report("same", 3, kFrames, true);
  EXPECT_EQ(Reports().size(), before + 1);
  // Only the last frame differs, 0x31 instead of 0x30, and that is enough to make it a new report.
  const uint64_t other[3] = {0x10, 0x20, 0x31};
  reporter.Report("same", 3, other, true);
  EXPECT_EQ(Reports().size(), before + 2);

  // Without a service address nothing is sent, but the report counts as made.
  provider.url.clear();
  reporter.Report("quiet", 0, nullptr, true);
  provider.url = "http://127.0.0.1:" + std::to_string(peer->Port("http_port")) + "/svc";
  reporter.Report("quiet", 0, nullptr, true);
  EXPECT_EQ(Reports().size(), before + 2);
}

TEST_F(ErrorReportTest, WithoutFramesTheStackPartIsAZeroCount) {
  ErrorReporter reporter(provider, transport);
  reporter.Report("no stack", 0, nullptr, true);
  // Frames are passed but the last argument declines them, which must give the same bytes as
  // having none: the count 0000, with no entry address or closing zero after it.
  reporter.Report("stack not wanted", 3, kFrames, false);
  std::vector<Json::Value> reports = Reports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2]["data_hex"].asString(), "6e6f20737461636b00" "0000" "0003010203");
  EXPECT_EQ(reports.back()["data_hex"].asString(),
            "737461636b206e6f742077616e74656400" "0000" "0003010203");
}

TEST(ErrorReportHash, IsCrc32ThenRotatedFrames) {
  EXPECT_EQ(ErrorReporter::ReportHash("", 0, 0, nullptr), 0u);
  // This is the published CRC-32 check value for the digits 1 to 9.
  EXPECT_EQ(ErrorReporter::ReportHash("123456789", 9, 0, nullptr), 0xCBF43926u);
  // For each frame the hash rotates right by 8 bits and takes in the frame's low 32 bits. From 0
  // the first frame gives 0x55667788; rotated that is 0x88556677, and the second frame makes it
  // 0x88556667.
  const uint64_t frames[2] = {0x1122334455667788ull, 0x10};
  uint32_t h = 0;
  h = ((h >> 8) | (h << 24)) ^ 0x55667788u;
  h = ((h >> 8) | (h << 24)) ^ 0x10u;
  EXPECT_EQ(ErrorReporter::ReportHash("", 0, 2, frames), h);
}

// Passes the crash on to the spool and sends nothing itself. It keeps a reference, so the reporter
// must outlive the sink.
class SpoolingSink : public FatalErrorSink {
 public:
  explicit SpoolingSink(ErrorReporter& reporter) : reporter_(reporter) {}
  void OnCrashReport(const CrashReport& report) override { reporter_.SpoolCrash(report); }
  void OnException(const std::exception&) override {}

 private:
  ErrorReporter& reporter_;
};

TEST_F(ErrorReportTest, ACrashIsSpooledInTheHandlerAndSentAtTheNextStart) {
  // Parent and child must arrive at the same file name, so the child uses its parent's process id.
  // The id also keeps parallel runs apart.
  pid_t parent = IsDeathTestChild() ? getppid() : getpid();
  std::string spool = std::string(HLX_BINARY_DIR) + "/crash-spool-" + std::to_string(parent) + ".bin";
  if (!IsDeathTestChild()) RemoveFile(spool);
  // This block runs in the child. Reporter and sink are static so that they still exist when the
  // handler runs. The fault is raised on a pool thread while this one waits, and exit code 3, for
  // a spool that could not be armed, would not match the expected signal.
  EXPECT_EXIT(
      {
        static ErrorReporter reporter(provider, transport);
        static SpoolingSink sink(reporter);
        if (!reporter.ArmCrashSpool(spool.c_str())) std::_Exit(3);
        SetFatalErrorSink(&sink);
        ThreadPool pool;
        pool.Start(1);
        pool.Post([] { WriteThroughNull(); }).wait();
      },
      testing::KilledBySignal(SIGSEGV), "");

  provider.url = "nowhere";  // the spool carries the address seen before the crash
  size_t before = Reports().size();
  ErrorReporter nextStart(provider, transport);
  EXPECT_EQ(nextStart.SendSpooledReports(spool.c_str()), 1);
  // The spool is removed once it has been sent, which is why the second call at the end finds
  // nothing.
  EXPECT_FALSE(IsAccessible(spool));
  std::vector<Json::Value> reports = Reports();
  ASSERT_EQ(reports.size(), before + 1);
  const Json::Value& report = reports.back();
  EXPECT_EQ(report["query"]["u"].asString(), "Zo%E9+Name");
  std::string expectedMessage;
  for (char c : std::string("Signal Segmentation fault (Invalid pointer access)")) {
    char hex[3];
    std::snprintf(hex, sizeof(hex), "%02x", static_cast<unsigned char>(c));
    expectedMessage += hex;
  }
  std::string data = report["data_hex"].asString();
  ASSERT_EQ(data.substr(0, expectedMessage.size() + 2), expectedMessage + "00");
  std::string stack = data.substr(expectedMessage.size() + 2);
  int frames = std::stoi(stack.substr(0, 4), nullptr, 16);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(stack.substr(4, 2), "08");
  EXPECT_EQ(stack.substr(6, 16), "0000000000000040");
  // The number of real frames varies, so the length is worked out from the count in the record, at
  // two hex digits per byte. Three frames would give 2 * 36 for the stack and 2 * 5 for the client
  // state, 82 digits.
  EXPECT_EQ(stack.size(), static_cast<size_t>(2 * (2 + 1 + 8 + 8 * frames + 1) + 2 * (2 + 3)));
  EXPECT_EQ(stack.substr(stack.size() - 10), "0003010203");

  EXPECT_EQ(nextStart.SendSpooledReports(spool.c_str()), 0);
}

TEST_F(ErrorReportTest, ATruncatedSpoolIsRejectedWhole) {
  if (IsDeathTestChild()) return;
  std::string spool = std::string(HLX_BINARY_DIR) + "/crash-spool-cut-" + std::to_string(getpid()) + ".bin";
  {
    ErrorReporter reporter(provider, transport);
    ASSERT_TRUE(reporter.ArmCrashSpool(spool.c_str()));
    CrashReport report;
    report.SetSignal(SIGSEGV);
    report.frameCount = 3;
    for (int i = 0; i < 3; ++i) report.frames[i] = kFrames[i];
    reporter.SpoolCrash(report);
  }
  // The cut leaves a partial record. It must not go out as a shortened report, and the file is
  // removed anyway so that a later start does not meet it again.
  ASSERT_EQ(truncate(spool.c_str(), 40), 0);
  size_t before = Reports().size();
  ErrorReporter nextStart(provider, transport);
  EXPECT_EQ(nextStart.SendSpooledReports(spool.c_str()), 0);
  EXPECT_EQ(Reports().size(), before);
  EXPECT_FALSE(IsAccessible(spool));
}

}  // namespace
}  // namespace hlx
