#include <gtest/gtest.h>

#include "protocol/PlayerContactFlag.h"

namespace hlx {
namespace {

FriendEntry Friend(const char* name, const char* previous, int32_t world) {
  FriendEntry entry;
  entry.name = String(name);
  entry.previousName = String(previous);
  entry.world = world;
  return entry;
}

TEST(PlayerContactFlag, ActiveEntriesByNameOrPreviousName) {
  SocialLists lists;
  lists.friends = {Friend("Offline One", "", 0), Friend("New Name", "Old Name", 12), Friend("#raw", "", 3)};
  struct Case {
    const char* name;
    bool local;
    bool flag;
  } cases[] = {
      {"New Name", false, true},     // current name of an active entry
      {"Old Name", false, true},     // its previous name
      {"old_name", false, true},     // compared in canonical form
      {"Offline One", false, false}, // status 0 takes no part
      {"Stranger", false, false},
      {"Stranger", true, true},      // the local player always has it
      {"#raw", false, true},         // '#' names compare as written
      {"#RAW", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeContactFlag(String(c.name), c.local, lists, 0), c.flag) << c.name;
  EXPECT_TRUE(ComputeContactFlag(String("Anyone"), true, SocialLists(), 0));
}

}  // namespace
}  // namespace hlx
