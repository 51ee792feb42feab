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
};

}  // namespace hlx::test
