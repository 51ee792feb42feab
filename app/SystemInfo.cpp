#include "app/SystemInfo.h"

#include <cpuid.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/fs/File.h"
#include "core/fs/Paths.h"
#include "settings/UserFolders.h"

namespace hlx {
namespace {

SystemInfo* gSystemInfo = nullptr;

int32_t gInstanceNumber = -1;
bool gInstanceLockBypass = false;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

void AssignTrimmed(HeapString& target, const char* text, size_t length) {
  std::string_view trimmed = Trim(std::string_view(text, strnlen(text, length)));
  target = HeapString(trimmed);
}

void LockFile(const std::string& path) {
  File opened(path);
  if (!opened.Open(O_RDWR)) opened.Open(O_RDWR | O_CREAT | O_TRUNC);
  // The new descriptor replaces the process's lock file, whose locks would
  // go with it anyway: a close of any descriptor of the file drops them all.
  File& lockFile = GetInstanceLockFile();
  lockFile.Close();
  lockFile = opened;
  if (!lockFile.IsOpen()) return;
  const int descriptor = lockFile.descriptor;
  for (int i = 0; i < InstanceLock::kSlots; ++i) {
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = i;
    lock.l_len = 1;
    if (fcntl(descriptor, F_SETLK, &lock) == 0) {
      gInstanceNumber = i;
      return;
    }
  }
}

}  // namespace

void ParseOsVersion(const char* release, int32_t& major, int32_t& minor) {
  int a = 0;
  int b = 0;
  if (release != nullptr && std::sscanf(release, "%d.%d", &a, &b) == 2) {
    major = a;
    minor = b;
  } else {
    major = 0;
    minor = 0;
  }
}

void SystemInfo::GetOsDescription() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  char vendor[13] = {};
  if (__get_cpuid(0, &a, &b, &c, &d)) {
    std::memcpy(vendor + 0, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
  }
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    signature = a;
    features1Ecx = c;
    features1Edx = d;
  }
  char brand[49] = {};
  bool brandComplete = false;
  unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
  if (highest > 0x80000000u) {
    if (__get_cpuid(0x80000001u, &a, &b, &c, &d)) extendedFeaturesEdx = d;
    if (highest >= 0x80000004u) {
      for (unsigned f = 0; f < 3; ++f) {
        __get_cpuid(0x80000002u + f, &a, &b, &c, &d);
        std::memcpy(brand + f * 16 + 0, &a, 4);
        std::memcpy(brand + f * 16 + 4, &b, 4);
        std::memcpy(brand + f * 16 + 8, &c, 4);
        std::memcpy(brand + f * 16 + 12, &d, 4);
      }
      brandComplete = true;
    }
  }
  if (brandComplete) {
    AssignTrimmed(processorBrand, brand, 48);
  } else {
    processorBrand = HeapString();
  }
  AssignTrimmed(processorVendor, vendor, 12);

  struct sysinfo memory = {};
  if (sysinfo(&memory) == 0) {
    memoryMiB = static_cast<uint32_t>((static_cast<uint64_t>(memory.totalram) * memory.mem_unit) >> 20);
  }
  osName = HeapString(kOsName);
  osKind = kOsKind;
  struct utsname names = {};
  ParseOsVersion(uname(&names) == 0 ? names.release : nullptr, osMajor, osMinor);
}

SystemInfo* SystemInfo::Get() { return gSystemInfo; }

SystemInfo& SystemInfo::Create() {
  if (gSystemInfo == nullptr) {
    gSystemInfo = new SystemInfo();
    gSystemInfo->GetOsDescription();
  }
  return *gSystemInfo;
}

void InstanceLock::SetBypass(bool bypass) { gInstanceLockBypass = bypass; }

void InstanceLock::AcquireInstanceLock() {
  if (gInstanceLockBypass) {
    gInstanceNumber = 0;
    return;
  }
  if (!UserFolders::Initialised()) UserFolders::Reset();
  std::string folder = UserFolders::GetMakerFolder();
  if (folder.empty()) return;
  folder = JoinPath(folder, UserFolders::kLauncherFolder);
  CreateDirectory(folder);
  LockFile(JoinPath(folder, kFileName));
}

int32_t InstanceLock::GetInstanceNumber() {
  if (gInstanceNumber == -1) AcquireInstanceLock();
  return gInstanceNumber;
}

}  // namespace hlx
