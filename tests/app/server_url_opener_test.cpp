/*
 * Asks one opener, built for a www host, about a table of addresses: only http and https pages of
 * that host's parent domain and its subdomains may pass.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ServerUrlOpener.h"

namespace hlx {
namespace {

TEST(ServerUrlOpener, OpensOnlyPagesOfTheGamesWebDomain) {
  const ServerUrlOpener opener("www.tamberlot.com");
  struct Case {
    std::string url;
    bool allowed;
  };
  // A host passes by its ending, whatever the case of its letters, and the dot before the domain
  // counts.
  const std::vector<Case> cases = {
      {"http://www.tamberlot.com/news", true},
      {"https://tamberlot.com", true},
      {"https://secure.TAMBERLOT.com/a?b=1", true},
      {"http://tamberlot.com.evil.example/", false},
      {"http://eviltamberlot.com/", false},
      {"https://evil.example/?tamberlot.com", false},
      {"http://evil.example@tamberlot.com/", false},  // '@' is not an allowed character
      {"ftp://www.tamberlot.com/", false},
      {"file:///etc/passwd", false},
      {"http://www.tamberlot.com/$(reboot)", false},
  };
  for (const Case& c : cases) EXPECT_EQ(opener.Allowed(c.url), c.allowed) << c.url;
}

}  // namespace
}  // namespace hlx
