// Feeds arbitrary bytes to the launcher preferences reader as the contents of
// "preferences.cfg": it must read them in bounded pieces without crashing, and
// may only move a folder to an existing directory.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cache/StoreFiles.h"
#include "settings/UserFolders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static char folderText[] = "/tmp/hlx-prefs-fuzz-XXXXXX";
  static const std::string folder = [] {
    mkdtemp(folderText);
    std::atexit([] {
      std::remove((std::string(folderText) + "/preferences.cfg").c_str());
      rmdir(folderText);
    });
    return std::string(folderText);
  }();
  const std::string path = folder + "/preferences.cfg";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return 0;
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);

  hlx::UserFolders::SetCacheFolder(folder);
  hlx::UserFolders::SetUserFolder(folder);
  hlx::UserFolders::ReadPreferencesFile(path);
  for (const std::string* chosen : {&hlx::UserFolders::CacheFolder(), &hlx::UserFolders::UserFolder()}) {
    if (*chosen != folder && !hlx::StoreFiles::IsDirectory(*chosen)) std::abort();
  }
  return 0;
}
