// The request side of the file-system SQL store: construction and the
// registry, submission, the worker thread, completions and destruction.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sqlite3.h>

#include "cache/FileSystemStore.h"
#include "cache/SqliteMemory.h"
#include "cache/StoreFiles.h"
#include "core/threads/ThreadIdentity.h"

namespace hlx {

namespace {

constexpr const char* kFileStoreWorkerNameFormat = "FileSystemSQL-%d";
constexpr const char* kInstanceSuffixFormat = "-%d";
constexpr const char* kErrorTextFormat = "Error (%d)";

// Main thread only, like Acquire and PumpFileSystemStores.
std::vector<std::weak_ptr<FileSystemSqlStore>> gRegistry;
int gStoreCounter = 0;
int gInstanceNumber = 0;
std::atomic<uint64_t> gUserBytes{0};
std::atomic<uint64_t> gCacheBytes{0};

std::string ErrorText(int error) {
  char buffer[512];
  buffer[0] = '\0';
  // GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  if (text && text[0]) return text;
  std::snprintf(buffer, sizeof buffer, kErrorTextFormat, error);
  return buffer;
}

bool Completes(FileSystemRequestKind kind) {
  return kind == FileSystemRequestKind::Read || kind == FileSystemRequestKind::Write ||
         kind == FileSystemRequestKind::Delete || kind == FileSystemRequestKind::Clear;
}

}  // namespace

void FileSystemSqlStore::SetInstanceNumber(int number) { gInstanceNumber = number; }

std::shared_ptr<FileSystemSqlStore> FileSystemSqlStore::Acquire(const std::string& name, FolderKind folderKind,
                                                                const std::string& subfolder, bool namedTables) {
  for (const auto& entry : gRegistry) {
    std::shared_ptr<FileSystemSqlStore> store = entry.lock();
    // Compared by the requested name, so a suffixed store of a later client
    // instance is found again instead of being built once per caller.
    if (store && store->requestedName == name && store->folderKind == folderKind &&
        store->namedTables == namedTables) {
      return store;
    }
  }
  auto store = std::make_shared<FileSystemSqlStore>(name, folderKind, subfolder, namedTables);
  gRegistry.push_back(store);
  return store;
}

FileSystemSqlStore::FileSystemSqlStore(const std::string& storeName, FolderKind kind, const std::string& sub,
                                       bool named)
    : requestedName(storeName), name(storeName), folderKind(kind), subfolder(sub), namedTables(named) {
  spareWriteBuffers.reserve(kSpareWriteBuffers);
  const std::string base = kind == FolderKind::Cache ? StoreFolderHost::CurrentCacheFolder()
                                                     : StoreFolderHost::CurrentUserFolder();
  folder = StoreFiles::Join(base, subfolder);
  FolderListener::Add(this);
  if (kind == FolderKind::User && gInstanceNumber > 0) {
    std::string firstPath = FilePath();
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, kInstanceSuffixFormat, gInstanceNumber);
    name += suffix;
    std::string ownPath = FilePath();
    if (StoreFiles::IsRegularFile(firstPath) && !StoreFiles::IsRegularFile(ownPath)) {
      StoreFiles::CreateDirectory(folder);
      StoreFiles::CopyFile(firstPath, ownPath, false);
    }
  }
  if (!StoreFiles::CreateDirectory(folder)) {
    failed.store(true);
    return;
  }
  int serial = ++gStoreCounter;
  // Set before the thread starts, so no request taken early is skipped.
  started.store(true);
  worker = std::thread(&FileSystemSqlStore::WorkerMain, this, serial);
}

FileSystemSqlStore::~FileSystemSqlStore() {
  // First, so that no folder move starts on a store that is going away.
  FolderListener::Remove(this);
  stopRequested.store(true);
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    queueSignal.notify_all();
  }
  if (worker.joinable()) worker.join();
  {
    std::lock_guard<std::mutex> lock(completionMutex);
    completions.clear();  // their callbacks never run
  }
  std::lock_guard<std::mutex> execution(executionMutex);
  CloseDatabase();
  tables.clear();
  shapedTables.clear();
}

std::string FileSystemSqlStore::FilePath() const {
  std::lock_guard<std::mutex> lock(pathMutex);
  return StoreFiles::Join(folder, name + kFileExtension);
}

std::string FileSystemSqlStore::Name() const {
  std::lock_guard<std::mutex> lock(pathMutex);
  return name;
}

void FileSystemSqlStore::SubmitRead(const std::string& key, FileSystemRowCallback onRow,
                                    FileSystemErrorCallback onError) {
  FileSystemRequest request;
  request.kind = FileSystemRequestKind::Read;
  request.key = key;
  request.OnRow = std::move(onRow);
  request.OnError = std::move(onError);
  Submit(std::move(request));
}

void FileSystemSqlStore::SubmitWrite(const std::string& key, FileSystemBytes data, FileSystemDoneCallback onDone,
                                     FileSystemErrorCallback onError) {
  FileSystemRequest request;
  request.kind = FileSystemRequestKind::Write;
  request.key = key;
  request.data = std::move(data);
  request.OnDone = std::move(onDone);
  request.OnError = std::move(onError);
  Submit(std::move(request));
}

void FileSystemSqlStore::SubmitDelete(const std::string& key, FileSystemDoneCallback onDone,
                                      FileSystemErrorCallback onError) {
  FileSystemRequest request;
  request.kind = FileSystemRequestKind::Delete;
  request.key = key;
  request.OnDone = std::move(onDone);
  request.OnError = std::move(onError);
  Submit(std::move(request));
}

void FileSystemSqlStore::Submit(FileSystemRequest&& request) {
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!failed.load()) {
      queue.push_back(std::move(request));
      queueSignal.notify_one();
      return;
    }
  }
  // A failed store answers at once rather than never.
  if (Completes(request.kind)) {
    request.error = EIO;
    Complete(std::move(request));
  }
}

void FileSystemSqlStore::Complete(FileSystemRequest&& request) {
  std::lock_guard<std::mutex> lock(completionMutex);
  completions.push_back(std::move(request));
}

void FileSystemSqlStore::FailQueued() {
  std::vector<FileSystemRequest> pending;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    failed.store(true);
    pending.reserve(queue.size());
    while (!queue.empty()) pending.push_back(queue.pop_front());
  }
  for (FileSystemRequest& request : pending) {
    if (!Completes(request.kind)) continue;
    request.error = EIO;
    Complete(std::move(request));
  }
}

void FileSystemSqlStore::WorkerMain(int serial) {
  char threadName[32];
  std::snprintf(threadName, sizeof threadName, kFileStoreWorkerNameFormat, serial);
  SetCurrentThreadName(threadName);
  RunWorker();
}

void FileSystemSqlStore::RunWorker() {
  if (!InstallSqliteMemoryHooks()) {
    FailQueued();
    return;
  }
  {
    std::lock_guard<std::mutex> execution(executionMutex);
    if (!OpenDatabase()) {
      FailQueued();
      return;
    }
  }
  for (;;) {
    FileSystemRequest request;
    {
      std::unique_lock<std::mutex> lock(queueMutex);
      if (queue.empty()) {
        if (stopRequested.load()) break;
        queueSignal.wait_until(lock, std::chrono::system_clock::now() + std::chrono::milliseconds(kIdleWakeMs));
        continue;
      }
      request = queue.pop_front();
    }
    bool dropRead = stopRequested.load() && request.kind == FileSystemRequestKind::Read;
    if (request.kind != FileSystemRequestKind::Empty && !dropRead && started.load()) {
      std::lock_guard<std::mutex> execution(executionMutex);
      if (request.kind == FileSystemRequestKind::Write && !inTransaction && NextIsWrite()) {
        RunWriteBatch(request);
      } else {
        Dispatch(request);
      }
    }
  }
  std::lock_guard<std::mutex> execution(executionMutex);
  CloseDatabase();
}

bool FileSystemSqlStore::NextIsWrite() {
  std::lock_guard<std::mutex> lock(queueMutex);
  return !queue.empty() && queue.front().kind == FileSystemRequestKind::Write;
}

// Writes that wait one behind another share one transaction instead of paying
// one commit each (up to kWritesPerBatch). They leave the queue a run at a
// time under one lock, and their completions are handed over together once
// the batch has committed, so the submitting and pumping threads meet the
// worker on a lock once per run instead of twice per row. Each write still
// completes on its own, in order; a request behind them that is not a write
// ends the batch. Runs with executionMutex held, so no folder move falls
// inside it.
void FileSystemSqlStore::RunWriteBatch(FileSystemRequest& first) {
  BeginTransaction();
  const bool batched = inTransaction;
  batchingWrites = batched;
  batchDone.clear();
  Dispatch(first);
  int written = 1;
  while (batched && written < kWritesPerBatch) {
    batchTaken.clear();
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      while (written + static_cast<int>(batchTaken.size()) < kWritesPerBatch && !queue.empty() &&
             queue.front().kind == FileSystemRequestKind::Write) {
        batchTaken.push_back(queue.pop_front());
      }
    }
    if (batchTaken.empty()) break;
    for (FileSystemRequest& next : batchTaken) Dispatch(next);
    written += static_cast<int>(batchTaken.size());
  }
  batchTaken.clear();
  batchingWrites = false;
  if (batched) {
    if (!EndTransaction()) {
      // The rows never reached the file (a reader held it, the disk was full):
      // drop them and say so, rather than report them written.
      if (connection != nullptr && !sqlite3_get_autocommit(connection)) {
        sqlite3_exec(connection, "ROLLBACK;", nullptr, nullptr, nullptr);
      }
      inTransaction = false;
      for (FileSystemRequest& done : batchDone) {
        if (done.error == 0) done.error = EIO;
      }
    }
    RefreshSizeBytes();
  }
  std::lock_guard<std::mutex> lock(completionMutex);
  for (FileSystemRequest& done : batchDone) completions.push_back(std::move(done));
  batchDone.clear();
}

void FileSystemSqlStore::Dispatch(FileSystemRequest& request) {
  switch (request.kind) {
    case FileSystemRequestKind::Read:
      Read(request);
      break;
    case FileSystemRequestKind::Write:
      Write(request);
      break;
    case FileSystemRequestKind::Delete:
      Delete(request);
      break;
    case FileSystemRequestKind::Clear:
      Clear(request);
      break;
    case FileSystemRequestKind::Begin:
      BeginTransaction();
      break;
    case FileSystemRequestKind::End:
      EndTransaction();
      break;
    default:
      break;
  }
}

size_t FileSystemSqlStore::CompletionCount() {
  std::lock_guard<std::mutex> lock(completionMutex);
  return completions.size();
}

FileSystemBytes FileSystemSqlStore::TakeWriteBuffer() {
  std::lock_guard<std::mutex> lock(spareMutex);
  if (spareWriteBuffers.empty()) return FileSystemBytes();
  FileSystemBytes bytes = std::move(spareWriteBuffers.back());
  spareWriteBuffers.pop_back();
  return bytes;
}

void FileSystemSqlStore::ProcessCompletions() {
  for (int done = 0; done < kCompletionsPerPump; ++done) {
    FileSystemRequest record;
    {
      std::lock_guard<std::mutex> lock(completionMutex);
      if (completions.empty()) return;
      record = std::move(completions.front());
      completions.pop_front();
    }
    if (record.error != 0) {
      if (record.OnError) record.OnError(record.key, record.error, ErrorText(record.error));
      continue;
    }
    switch (record.kind) {
      case FileSystemRequestKind::Read:
        if (record.OnRow) record.OnRow(record.key, record.data);
        break;
      case FileSystemRequestKind::Write:
        if (record.OnDone) record.OnDone(record.key);
        {
          // The value's room serves the next write.
          std::lock_guard<std::mutex> lock(spareMutex);
          if (spareWriteBuffers.size() < kSpareWriteBuffers && record.data.capacity() > 0) {
            record.data.clear();
            spareWriteBuffers.push_back(std::move(record.data));
          }
        }
        break;
      case FileSystemRequestKind::Delete:
        if (record.OnDone) record.OnDone(record.key);
        break;
      case FileSystemRequestKind::Clear:
        if (record.OnCleared) record.OnCleared();
        break;
      default:
        break;
    }
  }
}

void FileSystemSqlStore::OnCacheFolderChanged(const std::string&, const std::string&) {
  if (folderKind != FolderKind::Cache) return;
  MoveTo(StoreFiles::Join(StoreFolderHost::CurrentCacheFolder(), subfolder));
}

void FileSystemSqlStore::OnUserFolderChanged(const std::string&, const std::string&) {
  if (folderKind != FolderKind::User) return;
  MoveTo(StoreFiles::Join(StoreFolderHost::CurrentUserFolder(), subfolder));
}

void PumpFileSystemStores() {
  uint64_t userBytes = 0;
  uint64_t cacheBytes = 0;
  // Callbacks may acquire new stores, which appends to the registry: walk by index.
  for (size_t i = 0; i < gRegistry.size(); ++i) {
    std::shared_ptr<FileSystemSqlStore> store = gRegistry[i].lock();
    if (!store) continue;
    store->ProcessCompletions();
    if (store->GetFolderKind() != FolderKind::Cache) {
      userBytes += store->SizeInBytes();
    } else {
      cacheBytes += store->SizeInBytes();
    }
  }
  std::erase_if(gRegistry, [](const std::weak_ptr<FileSystemSqlStore>& entry) { return entry.expired(); });
  gUserBytes.store(userBytes);
  gCacheBytes.store(cacheBytes);
}

uint64_t FileSystemStoresUserBytes() { return gUserBytes.load(); }
uint64_t FileSystemStoresCacheBytes() { return gCacheBytes.load(); }

}  // namespace hlx
