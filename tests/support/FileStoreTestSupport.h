// Test support for the file-system stores: a private temporary HOME whose
// folders the stores use, and a pump loop that waits for callbacks.
//
// TempStoreHome gives the stores their folders itself, for the cache's own
// tests; TempHome (tests/support/StoreTestSupport.h) lets the settings' user
// folders find them, as the client does.
#pragma once

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cache/FileSystemStore.h"
#include "cache/FolderListener.h"
#include "cache/SqliteMemory.h"
#include "cache/StoreFiles.h"

namespace hlx::test {

// HOME set to a folder of a test's own, and put back: Restore, or the end,
// sets again the HOME before the first Switch (unsets it when there was none).
class SavedHome {
 public:
  SavedHome() = default;
  SavedHome(const SavedHome&) = delete;
  SavedHome& operator=(const SavedHome&) = delete;
  ~SavedHome() { Restore(); }

  void Switch(const std::string& home) {
    if (!switched_) {
      const char* before = std::getenv("HOME");
      before_ = before != nullptr ? std::optional<std::string>(before) : std::nullopt;
      switched_ = true;
    }
    setenv("HOME", home.c_str(), 1);
  }
  void Restore() {
    if (!switched_) return;
    if (before_) setenv("HOME", before_->c_str(), 1);
    else unsetenv("HOME");
    switched_ = false;
  }
  bool Switched() const { return switched_; }
  // The HOME before the first Switch (none when it was unset).
  const std::optional<std::string>& Before() const { return before_; }

 private:
  std::optional<std::string> before_;
  bool switched_ = false;
};

// A fresh folder under the system temp folder, removed at the end. While it
// lives HOME points into it and the stores keep their files in its "Varnu"
// folder (cache and user folder alike) unless the test moves them.
class TempStoreHome : public StoreFolderHost {
 public:
  TempStoreHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hlx-store-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    root = mkdtemp(buffer.data());
    home.Switch(root);
    cacheFolder = userFolder = Base();
    StoreFiles::CreateDirectory(Base());
    StoreFolderHost::Install(this);
    InstallSqliteMemoryHooks();
  }
  ~TempStoreHome() override {
    if (StoreFolderHost::Current() == this) StoreFolderHost::Install(nullptr);
    home.Restore();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  TempStoreHome(const TempStoreHome&) = delete;
  TempStoreHome& operator=(const TempStoreHome&) = delete;

  std::string CacheFolder() override { return cacheFolder; }
  std::string UserFolder() override { return userFolder; }

  std::string Base() const { return root + "/Varnu"; }
  std::string root;
  std::string cacheFolder;  // what the stores are told; a test may change them
  std::string userFolder;

 protected:
  SavedHome home;  // the HOME before this one, which the destructor puts back
};

// Pumps the stores until done() holds; gives up after a generous bound so a
// broken store fails the test instead of hanging it.
inline bool PumpUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    PumpFileSystemStores();
    usleep(200);
  }
  return true;
}

// Waits (without pumping) until done() holds, with the same generous bound.
inline bool WaitUntil(const std::function<bool()>& done) {
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    usleep(200);
  }
  return true;
}

inline unsigned ModeOf(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return 0;
  return info.st_mode & 0777;
}

// Runs one SQL text on a file directly, outside any store.
inline int RawExec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  int code = sqlite3_open(path.c_str(), &db);
  if (code == SQLITE_OK) code = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return code;
}

inline std::string RawQueryText(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open(path.c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(statement, 0);
        if (!out.empty()) out += "|";
        out += text ? reinterpret_cast<const char*>(text) : "NULL";
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return out;
}

}  // namespace hlx::test
