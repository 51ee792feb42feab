/*
 * Turns raw addresses into report text in two steps. ResolveCallStack asks dladdr about each
 * address under the resolver mutex, fills frames with shortened names and module-relative
 * addresses, and cuts the list at the program's entry function. FormatCallStack then prints those
 * frames between a header and a closing rule, without taking the mutex.
 */
#include "core/crash/CallStack.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace hlx {
namespace {

constexpr size_t kLineWidth = 79;
constexpr const char* kModuleMarkers[] = {"liblibs", "Contents/MacOS", "hlx/bin"};
constexpr const char* kEntryNames[] = {"main", "_main", "WinMain", "DllMain"};

std::mutex gResolverMutex;

// A name that cannot be demangled comes back unchanged. The demangler's result is malloc'ed, so it
// is released with free.
std::string Demangle(const char* name) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  if (demangled == nullptr || status != 0) {
    std::free(demangled);
    return name;
  }
  std::string result(demangled);
  std::free(demangled);
  return result;
}

}  // namespace

// The prefix runs from after the first space to the first "::" followed by a capital letter, or to
// the last "::" when none is. In "void ns::impl::Widget::Draw(ns::impl::Canvas&)" it is
// "ns::impl".
std::string ShortenSymbolName(const std::string& name) {
  if (name.find("::") == std::string::npos) return name;
  size_t space = name.find(' ');
  size_t s = space == std::string::npos ? 0 : space + 1;
  size_t chosen = std::string::npos;
  for (size_t at = name.find("::", s); at != std::string::npos; at = name.find("::", at + 2)) {
    chosen = at;
    char next = at + 2 < name.size() ? name[at + 2] : '\0';
    if (next >= 'A' && next <= 'Z') break;
  }
  if (chosen == std::string::npos) return name;
  std::string prefix = name.substr(s, chosen - s);
  if (prefix.empty()) return name;
  std::string result = name;
  // The search starts one past the prefix's own start, so the first occurrence stays and later
  // ones are erased, along with a "::" behind them.
  for (size_t at = result.find(prefix, s + 1); at != std::string::npos;
       at = result.find(prefix, s + 1)) {
    size_t after = at + prefix.size();
    size_t length = prefix.size();
    if (after < result.size() && result[after] == ':') length += 2;
    result.erase(at, length);
  }
  return result;
}

std::string ShortenModulePath(const std::string& path) {
  std::string result = path;
  for (const char* marker : kModuleMarkers) {
    size_t at = result.find(marker);
    if (at != std::string::npos) result.erase(0, at);
  }
  return result;
}

uint64_t ModuleRelativeAddress(uint64_t address) {
  Dl_info info;
  if (dladdr(reinterpret_cast<void*>(address), &info) == 0 || info.dli_fbase == nullptr) return address;
  return address - reinterpret_cast<uint64_t>(info.dli_fbase);
}

std::vector<CallStackFrame> ResolveCallStack(int32_t count, const uint64_t* addresses) {
  std::lock_guard<std::mutex> lock(gResolverMutex);
  std::vector<CallStackFrame> frames;
  for (int32_t i = 0; i < count; ++i) {
    CallStackFrame frame;
    frame.address = addresses[i];
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(addresses[i]), &info) != 0) {
      uint64_t base = reinterpret_cast<uint64_t>(info.dli_fbase);
      if (info.dli_sname != nullptr) frame.symbol = ShortenSymbolName(Demangle(info.dli_sname));
      if (info.dli_fname != nullptr) frame.module = ShortenModulePath(info.dli_fname);
      // This start and the frame's address are taken relative to the same base, so FormatCallStack
      // can subtract them.
      if (info.dli_saddr != nullptr) frame.symbolAddress = reinterpret_cast<uint64_t>(info.dli_saddr) - base;
      frame.address -= base;
    }
    frames.push_back(std::move(frame));
  }
  // Drops the entry function and the frames outside it: Draw, Run, main, start becomes Draw, Run.
  // Without a match all frames stay.
  for (size_t i = 0; i < frames.size(); ++i) {
    for (const char* entry : kEntryNames) {
      if (frames[i].symbol == entry) {
        frames.resize(i);
        return frames;
      }
    }
  }
  return frames;
}

std::string FormatCallStack(const std::vector<CallStackFrame>& frames, uint64_t threadId,
                            const char* threadName, uint64_t mainFunctionAddress) {
  std::string text;
  text.reserve(8192);
  char line[1024];
  std::snprintf(line, sizeof(line), ",-- callstack (Thread: %" PRIu64 " %s) (Main function: %" PRIX64 ")",
                threadId, threadName != nullptr ? threadName : "", mainFunctionAddress);
  text += line;
  text += " --";
  if (text.size() < kLineWidth) text.append(kLineWidth - text.size(), '-');
  text += '\n';
  for (const CallStackFrame& frame : frames) {
    std::snprintf(line, sizeof(line), "| %012" PRIX64, frame.address);
    text += line;
    if (!frame.module.empty()) text += ", " + frame.module;
    if (!frame.symbol.empty()) text += ": " + frame.symbol;
    // The offset is left out when the function start is unknown or not below the address. Address
    // 0x1234 in a function at 0x1200 prints " + 52".
    if (frame.symbolAddress != 0 && frame.symbolAddress < frame.address) {
      std::snprintf(line, sizeof(line), " + %d", static_cast<int32_t>(frame.address - frame.symbolAddress));
      text += line;
    }
    text += '\n';
  }
  // One backtick and 78 dashes match the header's minimum width of 79.
  text += '`';
  text.append(kLineWidth - 1, '-');
  return text;
}

}  // namespace hlx
