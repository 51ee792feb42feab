/*
 * Fills and empties the sprite keyword table through script operations, then checks both the table
 * itself and the texts rewritten with it. The last test is separate and covers writing integers in
 * a given base.
 */
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

TEST(SpriteKeywordOperationsTest, KeywordsStaySortedAndIndexed) {
  OpsMachine ops;
  for (const char* keyword : {":)", ":(", "::", "!x", ":)"}) {
    ASSERT_EQ(ops.Run("AddSpriteKeyword", {1, 2}, {keyword}), ScriptStatus::Continue) << keyword;
  }
  // Adding a known keyword is no error but changes nothing: the pair stays 1, 2 and does not
  // become 7, 7.
  ASSERT_EQ(ops.Run("AddSpriteKeyword", {7, 7}, {":)"}), ScriptStatus::Continue);
  std::vector<std::string> keywords;
  for (const SpriteKeyword& entry : ops.spriteKeywords.Entries()) keywords.push_back(entry.keyword);
  EXPECT_EQ(keywords, (std::vector<std::string>{"!x", ":(", ":)", "::"}));
  EXPECT_EQ(ops.spriteKeywords.Entries()[2].first, 1) << "an existing keyword keeps its numbers";
  // Each first byte is listed once, in ascending order. Removing "!x", the only keyword with '!',
  // takes that byte out, while ':' stays for the other three.
  EXPECT_EQ(ops.spriteKeywords.FirstBytes(), "!:");
  EXPECT_EQ(ops.spriteKeywords.ShortestLength(), 2);
  ASSERT_EQ(ops.Run("RemoveSpriteKeyword", {}, {"!x"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("RemoveSpriteKeyword", {}, {"nope"}), ScriptStatus::Continue);
  EXPECT_EQ(ops.spriteKeywords.Entries().size(), 3u);
  EXPECT_EQ(ops.spriteKeywords.FirstBytes(), ":");
}

// The limit is 10 characters: 11 fail here and 10 pass at the end. A refused keyword leaves the
// table empty.
TEST(SpriteKeywordOperationsTest, InvalidKeywordsAreScriptErrors) {
  for (const std::string& keyword :
       {std::string(11, '!'), std::string("a"), std::string("1"), std::string("<b"), std::string("`"),
        std::string("\x80"), std::string("")}) {
    OpsMachine ops;
    EXPECT_EQ(ops.Run("AddSpriteKeyword", {1, 2}, {keyword}), ScriptStatus::Error) << keyword;
    EXPECT_TRUE(ops.spriteKeywords.Entries().empty());
  }
  OpsMachine ops;
  EXPECT_EQ(ops.Run("AddSpriteKeyword", {1, 2}, {std::string(10, '~')}), ScriptStatus::Continue);
}

TEST(SpriteKeywordOperationsTest, TextsAreRewrittenOutsideMarkup) {
  OpsMachine ops;
  ASSERT_EQ(ops.Run("ReplaceSpriteKeywords", {}, {"hi :)"}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"hi :)"}) << "an empty table leaves the text";
  ASSERT_EQ(ops.Run("AddSpriteKeyword", {3, 4}, {":)"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("ReplaceSpriteKeywords", {}, {"a:)b<col=:)>:"}), ScriptStatus::Continue);
  // Only the first ":)" is replaced. The one inside the <col> tag is left alone, and so is the
  // last ':', which merely begins like a keyword.
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{"a<sprite=3,4>b<col=:)>:"});
  ASSERT_EQ(ops.Run("ClearSpriteKeywords", {}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("ReplaceSpriteKeywords", {}, {":)"}), ScriptStatus::Continue);
  EXPECT_EQ(ops.Strings(), std::vector<std::string>{":)"});
  // Any value other than 0, such as 5, switches the keywords on.
  ASSERT_EQ(ops.Run("SetSpriteKeywordsEnabled", {5}), ScriptStatus::Continue);
  EXPECT_TRUE(ops.spriteKeywords.enabled);
  ASSERT_EQ(ops.Run("SetSpriteKeywordsEnabled", {0}), ScriptStatus::Continue);
  EXPECT_FALSE(ops.spriteKeywords.enabled);
}

TEST(SpriteKeywordOperationsTest, NumbersInABase) {
  struct Case {
    int32_t value, base;
    const char* text;
  };
  // Base 1 falls back to decimal. INT_MIN has the magnitude 2^31, one more than an int32_t can
  // hold, so its sign cannot simply be flipped in 32 bits.
  for (const Case& c : {Case{-255, 16, "-FF"}, Case{10, 1, "10"}, Case{0, 7, "0"}, Case{35, 36, "Z"},
                        Case{INT_MIN, 2, "-10000000000000000000000000000000"}}) {
    OpsMachine ops;
    ASSERT_EQ(ops.Run("FormatIntegerInBase", {c.value, c.base}), ScriptStatus::Continue);
    EXPECT_EQ(ops.Strings(), std::vector<std::string>{c.text}) << c.value;
  }
}

}  // namespace
}  // namespace hlx::test
