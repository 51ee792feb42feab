/*
 * Turns error reports into form posts for the service along two paths that share one body layout
 * and one set of report hashes. A live report is hashed, packed and posted on the calling thread.
 * A crash is instead written raw to an already open file, using a context snapshot and module
 * table prepared beforehand; a later call reads that file back, packs each record the same way and
 * posts it. Spool writer and reader must agree field by field, as the records carry no field tags.
 */
#include "core/crash/ErrorReporter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

#include "core/crash/CallStack.h"
#include "core/crash/CrashHandler.h"
#include "core/fs/Paths.h"
#include "core/text/TextEncoding.h"
#include "core/text/UrlEncode.h"

namespace hlx {
namespace {

constexpr const char* kReportQuery =
    "%s/hlxclienterror.ws?clientToken=%s&timeStamp=%" PRIu64 "&c=%d&cs=%d&hlx=%s&u=%s";
constexpr const char* kBodyPrefix = "data=";
constexpr uint8_t kAddressSize = 8;
constexpr uint32_t kSpoolMagic = 0x484C5843;  // "HLXC"
constexpr uint32_t kSpoolVersion = 1;
constexpr uint64_t kMaxBlock16 = 0xFFFF;

// Loaded modules as seen when the spool was armed, so the handler can make
// addresses module-relative without asking the dynamic loader.
struct ModuleRange {
  uint64_t start, end, base;
};
constexpr size_t kMaxModules = 512;
ModuleRange gModules[kMaxModules];
std::atomic<size_t> gModuleCount{0};

// Runs once per loaded module. The count arrives through data and grows across calls, so the
// segments of successive modules line up in one table. Returning 0 keeps the iteration going even
// when the table is full; further segments are then left out.
int CollectModule(dl_phdr_info* info, size_t, void* data) {
  size_t& count = *static_cast<size_t*>(data);
  for (int i = 0; i < info->dlpi_phnum && count < kMaxModules; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    uint64_t start = info->dlpi_addr + segment.p_vaddr;
    gModules[count++] = {start, start + segment.p_memsz, info->dlpi_addr};
  }
  return 0;
}

// An address outside the recorded segments, as in a library loaded later, comes back unchanged.
// With base 0x7000 and a segment from 0x8000 to 0x9000, 0x8010 gives 0x1010, while 0x9000 is
// already outside.
uint64_t SnapshotRelative(uint64_t address) {
  size_t count = gModuleCount.load();
  for (size_t i = 0; i < count; ++i) {
    if (address >= gModules[i].start && address < gModules[i].end) return address - gModules[i].base;
  }
  return address;
}

void PutU16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v));
}

// Text beyond 65535 bytes is cut to what the two-byte length can express, so the length matches
// the bytes that follow and ReadText finds the next field.
void PutText(std::string& out, std::string_view text) {
  uint64_t length = text.size() > kMaxBlock16 ? kMaxBlock16 : text.size();
  PutU16(out, static_cast<uint32_t>(length));
  out.append(text.data(), length);
}

// Writes big-endian values into a fixed buffer; used inside the signal handler.
struct FixedWriter {
  uint8_t* at;
  uint8_t* end;
  void Put(uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
      if (at < end) *at++ = static_cast<uint8_t>(value >> (8 * i));
    }
  }
};

// The counterpart of PutText. The length is checked against the bytes left before they are
// touched. On false the position may already be past the length, so the caller must give up the
// record.
bool ReadText(ByteBuffer& in, HeapString& out) {
  uint16_t length = in.ReadUInt16();
  if (in.Failed() || in.Remaining() < length) return false;
  const char* start = reinterpret_cast<const char*>(in.Data() + in.Position());
  out.Assign(start, start + length);
  in.SetPosition(in.Position() + length);
  return true;
}

}  // namespace

ErrorReporter::ErrorReporter(ErrorReportProvider& provider, ErrorReportTransport& transport)
    : provider_(provider), transport_(transport) {}

ErrorReporter::~ErrorReporter() {
  if (spoolFd_ >= 0) close(spoolFd_);
}

// Starts from 0 for an empty message and skips the loop when frames is null. The rotation makes
// the order of frames count: 0x12345678 becomes 0x78123456 before the next address is mixed in.
uint32_t ErrorReporter::ReportHash(const char* message, uint64_t length, int32_t frameCount,
                                   const uint64_t* frames) {
  uint32_t hash = length == 0 ? 0
                              : static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(message),
                                                            static_cast<uInt>(length)));
  for (int32_t i = 0; frames != nullptr && i < frameCount; ++i) {
    hash = ((hash >> 8) | (hash << 24)) ^ static_cast<uint32_t>(frames[i]);
  }
  return hash;
}

void ErrorReporter::BuildReportBody(const char* message, uint64_t length, int32_t frameCount,
                                    const uint64_t* relativeFrames, uint64_t relativeEntry,
                                    bool withStack, const uint8_t* clientState,
                                    uint64_t clientStateLength, ByteBuffer& body) {
  bool stack = withStack && frameCount > 0;
  if (clientStateLength > kMaxBlock16) clientStateLength = 0;  // cannot be framed: left out
  uint64_t size = Utf8Length(message, length) + 2 + clientStateLength + 2;
  // A stack of 3 frames adds 34 bytes: 1 for the address size, 8 for the entry, 24 for the frames
  // and 1 for the closing zero. The two-byte frame count is written with or without a stack.
  if (stack) size += 8 * static_cast<uint64_t>(frameCount) + 10;
  body.Resize(size);
  body.SetPosition(0);
  body.WriteGameString(message, length);
  if (stack) {
    body.WriteUInt16(static_cast<uint32_t>(frameCount));
    body.WriteUInt8(kAddressSize);
    body.WriteUInt64(relativeEntry);
    for (int32_t i = 0; i < frameCount; ++i) body.WriteUInt64(relativeFrames[i]);
    body.WriteUInt8(0);
  } else {
    body.WriteUInt16(0);
  }
  body.WriteUInt16(static_cast<uint32_t>(clientStateLength));
  body.WriteBytes(clientState, clientStateLength);
}

void ErrorReporter::Send(const std::string& base, const HeapString& token, const HeapString& system,
                         const HeapString& user, uint64_t seconds, const ByteBuffer& body) {
  HeapString url;
  url.Format(kReportQuery, base.c_str(), UrlEncodeCp1252(token).CStr(), seconds * 1000, kClientBuild,
             kClientSubBuild, UrlEncodeCp1252(system).CStr(), UrlEncodeCp1252(user).CStr());
  HeapString text(kBodyPrefix);
  // Only the bytes before the position belong to the record, so the body must arrive with its
  // position at the end, as BuildReportBody leaves it.
  Base64Encode(body.Data(), body.Position(), GetBase64Alphabet().variant, text);

  transport_.PostForm(std::move(url), std::move(text));
}

void ErrorReporter::Report(const char* message, int32_t frameCount, const uint64_t* frames,
                           bool withStack) {
  HeapString base = provider_.GetServiceUrl();
  uint64_t length = std::char_traits<char>::length(message);
  // The absolute frames enter the hash even when withStack is false, so the same text raised from
  // two places makes two reports.
  uint32_t hash = ReportHash(message, length, frameCount, frames);
  // The hash is kept before the address is tested: a report made while the address is empty counts
  // as seen and is not posted by a later call.
  if (!sent_.insert(hash).second) return;
  if (base.IsEmpty()) return;

  ByteBuffer state;
  provider_.WriteClientState(state);
  std::vector<uint64_t> relative;
  for (int32_t i = 0; frames != nullptr && i < frameCount; ++i) relative.push_back(ModuleRelativeAddress(frames[i]));
  uint64_t entry = ModuleRelativeAddress(reinterpret_cast<uint64_t>(GetEntryPointAddress()));
  ByteBuffer body;
  BuildReportBody(message, length, frames != nullptr ? frameCount : 0, relative.data(), entry, withStack,
                  state.Data(), state.Position(), body);
  Send(std::string(base.View()), provider_.GetClientToken(), provider_.GetSystemName(),
       provider_.GetUserName(), static_cast<uint64_t>(time(nullptr)), body);
}

bool ErrorReporter::ArmCrashSpool(const char* path) {
  if (spoolFd_ >= 0) close(spoolFd_);
  spoolFd_ = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  size_t count = 0;
  dl_iterate_phdr(&CollectModule, &count);
  gModuleCount.store(count);
  RefreshCrashContext();
  return spoolFd_ >= 0;
}

void ErrorReporter::RefreshCrashContext() {
  // Empty, as the provider expects it, on the storage of the last snapshot.
  ByteBuffer& state = contextState_;
  state.Fit(0);
  state.ClearFailure();
  state.SetPosition(0);
  provider_.WriteClientState(state);
  // The temporaries behind these views live until the end of the full expression, so they outlast
  // the call that copies their text.
  RefreshCrashContext(provider_.GetServiceUrl().View(), provider_.GetClientToken().View(),
                      provider_.GetSystemName().View(), provider_.GetUserName().View(), state.Data(), state.Position());
}

void ErrorReporter::RefreshCrashContext(std::string_view serviceUrl, std::string_view clientToken,
                                        std::string_view systemName, std::string_view userName,
                                        const uint8_t* clientState, uint64_t clientStateLength) {
  // With copy 0 published, copy 1 is filled, so a crash that interrupts the fill still finds a
  // complete context.
  int idle = 1 - snapshot_.load();
  std::string& out = snapshots_[idle];
  out.clear();
  PutText(out, serviceUrl);
  PutText(out, clientToken);
  PutText(out, systemName);
  PutText(out, userName);
  uint64_t length = clientStateLength > kMaxBlock16 ? 0 : clientStateLength;
  PutU16(out, static_cast<uint32_t>(length));
  if (length > 0) out.append(reinterpret_cast<const char*>(clientState), length);
  snapshot_.store(idle);
}

void ErrorReporter::SpoolCrash(const CrashReport& report) {
  if (spoolFd_ < 0) return;
  const std::string& context = snapshots_[snapshot_.load()];
  uint8_t head[32];
  FixedWriter h{head, head + sizeof(head)};
  h.Put(kSpoolMagic, 4);
  h.Put(kSpoolVersion, 4);
  h.Put(static_cast<uint64_t>(time(nullptr)), 8);
  h.Put(context.size(), 4);

  uint8_t crash[CrashReport::kMessageBytes + 2 + 2 + 16 * CrashReport::kMaxFrames + 8];
  FixedWriter c{crash, crash + sizeof(crash)};
  const char* message = report.Message();
  uint64_t length = 0;
  while (message[length] != '\0') ++length;
  c.Put(length, 2);
  for (uint64_t i = 0; i < length; ++i) c.Put(static_cast<uint8_t>(message[i]), 1);
  c.Put(static_cast<uint64_t>(report.frameCount), 2);
  for (int32_t i = 0; i < report.frameCount; ++i) c.Put(report.frames[i], 8);
  // Both forms are stored: the absolute addresses feed ReportHash on sending, the relative ones go
  // into the body, since this run's module table is gone by then.
  for (int32_t i = 0; i < report.frameCount; ++i) c.Put(SnapshotRelative(report.frames[i]), 8);
  c.Put(SnapshotRelative(reinterpret_cast<uint64_t>(GetEntryPointAddress())), 8);

  iovec parts[3] = {{head, static_cast<size_t>(h.at - head)},
                    {const_cast<char*>(context.data()), context.size()},
                    {crash, static_cast<size_t>(c.at - crash)}};
  writev(spoolFd_, parts, 3);
}

// Call this before ArmCrashSpool opens the same path: removing the file afterwards would leave the
// new descriptor writing to a file without a name.
int ErrorReporter::SendSpooledReports(const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return 0;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  file.close();
  ByteBuffer in;
  in.Resize(bytes.size());
  in.WriteBytes(bytes.data(), bytes.size());
  in.SetPosition(0);

  int sent = 0;
  while (in.Remaining() > 0) {
    // A record that does not read whole ends the spool: what follows it
    // cannot be framed.
    if (in.ReadUInt32() != kSpoolMagic || in.ReadUInt32() != kSpoolVersion) break;
    uint64_t seconds = (static_cast<uint64_t>(in.ReadUInt32()) << 32) | in.ReadUInt32();
    uint32_t contextLength = in.ReadUInt32();
    if (in.Failed() || in.Remaining() < contextLength) break;
    HeapString base, token, system, user;
    if (!ReadText(in, base) || !ReadText(in, token) || !ReadText(in, system) || !ReadText(in, user)) break;
    uint16_t stateLength = in.ReadUInt16();
    if (in.Failed() || in.Remaining() < stateLength) break;
    std::vector<uint8_t> state(in.Data() + in.Position(), in.Data() + in.Position() + stateLength);
    in.SetPosition(in.Position() + stateLength);
    HeapString message;
    if (!ReadText(in, message)) break;
    uint16_t count = in.ReadUInt16();
    // Checked before the vectors are sized. Each frame takes 16 bytes, 8 absolute and 8 relative,
    // and the entry takes 8, so 2 frames need 40.
    if (in.Failed() || count > CrashReport::kMaxFrames || in.Remaining() < 16ull * count + 8) break;
    std::vector<uint64_t> absolute(count), relative(count);
    for (auto& a : absolute) a = (static_cast<uint64_t>(in.ReadUInt32()) << 32) | in.ReadUInt32();
    for (auto& r : relative) r = (static_cast<uint64_t>(in.ReadUInt32()) << 32) | in.ReadUInt32();
    uint64_t entry = (static_cast<uint64_t>(in.ReadUInt32()) << 32) | in.ReadUInt32();
    if (in.Failed()) break;

    // The record has been read to its end here, so skipping it leaves the position on the next
    // one.
    if (!sent_.insert(ReportHash(message.CStr(), message.Length(), count, absolute.data())).second) continue;
    // A crash before the run knew its service goes to this run's service.
    if (base.IsEmpty()) base = provider_.GetServiceUrl();
    if (base.IsEmpty()) continue;
    ByteBuffer body;
    BuildReportBody(message.CStr(), message.Length(), count, relative.data(), entry, true, state.data(),
                    state.size(), body);
    Send(std::string(base.View()), token, system, user, seconds, body);
    ++sent;
  }
  // Reached after an early break as well, so records behind a damaged one, and those dropped for
  // want of an address, go with the file.
  RemoveFile(path);
  return sent;
}

}  // namespace hlx
