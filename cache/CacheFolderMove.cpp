// The cache-folder move of SqlCacheStore: when the launcher moves the cache
// folder, a thread of the store moves every writable database file into the
// new folder while the worker goes on serving requests, and reports each
// file to the launcher through the host. Core databases stay where they are.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>

#include "cache/CacheStore.h"
#include "core/fs/Paths.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {

namespace {

constexpr const char* kMoveThreadName = "Vs5Cache-Move";
constexpr int64_t kMoveDeadlineMs = 10000;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(2);

// Renames source to target, replacing an existing target; across file
// systems a complete copy replaces the target before the source goes.
// Answers 0 or the errno of the failure.
int MoveFile(const std::string& source, const std::string& target) {
  int error = 0;
  if (RenamePath(source, target, &error)) {
    return 0;
  }
  if (error == EEXIST) {
    RemoveFile(target);
    if (RenamePath(source, target, &error)) {
      return 0;
    }
  }
  return error;
}

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SqlCacheStore::OnCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  std::lock_guard<std::mutex> lock(moveThreadMutex_);
  if (moveThread_.joinable()) {
    moveThread_.join();
  }
  moveThread_ = std::thread([this, oldFolder, newFolder] {
    SetCurrentThreadName(kMoveThreadName);
    MoveDatabases(oldFolder, newFolder);
  });
}

void SqlCacheStore::JoinMove() {
  std::lock_guard<std::mutex> lock(moveThreadMutex_);
  if (moveThread_.joinable()) {
    moveThread_.join();
  }
}

void SqlCacheStore::MoveDatabases(std::string oldFolder, std::string newFolder) {
  std::string oldDirectory = JoinPath(oldFolder, options_.subFolder);
  std::string newDirectory = JoinPath(newFolder, options_.subFolder);
  {
    std::lock_guard<std::mutex> lock(pathMutex_);
    if (currentDirectory_ != oldDirectory) {
      return;
    }
    moving_ = true;
    currentDirectory_ = newDirectory;
    cacheFolder_ = newFolder;
  }
  CreateDirectories(newDirectory);

  struct Pending {
    int32_t archive;
    int error;
    std::string destination;
  };
  std::deque<Pending> pending;
  auto currentPath = [this, &oldDirectory](int32_t archive) {
    std::lock_guard<std::mutex> lock(pathMutex_);
    const std::string& path = writable_[archive].path;
    // A database not opened in this run still lies in the old directory.
    if (path.empty()) {
      char name[64];
      std::snprintf(name, sizeof(name), "vs5-%d.vcache", archive);
      return JoinPath(oldDirectory, name);
    }
    return path;
  };

  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    CacheDatabase& database = writable_[a];
    if (database.archive == -1) {
      continue;
    }
    if (database.verifying && !database.abortVerification.exchange(true)) {
      database.abortTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    }
    std::string destination = DatabasePath(a, false);
    if (FileMoveReporter* reporter = FileMoveReporter::Current()) {
      reporter->SendFileMoveStarted(currentPath(a), destination);
    }
    pending.push_back({a, 0, destination});
  }

  int64_t deadline = SteadyNowMs() + kMoveDeadlineMs;
  while (!pending.empty() && !stopping_) {
    Pending entry = pending.front();
    pending.pop_front();
    CacheDatabase& database = writable_[entry.archive];
    std::string source = currentPath(entry.archive);
    if (source != entry.destination) {
      bool marked = false;
      {
        std::lock_guard<std::mutex> lock(workerMutex_);
        if (busyMark_[entry.archive] == 0) {
          busyMark_[entry.archive] = kMoveMark;
          marked = true;
        }
      }
      if (!marked) {
        pending.push_back(entry);
        std::this_thread::sleep_for(kBusyRetryPause);
      } else {
        bool hadHandle = database.handle != nullptr;
        if (!database.Close()) {
          pending.push_back(entry);
        } else {
          struct stat info;
          bool present = lstat(source.c_str(), &info) == 0;
          int moveError = present ? MoveFile(source, entry.destination) : 0;
          if (moveError == 0) {
            if (FileMoveReporter* reporter = FileMoveReporter::Current()) {
              reporter->SendFileMoveFinished(0, source, entry.destination);
            }
            {
              std::lock_guard<std::mutex> lock(pathMutex_);
              database.path = entry.destination;
            }
            deadline = SteadyNowMs() + kMoveDeadlineMs;
          } else {
            entry.error = moveError;
            pending.push_back(entry);
          }
          // A database that had no connection is opened by the worker when
          // it needs it, at the path it now has.
          if (hadHandle && database.Open()) {
            database.closed = false;
          }
        }
        busyMark_[entry.archive] = 0;
      }
    }
    if (SteadyNowMs() > deadline) {
      FileMoveReporter* reporter = FileMoveReporter::Current();
      for (const Pending& left : pending) {
        if (reporter != nullptr) {
          reporter->SendFileMoveFinished(left.error, currentPath(left.archive), left.destination);
        }
      }
      pending.clear();
    }
  }
  if (oldDirectory != newDirectory) {
    RemoveEmptyDirectory(oldDirectory);
  }
  moving_ = false;
  wakeUp_.notify_all();
}

}  // namespace hlx
