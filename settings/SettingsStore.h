// SettingsStore: one named table of settings (a settings node), kept in memory
// as a name-to-text map, loaded once from a table of a file-system SQL store
// and written back one key at a time whenever a value changes.
//
// Ownership: the settings store holds a shared reference to its file store
// ("Settings" in the user folder for kind 1, "GlobalSettings" in the cache
// folder for kind 0); all settings stores of one kind share that file store.
// Integers are kept as decimal text.
//
// Threads: main thread only. The load's callbacks run inside
// PumpFileSystemStores on the main thread; the callbacks reach this object
// through a link that Destroy cuts, so a load that finishes after the settings
// store is gone touches nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>

#include "core/containers/KeyedMaps.h"

namespace hlx {

class FileSystemSqlStore;

class SettingsStore {
 public:
  using ReadyCallback = std::function<void(SettingsStore&)>;

  static constexpr const char* kUserStoreName = "Settings";
  static constexpr const char* kCacheStoreName = "GlobalSettings";
  static constexpr int kLoadWaitMs = 3000;
  static constexpr int kUserKind = 1;
  static constexpr int kCacheKind = 0;

  SettingsStore() = default;
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  void Init(const std::string& subfolder, int kind, const std::string& tableName);
  void InitWithCallback(const std::string& subfolder, const std::string& tableName, ReadyCallback readyCallback);
  void Open();
  void WaitLoaded();

  bool GetInt(int32_t& out, const std::string& name);
  // length: in the buffer's capacity, out the value's length (0 when absent).
  // Copies value and terminator only when the value is shorter than the capacity.
  bool GetString(char* buffer, uint64_t& length, const std::string& name);
  uint64_t GetLength(const std::string& name);
  bool SetString(const std::string& name, const void* bytes, uint64_t length);
  bool SetInt(const std::string& name, int64_t value);
  void Flush(const std::string& name);
  void Destroy();

  bool Loaded() const { return loaded; }
  const std::string& TableName() const { return tableName; }
  int Kind() const { return kind; }

  // Decimal text of a value, and the integer a text reads as (low 32 bits of
  // a base-10 64-bit number; leading blanks and a sign allowed; no digits: 0).
  static std::string FormatInt(int64_t value);
  static int32_t ParseInt(const std::string& text);

 private:
  struct Link {
    SettingsStore* owner;
  };
  void OnRow(const std::string& key, const std::string& value);
  void OnLoadFinished();
  void OnLoadFailed();
  const String* Lookup(const std::string& name);
  void Replace(const std::string& name, std::string_view value);
  std::string Key(const std::string& name) const;

  int kind = kUserKind;
  std::string tableName;
  std::shared_ptr<FileSystemSqlStore> store;
  StringHashMap values;  // name -> value text
  // Names set before the load ended: rows arriving later are older than these.
  std::unordered_set<std::string> changedWhileLoading;
  bool loaded = false;
  ReadyCallback readyCallback;
  std::shared_ptr<Link> link;
};

// Opens tableName of the user store for a game folder with a ready callback.
void GetSettingsNode(SettingsStore& store, const std::string& gameFolder, const std::string& tableName,
                     SettingsStore::ReadyCallback readyCallback);

}  // namespace hlx
