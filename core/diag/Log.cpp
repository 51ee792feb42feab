/*
 * Formats a line of text, then writes it to standard output and, while one is open, to a log file.
 * LogList is the common path: it tests the level, formats outside the lock and does both writes
 * under gOutputLock; Log only wraps it for variadic callers. LogFromHandler goes its own way,
 * without the lock or stdio, and reaches the file through an atomic copy of its descriptor.
 * OpenLogFile and CloseLogFile change stream and descriptor together under the lock.
 */
#include "core/diag/Log.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace hlx {
namespace {

constexpr const char* kClientPrefix = "hlxclient: ";
constexpr const char* kDebugPrefix = "debug: ";
constexpr size_t kStackLine = 1024;

std::atomic<int32_t> gLevel{static_cast<int32_t>(LogLevel::kInfo)};
std::mutex gOutputLock;     // guards gFile and keeps each line's writes together
std::FILE* gFile = nullptr;  // the open log file; null: none
std::atomic<int> gFileDescriptor{-1};  // gFile's, for LogFromHandler; -1: none

// Formats "<prefix><text>\n" into the stack buffer or, when longer, into heap;
// answers the line and its length.
class LineText {
 public:
  // The first pass reads a copy of the arguments, because formatting uses up a va_list and a long
  // line needs a second pass from the start.
  LineText(const char* prefix, const char* format, va_list args) {
    const size_t prefixLength = std::strlen(prefix);
    std::memcpy(stack, prefix, prefixLength);
    va_list measure;
    va_copy(measure, args);
    // The return value is the full length of the text even when the buffer cuts it short, so this
    // one call both formats and measures.
    const int size = std::vsnprintf(stack + prefixLength, kStackLine - prefixLength - 1, format, measure);
    va_end(measure);
    // A formatting error gives a negative size and counts as empty text; the line is then the
    // prefix and a newline.
    const size_t text = size > 0 ? static_cast<size_t>(size) : 0;
    // The 2 stands for the newline and the terminator. With the 11-character client prefix, a text
    // of up to 1011 characters stays on the stack.
    if (prefixLength + text + 2 <= kStackLine) {
      length = prefixLength + text;
      stack[length++] = '\n';
      data = stack;
      return;
    }
    heap.assign(prefix, prefixLength);
    // The extra byte first takes the terminator that vsnprintf writes, then the newline replaces
    // it.
    heap.resize(prefixLength + text + 1);
    std::vsnprintf(heap.data() + prefixLength, text + 1, format, args);
    heap.back() = '\n';
    data = heap.data();
    length = heap.size();
  }
  // Points into this object's own stack or heap member, so it lives no longer than the object, and
  // a copied LineText would still point into the first one.
  const char* data = nullptr;
  size_t length = 0;

 private:
  char stack[kStackLine];
  std::string heap;
};

}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kDebug:
      return "debug";
    case LogLevel::kInfo:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    case LogLevel::kError:
      return "error";
  }
  return "info";
}

// Relaxed order is enough here: the level is a single value and no other data is published through
// it.
bool LogEnabled(LogLevel level) {
  return static_cast<int32_t>(level) >= gLevel.load(std::memory_order_relaxed);
}
LogLevel CurrentLogLevel() { return static_cast<LogLevel>(gLevel.load(std::memory_order_relaxed)); }
void SetLogLevel(LogLevel level) { gLevel.store(static_cast<int32_t>(level), std::memory_order_relaxed); }

// Null, empty and exactly "0" count as not set; other texts, even "00" or "false", turn debug on.
LogLevel LogLevelFor(const char* debugVariable, bool diagnosticsSetting) {
  const bool variable = debugVariable != nullptr && *debugVariable != '\0' && std::strcmp(debugVariable, "0") != 0;
  return variable || diagnosticsSetting ? LogLevel::kDebug : LogLevel::kInfo;
}

void LogList(LogLevel level, const char* tag, const char* format, va_list args) {
  if (!LogEnabled(level)) return;
  // Must stay equal to kClientPrefix followed by kDebugPrefix: the file output below skips the sum
  // of their lengths, 11 + 7 = 18 characters at debug level.
  const char* prefix = level == LogLevel::kDebug ? "hlxclient: debug: " : kClientPrefix;
  const LineText line(prefix, format, args);
  std::lock_guard<std::mutex> hold(gOutputLock);
  std::fwrite(line.data, 1, line.length, stdout);
  std::fflush(stdout);
  if (gFile != nullptr) {
    // The file names level and subsystem; the text is the same.
    const size_t skip = std::strlen(kClientPrefix) + (level == LogLevel::kDebug ? std::strlen(kDebugPrefix) : 0);
    // A null tag becomes empty text, since "%s" must not be given a null pointer.
    std::fprintf(gFile, "%s %s: ", LogLevelName(level), tag != nullptr ? tag : "");
    std::fwrite(line.data + skip, 1, line.length - skip, gFile);
    std::fflush(gFile);
  }
}

void Log(LogLevel level, const char* tag, const char* format, ...) {
  if (!LogEnabled(level)) return;
  va_list args;
  va_start(args, format);
  LogList(level, tag, format, args);
  va_end(args);
}

namespace {

// Copies text into a line buffer, as much as fits; async-signal-safe.
size_t AppendHandlerText(char* line, size_t at, size_t size, const char* text) {
  // Null text adds nothing, and once the buffer is full the position stays put, so further calls
  // are harmless and the text is cut.
  for (; text != nullptr && *text != '\0' && at < size; ++text) line[at++] = *text;
  return at;
}

void WriteHandlerBytes(int descriptor, const char* bytes, size_t length) {
  // write may take only part of the bytes, so the loop continues with the rest. An error or a zero
  // count drops what remains, without a report.
  while (length > 0) {
    const ssize_t written = write(descriptor, bytes, length);
    if (written <= 0) return;
    bytes += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace

void LogFromHandler(const char* tag, const char* text) {
  char line[kStackLine];
  // One byte is held back for the newline: at most 1023 characters are copied, and the newline
  // makes 1024.
  size_t length = AppendHandlerText(line, 0, sizeof line - 1, kClientPrefix);
  length = AppendHandlerText(line, length, sizeof line - 1, text);
  line[length++] = '\n';
  WriteHandlerBytes(STDOUT_FILENO, line, length);
  // Loaded once, so the test and the write use the same number.
  const int file = gFileDescriptor.load();
  if (file < 0) return;
  char fileLine[kStackLine];
  size_t fileLength = AppendHandlerText(fileLine, 0, sizeof fileLine - 1, LogLevelName(LogLevel::kError));
  fileLength = AppendHandlerText(fileLine, fileLength, sizeof fileLine - 1, " ");
  fileLength = AppendHandlerText(fileLine, fileLength, sizeof fileLine - 1, tag);
  fileLength = AppendHandlerText(fileLine, fileLength, sizeof fileLine - 1, ": ");
  fileLength = AppendHandlerText(fileLine, fileLength, sizeof fileLine - 1, text);
  fileLine[fileLength++] = '\n';
  WriteHandlerBytes(file, fileLine, fileLength);
}

bool OpenLogFile(const std::string& path) {
  // Opened before the lock is taken, so a slow open holds up no other thread's lines. If it fails,
  // the earlier file is closed all the same and none is open afterwards.
  std::FILE* file = std::fopen(path.c_str(), "a");
  std::lock_guard<std::mutex> hold(gOutputLock);
  // Withdrawn before the stream is closed, so a handler that loads it from here on does not pick
  // up a number about to be closed and perhaps reused.
  gFileDescriptor.store(-1);
  if (gFile != nullptr) std::fclose(gFile);
  gFile = file;
  if (file != nullptr) gFileDescriptor.store(fileno(file));
  return file != nullptr;
}

void CloseLogFile() {
  std::lock_guard<std::mutex> hold(gOutputLock);
  gFileDescriptor.store(-1);
  if (gFile != nullptr) std::fclose(gFile);
  gFile = nullptr;
}

}  // namespace hlx
