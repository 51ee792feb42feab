/*
 * Keeps a process-wide list of listeners and two single-object slots, one for the move reporter
 * and one for the folder host. A folder change is delivered on the calling thread, one listener
 * after another, with the list's mutex held throughout. The two slots are separate atomics outside
 * that mutex, so reading them never waits for a notification.
 */
#include "cache/FolderListener.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace hlx {

namespace {

// Guards gListeners and is held while a notification runs, so a listener that
// removes itself waits for a notification in progress and is never called
// afterwards. Recursive: a listener may add or remove listeners while notified.
std::recursive_mutex gListenerMutex;
std::vector<FolderListener*> gListeners;
// An atomic slot orders only the pointer itself. Replacing or clearing it does not wait for a
// thread that has already loaded the old pointer, so the object must outlive such use.
std::atomic<FileMoveReporter*> gReporter{nullptr};
std::atomic<StoreFolderHost*> gFolderHost{nullptr};

template <class Call>
void NotifyAll(Call call) {
  std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
  // The walk uses a copy because a callback may add or remove entries, which would invalidate
  // iterators into gListeners.
  std::vector<FolderListener*> snapshot = gListeners;
  for (FolderListener* listener : snapshot) {
    // Skips a listener that an earlier callback removed: if A removes B from A, B, C, the next
    // call goes to C. One added during the walk is first called by the next notification.
    if (std::find(gListeners.begin(), gListeners.end(), listener) != gListeners.end()) call(listener);
  }
}

}  // namespace

void FolderListener::Add(FolderListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
  // Adding a listener twice keeps one entry, so a single Remove is enough.
  if (std::find(gListeners.begin(), gListeners.end(), listener) == gListeners.end()) {
    gListeners.push_back(listener);
  }
}

void FolderListener::Remove(FolderListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
  gListeners.erase(std::remove(gListeners.begin(), gListeners.end(), listener), gListeners.end());
}

void FolderListener::NotifyCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  NotifyAll([&](FolderListener* listener) { listener->OnCacheFolderChanged(oldFolder, newFolder); });
}

void FolderListener::NotifyUserFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  NotifyAll([&](FolderListener* listener) { listener->OnUserFolderChanged(oldFolder, newFolder); });
}

void FileMoveReporter::Install(FileMoveReporter* reporter) { gReporter.store(reporter); }
FileMoveReporter* FileMoveReporter::Current() { return gReporter.load(); }

void StoreFolderHost::Install(StoreFolderHost* host) { gFolderHost.store(host); }
StoreFolderHost* StoreFolderHost::Current() { return gFolderHost.load(); }

std::string StoreFolderHost::CurrentCacheFolder() {
  // Loaded once, so the null test and the call use the same host even if Install runs in between.
  StoreFolderHost* host = gFolderHost.load();
  return host ? host->CacheFolder() : std::string();
}

std::string StoreFolderHost::CurrentUserFolder() {
  StoreFolderHost* host = gFolderHost.load();
  return host ? host->UserFolder() : std::string();
}

}  // namespace hlx
