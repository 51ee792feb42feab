/*
 * Runs PlayerSettings against a settings file in a temporary home and checks the uid in both
 * directions, from stored text to bytes and from bytes to stored text. A test seeds a row or
 * starts with none, pumps until the player is loaded, and lets the object go out of scope before
 * it reads the row with a raw query. That order matters, since the query goes to the file and not
 * through PlayerSettings.
 */
#include <gtest/gtest.h>

#include "settings/PlayerSettings.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

constexpr const char* kGameFolder = "Tamberlot";
// A uid is 24 bytes, written as two hex digits each, which makes 48 characters; 24 bytes of 0xFF
// give 48 times F.
const std::string kUnset(48, 'F');
const std::string kUpper = "000102030405060708090A0B0C0D0E0F10111213141516FF";

class PlayerSettingsTest : public ::testing::Test {
 protected:
  void SeedUid(const std::string& text) {
    SettingsStore seed;
    seed.Init(kGameFolder, SettingsStore::kUserKind, "player");
    seed.SetString("uid", text.data(), text.size());
  }
  std::string StoredUid() {
    return test::RawQueryText(home.Base() + "/Tamberlot/Settings.vcache", "SELECT DATA FROM player WHERE KEY='uid'");
  }
  std::unique_ptr<PlayerSettings> Loaded() {
    auto player = CreatePlayerSettings(kGameFolder);
    EXPECT_TRUE(test::PumpUntil([&] { return player->Loaded(); }));
    return player;
  }
  test::TempHome home;
};

TEST_F(PlayerSettingsTest, FirstStartWritesTheUnsetUid) {
  {
    auto player = Loaded();
    for (uint8_t b : player->GetUid()) EXPECT_EQ(b, 0xFF);
  }
  EXPECT_EQ(StoredUid(), kUnset);
}

TEST_F(PlayerSettingsTest, StoredUidDecodes) {
  // The two rejected texts fail for different reasons: one has 47 characters, the other has the
  // full 46 + 2 = 48 but holds a G.
  struct Case {
    std::string stored;
    bool valid;
  } cases[] = {
      {kUpper, true},
      {"000102030405060708090a0b0c0d0e0f10111213141516ff", true},  // lower case
      {kUpper + "extra", true},                                    // only the first 48 count
      {kUpper + std::string(300, 'x'), true},                      // however long the rest
      {kUpper.substr(0, 47), false},                               // short
      {kUpper.substr(0, 46) + "G1", false},                        // not hex
  };
  for (const Case& c : cases) {
    SeedUid(c.stored);
    {
      auto player = Loaded();
      std::string text = PlayerSettings::EncodeUid(player->GetUid());
      // Lower case and trailing text both encode back to the same 48 upper-case characters,
      // although the row itself stays as it was stored.
      EXPECT_EQ(text, c.valid ? kUpper : kUnset) << c.stored;
    }
    // A rejected text is replaced by the unset one.
    EXPECT_EQ(StoredUid(), c.valid ? c.stored : kUnset) << c.stored;
  }
}

TEST_F(PlayerSettingsTest, NewUidIsStoredUpperCase) {
  {
    auto player = Loaded();
    PlayerSettings::Uid uid;
    ASSERT_TRUE(PlayerSettings::DecodeUid("000102030405060708090a0b0c0d0e0f10111213141516ff", uid));
    player->SetUid(uid);
  }
  EXPECT_EQ(StoredUid(), kUpper);
}

}  // namespace
}  // namespace hlx
