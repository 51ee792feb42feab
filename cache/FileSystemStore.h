// FileSystemSqlStore: a small persistent key/value store held in one SQLite
// file ("<name>.vcache" in a subfolder of the cache or user folder), served by
// its own worker thread "FileSystemSQL-%d".
//
// Ownership: stores are shared. Acquire answers a shared reference and keeps
// a weak one in the process-wide registry, so every caller of one name, folder
// kind and table mode gets the same store while it lives. The last release
// destroys the store on the releasing thread: queued writes and deletes run
// first, queued reads are dropped, finished results are dropped unrun.
//
// Threads and locks:
//  - queueMutex/queueSignal guard `queue` (any thread submits, the worker takes);
//  - completionMutex guards `completions` (the worker appends, the main thread
//    runs them in ProcessCompletions); the two are never held together;
//  - executionMutex is held by the worker while one request runs and by MoveTo,
//    so a folder move never overlaps SQL work on the connection;
//  - pathMutex guards `name` and `folder`, read by FilePath from any thread;
//  - the connection, statements, `tables` and pragma fields belong to the
//    thread that holds executionMutex; sizeBytes, started, failed and
//    stopRequested are atomics.
// A store that fails (folder, SQLite set-up or open) answers every request at
// once with EIO instead of leaving its callers waiting.
//
// Writes queued one behind another run in one transaction (at most
// kWritesPerBatch), unless a transaction of the caller's (Begin/End) is open;
// each still completes on its own, in queue order, once its batch has
// committed.
//
// Two table modes: single table ("cache", BLOB values, key = row key) and named
// tables (TEXT values, key = "table/row"). Table names are restricted to
// letters, digits, '_' and '-'; values always travel as bound parameters.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cache/FileSystemStoreRequest.h"
#include "cache/FolderListener.h"
#include "core/containers/RingQueue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace hlx {

enum class FolderKind : int32_t { Cache = 0, User = 1 };

class FileSystemSqlStore final : public FolderListener, public std::enable_shared_from_this<FileSystemSqlStore> {
 public:
  static constexpr const char* kFileExtension = ".vcache";
  static constexpr const char* kEndMarker = "--end--";
  static constexpr const char* kWholeTable = "*";
  static constexpr uint32_t kApplicationId = 1651335508;  // 0x626D6154
  static constexpr uint32_t kUserVersion = 2;
  static constexpr int kCompletionsPerPump = 99;
  static constexpr int kWritesPerBatch = 256;  // waiting writes run in one transaction
  static constexpr int kIdleWakeMs = 500;
  static constexpr int kOpenAttempts = 3;  // delete-and-retry passes of a damaged file
  static constexpr uint64_t kCapacity = uint64_t{1} << 32;
  static constexpr size_t kSpareWriteBuffers = 4;

  // Main thread. Answers the live store of that name, kind and mode, or builds one.
  static std::shared_ptr<FileSystemSqlStore> Acquire(const std::string& name, FolderKind folderKind,
                                                     const std::string& subfolder, bool namedTables);
  // The running client's instance number (0 for the first client); set by the
  // single-instance lock before the first user-folder store is made.
  static void SetInstanceNumber(int number);

  // Use Acquire; public only so the shared reference can construct it.
  FileSystemSqlStore(const std::string& name, FolderKind folderKind, const std::string& subfolder,
                     bool namedTables);
  ~FileSystemSqlStore() override;

  // Any thread: queue one request and return at once.
  void SubmitRead(const std::string& key, FileSystemRowCallback onRow, FileSystemErrorCallback onError);
  void SubmitWrite(const std::string& key, FileSystemBytes data, FileSystemDoneCallback onDone,
                   FileSystemErrorCallback onError);
  void SubmitDelete(const std::string& key, FileSystemDoneCallback onDone, FileSystemErrorCallback onError);
  // Queues a prepared request of any kind (Clear, Begin, End included).
  void Submit(FileSystemRequest&& request);
  // Main thread: runs the callbacks of at most kCompletionsPerPump finished requests.
  void ProcessCompletions();
  // Any thread: storage for a write's value, empty, with the room of a value
  // written before when there is one: a finished write's value comes back
  // here (at most kSpareWriteBuffers wait), so that a writer that saves the
  // same record again and again takes nothing from the heap.
  FileSystemBytes TakeWriteBuffer();

  std::string FilePath() const;
  std::string Name() const;
  const std::string& RequestedName() const { return requestedName; }
  FolderKind GetFolderKind() const { return folderKind; }
  bool NamedTables() const { return namedTables; }
  bool Failed() const { return failed.load(); }
  uint64_t SizeInBytes() const { return sizeBytes.load(); }
  uint64_t Capacity() const { return kCapacity; }
  size_t CompletionCount();  // finished requests not yet processed

  void OnCacheFolderChanged(const std::string& oldFolder, const std::string& newFolder) override;
  void OnUserFolderChanged(const std::string& oldFolder, const std::string& newFolder) override;
  // Moves the file into newFolder; runs between two requests of the worker.
  void MoveTo(const std::string& newFolder);

  // Table-name hash: HashName, h = h * 31 + (signed byte), 32-bit.
  static uint32_t HashTableName(const std::string& name);
  // Letters, digits, '_' and '-' only, and not empty.
  static bool IsAllowedTableName(const std::string& name);

 private:
  struct StatementSlot {
    const char* text;
    sqlite3_stmt* statement = nullptr;
    sqlite3_stmt* Get(sqlite3* connection);  // prepares on first use
    void Finalize();
  };

  void Complete(FileSystemRequest&& request);
  void FailQueued();
  void WorkerMain(int serial);
  void RunWorker();
  void Dispatch(FileSystemRequest& request);

  bool OpenDatabase();
  bool CloseDatabase();
  void ResetDatabase();
  bool CheckResult(int code);
  void Migrate();
  bool HasTable(const std::string& table, bool create);
  bool CreateTable(const std::string& table);
  // A listed table whose columns are not exactly KEY, DATA is rebuilt (rows
  // kept when it has both) or dropped; false when that failed.
  bool GiveTableItsShape(const std::string& table);
  // A view under a table's name is dropped so that the table can be made.
  void DropForeignObject(const std::string& table);
  bool SplitKey(const std::string& key, std::string& table, std::string& row) const;
  // Runs one row statement on a named table (made on first use); null data binds only the key.
  int StepNamedRow(const char* format, const std::string& table, const std::string& row,
                   const FileSystemBytes* data);
  void Read(FileSystemRequest& request);
  void ReadTable(FileSystemRequest& request, const std::string& table);
  void Write(FileSystemRequest& request);
  void CompleteWrite(FileSystemRequest&& request);  // inside a batch: held until the batch commits
  void Delete(FileSystemRequest& request);
  void Clear(FileSystemRequest& request);
  void BeginTransaction();
  bool EndTransaction();  // false when an open transaction did not commit
  bool NextIsWrite();  // takes queueMutex
  void RunWriteBatch(FileSystemRequest& first);
  void RemoveStoreFile();
  int Exec(const char* sql);  // sqlite3_exec with OnPragmaRow
  void RefreshSizeBytes();    // page_count x page_size into sizeBytes
  static int OnPragmaRow(void* store, int columns, char** values, char** names);
  static int OnTableNameRow(void* list, int columns, char** values, char** names);

  const std::string requestedName;  // the name callers ask for, without instance suffix
  mutable std::mutex pathMutex;     // guards name and folder
  std::string name;                 // base name of the file, with the instance suffix
  std::string folder;
  const FolderKind folderKind;
  const std::string subfolder;
  std::atomic<bool> started{false};
  std::atomic<bool> failed{false};
  const bool namedTables;

  std::mutex queueMutex;  // guards queue (and the failed hand-over)
  std::condition_variable queueSignal;
  // A ring that keeps its slots: requests passing through take nothing from
  // the heap for their place in the queue once it has grown.
  RingQueue<FileSystemRequest> queue;

  std::mutex executionMutex;  // held while one request runs or the file moves
  sqlite3* connection = nullptr;
  StatementSlot insertSlot{"INSERT OR REPLACE INTO cache(KEY,DATA) VALUES(?,?)"};
  StatementSlot selectSlot{"SELECT DATA FROM cache WHERE KEY = ?"};
  StatementSlot deleteSlot{"DELETE FROM cache WHERE KEY = ?"};
  StatementSlot beginSlot{"BEGIN"};
  StatementSlot endSlot{"END"};
  // Asked after every write; prepared once, since compiling it each time cost
  // as much as the write itself.
  StatementSlot pageCountSlot{"PRAGMA page_count"};
  std::map<uint32_t, std::string> tables;  // named-table mode: tables known to exist
  std::set<uint32_t> shapedTables;         // of those, the ones whose columns were checked

  std::thread worker;
  std::atomic<bool> stopRequested{false};
  std::atomic<uint64_t> sizeBytes{0};
  bool inTransaction = false;
  bool batchingWrites = false;  // inside RunWriteBatch: size refreshed and completions handed over at its end
  std::vector<FileSystemRequest> batchTaken;  // the run of writes just taken from the queue
  std::vector<FileSystemRequest> batchDone;   // finished writes of the running batch
  int32_t pageSize = 0;
  uint32_t userVersion = 0;
  uint32_t applicationId = 0;

  std::mutex completionMutex;  // guards completions
  std::deque<FileSystemRequest> completions;

  std::mutex spareMutex;                          // guards spareWriteBuffers
  std::vector<FileSystemBytes> spareWriteBuffers;  // finished writes' values, emptied, for TakeWriteBuffer
};

// Runs the completions of every live store (creation order), totals their
// sizes by folder kind and forgets stores that are gone. Main thread.
void PumpFileSystemStores();
uint64_t FileSystemStoresUserBytes();   // totals of the last pump
uint64_t FileSystemStoresCacheBytes();

}  // namespace hlx
