// FolderListener: objects told that the launcher moved the cache folder or the
// user folder, and the process-wide set they belong to.
//
// The set holds plain pointers and owns nothing: a listener adds itself when
// it is constructed and removes itself before it is destroyed. The set's
// mutex is held while a notification runs (on the thread that reports the
// move), so Remove waits for a notification in progress; a listener must not
// take, inside a notification, a lock that its own destruction holds while
// calling Remove.
//
// FileMoveReporter is what the launcher link offers the stores while a
// file is moved (started, finished with an error number). It is absent until a
// launcher connection exists; the stores then report nothing.
//
// StoreFolderHost is where the file-system stores find the cache folder and
// the user folder. The owner of the user folders, above the cache, installs
// itself; without a host both folders are empty, as without a home folder,
// and the stores keep their files relative to the working folder.
#pragma once

#include <string>

namespace hlx {

class FolderListener {
 public:
  virtual ~FolderListener() = default;
  virtual void OnCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) = 0;
  virtual void OnUserFolderChanged(const std::string& oldFolder, const std::string& newFolder) = 0;

  static void Add(FolderListener* listener);
  static void Remove(FolderListener* listener);
  static void NotifyCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder);
  static void NotifyUserFolderChanged(const std::string& oldFolder, const std::string& newFolder);
};

class FileMoveReporter {
 public:
  virtual ~FileMoveReporter() = default;
  virtual void SendFileMoveStarted(const std::string& oldPath, const std::string& newPath) = 0;
  virtual void SendFileMoveFinished(int code, const std::string& oldPath, const std::string& newPath) = 0;

  // The launcher connection installs itself here while it exists (null clears).
  static void Install(FileMoveReporter* reporter);
  static FileMoveReporter* Current();
};

class StoreFolderHost {
 public:
  virtual ~StoreFolderHost() = default;
  // The folders as they stand now; the host finds them on first demand.
  // Called on the thread that creates or moves a store.
  virtual std::string CacheFolder() = 0;
  virtual std::string UserFolder() = 0;

  // The host stays installed until another replaces it (null clears).
  static void Install(StoreFolderHost* host);
  static StoreFolderHost* Current();
  // The current host's folder of that kind, empty without a host.
  static std::string CurrentCacheFolder();
  static std::string CurrentUserFolder();
};

}  // namespace hlx
