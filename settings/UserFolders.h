// UserFolders: the process-wide cache folder, user folder and launcher base
// folder, found once from HOME and the launcher's "preferences.cfg".
//
// The folders are plain process-wide strings owned here; Reset computes them
// on first demand (the settings stores and the instance lock call it when
// Initialised() is false) and installs these folders as the file-system
// stores' StoreFolderHost. The launcher may replace the cache or user folder
// later (ChangeFolders). The preferences file is read, never written. Main thread only during start-up; workers read the strings
// only after their owners have initialised them, so there is no lock.
#pragma once

#include <string>

namespace hlx {

class UserFolders {
 public:
  static constexpr const char* kHomeVariable = "HOME";
  static constexpr const char* kMakerFolder = "Varnu";
  static constexpr const char* kLauncherFolder = "launcher";
  static constexpr const char* kPreferencesFile = "preferences.cfg";
  static constexpr const char* kCacheFolderKey = "cache_folder";
  static constexpr const char* kUserFolderKey = "user_folder";
  static constexpr size_t kPreferencesPiece = 1024;  // longer lines are split into pieces

  static void Reset();
  static bool Initialised();

  static const std::string& CacheFolder();
  static const std::string& UserFolder();
  static const std::string& LauncherBaseFolder();
  static void SetCacheFolder(const std::string& folder);
  static void SetUserFolder(const std::string& folder);
  // Moves the folders the launcher names: an empty text leaves its folder as
  // it is; a new folder is created and the folder listeners are told.
  static void ChangeFolders(const std::string& cacheFolder, const std::string& userFolder);

  // HOME joined with the maker folder, made with its parents; empty when HOME is unset.
  static std::string GetMakerFolder();
  // Reads <launcher base>/launcher/preferences.cfg and applies its folder keys.
  static void ReadLauncherPreferences();
  // Applies the entries of one preferences file to the folders; a missing file changes nothing.
  static void ReadPreferencesFile(const std::string& path);
  // Creates the cache folder when it is not accessible, starting at the
  // highest missing ancestor. An empty cache folder is left alone.
  static void CreateCacheFolder();
};

}  // namespace hlx
