// SystemInfo and the single-instance lock: two small process-wide services.
//
// SystemInfo describes the machine (processor, memory, operating system); it
// is filled once when the application creates it and lives for the whole
// process. The instance lock gives every running copy of the client on one
// account a number from 0 to 15 by holding one byte-range lock of the
// "instance.lock" file in the launcher folder, held in the process's lock
// file (GetInstanceLockFile), which stays open for the life of the process
// so that the lock lasts. Both are used on the main
// thread; the lock coordinates separate processes only.
#pragma once

#include <cstdint>
#include <string>

#include "core/text/String.h"

namespace hlx {

struct SystemInfo {
  static constexpr const char* kOsName = "HLX-Linux";
  static constexpr int32_t kOsKind = 3;

  HeapString processorBrand;   // 48-character brand text, trimmed; empty when not reported
  HeapString processorVendor;  // 12-character vendor text, trimmed
  int32_t value1 = 1;
  int32_t value2 = 1;
  uint32_t memoryMiB = 0;
  uint32_t features1Ecx = 0;
  uint32_t features1Edx = 0;
  uint32_t extendedFeaturesEdx = 0;
  uint32_t signature = 0;
  HeapString osName;
  HeapString osExtra;
  int32_t osKind = 0;
  int32_t osMajor = 0;
  int32_t osMinor = 0;
  int32_t reserved1 = 0;
  int32_t reserved2 = 0;
  bool windowCreated = false;  // set by the application's CreateWindow

  // Fills the processor, memory and system fields.
  void GetOsDescription();

  static SystemInfo* Get();       // null until created
  static SystemInfo& Create();    // creates and fills it on first call
};

// Reads "%d.%d" from a kernel release text; 0 and 0 when it cannot be read.
void ParseOsVersion(const char* release, int32_t& major, int32_t& minor);

class InstanceLock {
 public:
  static constexpr const char* kFileName = "instance.lock";
  static constexpr int kSlots = 16;

  // Fixes the instance number (see the file comment); the number stays -1
  // when no byte could be locked, so the next use tries again.
  static void AcquireInstanceLock();
  // The number, asking for the lock first while it is not known.
  static int32_t GetInstanceNumber();
  static void SetBypass(bool bypass);  // the launcher may ask for number 0 without any lock
};

}  // namespace hlx
