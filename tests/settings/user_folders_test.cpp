/*
 * Checks how the cache, user and launcher folders are worked out: from HOME, from the preferences
 * file, from a direct set and from a change at run time. UserFolders is reached without an object,
 * so its state is shared by the whole process. A test that alters HOME or the preferences file
 * therefore calls Reset before it looks at the folders again.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "cache/FolderListener.h"
#include "cache/StoreFiles.h"
#include "settings/UserFolders.h"
#include "tests/support/StoreTestSupport.h"

namespace hlx {
namespace {

class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    otherDir = home.root + "/data";
    ASSERT_TRUE(StoreFiles::CreateDirectory(otherDir));
    regularFile = home.root + "/plain";
    std::ofstream(regularFile) << "x";
  }
  // Opening the stream truncates the file, so a table row never sees the text of the row before.
  // Binary mode keeps each \r and \n exactly as given. This runs once per row, so CreateDirectory
  // has to succeed on a folder that already exists.
  void WritePreferences(const std::string& text) {
    std::string folder = home.Base() + "/launcher";
    ASSERT_TRUE(StoreFiles::CreateDirectory(folder));
    std::ofstream(folder + "/preferences.cfg", std::ios::binary) << text;
  }
  test::TempHome home;
  std::string otherDir;
  std::string regularFile;
};

TEST_F(UserFoldersTest, FoldersComeFromHomeWithOrWithoutTrailingSlash) {
  for (const std::string& value : {home.root, home.root + "/"}) {
    setenv("HOME", value.c_str(), 1);
    UserFolders::Reset();
    EXPECT_TRUE(UserFolders::Initialised());
    EXPECT_EQ(UserFolders::CacheFolder(), home.Base()) << value;
    EXPECT_EQ(UserFolders::UserFolder(), home.Base()) << value;
    EXPECT_EQ(UserFolders::LauncherBaseFolder(), home.Base()) << value;
    EXPECT_TRUE(StoreFiles::IsDirectory(home.Base()));
  }
  EXPECT_EQ(test::ModeOf(home.Base()), 0700u);
}

TEST_F(UserFoldersTest, PreferencesFileTable) {
  // Exactly one read piece long, so whatever follows starts the next piece. A cache_folder= there
  // must still count as a line of its own, and a newline there must not pass for the empty line
  // that ends reading.
  std::string longPiece(UserFolders::kPreferencesPiece, 'x');
  // A false flag means the folder stays at home.Base(). In the "crlf and cr" row, \r\n must count
  // as one line end: taken as two, it would leave an empty line and stop before either key.
  struct Case {
    std::string name;
    std::string text;
    bool cacheMoved;
    bool userMoved;
  } cases[] = {
      {"cache key", "cache_folder=" + otherDir + "\n", true, false},
      {"user key", "user_folder=" + otherDir + "\n", false, true},
      {"blanks around =", "cache_folder = " + otherDir + "\n", false, false},
      {"regular file", "cache_folder=" + regularFile + "\n", false, false},
      {"missing folder", "cache_folder=" + home.root + "/nowhere\n", false, false},
      {"empty line stops", "other=1\n\ncache_folder=" + otherDir + "\n", false, false},
      {"crlf and cr", "other=1\r\nuser_folder=" + otherDir + "\rcache_folder=" + otherDir, true, true},
      {"no = skipped", "just text\ncache_folder=" + otherDir + "\n", true, false},
      {"long line split", longPiece + "cache_folder=" + otherDir + "\n", true, false},
      {"full piece then newline", longPiece + "\ncache_folder=" + otherDir + "\n", true, false},
      {"long value cut", "cache_folder=" + otherDir + std::string(1100, 'y') + "\n", false, false},
  };
  for (const Case& c : cases) {
    WritePreferences(c.text);
    UserFolders::Reset();
    EXPECT_EQ(UserFolders::CacheFolder(), c.cacheMoved ? otherDir : home.Base()) << c.name;
    EXPECT_EQ(UserFolders::UserFolder(), c.userMoved ? otherDir : home.Base()) << c.name;
    EXPECT_EQ(UserFolders::LauncherBaseFolder(), home.Base()) << c.name;
  }
}

TEST_F(UserFoldersTest, MissingCacheFolderIsCreatedFromItsHighestMissingParent) {
  std::string deep = home.root + "/a/b/c";
  UserFolders::SetCacheFolder(deep);
  UserFolders::CreateCacheFolder();
  EXPECT_TRUE(StoreFiles::IsDirectory(deep));
  // Set directly, an empty text is kept as the folder, whereas ChangeFolders ignores one.
  UserFolders::SetCacheFolder("");
  UserFolders::CreateCacheFolder();  // nothing to walk; must simply return
  EXPECT_EQ(UserFolders::CacheFolder(), "");
}

// Registered for exactly its own lifetime, so the listener list keeps no pointer to a dead
// recorder. Both callbacks write to one list, which makes their relative order testable.
class FolderRecorder : public FolderListener {
 public:
  FolderRecorder() { FolderListener::Add(this); }
  ~FolderRecorder() override { FolderListener::Remove(this); }
  void OnCacheFolderChanged(const std::string&, const std::string& to) override { changes.push_back("cache " + to); }
  void OnUserFolderChanged(const std::string&, const std::string& to) override { changes.push_back("user " + to); }
  std::vector<std::string> changes;
};

TEST_F(UserFoldersTest, ChangeFoldersMovesCreatesAndTellsTheStores) {
  FolderRecorder recorder;
  // Neither "new cache" nor "vcache" exists yet, so the change has to create two levels.
  const std::string cache = home.root + "/new cache/vcache";
  const std::string user = home.root + "/new user";
  UserFolders::ChangeFolders(cache, user);
  EXPECT_EQ(UserFolders::CacheFolder(), cache);
  EXPECT_EQ(UserFolders::UserFolder(), user);
  EXPECT_TRUE(StoreFiles::IsDirectory(cache));
  EXPECT_TRUE(StoreFiles::IsDirectory(user));
  // Compares the whole list: one call per folder, cache before user.
  EXPECT_EQ(recorder.changes, (std::vector<std::string>{"cache " + cache, "user " + user}));
  // The stores find their folders through the user folders.
  ASSERT_NE(StoreFolderHost::Current(), nullptr);
  EXPECT_EQ(StoreFolderHost::CurrentCacheFolder(), cache);
  EXPECT_EQ(StoreFolderHost::CurrentUserFolder(), user);

  // An empty text or the same folder changes nothing and tells no one.
  UserFolders::ChangeFolders("", user);
  EXPECT_EQ(UserFolders::CacheFolder(), cache);
  EXPECT_EQ(recorder.changes.size(), 2u);
}

}  // namespace
}  // namespace hlx
