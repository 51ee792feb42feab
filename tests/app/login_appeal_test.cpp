// The account appeal against the web host: the key half, the enciphered
// password (by POST, never in the address) and each kind of answer.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/login/AccountAppeal.h"
#include "net/LoginCrypto.h"
#include "tests/net/TestPeer.h"

namespace hlx {
namespace {

// Initialised during static initialisation, before main starts a test or a thread; both tests
// assert it first, so a failed libcurl set-up is not mistaken for a failed appeal.
const bool kCurlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;

// Takes the decimal values from the lines that begin with "modulus=" and "exponent=" (8 and 9
// characters, hence the substr offsets). Other lines are skipped and a repeated name keeps its
// last value. A file that does not open leaves both texts empty, so the result then rests on
// SetDecimal alone.
bool LoadAppealKey(RsaKey& key) {
  std::ifstream file(std::string(HLX_SOURCE_DIR) + "/tools/keys/test_appeal.pub");
  std::string line, modulus, exponent;
  while (std::getline(file, line)) {
    if (line.rfind("modulus=", 0) == 0) modulus = line.substr(8);
    if (line.rfind("exponent=", 0) == 0) exponent = line.substr(9);
  }
  return key.SetDecimal(exponent, modulus);
}

// Runs the script operation until it answers (bounded); -100 when it never did.
int32_t RunAppeal(AccountAppeal& appeal, const std::string& password) {
  int32_t outcome = -100;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Request is both the start and the poll, so it gets the same password each round. It stands
  // first in the condition: a ready answer returns without an Update or a sleep, and it is asked
  // once more after the deadline passes.
  while (!appeal.Request(password, outcome) && std::chrono::steady_clock::now() < deadline) {
    appeal.Update();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return outcome;
}

TEST(AccountAppeal, EachAnswerGivesItsStateAndThePasswordTravelsOnlyInTheBody) {
  ASSERT_TRUE(kCurlReady);
  RsaKey key;
  ASSERT_TRUE(LoadAppealKey(key));
  uint8_t uid[24];
  // Bytes 1 to 24, all different, so a lost or reordered byte would show in uid_hex (01 to 18)
  // below.
  for (int i = 0; i < 24; ++i) uid[i] = static_cast<uint8_t>(i + 1);
  struct Case {
    const char* reply;
    std::string password;
    int32_t outcome;
    // Password bytes rounded up to a multiple of eight: 1 gives 8, 8 stays 8, and the accented
    // text, ten bytes here, gives 16.
    uint64_t blockLength;
  };
  const std::vector<Case> cases = {
      {"200:page", "abcdefgh", AccountAppeal::kPageOpened, 8},  // 8 characters: no zero byte
      {"200:OFFLINE", "abcdefg", AccountAppeal::kOffline, 8},   // 7: the zero byte last
      {"200:WRONG", "p\xC3\xA9ssword1", AccountAppeal::kWrong, 16},
      {"200:RELOAD", "x", AccountAppeal::kReload, 8},
      {"200:Not permitted for social network accounts.", "x", AccountAppeal::kSocialAccount, 8},
      {"500", "x", AccountAppeal::kFailed, 8},
  };
  for (const Case& c : cases) {
    // A new peer and appeal for each case, so the record found below cannot come from an earlier
    // one.
    test::TestPeer web;
    ASSERT_TRUE(web.Start("webhost/webhost.py", {"--appeal", c.reply, "--appeal-password", c.password}));
    const std::string directory = "http://127.0.0.1:" + std::to_string(web.Port("http_port")) + "/l=0/a=0/";
    std::vector<std::string> opened;
    // Both callbacks capture locals by reference; directory and opened are declared before the
    // appeal and so outlive it.
    AccountAppeal appeal(key, [&] { return directory; }, uid, [&](const std::string& url) {
      opened.push_back(url);
      return true;
    });
    EXPECT_EQ(RunAppeal(appeal, c.password), c.outcome) << c.reply;
    const Json::Value record = web.WaitForRecord([](const Json::Value& r) { return r["route"] == "appeal"; });
    ASSERT_TRUE(record.isObject()) << c.reply;
    EXPECT_TRUE(record["password_matches"].asBool()) << c.reply;
    EXPECT_FALSE(record["password_in_url"].asBool());
    EXPECT_EQ(record["method"].asString(), "POST");
    EXPECT_EQ(record["query"].asString(), "");
    EXPECT_TRUE(record["key_half_ok"].asBool());
    EXPECT_EQ(record["password_block_length"].asUInt64(), c.blockLength) << c.reply;
    EXPECT_EQ(record["uid_hex"].asString(), "0102030405060708090a0b0c0d0e0f101112131415161718");
    EXPECT_EQ(record["dest"].asString(), "passwordchoice.ws");
    if (c.outcome == AccountAppeal::kPageOpened) {
      // Comparing the whole list also checks that the page was opened exactly once.
      EXPECT_EQ(opened, std::vector<std::string>{"http://127.0.0.1/appeal-page.ws"});
    }
    EXPECT_EQ(appeal.state, AccountAppeal::kIdle) << "the answer was handed to the script";
  }
}

TEST(AccountAppeal, AnUnreachableSiteFailsAndAnEmptyTextAnswersAtOnce) {
  ASSERT_TRUE(kCurlReady);
  RsaKey key;
  ASSERT_TRUE(LoadAppealKey(key));
  uint8_t uid[24] = {};
  AccountAppeal appeal(key, [] { return std::string("http://127.0.0.1:1/"); }, uid, nullptr);
  int32_t outcome = -100;
  EXPECT_TRUE(appeal.Request("", outcome)) << "equal to the empty stored text: nothing is sent";
  EXPECT_EQ(outcome, 0);
  // The same object goes on to a real request after the empty one. The failure has to arrive
  // within RunAppeal's 20 seconds, or the result would be -100.
  EXPECT_EQ(RunAppeal(appeal, "secret"), AccountAppeal::kFailed);
}

}  // namespace
}  // namespace hlx
