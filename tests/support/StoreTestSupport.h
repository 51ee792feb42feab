// Test support for the stores above the cache: a private temporary HOME from
// which the settings' user folders find the stores' folders, as in the client.
#pragma once

#include "settings/UserFolders.h"
#include "tests/support/FileStoreTestSupport.h"

namespace hlx::test {

// TempStoreHome whose folders the user folders find again (and serve to the
// stores) from the new HOME.
class TempHome : public TempStoreHome {
 public:
  TempHome() { UserFolders::Reset(); }
  // The user folders, found once a process, name the HOME put back again:
  // a later test's client keeps its stores there, not in this folder, which
  // goes (and which it would make again).
  ~TempHome() override {
    const std::string folder = hadHome ? StoreFiles::Join(oldHome, UserFolders::kMakerFolder) : std::string();
    UserFolders::SetCacheFolder(folder);
    UserFolders::SetUserFolder(folder);
  }
};

}  // namespace hlx::test
