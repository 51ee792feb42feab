#include "cache/CacheStore.h"
#include "cache/CacheContainer.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "cache/CacheStoreWorker.h"
#include "cache/GroupDecode.h"
#include "cache/SqliteMemory.h"
#include "core/fs/Paths.h"
#include "core/threads/MainThreadWake.h"
#include "core/threads/ThreadPool.h"
#include "core/threads/WorkerRegistry.h"

namespace hlx {

namespace {

constexpr uint8_t kZlbMagic[4] = {0x5A, 0x4C, 0x42, 0x01};  // "ZLB" 1
constexpr size_t kZlbHeaderSize = 8;
// A zlib stream ends with the Adler-32 of what it inflates to; the row's seal follows it.
constexpr size_t kRowSealSize = 4;
// No group of the game comes near this; a larger length field is damage.
constexpr uint32_t kMaxStoredFileBytes = 256u << 20;
constexpr int kOpenAttempts = 5;
constexpr int64_t kCloseDelayMs = 750;
constexpr int64_t kIdleDelayMs = 5000;
constexpr const char* kCoreMarkerSuffix = "_dummy";
constexpr const char* kJournalSuffix = "-journal";
constexpr const char* kDatabaseNameFormat = "%svs5-%d.vcache";
constexpr const char* kCorePrefix = "core-";
constexpr const char* kWorkerNameFormat = "SQLCache-%d";

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Removes a file, a link (not what it points to) or a folder with all it
// holds; links met inside are removed as links.
void RemoveMarker(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    return;
  }
  if (S_ISDIR(info.st_mode)) {
    RemoveContents(path);
    RemoveEmptyDirectory(path);
  } else {
    unlink(path.c_str());
  }
}

int32_t LevelIndex(int32_t priority) { return priority < 0 ? 0 : (priority > 3 ? 3 : priority); }

// zlib's one-call compress and uncompress build and free their stream state
// (about 270 KiB for deflate) on every row; the freed block is handed back to
// the system each time. Each thread keeps one stream of each kind instead and
// resets it per row; the output is the same as compress and uncompress give.
struct ZlibStreams {
  z_stream deflater{};
  z_stream inflater{};
  bool deflaterReady = false;
  bool inflaterReady = false;
  std::vector<uint8_t> packed;  // the row being written

  ~ZlibStreams() {
    if (deflaterReady) {
      deflateEnd(&deflater);
    }
    if (inflaterReady) {
      inflateEnd(&inflater);
    }
  }

  // Compresses input into out (sized to compressBound); answers the size, or
  // -1 on failure.
  int64_t Compress(uint8_t* out, uLong capacity, const uint8_t* input, uLong size) {
    if (!deflaterReady) {
      if (deflateInit(&deflater, Z_DEFAULT_COMPRESSION) != Z_OK) {
        return -1;
      }
      deflaterReady = true;
    } else if (deflateReset(&deflater) != Z_OK) {
      return -1;
    }
    deflater.next_in = const_cast<Bytef*>(input);
    deflater.avail_in = static_cast<uInt>(size);
    deflater.next_out = out;
    deflater.avail_out = static_cast<uInt>(capacity);
    if (deflate(&deflater, Z_FINISH) != Z_STREAM_END) {
      return -1;
    }
    return static_cast<int64_t>(deflater.total_out);
  }

  // Inflates input into exactly size bytes at out (never null, also for
  // size 0); true only when the stream ends there and produced exactly that
  // many bytes. `rest` gets the input bytes left after the stream's end,
  // `check` the Adler-32 of the inflated bytes, which zlib has compared with
  // the one the stream ends with.
  bool Uncompress(uint8_t* out, uLong size, const uint8_t* input, uLong inputSize, uLong& rest, uint32_t& check) {
    if (!inflaterReady) {
      if (inflateInit(&inflater) != Z_OK) {
        return false;
      }
      inflaterReady = true;
    } else if (inflateReset(&inflater) != Z_OK) {
      return false;
    }
    inflater.next_in = const_cast<Bytef*>(input);
    inflater.avail_in = static_cast<uInt>(inputSize);
    inflater.next_out = out;
    inflater.avail_out = static_cast<uInt>(size);
    if (inflate(&inflater, Z_FINISH) != Z_STREAM_END || inflater.total_out != size) {
      return false;
    }
    rest = inflater.avail_in;
    check = static_cast<uint32_t>(inflater.adler);
    return true;
  }

  // The same test without the inflated bytes: the stream goes through a
  // small window that is written over again and again, so a count of the
  // stored rows checks every byte of each without the memory to hold it.
  bool Inflates(uLong size, const uint8_t* input, uLong inputSize, uLong& rest, uint32_t& check) {
    if (!inflaterReady) {
      if (inflateInit(&inflater) != Z_OK) {
        return false;
      }
      inflaterReady = true;
    } else if (inflateReset(&inflater) != Z_OK) {
      return false;
    }
    if (window.empty()) {
      window.resize(kWindowBytes);
    }
    inflater.next_in = const_cast<Bytef*>(input);
    inflater.avail_in = static_cast<uInt>(inputSize);
    int result = Z_OK;
    while (result == Z_OK) {
      inflater.next_out = window.data();
      inflater.avail_out = static_cast<uInt>(window.size());
      result = inflate(&inflater, Z_NO_FLUSH);
      if (inflater.total_out > size) {
        return false;
      }
    }
    if (result != Z_STREAM_END || inflater.total_out != size) {
      return false;
    }
    rest = inflater.avail_in;
    check = static_cast<uint32_t>(inflater.adler);
    return true;
  }

  static constexpr size_t kWindowBytes = 64 << 10;
  std::vector<uint8_t> window;  // what Inflates writes and forgets
};

uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16) |
         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

void WriteBigEndian32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

thread_local ZlibStreams tZlib;

// The room a mode-1 row of `inputSize` file bytes may need.
size_t RowCapacity(size_t inputSize) {
  return compressBound(static_cast<uLong>(inputSize)) + kZlbHeaderSize + kRowSealSize;
}

// Writes the mode-1 row of the file bytes into `out` (RowCapacity bytes):
// the "ZLB" 1 header with the length, the zlib stream of `compress` at the
// default level and the seal. Answers the row's length, or -1 when zlib fails.
int64_t PackRow(uint8_t* out, const uint8_t* input, size_t inputSize, int32_t crc, int32_t version) {
  static const uint8_t kNothing = 0;
  std::memcpy(out, kZlbMagic, 4);
  WriteBigEndian32(out + 4, static_cast<uint32_t>(inputSize));
  const int64_t produced =
      tZlib.Compress(out + kZlbHeaderSize, compressBound(static_cast<uLong>(inputSize)),
                     input != nullptr ? input : &kNothing, static_cast<uLong>(inputSize));
  if (produced < 0) {
    return -1;
  }
  // The checksum and version columns say which group the row is meant to
  // hold, but they stay behind when the data is moved or exchanged; the
  // seal travels with the bytes and ties them to that group.
  WriteBigEndian32(out + kZlbHeaderSize + produced,
                   SqlCacheStore::RowSeal(static_cast<uint32_t>(tZlib.deflater.adler), crc, version));
  return produced + static_cast<int64_t>(kZlbHeaderSize + kRowSealSize);
}

}  // namespace

// A row handed to the row packer: whichever thread takes it first (a pool
// worker or the store's worker) compresses it; the store's worker waits for
// a row another thread is compressing.
struct PackedRow {
  CacheBytes input;  // the file bytes, let go of once the row is made
  int32_t crc = 0;
  int32_t version = 0;
  std::mutex mutex;
  std::condition_variable made;
  int32_t stage = 0;  // guarded by mutex: 0 not started, 1 being made, 2 made
  // Valid at stage 2: the row and its length (-1 when zlib failed).
  std::unique_ptr<uint8_t[]> bytes;
  int64_t length = -1;

  // Makes the row unless another thread has started it; false then.
  bool Make() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (stage != 0) return false;
      stage = 1;
    }
    const size_t size = input ? static_cast<size_t>(input->Capacity()) : 0;
    // Never throws: a thread waiting for stage 2 would wait for ever.
    bytes.reset(new (std::nothrow) uint8_t[RowCapacity(size)]);
    length = bytes ? PackRow(bytes.get(), input ? input->Data() : nullptr, size, crc, version) : -1;
    input.Reset();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stage = 2;
    }
    made.notify_all();
    return true;
  }

  // The store's worker: the row, made here when no other thread has begun it.
  void Await() {
    if (Make()) return;
    std::unique_lock<std::mutex> lock(mutex);
    made.wait(lock, [this] { return stage == 2; });
  }
};

uint32_t SqlCacheStore::RowSeal(uint32_t check, int32_t crc, int32_t version) {
  uint8_t fields[12];
  WriteBigEndian32(fields, check);
  WriteBigEndian32(fields + 4, static_cast<uint32_t>(crc));
  WriteBigEndian32(fields + 8, static_cast<uint32_t>(version));
  return static_cast<uint32_t>(crc32(0, fields, sizeof(fields)));
}

namespace {

bool IsCompressedRow(const uint8_t* blob, size_t length) {
  return length >= 4 && std::memcmp(blob, kZlbMagic, 4) == 0;
}

// The inflated bytes must be what this store wrote for the group the
// reference table describes: the seal behind the stream binds their check
// value to that checksum and version. Only a core database, made elsewhere,
// may hold rows without a seal; its index row is taken as it is whatever it
// says. `rest` is what follows the stream, `check` the Adler-32 zlib
// compared the inflated bytes with.
bool SealAccepted(const uint8_t* blob, size_t length, uLong rest, uint32_t check, const CacheRequest& request) {
  if (rest == 0) {
    return request.fromCore;
  }
  const bool coreIndex = request.fromCore && request.group == -1;
  return rest == kRowSealSize &&
         (coreIndex || ReadBigEndian32(blob + length - kRowSealSize) ==
                           SqlCacheStore::RowSeal(check, request.crc, request.version));
}

// The CRC column only says what was meant to be written. The container
// itself must carry the expected CRC: a flipped byte, or another group's
// bytes filed under this key, are treated as missing and fetched again.
bool ContainerMatches(const uint8_t* blob, size_t length, const CacheRequest& request) {
  const bool group = request.group != -1;
  return (request.fromCore && !group) ||
         ContainerCrc32(blob, ContainerCheckedLength(length, group)) == request.crc;
}

}  // namespace

bool SqlCacheStore::RowIntact(const uint8_t* blob, size_t length, const CacheRequest& request) {
  if (blob == nullptr) {
    return false;
  }
  if (IsCompressedRow(blob, length)) {
    if (length <= kZlbHeaderSize) {
      return false;
    }
    const uint32_t stored = ReadBigEndian32(blob + 4);
    if (stored > kMaxStoredFileBytes) {
      return false;
    }
    uLong rest = 0;
    uint32_t check = 0;
    return tZlib.Inflates(stored, blob + kZlbHeaderSize, static_cast<uLong>(length - kZlbHeaderSize), rest,
                          check) &&
           SealAccepted(blob, length, rest, check, request);
  }
  return request.mode == 2 && ContainerMatches(blob, length, request);
}

void CacheTableView::Expected(int32_t group, int32_t& expectedCrc, int32_t& expectedVersion) const {
  if (descriptor) {
    expectedCrc = crc;
    expectedVersion = version;
    return;
  }
  bool inCrcs = group >= 0 && static_cast<size_t>(group) < crcs.size();
  bool inVersions = group >= 0 && static_cast<size_t>(group) < versions.size();
  expectedCrc = inCrcs ? crcs[group] : -1;
  expectedVersion = inVersions ? versions[group] : -1;
}

SqlCacheStore::SqlCacheStore(CacheStoreHost& host, CacheStoreOptions options)
    : host_(host), options_(std::move(options)) {
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    writable_[a].store = this;
    core_[a].store = this;
  }
  cacheFolder_ = options_.cacheFolder;
  firstInstance_ = options_.firstInstance;
  FolderListener::Add(this);
  if (!firstInstance_) {
    // Another client shares the folder: leave its files alone in the background.
    verificationEnabled_ = false;
    backgroundEnabled_ = false;
    vacuumDone_ = true;
  }
}

void SqlCacheStore::SetBackgroundEnabled(bool on) {
  if (!firstInstance_) return;
  const bool was = backgroundEnabled_.exchange(on);
  if (on && !was) WakeWorker();
}

SqlCacheStore::~SqlCacheStore() {
  FolderListener::Remove(this);
  stopping_ = true;
  JoinMove();
  Stop();
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    if (writable_[a].handle != nullptr) {
      writable_[a].Close();
    }
    if (core_[a].handle != nullptr) {
      core_[a].Close();
    }
  }
}

int64_t SqlCacheStore::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t SqlCacheStore::Now() const { return options_.frameClock ? options_.frameClock() : SteadyMs(); }

void SqlCacheStore::Open() {
  if (runningWorkers_ > 0) {
    return;
  }
  setUpCount_ = 0;
  int32_t highest = host_.HighestArchiveId();
  if (highest >= kCacheArchiveCount) {
    highest = kCacheArchiveCount - 1;
  }
  for (int32_t a = 0; a <= highest; ++a) {
    CacheStoreArchive info;
    if (!host_.DescribeArchive(a, info)) {
      continue;
    }
    storeMode_[a] = info.storeMode;
    {
      std::lock_guard<std::mutex> lock(archiveMutex_[a]);
      groupRecord_[a].groupStates.resize(static_cast<size_t>(info.groupSlots) + 1, kStoreGroupUnknown);
    }
    writable_[a].archive = a;
    writable_[a].bad = info.auxNumber == 0xFFFFFFFFu;
    std::string corePath = DatabasePath(a, true);
    if (IsAccessible(corePath)) {
      std::string marker = corePath + kCoreMarkerSuffix;
      if (IsAccessible(marker)) {
        RemoveMarker(marker);
        writable_[a].bad = true;
      }
      core_[a].archive = a;
      core_[a].kind = CacheDatabase::kCore;
      writable_[a].kind = CacheDatabase::kWritableWithCore;
      coreInstalled_[a] = true;
    } else {
      std::lock_guard<std::mutex> lock(archiveMutex_[a]);
      groupRecord_[a].missingCount = static_cast<int32_t>(groupRecord_[a].groupStates.size());
    }
    ++setUpCount_;
  }
  stopping_ = false;
  std::string directory;
  {
    std::lock_guard<std::mutex> lock(pathMutex_);
    currentDirectory_ = JoinPath(cacheFolder_, options_.subFolder);
    directory = currentDirectory_;
  }
  CreateDirectories(directory);
  for (int32_t a = 0; a <= highest; ++a) {
    CacheStoreArchive info;
    if (!host_.DescribeArchive(a, info)) {
      RemoveRegularFile(DatabasePath(a, false));
    }
  }
  ++runningWorkers_;
  {
    std::lock_guard<std::mutex> lock(endMutex_);
    workerEnded_ = false;
  }
  worker_ = std::make_shared<CacheStoreWorker>(*this);
  char name[16];
  std::snprintf(name, sizeof(name), kWorkerNameFormat, kWorkerId);
  if (!WorkerRegistry::Get().StartThread(name, worker_)) {
    --runningWorkers_;
    std::lock_guard<std::mutex> lock(endMutex_);
    workerEnded_ = true;
  }
}

void SqlCacheStore::Stop() {
  {
    std::lock_guard<std::mutex> lock(workerMutex_);
    stopping_ = true;
  }
  wakeUp_.notify_all();
  std::unique_lock<std::mutex> lock(endMutex_);
  ended_.wait(lock, [this] { return workerEnded_; });
}

void SqlCacheStore::ResetWritableDatabases() {
  JoinMove();  // the move must not meet the worker closing every database
  Stop();
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    RemoveRegularFile(DatabasePath(a, false));
    // The rows are gone, so no group of them may still count as stored.
    std::lock_guard<std::mutex> lock(archiveMutex_[a]);
    for (uint8_t& state : groupRecord_[a].groupStates) {
      if (state == kStoreGroupStored) {
        state = kStoreGroupUnknown;
      }
    }
  }
  Open();
}

std::string SqlCacheStore::DatabasePath(int32_t archive, bool core) {
  char name[64];
  std::snprintf(name, sizeof(name), kDatabaseNameFormat, core ? kCorePrefix : "", archive);
  std::lock_guard<std::mutex> lock(pathMutex_);
  return JoinPath(JoinPath(cacheFolder_, options_.subFolder), name);
}

std::string SqlCacheStore::CurrentDirectory() {
  std::lock_guard<std::mutex> lock(pathMutex_);
  return currentDirectory_;
}

void SqlCacheStore::RemoveRegularFile(const std::string& path) {
  if (IsRegularFile(path)) {
    RemoveFile(path);
  }
  // A journal left by a killed process belongs to the file it sits beside;
  // a new file of that name must not inherit it.
  std::string journal = path + kJournalSuffix;
  if (IsRegularFile(journal)) {
    RemoveFile(journal);
  }
}

// ---------------------------------------------------------------------------
// Group states and accessors

void SqlCacheStore::SetGroupState(int32_t archive, int32_t group, uint8_t state) {
  std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
  std::vector<uint8_t>& states = groupRecord_[archive].groupStates;
  int64_t position = static_cast<int64_t>(group) + 1;
  if (position >= 0 && static_cast<uint64_t>(position) < states.size()) {
    states[position] = state;
  }
}

uint8_t SqlCacheStore::GroupState(int32_t archive, int32_t group) {
  if (!ValidArchive(archive)) {
    return kStoreGroupUnknown;
  }
  std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
  const std::vector<uint8_t>& states = groupRecord_[archive].groupStates;
  int64_t position = static_cast<int64_t>(group) + 1;
  if (position < 0 || static_cast<uint64_t>(position) >= states.size()) {
    return kStoreGroupUnknown;
  }
  return states[position];
}

int32_t SqlCacheStore::MissingCount(int32_t archive) {
  if (!ValidArchive(archive)) {
    return 0;
  }
  std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
  return groupRecord_[archive].missingCount;
}

int32_t SqlCacheStore::ScanStatus(int32_t archive) {
  return ValidArchive(archive) ? scanStatus_[archive].load() : kScanNone;
}

void SqlCacheStore::SetScanStatus(int32_t archive, int32_t status) {
  if (!ValidArchive(archive)) {
    return;
  }
  scanStatus_[archive] = status;
  WakeWorker();
}

void SqlCacheStore::WakeWorker() {
  // The worker tests its wake conditions under workerMutex_ and then waits; a
  // change signalled between the two would sleep through a whole idle wait.
  // While it is idle, passing through the mutex orders the signal after its
  // test (both sides' flags are sequentially consistent atomics).
  if (workerIdle_.load()) {
    std::lock_guard<std::mutex> sync(workerMutex_);
  }
  wakeUp_.notify_all();
}

void SqlCacheStore::AddPendingScans(int32_t delta) { pendingScans_ += delta; }

bool SqlCacheStore::HasCoreDatabase(int32_t archive) {
  return ValidArchive(archive) && coreInstalled_[archive].load();
}

StoreArchiveFigures SqlCacheStore::ArchiveFigures(int32_t archive) {
  StoreArchiveFigures figures;
  if (!ValidArchive(archive)) {
    return figures;
  }
  const int32_t scan = scanStatus_[archive].load();
  figures.busy = busyMark_[archive].load() != 0 || writable_[archive].verifying.load();
  std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
  const GroupRecord& record = groupRecord_[archive];
  // Until a scan has gone through its rows, the figures are not known.
  figures.ready = !record.groupStates.empty() && (scan == kScanDelivered || scan == kScanDone);
  figures.missing = record.missingCount;
  for (size_t position = 1; position < record.groupStates.size(); ++position) {
    figures.stored += record.groupStates[position] == kStoreGroupStored ? 1 : 0;
  }
  return figures;
}

void SqlCacheStore::MarkNeedsVerification(int32_t archive) {
  if (ValidArchive(archive)) {
    writable_[archive].needsVerification = true;
  }
}

bool SqlCacheStore::NeedsVerification(int32_t archive) const {
  return ValidArchive(archive) && writable_[archive].needsVerification.load();
}

bool SqlCacheStore::IsWritableOpen(int32_t archive) const {
  return ValidArchive(archive) && writable_[archive].open.load();
}

// ---------------------------------------------------------------------------
// Queues

void SqlCacheStore::Count(ArchiveCounters& counters, int32_t kind, int32_t delta) {
  switch (kind) {
    case kCacheRequestRead:
      counters.reads += delta;
      break;
    case kCacheRequestWrite:
    case kCacheRequestCommit:
      counters.writes += delta;
      break;
    case kCacheRequestDelete:
      counters.deletes += delta;
      break;
    default:
      break;
  }
}

void SqlCacheStore::CountRequest(const CacheRequest& request) {
  Count(workerCounters_[request.archive], request.kind, 1);
}

void SqlCacheStore::QueueIncoming(CacheRequest&& request, bool workerLockHeld) {
  if (incomingCount_ >= static_cast<uint32_t>(kCacheRequestPoolSize)) {
    if (workerLockHeld) {
      DrainIncomingLocked();
    } else {
      DrainIncoming();
    }
  }
  std::lock_guard<std::mutex> lock(incomingMutex_);
  ++incomingCount_;
  Count(incomingCounters_[request.archive], request.kind, 1);
  ++waitingByPriority_[LevelIndex(request.priority)];
  incoming_.PushBack(std::move(request));
}

void SqlCacheStore::EnqueueRead(int32_t archive, int32_t group, int32_t expectedCrc,
                                int32_t expectedVersion, int32_t mode, int32_t priority, bool urgent,
                                bool fromCore) {
  if (!ValidArchive(archive)) {
    return;
  }
  SetGroupState(archive, group, kStoreGroupBusy);
  ++requestsIssued_;
  CacheRequest request;
  request.kind = kCacheRequestRead;
  request.archive = archive;
  request.group = group;
  request.version = expectedVersion;
  request.crc = expectedCrc;
  request.priority = LevelIndex(priority);
  request.urgent = urgent;
  request.fromCore = fromCore;
  request.mode = mode;
  QueueIncoming(std::move(request), false);
  if (urgent) {
    int64_t now = Now();
    closeDeadline_ = now + kCloseDelayMs;
    idleDeadline_ = now + kIdleDelayMs;
  }
  WakeWorker();
}

void SqlCacheStore::EnqueueRead(int32_t archive, int32_t group, const CacheTableView& table,
                                int32_t mode, int32_t priority, bool urgent, bool fromCore) {
  int32_t crc;
  int32_t version;
  table.Expected(group, crc, version);
  EnqueueRead(archive, group, crc, version, mode, priority, urgent, fromCore);
}

void SqlCacheStore::EnqueueWrite(int32_t archive, int32_t group, const SharedByteArray& data,
                                 int32_t crc, int32_t version, int32_t mode) {
  if (!ValidArchive(archive)) {
    return;
  }
  SetGroupState(archive, group, kStoreGroupBusy);
  ++requestsIssued_;
  CacheRequest request;
  request.kind = kCacheRequestWrite;
  request.archive = archive;
  request.group = group;
  request.version = version;
  request.crc = crc;
  request.priority = 2;
  request.urgent = true;
  request.mode = mode;
  request.data = data;
  PackAhead(request);
  QueueIncoming(std::move(request), false);
  int64_t now = Now();
  closeDeadline_ = now + kCloseDelayMs;
  idleDeadline_ = now + kIdleDelayMs;
  WakeWorker();
}

void SqlCacheStore::PackAhead(CacheRequest& request) {
  if (options_.rowPacker == nullptr || request.mode != 1) {
    return;
  }
  auto row = std::make_shared<PackedRow>();
  row->input = std::move(request.data);
  row->crc = request.crc;
  row->version = request.version;
  request.packed = row;
  // The task keeps the row, not the store: a store stopped first leaves it
  // to make a row nobody reads. A task the pool drops is made by the worker.
  options_.rowPacker->Post([row] { row->Make(); }, "CacheRowPack");
}

void SqlCacheStore::DrainIncoming() {
  if (incomingCount_ == 0) {
    return;
  }
  for (;;) {
    std::unique_lock<std::mutex> workerLock(workerMutex_);
    std::unique_lock<std::mutex> incomingLock(incomingMutex_, std::try_to_lock);
    if (!incomingLock.owns_lock()) {
      workerLock.unlock();
      std::this_thread::yield();
      continue;
    }
    incomingLock.unlock();
    DrainIncomingLocked();
    return;
  }
}

void SqlCacheStore::DrainIncomingLocked() {
  {
    std::lock_guard<std::mutex> lock(incomingMutex_);
    while (!incoming_.Empty() && workerList_.PoolHasFreeNode()) {
      CacheRequest request = incoming_.Take(incoming_.Head());
      --incomingCount_;
      Count(incomingCounters_[request.archive], request.kind, -1);
      --waitingByPriority_[LevelIndex(request.priority)];
      ++workerCount_;
      CountRequest(request);
      workerList_.InsertOrdered(std::move(request));
    }
  }
  workerList_.Order();
}

void SqlCacheStore::Requeue(CacheRequest request, bool lockWorker) {
  ++busyRequeues_;
  std::unique_lock<std::mutex> lock(workerMutex_, std::defer_lock);
  if (lockWorker) {
    lock.lock();
  }
  ++workerCount_;
  CountRequest(request);
  workerList_.PushBack(std::move(request));
}

void SqlCacheStore::PushCommit(int32_t archive) {
  ++busyRequeues_;
  CacheRequest commit;
  commit.kind = kCacheRequestCommit;
  commit.archive = archive;
  commit.priority = 0;
  commit.urgent = true;
  std::lock_guard<std::mutex> lock(workerMutex_);
  ++workerCount_;
  CountRequest(commit);
  workerList_.PushFront(std::move(commit));
}

void SqlCacheStore::Publish(CacheResult&& result) {
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    results_.push_back(std::move(result));
  }
  MainThreadWake::Get().Notify();
}

void SqlCacheStore::PublishRun() {
  runResultBytes_ = 0;
  if (runResults_.empty()) return;
  // One pass through the lock for the whole run: a caller polling for its
  // answers takes the same lock, and a worker that met it on every answer
  // would sleep on it and wait to be woken each time.
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (results_.empty()) {
      results_.swap(runResults_);
    } else {
      for (CacheResult& result : runResults_) results_.push_back(std::move(result));
    }
  }
  runResults_.clear();
  MainThreadWake::Get().Notify();
}

void SqlCacheStore::TakeReadResults(std::vector<StoreReadResult>& out) {
  // The results come in the room the last take kept: the lists' room goes
  // round between the workers' runs and the takes instead of to the heap.
  std::vector<CacheResult> taken;
  {
    std::lock_guard<std::mutex> lock(resultMutex_);
    taken.swap(takenRoom_);
  }
  TakeResults(taken);
  out.reserve(out.size() + taken.size());
  for (CacheResult& result : taken) {
    StoreReadResult read;
    read.isRead = result.request.kind == kCacheRequestRead;
    read.archive = result.request.archive;
    read.group = result.request.group;
    read.state = result.state;
    read.crc = result.request.crc;
    read.version = result.request.version;
    read.priority = result.request.priority;
    read.urgent = result.request.urgent;
    read.preloaded = result.request.preloaded;
    read.fromCore = result.request.fromCore;
    read.data = std::move(result.bytes);
    out.push_back(std::move(read));
  }
  taken.clear();
  std::lock_guard<std::mutex> lock(resultMutex_);
  if (takenRoom_.capacity() < taken.capacity()) takenRoom_.swap(taken);
}

void SqlCacheStore::TakeResults(std::vector<CacheResult>& out) {
  std::lock_guard<std::mutex> lock(resultMutex_);
  if (out.empty()) {
    out.swap(results_);
  } else {
    for (CacheResult& result : results_) {
      out.push_back(std::move(result));
    }
    results_.clear();
  }
}

// ---------------------------------------------------------------------------
// Databases

void SqlCacheStore::OpenDatabase(CacheDatabase& database) {
  database.closed = false;
  int attempts = 0;
  while (!stopping_) {
    if (database.handle == nullptr) {
      std::string path = DatabasePath(database.archive, database.kind == CacheDatabase::kCore);
      std::lock_guard<std::mutex> lock(pathMutex_);
      database.path = std::move(path);
    }
    if (database.bad && database.IsWritable()) {
      DiscardDatabase(database);
    }
    if (database.handle != nullptr) {
      return;
    }
    database.open = false;
    if (access(database.path.c_str(), R_OK | W_OK) != 0 && errno != EACCES && errno != EROFS &&
        database.kind == CacheDatabase::kWritable) {
      scanStatus_[database.archive] = kScanCount;
    }
    if (database.Open()) {
      database.open = true;
      ++openCount_;
      statsChanged_ = true;
      return;
    }
    // A file that stays locked, full or unreadable must not hold the worker
    // for good: give up after a few tries; the requests then fail.
    if (++attempts >= kOpenAttempts) {
      return;
    }
    int code = database.lastOpenCode & 0xFF;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_FULL || code == SQLITE_IOERR) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempts));
    }
  }
}

void SqlCacheStore::DiscardDatabase(CacheDatabase& database) {
  int32_t archive = database.archive;
  std::lock_guard<std::mutex> lock(archiveMutex_[archive]);
  database.open = false;
  database.bad = false;
  if (database.handle != nullptr) {
    --openCount_;
    database.Close();
  }
  RemoveRegularFile(database.path);
  GroupRecord& record = groupRecord_[archive];
  for (uint8_t& state : record.groupStates) {
    if (state == kStoreGroupStored) {
      state = kStoreGroupUnknown;
    }
  }
  record.missingCount = static_cast<int32_t>(record.groupStates.size());
}

bool SqlCacheStore::WriteRow(CacheDatabase& database, const CacheRequest& request, bool lockWorker) {
  SetGroupState(request.archive, request.group, kStoreGroupBusy);
  bool index = request.group == -1;
  sqlite3_stmt* statement =
      database.Prepare(index ? CacheStatement::kInsertIndex : CacheStatement::kInsertGroup);
  if (statement == nullptr) {
    unwritable_[request.archive] = true;
    SetGroupState(request.archive, request.group, kStoreGroupNotStored);
    return false;
  }
  const uint8_t* input = request.data ? request.data->Data() : nullptr;
  size_t inputSize = request.data ? static_cast<size_t>(request.data->Capacity()) : 0;
  const uint8_t* bytes = input;
  size_t size = inputSize;
  int rc = SQLITE_OK;
  if (request.packed) {
    PackedRow& row = *request.packed;
    row.Await();
    if (row.length < 0) {
      rc = SQLITE_NOMEM;
    } else {
      bytes = row.bytes.get();
      size = static_cast<size_t>(row.length);
    }
  } else if (request.mode == 1) {
    std::vector<uint8_t>& packed = tZlib.packed;
    packed.resize(RowCapacity(inputSize));
    const int64_t length = PackRow(packed.data(), input, inputSize, request.crc, request.version);
    if (length < 0) {
      rc = SQLITE_NOMEM;
    } else {
      packed.resize(static_cast<size_t>(length));
      bytes = packed.data();
      size = packed.size();
    }
  }
  static const uint8_t kEmpty = 0;
  int parameter = 1;
  if (!index) {
    rc = rc == SQLITE_OK ? sqlite3_bind_int(statement, 1, request.group) : rc;
    parameter = 2;
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_blob(statement, parameter, bytes != nullptr ? bytes : &kEmpty,
                           static_cast<int>(size), SQLITE_STATIC);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_int(statement, parameter + 1, request.version);
  }
  if (rc == SQLITE_OK) {
    // The stored checksum carries the mode, so a row only validates when it
    // is read back in the mode it was written in.
    int32_t stored = static_cast<int32_t>(static_cast<uint32_t>(request.crc) +
                                          static_cast<uint32_t>(request.mode));
    rc = sqlite3_bind_int(statement, parameter + 2, stored);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
  }
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc == SQLITE_DONE) {
    unwritable_[request.archive] = false;
    SetGroupState(request.archive, request.group, kStoreGroupStored);
    return true;
  }
  if (IsBusyDatabaseCode(rc)) {
    Requeue(request, lockWorker);
    return true;
  }
  if (IsBadDatabaseCode(rc)) {
    database.bad = true;
  }
  unwritable_[request.archive] = true;
  SetGroupState(request.archive, request.group, kStoreGroupNotStored);
  return false;
}

bool SqlCacheStore::DeleteRow(CacheDatabase& database, const CacheRequest& request, bool lockWorker) {
  SetGroupState(request.archive, request.group, kStoreGroupBusy);
  bool index = request.group == -1;
  sqlite3_stmt* statement =
      database.Prepare(index ? CacheStatement::kDeleteIndex : CacheStatement::kDeleteGroup);
  if (statement == nullptr) {
    SetGroupState(request.archive, request.group, kStoreGroupNotStored);
    return false;
  }
  int rc = index ? SQLITE_OK : sqlite3_bind_int(statement, 1, request.group);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(statement);
  }
  sqlite3_reset(statement);
  if (IsBusyDatabaseCode(rc)) {
    // Queue the delete itself again: a read that found a bad row has
    // already answered and must not answer twice.
    CacheRequest again = request;
    again.kind = kCacheRequestDelete;
    again.priority = 2;
    again.data.Reset();
    Requeue(std::move(again), lockWorker);
    return true;
  }
  SetGroupState(request.archive, request.group, kStoreGroupNotStored);
  if (rc == SQLITE_DONE) {
    return true;
  }
  if (IsBadDatabaseCode(rc)) {
    database.bad = true;
  }
  return false;
}

bool SqlCacheStore::DecodeRow(const uint8_t* blob, size_t length, const CacheRequest& request,
                              ByteBuffer& out) {
  out.Reset();
  if (blob == nullptr) {
    return false;
  }
  if (IsCompressedRow(blob, length)) {
    if (length <= kZlbHeaderSize) {
      return false;
    }
    // The length field must be what the data inflates to, exactly: a row
    // that says more than it holds is damage, and an empty file is still a
    // stream that inflates to nothing.
    const uint32_t stored = ReadBigEndian32(blob + 4);
    if (stored > kMaxStoredFileBytes) {
      return false;
    }
    uint8_t spare = 0;
    if (stored != 0) {
      out.Resize(stored);
    }
    uLong rest = 0;
    uint32_t check = 0;
    if (!tZlib.Uncompress(stored != 0 ? out.Data() : &spare, stored, blob + kZlbHeaderSize,
                          static_cast<uLong>(length - kZlbHeaderSize), rest, check)) {
      out.Reset();
      return false;
    }
    if (!SealAccepted(blob, length, rest, check, request)) {
      out.Reset();
      return false;
    }
    return true;
  }
  if (request.mode != 2 || !ContainerMatches(blob, length, request)) {
    return false;
  }
  uint32_t fileCount = 0;
  if (!host_.GroupFileCount(request.archive, request.group, fileCount)) {
    return false;
  }
  // Decompressed straight from the row as SQLite holds it: no copy of the
  // container first. One file (or none listed) is the decompressed group itself.
  if (!DecodeGroupContainerBytes(blob, length, fileCount < 2 ? 1 : fileCount, 0, out)) {
    out.Reset();
    return false;
  }
  return true;
}

void SqlCacheStore::RefreshPageStatistic(CacheDatabase& database) {
  bool pages = database.statsToggle == 0;
  sqlite3_stmt* statement =
      database.Prepare(pages ? CacheStatement::kPageCount : CacheStatement::kFreelistCount);
  database.statsToggle = pages ? 1 : 0;
  if (statement == nullptr) {
    return;
  }
  int rc = sqlite3_step(statement);
  if (rc == SQLITE_ROW) {
    uint32_t value = static_cast<uint32_t>(sqlite3_column_int64(statement, 0));
    if (pages) {
      if (value != database.pageCount) {
        database.pageCount = value;
        statsChanged_ = true;
      }
    } else {
      database.freelistCount = value;
    }
  } else if (IsBadDatabaseCode(rc)) {
    database.bad = true;
  }
  sqlite3_reset(statement);
}

void SqlCacheStore::RecomputeTotalBytes() {
  uint64_t total = 0;
  for (int32_t a = 0; a < kCacheArchiveCount; ++a) {
    total += static_cast<uint64_t>(writable_[a].pageSize) * writable_[a].pageCount;
    total += static_cast<uint64_t>(core_[a].pageSize) * core_[a].pageCount;
  }
  totalBytes_ = total;
}

int32_t SqlCacheStore::ChooseVacuum(const std::vector<VacuumFigures>& databases) {
  int32_t chosen = -1;
  uint32_t best = 0;
  for (const VacuumFigures& figures : databases) {
    if (!figures.open || figures.vacuumed || figures.freelistCount == 0 || figures.pageCount == 0) {
      continue;
    }
    uint32_t share = static_cast<uint32_t>(static_cast<uint64_t>(figures.freelistCount) * 100 /
                                           figures.pageCount);
    if (share > 4 && (chosen < 0 || share > best)) {
      chosen = figures.archive;
      best = share;
    }
  }
  return chosen;
}

}  // namespace hlx
