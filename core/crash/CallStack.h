// Turning captured return addresses into readable call-stack text.
//
// Resolution asks the dynamic loader (dladdr) for each address's module and
// symbol, demangles and shortens the names and makes addresses relative to
// their module, so reports from different runs compare. It allocates and
// locks, so it never runs inside the signal handler; a process-wide mutex
// serialises the loader queries and the demangler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hlx {

struct CallStackFrame {
  uint64_t address = 0;        // module-relative when the module is known
  std::string symbol;          // demangled and shortened; empty when unknown
  std::string module;          // shortened path; empty when unknown
  uint64_t symbolAddress = 0;  // function start, module-relative; 0 when unknown
};

std::vector<CallStackFrame> ResolveCallStack(int32_t count, const uint64_t* addresses);

// "void ns::impl::Widget::Draw(ns::impl::Canvas&)" -> "void ns::impl::Widget::Draw(Canvas&)".
std::string ShortenSymbolName(const std::string& name);
// Drops what precedes the install markers "liblibs", "Contents/MacOS", "hlx/bin".
std::string ShortenModulePath(const std::string& path);

std::string FormatCallStack(const std::vector<CallStackFrame>& frames, uint64_t threadId,
                            const char* threadName, uint64_t mainFunctionAddress);

// The address relative to the base of the module containing it, or itself
// when no module is known.
uint64_t ModuleRelativeAddress(uint64_t address);

}  // namespace hlx
