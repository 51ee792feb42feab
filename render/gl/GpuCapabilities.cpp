/*
 * Turns the texts and numbers that GL reports into vendor codes, versions, swap intervals, format
 * classes and memory classes. Nothing here calls GL, so the rules can run without a context. The
 * one piece of shared state is the software-rasteriser override; detection asks for it first and
 * calls IsSoftwareRasteriser only when it is -1, so setting it does not change what that function
 * returns.
 */
#include "render/gl/GpuCapabilities.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "render/textures/TextureFormat.h"

namespace hlx {

bool ExtensionListHas(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  // After the last token start is size + 1, which ends the loop before substr could throw. A start
  // equal to size gives an empty token, which cannot equal the non-empty name.
  while (start <= list.size()) {
    size_t end = list.find(' ', start);
    if (end == std::string_view::npos) end = list.size();
    if (list.substr(start, end - start) == name) return true;
    start = end + 1;
  }
  return false;
}

// The name searches come before the first-letter switch because some of these names begin with 'A'
// or 'I' themselves and would otherwise get the one-letter codes. Matching is case-sensitive.
int32_t VendorFromText(std::string_view text) {
  if (text.find("Qualcomm") != std::string_view::npos) return kGpuVendorQualcomm;
  if (text.find("ARM") != std::string_view::npos) return kGpuVendorArm;
  if (text.find("Broadcom") != std::string_view::npos) return kGpuVendorBroadcom;
  if (text.find("Vivante") != std::string_view::npos) return kGpuVendorVivante;
  if (text.find("Imagination") != std::string_view::npos) return kGpuVendorImagination;
  if (text.empty()) return kGpuVendorUnknown;
  switch (text[0]) {
    case 'N':
      return kGpuVendorN;
    case 'I':
      return kGpuVendorI;
    case 'A':
      return kGpuVendorA;
    default:
      return kGpuVendorUnknown;
  }
}

bool IsSoftwareRasteriser(std::string_view renderer, std::string_view vendor) {
  for (const std::string_view name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"}) {
    if (renderer.find(name) != std::string_view::npos || vendor.find(name) != std::string_view::npos) return true;
  }
  return false;
}

namespace {
std::atomic<int32_t> softwareRasteriserOverride{-1};
}  // namespace

void OverrideSoftwareRasteriserRule(int32_t answer) {
  softwareRasteriserOverride.store(answer < 0 ? -1 : answer != 0 ? 1 : 0, std::memory_order_relaxed);
}

int32_t SoftwareRasteriserRuleOverride() { return softwareRasteriserOverride.load(std::memory_order_relaxed); }

uint32_t BlockCompressedClassFor(const GpuCapabilities* caps, uint32_t s3tcClass, int32_t texturingMode) {
  if (caps == nullptr || texturingMode == 2 || caps->softwareRasteriser) return kFormatClassRgba;
  if (caps->hasS3tc) return s3tcClass;
  if (caps->hasEtc2) return kFormatClassEtc2Rgba;
  return kFormatClassRgba;
}

void ParseGlslVersion(const char* text, int32_t& major, int32_t& minor) {
  int a = 0;
  int b = 0;
  int read = text != nullptr ? std::sscanf(text, "%d.%d", &a, &b) : 0;
  // The second try skips leading non-digits, so "ES 3.20" gives 3 and 20. Both numbers must be
  // read: "4" alone falls back to 1.10.
  if (read != 2 && text != nullptr) {
    a = 0;
    b = 0;
    read = std::sscanf(text, "%*[^0-9]%d.%d", &a, &b);
  }
  if (read != 2 || a == 0) {
    major = 1;
    minor = 10;
    return;
  }
  major = a;
  minor = b;
}

void ParseGlVersion(const char* text, int32_t& major, int32_t& minor) {
  major = 0;
  minor = 0;
  if (text == nullptr) return;
  const char* p = text;
  while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
  // Without a dot the major version stands and the minor stays 0: "4" gives (4, 0), "4.6.0" gives
  // (4, 6).
  if (*p != '.') return;
  ++p;
  while (*p >= '0' && *p <= '9') minor = minor * 10 + (*p++ - '0');
}

int32_t SwapIntervalForMode(int32_t mode, bool hasTear) {
  static constexpr int32_t kTable[5] = {-1, 0, 1, 2, 4};
  if (mode + 1 < 0 || mode + 1 > 4) return 0;
  if (mode == -1 && !hasTear) return 1;
  return kTable[mode + 1];
}

void DeriveMemoryClasses(const GpuCapabilities& caps, int32_t mainContextGlMajor, GpuMemoryInfo& memory) {
  memory.systemMemoryBudgetMb = memory.systemMemoryMb;
  if (memory.videoMemoryMb != 0 && caps.vendor != kGpuVendorI) {
    memory.videoMemoryBudgetMb = memory.videoMemoryMb;
  } else {
    // A third of system memory is set aside as video memory: 4096 MB gives 1351 for video and 2745
    // for the system, class 2 in both.
    memory.videoMemoryBudgetMb = static_cast<int32_t>(static_cast<float>(memory.systemMemoryMb) * 0.33f);
    memory.systemMemoryBudgetMb = memory.systemMemoryMb - memory.videoMemoryBudgetMb;
  }
  const int32_t system = memory.systemMemoryBudgetMb;
  memory.systemMemoryClass = system < 1536 ? 0 : system < 2048 ? 1 : system < 3072 ? 2 : 3;
  const int32_t video = memory.videoMemoryBudgetMb;
  memory.videoMemoryClass = video < 512 ? 0 : video < 1024 ? 1 : video < 2048 ? 2 : 3;
  // The lower bound keeps -1, no main context, from counting as an old version.
  const bool weakVendor = caps.vendor == kGpuVendorI && mainContextGlMajor >= 0 && mainContextGlMajor <= 3;
  // Every fragment of a CPU rasteriser runs on the processors the client's
  // own threads use: it is the weakest of devices, whatever memory it has.
  if (weakVendor || caps.shaderLevel <= 2 || caps.softwareRasteriser) {
    memory.videoMemoryClass = 0;
    memory.lowEndGpu = true;
  }
}

}  // namespace hlx
