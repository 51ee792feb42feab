// Test support for the stores above the cache: a private temporary HOME from
// which the settings' user folders find the stores' folders, as in the client.
#pragma once

#include <optional>
#include <string>

#include "cache/StoreFiles.h"
#include "settings/UserFolders.h"
#include "tests/support/FileStoreTestSupport.h"

namespace hlx::test {

// Points the user folders, found once a process, at the maker folder of the
// HOME a test puts back (none when it puts back no HOME): a later test's
// client then keeps its stores under that HOME, not in a test's folder that
// went with it (and which the client would make again).
inline void PointUserFoldersAt(const std::optional<std::string>& home) {
  const std::string folder = home ? StoreFiles::Join(*home, UserFolders::kMakerFolder) : std::string();
  UserFolders::SetCacheFolder(folder);
  UserFolders::SetUserFolder(folder);
}

// TempStoreHome whose folders the user folders find again (and serve to the
// stores) from the new HOME.
class TempHome : public TempStoreHome {
 public:
  TempHome() { UserFolders::Reset(); }
  ~TempHome() override { PointUserFoldersAt(home.Before()); }
};

// HOME switched to a folder of a test's own for a client's run, the user
// folders found again from it, so that the client keeps its stores and
// settings there and sees none an earlier test's client left. Restore, or the
// end, puts the HOME before back and points the user folders at it.
class SwitchedHome {
 public:
  ~SwitchedHome() { Restore(); }

  void Switch(const std::string& home) {
    home_.Switch(home);
    UserFolders::Reset();
  }
  void Restore() {
    if (!home_.Switched()) return;
    home_.Restore();
    PointUserFoldersAt(home_.Before());
  }

 private:
  SavedHome home_;
};

}  // namespace hlx::test
