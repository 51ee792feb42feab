/*
 * Works out the process-wide cache, user and launcher base folders and keeps them in one shared
 * state. Reset starts from HOME, lets the launcher's preferences override the cache and user
 * folders, creates the cache folder and then offers the result to the file-system stores. Later
 * moves go through ChangeFolders, which updates the state and creates the folder before it tells
 * the listeners.
 */
#include "settings/UserFolders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cache/FolderListener.h"
#include "cache/StoreFiles.h"

namespace hlx {

namespace {

struct FolderState {
  std::string cacheFolder;
  std::string userFolder;
  std::string launcherBaseFolder;
  bool initialised = false;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
FolderState& State() {
  static FolderState state;
  return state;
}

bool IsUsableFolder(const std::string& path) {
  return StoreFiles::IsAccessible(path) && StoreFiles::IsDirectory(path);
}

// One piece of the file: the bytes up to a line end ("\n", "\r" or "\r\n") or
// up to kPreferencesPiece bytes. Answers false at the end of the file or a read
// error when nothing was read.
bool ReadPiece(std::FILE* file, std::string& line) {
  line.clear();
  for (;;) {
    int c = std::fgetc(file);
    // A last line without a line end still counts as a piece; the next call then answers false.
    if (c == EOF) return !line.empty();
    if (c == '\n') return true;
    if (c == '\r') {
      int next = std::fgetc(file);
      // Puts back a byte that belongs to the next line: "a\rb" gives "a" and "b", just as "a\r\nb"
      // does.
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      return true;
    }
    line.push_back(static_cast<char>(c));
    // Without this look-ahead, a line of exactly 1024 bytes would be followed by an empty piece,
    // and ReadPreferencesFile stops at an empty piece.
    if (line.size() == UserFolders::kPreferencesPiece) {
      // A line end right after a full piece closes this piece; it is not an empty line.
      int next = std::fgetc(file);
      if (next == '\r') {
        int after = std::fgetc(file);
        if (after != '\n' && after != EOF) std::ungetc(after, file);
      } else if (next != '\n' && next != EOF) {
        std::ungetc(next, file);
      }
      return true;
    }
  }
}

// The stores ask for their folders through this; it finds them on first demand.
class UserStoreFolders : public StoreFolderHost {
 public:
  std::string CacheFolder() override {
    if (!UserFolders::Initialised()) UserFolders::Reset();
    return UserFolders::CacheFolder();
  }
  std::string UserFolder() override {
    if (!UserFolders::Initialised()) UserFolders::Reset();
    return UserFolders::UserFolder();
  }
};

// Has static storage, so the pointer given to Install stays valid while the program runs.
UserStoreFolders gStoreFolders;

}  // namespace

bool UserFolders::Initialised() { return State().initialised; }
const std::string& UserFolders::CacheFolder() { return State().cacheFolder; }
const std::string& UserFolders::UserFolder() { return State().userFolder; }
const std::string& UserFolders::LauncherBaseFolder() { return State().launcherBaseFolder; }
void UserFolders::SetCacheFolder(const std::string& folder) { State().cacheFolder = folder; }
void UserFolders::SetUserFolder(const std::string& folder) { State().userFolder = folder; }

std::string UserFolders::GetMakerFolder() {
  const char* home = std::getenv(kHomeVariable);
  if (!home) return std::string();
  std::string base = StoreFiles::Join(home, kMakerFolder);
  StoreFiles::CreateDirectory(base);
  return base;
}

void UserFolders::Reset() {
  FolderState& state = State();
  std::string base = GetMakerFolder();
  // Without HOME both folders keep what they held, which is empty on a first run.
  if (!base.empty()) {
    state.cacheFolder = base;
    state.userFolder = base;
  }
  // Copied before the preferences are read, so a cache_folder entry moves the cache but not the
  // place where the launcher's file is looked up. With HOME=/home/u that base is /home/u/Varnu.
  state.launcherBaseFolder = state.cacheFolder;
  ReadLauncherPreferences();
  CreateCacheFolder();
  // Set before Install, so a folder request made from inside it would not start Reset again.
  state.initialised = true;
  StoreFolderHost::Install(&gStoreFolders);
}

void UserFolders::ChangeFolders(const std::string& cacheFolder, const std::string& userFolder) {
  if (!Initialised()) Reset();
  // An empty text leaves its folder as it is: no folder is moved to "".
  if (!cacheFolder.empty() && cacheFolder != CacheFolder()) {
    // A copy is needed: CacheFolder returns a reference to the very string that SetCacheFolder
    // overwrites.
    const std::string old = CacheFolder();
    SetCacheFolder(cacheFolder);
    CreateCacheFolder();
    FolderListener::NotifyCacheFolderChanged(old, cacheFolder);
  }
  if (!userFolder.empty() && userFolder != UserFolder()) {
    const std::string old = UserFolder();
    SetUserFolder(userFolder);
    StoreFiles::CreateDirectory(userFolder);
    FolderListener::NotifyUserFolderChanged(old, userFolder);
  }
}

void UserFolders::ReadLauncherPreferences() {
  std::string path = StoreFiles::Join(StoreFiles::Join(State().launcherBaseFolder, kLauncherFolder),
                                      kPreferencesFile);
  ReadPreferencesFile(path);
}

void UserFolders::ReadPreferencesFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return;
  std::string line;
  while (ReadPiece(file, line)) {
    // The first empty line ends the file's settings; entries below it are not read.
    if (line.empty()) break;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    // Splits at the first '=', so a value may contain more of them. Nothing is trimmed:
    // "cache_folder = /x" has a key ending in a blank and matches nothing.
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key == kCacheFolderKey) {
      // An unusable path leaves the earlier folder in place; of several usable entries the last
      // one wins.
      if (IsUsableFolder(value)) State().cacheFolder = value;
    } else if (key == kUserFolderKey) {
      if (IsUsableFolder(value)) State().userFolder = value;
    }
  }
  std::fclose(file);
}

void UserFolders::CreateCacheFolder() {
  const std::string& cacheFolder = State().cacheFolder;
  if (cacheFolder.empty() || StoreFiles::IsAccessible(cacheFolder)) return;
  std::string path = StoreFiles::GetParent(cacheFolder);
  std::string lastMissing;
  // Climbs to the highest missing ancestor. For /a/b/c/d with just /a present, lastMissing goes
  // from /a/b/c to /a/b, and the walk stops at /a. /a/b is created first, then the full path,
  // which relies on CreateDirectory to make /a/b/c on the way.
  while (!path.empty() && !StoreFiles::IsAccessible(path)) {
    lastMissing = path;
    path = StoreFiles::GetParent(path);
  }
  if (!lastMissing.empty()) StoreFiles::CreateDirectory(lastMissing);
  StoreFiles::CreateDirectory(cacheFolder);
}

}  // namespace hlx
