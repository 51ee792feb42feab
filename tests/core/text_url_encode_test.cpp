#include "core/text/UrlEncode.h"

#include <gtest/gtest.h>

#include <string>

namespace hlx {
namespace {

TEST(UrlEncodeCp1252, CodePointByCodePoint) {
  struct Case {
    const char* utf8;
    const char* encoded;
  };
  const Case cases[] = {
      {"a b_\xC3\xA9", "a+b_%E9"},
      {"AZaz09*-._", "AZaz09*-._"},
      {"x=1&y/2", "x%3D1%26y%2F2"},
      {"\xE2\x82\xAC\xE4\xB8\xAD", "%80%3F"},  // euro sign, then a character outside the set
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::string(UrlEncodeCp1252(String(c.utf8)).View()), c.encoded) << c.utf8;
    EXPECT_EQ(std::string(FormEncode(String(c.utf8)).View()), c.encoded) << c.utf8;
  }
}

}  // namespace
}  // namespace hlx
