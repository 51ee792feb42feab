/*
 * Loads one settings table into an in-memory map and sends changed values back to the file store.
 * Init drops the old state, takes a shared file store and lets Open queue a read; rows then arrive
 * in OnRow while the stores are pumped, until the end marker or a failure marks the table loaded.
 * Getters and setters first run WaitLoaded, which pumps for a limited time, so they may go on with
 * an unfinished load. changedWhileLoading covers that case: a value set early wins over its row
 * arriving later.
 */
#include "settings/SettingsStore.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cache/FileSystemStore.h"
#include "cache/StoreFiles.h"
#include "settings/UserFolders.h"

namespace hlx {

namespace {

// The steady clock keeps a change of the system time from stretching or cutting the load wait.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SettingsStore::~SettingsStore() { Destroy(); }

std::string SettingsStore::FormatInt(int64_t value) { return std::to_string(value); }

int32_t SettingsStore::ParseInt(const std::string& text) {
  // Keeps the low 32 bits: "4294967297" reads as 1 and "4294967295" as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::strtoll(text.c_str(), nullptr, 10))));
}

void SettingsStore::Init(const std::string& subfolder, int storeKind, const std::string& name) {
  // Cuts the old link first, so rows still due from an earlier read cannot land in the new table.
  Destroy();
  kind = storeKind;
  tableName = name;
  values.Clear();
  changedWhileLoading.clear();
  loaded = false;
  readyCallback = nullptr;
  bool user = kind == kUserKind;
  // Finds the folders (once) and makes them the stores' folders.
  if (!UserFolders::Initialised()) UserFolders::Reset();
  store = FileSystemSqlStore::Acquire(user ? kUserStoreName : kCacheStoreName,
                                      user ? FolderKind::User : FolderKind::Cache, subfolder, true);
  Open();
}

void SettingsStore::InitWithCallback(const std::string& subfolder, const std::string& name, ReadyCallback callback) {
  // Init clears readyCallback, so the callback has to be stored after it.
  Init(subfolder, kUserKind, name);
  // Open queued the read; its answer can only arrive in a later pump, so the
  // callback set here is always in place when the load finishes.
  readyCallback = std::move(callback);
}

std::string SettingsStore::Key(const std::string& name) const { return StoreFiles::Join(tableName, name); }

void SettingsStore::Open() {
  // The callbacks hold the link, not this object; it outlives the settings store, and its owner
  // turns null in Destroy.
  link = std::make_shared<Link>(Link{this});
  std::shared_ptr<Link> rowLink = link;
  std::shared_ptr<Link> errorLink = link;
  store->SubmitRead(
      Key(FileSystemSqlStore::kWholeTable),
      [rowLink](const std::string& key, const FileSystemBytes& data) {
        if (rowLink->owner) rowLink->owner->OnRow(key, std::string(data.begin(), data.end()));
      },
      [errorLink](const std::string&, int, const std::string&) {
        if (errorLink->owner) errorLink->owner->OnLoadFailed();
      });
}

void SettingsStore::OnRow(const std::string& key, const std::string& value) {
  if (key == FileSystemSqlStore::kEndMarker) {
    OnLoadFinished();
    return;
  }
  // A key ends at its first zero byte; the value is kept whole, zero bytes included.
  const std::string name = key.substr(0, key.find('\0'));
  if (changedWhileLoading.count(name)) return;  // the newer value set meanwhile stays
  values.FindOrInsert(std::string_view(name)).node->value.Assign(value.data(), value.data() + value.size());
}

void SettingsStore::OnLoadFinished() {
  // The end is handled once per Init, so the ready callback runs at most once.
  if (loaded) return;
  // Set before the callback runs, so getters called from it return at once instead of pumping
  // again.
  loaded = true;
  changedWhileLoading.clear();
  if (readyCallback) readyCallback(*this);
}

void SettingsStore::OnLoadFailed() {
  if (loaded) return;
  // A read that broke off (the file was found damaged and replaced) leaves
  // here the rows read before the break; they are written back so that the
  // next start finds them. With nothing read there is nothing to write.
  std::vector<std::string> names;
  for (const auto& entry : values) names.emplace_back(entry.key.View());
  for (const std::string& name : names) {
    // Names set during the load were already submitted by Replace.
    if (!changedWhileLoading.count(name)) Flush(name);
  }
  OnLoadFinished();
}

void SettingsStore::WaitLoaded() {
  if (loaded || !store) return;
  int64_t start = NowMs();
  while (!loaded) {
    // On timeout the table stays unloaded; callers then see just the rows received so far, and the
    // next call waits again.
    if (NowMs() >= start + kLoadWaitMs) return;
    PumpFileSystemStores();
  }
}

const String* SettingsStore::Lookup(const std::string& name) {
  auto found = values.Find(std::string_view(name));
  return found == values.end() ? nullptr : &found->value;
}

bool SettingsStore::GetInt(int32_t& out, const std::string& name) {
  WaitLoaded();
  const String* value = Lookup(name);
  if (!value) return false;
  out = ParseInt(std::string(value->View()));
  return true;
}

bool SettingsStore::GetString(char* buffer, uint64_t& length, const std::string& name) {
  WaitLoaded();
  const String* value = Lookup(name);
  if (!value) {
    length = 0;
    return false;
  }
  uint64_t capacity = length;
  length = value->Length();
  // The terminator needs a byte too: a 4-byte value needs capacity 5. With 4, the answer is false,
  // length is 4 and the buffer is untouched.
  if (value->Length() >= capacity) return false;
  std::memcpy(buffer, value->Data(), value->Length());
  buffer[value->Length()] = '\0';
  return true;
}

uint64_t SettingsStore::GetLength(const std::string& name) {
  WaitLoaded();
  const String* value = Lookup(name);
  return value ? value->Length() : 0;
}

void SettingsStore::Replace(const std::string& name, std::string_view text) {
  values.FindOrInsert(std::string_view(name)).node->value.Assign(text.data(), text.data() + text.size());
  // Reached when the wait timed out or there is no store; the mark makes OnRow skip the older row.
  if (!loaded) changedWhileLoading.insert(name);
  Flush(name);
}

bool SettingsStore::SetString(const std::string& name, const void* bytes, uint64_t length) {
  WaitLoaded();
  std::string_view text(static_cast<const char*>(bytes), static_cast<size_t>(length));
  const String* value = Lookup(name);
  // An equal value causes no write.
  if (value && value->View() == text) return true;
  Replace(name, text);
  return true;
}

bool SettingsStore::SetInt(const std::string& name, int64_t number) {
  std::string text = FormatInt(number);
  WaitLoaded();
  const String* value = Lookup(name);
  if (value && value->View() == text) return true;
  Replace(name, text);
  return true;
}

void SettingsStore::Flush(const std::string& name) {
  if (!store) return;
  // A name with a value is written, a name without one is deleted from the table.
  if (const String* value = Lookup(name)) {
    store->SubmitWrite(Key(name), FileSystemBytes(value->Data(), value->Data() + value->Length()), nullptr, nullptr);
  } else {
    store->SubmitDelete(Key(name), nullptr, nullptr);
  }
}

void SettingsStore::Destroy() {
  // Cut before the store is released, so a callback that runs during or after the release finds no
  // owner. Nothing is flushed here, since Replace submits each change as it is made.
  if (link) link->owner = nullptr;
  link.reset();
  store.reset();
  readyCallback = nullptr;
  values.Clear();
  changedWhileLoading.clear();
}

void GetSettingsNode(SettingsStore& store, const std::string& gameFolder, const std::string& tableName,
                     SettingsStore::ReadyCallback readyCallback) {
  store.InitWithCallback(gameFolder, tableName, std::move(readyCallback));
}

}  // namespace hlx
