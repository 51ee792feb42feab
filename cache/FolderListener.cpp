#include "cache/FolderListener.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace hlx {

namespace {

std::mutex gListenerMutex;                 // guards gListeners
std::vector<FolderListener*> gListeners;
std::atomic<FileMoveReporter*> gReporter{nullptr};

std::vector<FolderListener*> Snapshot() {
  std::lock_guard<std::mutex> lock(gListenerMutex);
  return gListeners;
}

bool IsListed(FolderListener* listener) {
  std::lock_guard<std::mutex> lock(gListenerMutex);
  return std::find(gListeners.begin(), gListeners.end(), listener) != gListeners.end();
}

}  // namespace

void FolderListener::Add(FolderListener* listener) {
  std::lock_guard<std::mutex> lock(gListenerMutex);
  if (std::find(gListeners.begin(), gListeners.end(), listener) == gListeners.end()) {
    gListeners.push_back(listener);
  }
}

void FolderListener::Remove(FolderListener* listener) {
  std::lock_guard<std::mutex> lock(gListenerMutex);
  gListeners.erase(std::remove(gListeners.begin(), gListeners.end(), listener), gListeners.end());
}

void FolderListener::NotifyCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  for (FolderListener* listener : Snapshot()) {
    if (IsListed(listener)) listener->OnCacheFolderChanged(oldFolder, newFolder);
  }
}

void FolderListener::NotifyUserFolderChanged(const std::string& oldFolder, const std::string& newFolder) {
  for (FolderListener* listener : Snapshot()) {
    if (IsListed(listener)) listener->OnUserFolderChanged(oldFolder, newFolder);
  }
}

void FileMoveReporter::Install(FileMoveReporter* reporter) { gReporter.store(reporter); }
FileMoveReporter* FileMoveReporter::Current() { return gReporter.load(); }

}  // namespace hlx
