/*
 * Runs the friend and ignore list operations by name through an OpsMachine and compares three
 * results: the script status, the messages read with Bodies(game, 4), and the packets collected in
 * requests.sent. The two Add helpers fill game.social directly, so a test starts from known lists
 * with no request sent. An addition ends in either one message or one request, while a removal
 * that finds its name shortens the list at once and also sends a request. The last test measures
 * what a search that finds nothing is charged.
 */
#include <gtest/gtest.h>

#include "tests/ops/OpsTestSupport.h"

namespace hlx::test {
namespace {

// Appends F0, F1, F2 and so on. On an empty list the number in a name is therefore also its index,
// which the look-ups below rely on. A count of 0 adds nothing.
void AddFriends(GameState& game, int count) {
  for (int i = 0; i < count; ++i) {
    FriendEntry entry;
    entry.name = String(std::string_view("F" + std::to_string(i)));
    game.social.friends.push_back(std::move(entry));
  }
}

void AddIgnores(GameState& game, int count) {
  for (int i = 0; i < count; ++i) {
    IgnoreEntry entry;
    entry.name = String(std::string_view("I" + std::to_string(i)));
    game.social.ignores.push_back(std::move(entry));
  }
}

// Builds the payload expected for a named request: a length byte, the name, a zero terminator and
// the tail. The length counts the terminator and the tail but not itself, so Named("Zed", {1}) is
// 5, 'Z', 'e', 'd', 0, 1. It is one byte, so name and tail together must stay within 254 bytes.
std::vector<uint8_t> Named(const std::string& name, std::vector<uint8_t> tail = {}) {
  std::vector<uint8_t> out{static_cast<uint8_t>(name.size() + 1 + tail.size())};
  out.insert(out.end(), name.begin(), name.end());
  out.push_back(0);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

struct AddCase {
  const char* op;
  int friends;
  int ignores;
  bool member;
  std::string name;
  std::string message;  // empty: a request goes out
};

// The rows also fix the order of the checks. "Hero" is the player's own name, yet with 400 entries
// it gets the full-list message, so the size is tested before the name. Names match without regard
// to case, and the message repeats the name as it was asked: "f1" finds F1 but is reported as f1.
TEST(SocialListOperationsTest, AdditionsAreCheckedThenRequested) {
  const std::vector<AddCase> cases = {
      {"AddFriend", 400, 0, false, "Hero", "Your friends list is full (200 names maximum)"},
      {"AddFriend", 400, 0, true, "Bob", "Your friends list is full (400 names maximum)"},
      {"AddFriend", 399, 0, false, "Bob", ""},
      {"AddFriend", 0, 0, false, "hERO", "You can't add yourself to your own friends list."},
      {"AddFriend", 3, 0, false, "f1", "f1 is already on your friends list."},
      {"AddFriend", 0, 2, false, "I1", "Please remove I1 from your ignore list first."},
      {"AddIgnoredName", 0, 400, false, "Hero", "Your ignore list is full. Max of 100 users."},
      {"AddIgnoredName", 0, 400, true, "Bob", "Your ignore list is full. Max of 400 users."},
      {"AddIgnoredName", 0, 0, false, "Hero", "You can't add yourself to your own ignore list."},
      {"AddIgnoredName", 0, 2, false, "i0", "i0 is already on your ignore list."},
      {"AddIgnoredName", 2, 0, false, "F0", "Please remove F0 from your friends list first."},
      {"AddIgnoredName", 0, 399, false, "Bob", ""},
  };
  for (const AddCase& c : cases) {
    // A new machine for each row keeps messages and requests of earlier rows out of the counts.
    OpsMachine ops;
    ops.playerMember = c.member;
    AddFriends(ops.game, c.friends);
    AddIgnores(ops.game, c.ignores);
    // A refusal is told to the player by message and is no script error, so the script continues
    // in both outcomes.
    ASSERT_EQ(ops.Run(c.op, {}, {c.name}), ScriptStatus::Continue) << c.op << " " << c.name;
    if (c.message.empty()) {
      EXPECT_TRUE(Bodies(ops.game, 4).empty()) << c.name;
      ASSERT_EQ(ops.requests.sent.size(), 1u) << c.name;
      // c.op is a plain pointer; wrapping it in std::string compares the characters and not the
      // addresses.
      const bool ignore = std::string(c.op) == "AddIgnoredName";
      EXPECT_EQ(ops.requests.sent[0].number, ignore ? 80 : 60);
      EXPECT_EQ(ops.requests.sent[0].payload, ignore ? Named(c.name, {1}) : Named(c.name));
    } else {
      EXPECT_TRUE(ops.requests.sent.empty()) << c.op << " " << c.name;
      // Comparing the whole vector also proves that exactly one message was added.
      EXPECT_EQ(Bodies(ops.game, 4), std::vector<std::string>{c.message}) << c.op;
    }
  }
}

TEST(SocialListOperationsTest, IgnoreWithoutFlagAndPreviousNames) {
  OpsMachine ops;
  ASSERT_EQ(ops.Run("AddIgnoredNameWithoutFlag", {}, {"Zed"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.requests.sent.size(), 1u);
  // The same request as AddIgnoredName, except that the byte after the name is 0 instead of 1.
  EXPECT_EQ(ops.requests.sent[0].payload, Named("Zed", {0}));
  IgnoreEntry entry;
  entry.name = String(std::string_view("Newname"));
  entry.previousName = String(std::string_view("Oldname"));
  ops.game.social.ignores.push_back(std::move(entry));
  ASSERT_EQ(ops.Run("AddIgnoredName", {}, {"Oldname"}), ScriptStatus::Continue);
  // An addition is refused on a match with an entry's previous name too, though no current name is
  // "Oldname".
  EXPECT_EQ(Bodies(ops.game, 4), std::vector<std::string>{"Oldname is already on your ignore list."});
  // Look-ups compare current names after normalisation.
  EXPECT_EQ(ops.Int("FindIgnoredNameIndex", {}, {"newNAME"}), 0);
  EXPECT_EQ(ops.Int("FindIgnoredNameIndex", {}, {"Oldname"}), -1);
  EXPECT_EQ(ops.Int("FindIgnoredNameIndex", {}, {"<img=1>Newname"}), 0);
  EXPECT_EQ(ops.Int("IsIgnoredName", {}, {""}), 0);
  EXPECT_EQ(ops.Int("IsIgnoredName", {}, {"Newname"}), 1);
}

TEST(SocialListOperationsTest, LocalisedRefusals) {
  OpsMachine ops;
  ops.context.displayLanguage = 1;
  ASSERT_EQ(ops.Run("AddIgnoredName", {}, {"Hero"}), ScriptStatus::Continue);
  ops.context.displayLanguage = 6;
  AddFriends(ops.game, 1);
  ASSERT_EQ(ops.Run("AddIgnoredName", {}, {"F0"}), ScriptStatus::Continue);
  // Bodies gives the newest message first, so the Spanish text of the second run (language 6)
  // precedes the German one of the first (language 1).
  EXPECT_EQ(Bodies(ops.game, 4), (std::vector<std::string>{"Elimina primero a F0 de tu lista de amigos.",
                                                           "Du kannst dich nicht auf deine eigene Ignorieren-Liste setzen!"}));
}

TEST(SocialListOperationsTest, RemovalsAndFriendLookUps) {
  OpsMachine ops;
  AddFriends(ops.game, 3);
  FriendEntry alice;
  alice.name = String(std::string_view("Alice"));
  ops.game.social.friends.push_back(std::move(alice));
  FriendEntry again;
  again.name = String(std::string_view("F1"));
  ops.game.social.friends.push_back(std::move(again));
  AddIgnores(ops.game, 2);

  // The list is now F0, F1, F2, Alice, F1. The image tag is dropped before the bytes are compared,
  // hence index 3.
  EXPECT_EQ(ops.Int("FindFriendIndex", {}, {"<img=1>Alice"}), 3);
  EXPECT_EQ(ops.Int("FindFriendIndex", {}, {"alice"}), -1) << "bytes compared";
  EXPECT_EQ(ops.Int("IsFriendName", {}, {"<img=0>alice"}), 1);
  // The player's own name counts as a friend although it is not on the list.
  EXPECT_EQ(ops.Int("IsFriendName", {}, {"Hero"}), 1);
  EXPECT_EQ(ops.Int("IsFriendName", {}, {"Nobody"}), 0);

  ASSERT_EQ(ops.Run("RemoveFriend", {}, {"f1"}), ScriptStatus::Continue);
  // Five entries become F0, F2, Alice, F1: the removal matched without case and closed the gap,
  // keeping the order.
  ASSERT_EQ(ops.game.social.friends.size(), 4u);
  EXPECT_EQ(std::string(ops.game.social.friends[1].name.View()), "F2");
  EXPECT_EQ(std::string(ops.game.social.friends[3].name.View()), "F1") << "only the first is removed";
  ASSERT_EQ(ops.Run("RemoveIgnoredName", {}, {"I0"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("RemoveIgnoredName", {}, {"Nobody"}), ScriptStatus::Continue);
  ASSERT_EQ(ops.Run("RemoveFriend", {}, {""}), ScriptStatus::Continue);
  EXPECT_EQ(ops.game.social.ignores.size(), 1u);
  // Only the two removals that found a name sent a request; the unknown and the empty name sent
  // none. Each request carries the name as asked.
  ASSERT_EQ(ops.requests.sent.size(), 2u);
  EXPECT_EQ(ops.requests.sent[0].number, 118);
  EXPECT_EQ(ops.requests.sent[0].payload, Named("f1"));
  EXPECT_EQ(ops.requests.sent[1].number, 72);
  EXPECT_EQ(ops.requests.sent[1].payload, Named("I0"));
}

// Searches that compare names normalised, both sides one character at a
// time, are charged the characters of every name compared with the asked
// one (friends' previous names too where those are compared); the plain
// byte search of the friend list is charged a look-up per friend.
TEST(SocialListOperationsTest, NormalisedSearchesAreChargedTheCharactersTheyCompare) {
  OpsMachine ops;
  const std::string longName(40, 'x');
  for (int i = 0; i < 400; ++i) {
    FriendEntry friendEntry;
    // Each name is 40 + 1 = 41 bytes and none equals the asked one, so every search has to run to
    // the end of its list.
    friendEntry.name = String(std::string_view(longName + std::to_string(i % 10)));
    friendEntry.previousName = String(std::string_view("Old" + std::to_string(i % 10)));
    ops.game.social.friends.push_back(std::move(friendEntry));
    IgnoreEntry ignoreEntry;
    ignoreEntry.name = String(std::string_view(longName + std::to_string(i % 10)));
    ops.game.social.ignores.push_back(std::move(ignoreEntry));
  }
  const std::string asked = "Nobody";  // on neither list, 6 bytes
  // 400 * (41 + 6) = 18800 bytes; the previous names add 400 * (4 + 6) = 4000 and the player's own
  // name 10.
  const uint64_t names = 400 * (41 + asked.size());
  const uint64_t previous = 400 * (4 + asked.size());
  const uint64_t self = 4 + asked.size();  // "Hero"
  // The division drops the remainder, so the byte counts are added up before the call; converting
  // them one by one could give a smaller total.
  auto characters = [](uint64_t bytes) { return bytes * ScriptState::kCharacterWork / ScriptState::kBytesPerCharge; };
  struct Case {
    const char* op;
    uint64_t charge;
  };
  const Case cases[] = {
      {"FindIgnoredNameIndex", characters(names)},
      {"IsIgnoredName", characters(names)},
      {"IsFriendName", characters(names + previous + self)},
      {"RemoveFriend", characters(names)},
      {"RemoveIgnoredName", characters(names)},
      {"FindFriendIndex", 400},
  };
  for (const Case& c : cases) {
    // Cleared before each run so that the charge read afterwards belongs to this operation alone.
    ops.State().instructionCharge = 0;
    ASSERT_EQ(ops.Run(c.op, {}, {asked}), ScriptStatus::Continue) << c.op;
    EXPECT_EQ(ops.State().instructionCharge, c.charge) << c.op;
  }
  EXPECT_EQ(ops.game.social.friends.size(), 400u);
  EXPECT_TRUE(ops.requests.sent.empty());
}

}  // namespace
}  // namespace hlx::test
