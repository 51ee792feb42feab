/*
 * Keeps the built shader programs, keyed by program kind, effect mask and vertex layout, and
 * builds one the first time it is requested. Entries stay sorted by key, and several entries may
 * share one variant when their generated texts hash alike. ReleasePrograms drops the device
 * programs but keeps the variants, so RecreatePrograms can build them again from their stored
 * sources. The recently used requests can be saved as a byte record; a later run loads it and
 * replays one entry per PreloadStep through the same GetProgram path.
 */
#include "render/shaders/ProgramCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/hash/HashFnv1.h"
#include "core/diag/DiagnosticSink.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderSource.h"

namespace hlx {

namespace {

// The 64-bit counterpart of HashCombine32. The result depends on the order of the calls, so
// reordering them changes the keys.
constexpr uint64_t Combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

uint32_t gSerialCounter = 0;  // main thread only

// Multiplies before the xor, which is FNV-1 and not FNV-1a. Reading the bytes as unsigned makes
// the hash independent of whether char is signed.
uint32_t Fnv1Bytes(const std::string& text) {
  uint32_t hash = kFnv1OffsetBasis;
  for (unsigned char c : text) {
    hash *= kFnv1Prime;
    hash ^= c;
  }
  return hash;
}

bool DeviceHasUniformBuffers() {
  RenderDevice* device = RenderDevice::Get();
  return device != nullptr && device->capabilities.hasUniformBuffers;
}

}  // namespace

ProgramCache::ProgramCache() { entries_.reserve(200); }

// Serials run from 0 to 65535 and then start again at 0, so they are unique only within 65536
// builds.
uint32_t ProgramCache::NextSerial() {
  const uint32_t serial = gSerialCounter;
  gSerialCounter = (gSerialCounter + 1) & 0xFFFFu;
  return serial;
}

// The flags and the user value of a request are not part of the key: whoever asks first for a key
// decides them for the later callers.
uint64_t ProgramCache::RequestKey(uint32_t kind, const EffectMask& effects, uint32_t layoutKey) {
  uint64_t e = Combine(Combine(0, effects.words[0]), effects.words[1]);
  uint64_t k = Combine(0, e);
  k = Combine(k, kind);
  return Combine(k, layoutKey);
}

uint64_t ProgramCache::SourceHash(const std::string& vertexText, const std::string& fragmentText) {
  uint64_t s = Combine(0, Fnv1Bytes(vertexText));
  return Combine(s, Fnv1Bytes(fragmentText));
}

// Does nothing without a block table, a device or uniform buffer support, so callers need not
// check for these.
void ProgramCache::BindBlocks(const EffectBlockTable* blocks, const EffectMask& effects,
                              ShaderProgram& program) const {
  if (blocks == nullptr || !DeviceHasUniformBuffers()) return;
  for (int32_t id = 0; id < EffectMask::kNamedBits; ++id) {
    if (effects.Has(id) && blocks->entries[id] != nullptr) blocks->entries[id]->BindToProgram(program);
  }
}

// The returned reference points into the entry vector, and a later request that inserts an entry
// can move it. A caller that keeps the program across requests should copy the shared pointer, as
// PreloadStep does.
const std::shared_ptr<ProgramVariant>& ProgramCache::GetProgram(uint32_t kind, const EffectBlockTable* blocks,
                                                                const EffectMask& effects,
                                                                const VertexLayout& layout, uint8_t flags,
                                                                int32_t userValue) {
  const uint64_t key = RequestKey(kind, effects, layout.key);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.key < k; });
  // Inserting at the lower bound keeps the vector sorted, which the binary search above relies on.
  if (it == entries_.end() || it->key != key) it = entries_.insert(it, Entry{key, nullptr});
  Entry& entry = *it;
  if (entry.variant) return entry.variant;

  const ShaderSource* vertexSource = ShaderProgramRegistry::GetVertexSource(kind);
  const ShaderSource* fragmentSource = ShaderProgramRegistry::GetFragmentSource(kind);
  // The entry stays in place with an empty pointer, so callers must expect a null program and the
  // loops over the entries test for it.
  if (vertexSource == nullptr || fragmentSource == nullptr) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "ProgramCache: program kind %u has no shader sources; its draws are skipped", kind);
    createdCount_ += 1;
    return entry.variant;
  }
  std::string vertexText = vertexSource->BuildSource(effects, blocks);
  std::string fragmentText = fragmentSource->BuildSource(effects, blocks);
  const uint64_t sourceHash = SourceHash(vertexText, fragmentText);
  // Different requests can generate the same text, for example when an effect changes nothing in a
  // shader. They then share one program, which saves a compile.
  for (const Entry& other : entries_) {
    if (other.variant && other.variant->sourceHash == sourceHash) {
      entry.variant = other.variant;
      // The first build bound only the blocks of its own effects, so those of this request are
      // bound as well.
      if (!(other.variant->effects == effects)) BindBlocks(blocks, effects, other.variant->program);
      return entry.variant;
    }
  }

  auto variant = std::make_shared<ProgramVariant>();
  variant->kind = kind;
  variant->effects = effects;
  variant->userValue = userValue;
  variant->sourceHash = sourceHash;
  // Programs are built on the main thread in this client.
  variant->flags = static_cast<uint8_t>(flags & ~0x3u);
  // The program keeps its own copy of the layout, whose key BuildPreloadRecord reads later. The
  // attribute names in it are still borrowed pointers.
  variant->program.layout = layout;
  std::vector<const char*> names;
  names.reserve(layout.attributes.size());
  for (const VertexAttribute& attribute : layout.attributes) names.push_back(attribute.name);
  // A failed build is reported but still stored, so later requests for the key get this variant
  // and do not compile it again.
  if (!variant->program.InitFromSource(vertexText, fragmentText, names.data(),
                                       static_cast<uint32_t>(names.size()), variant->flags)) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "ProgramCache: program kind %u failed to build: %s", kind,
                     variant->program.infoLog.c_str());
  }
  variant->serial = NextSerial();
  BindBlocks(blocks, effects, variant->program);
  // Also serves as the mark that the program is built: ReleasePrograms clears it and
  // RecreatePrograms skips variants that have it set.
  variant->blocksBound = 1;
  entry.variant = std::move(variant);
  createdCount_ += 1;
  return entry.variant;
}

void ProgramCache::ReleasePrograms() {
  for (Entry& entry : entries_) {
    if (!entry.variant) continue;
    // A variant shared by several entries is reached once for each of them, so Release has to
    // accept repeated calls.
    entry.variant->program.Release();
    entry.variant->blocksBound = 0;
    entry.variant->ready = 0;
  }
  createdCount_ = 0;
}

void ProgramCache::RecreatePrograms(const EffectBlockTable* blocks) {
  ++rebuildCount_;
  for (Entry& entry : entries_) {
    // A program shared by several requests is built by the first of them.
    if (!entry.variant || entry.variant->blocksBound != 0) continue;
    ProgramVariant& variant = *entry.variant;
    // Starts from the text the program already holds; no shader source is generated again.
    variant.program.CreateFromSourceString();
    BindBlocks(blocks, variant.effects, variant.program);
    variant.blocksBound = 1;
    variant.ready = 1;
    createdCount_ += 1;
  }
}

namespace {

void PutBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutLittleEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t GetBigEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
  return value;
}

uint64_t GetLittleEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

// The header takes 14 bytes: marker, version, eight for the build time and four for the count,
// both big-endian. Each entry takes 23 bytes, 1 + 8 + 8 + 4 + 2, with little-endian numbers.
// LoadPreloadRecord reads these same offsets, so the two must change together.
std::vector<uint8_t> ProgramCache::BuildPreloadRecord(uint64_t buildTime, float now) const {
  std::vector<uint8_t> record;
  record.push_back(kPreloadMarker);
  record.push_back(kPreloadVersion);
  PutBigEndian(record, buildTime, 8);
  // Entries are gathered separately because the count stands before them and is known only after
  // the loop.
  std::vector<uint8_t> entries;
  uint32_t count = 0;
  const VertexLayoutRegistry& layouts = VertexLayoutRegistry::Instance();
  for (const Entry& entry : entries_) {
    if (!entry.variant) continue;
    const ProgramVariant& variant = *entry.variant;
    // Leaves out programs without a positive last use and those whose layout is not registered,
    // since preloading finds the layout by its key.
    if (variant.program.lastUse <= 0.0f || layouts.Find(variant.program.layout.key) == nullptr) continue;
    const float age = now - variant.program.lastUse;
    // Written as a negation so that a NaN age is rejected too.
    if (!(age >= 0.0f) || age > static_cast<float>(kPreloadMaxAge)) continue;
    entries.push_back(static_cast<uint8_t>(variant.kind));
    PutLittleEndian(entries, variant.effects.words[0], 8);
    PutLittleEndian(entries, variant.effects.words[1], 8);
    PutLittleEndian(entries, variant.program.layout.key, 4);
    // The fraction is dropped, so an age of 12.9 is stored as 12.
    PutLittleEndian(entries, static_cast<uint64_t>(age), 2);
    count += 1;
  }
  PutBigEndian(record, count, 4);
  record.insert(record.end(), entries.begin(), entries.end());
  return record;
}

// All checks come before the old list is cleared, so a rejected record leaves the current list and
// cursor untouched.
bool ProgramCache::LoadPreloadRecord(const uint8_t* bytes, size_t length, uint64_t buildTime) {
  if (bytes == nullptr || length < 14 || bytes[0] != kPreloadMarker || bytes[1] != kPreloadVersion) return false;
  if (GetBigEndian(bytes + 2, 8) != buildTime) return false;
  const uint64_t count = GetBigEndian(bytes + 10, 4);
  // The length must fit the count exactly: two 23-byte entries need 14 + 46 = 60 bytes.
  if ((length - 14) % kPreloadEntryBytes != 0 || (length - 14) / kPreloadEntryBytes != count) return false;
  preload_.clear();
  preload_.reserve(static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* p = bytes + 14 + i * kPreloadEntryBytes;
    PreloadEntry entry;
    entry.kind = p[0];
    entry.effects.words[0] = GetLittleEndian(p + 1, 8);
    entry.effects.words[1] = GetLittleEndian(p + 9, 8);
    entry.layoutKey = static_cast<uint32_t>(GetLittleEndian(p + 17, 4));
    entry.age = static_cast<uint16_t>(GetLittleEndian(p + 21, 2));
    preload_.push_back(entry);
  }
  preloadCursor_ = 0;
  preloadLoaded_ = true;
  return true;
}

bool ProgramCache::OnPreloadListRead(const uint8_t* bytes, size_t length, uint64_t buildTime) {
  // A null pointer gives an empty copy, which fails the length check and leads to the default
  // list.
  const std::vector<uint8_t> copy(bytes, bytes + (bytes == nullptr ? 0 : length));
  if (LoadPreloadRecord(copy.data(), copy.size(), buildTime)) return true;
  return LoadDefaultPreloadList(buildTime);
}

// Decodes base64 and passes the bytes through the same checks as a record that was read.
bool ProgramCache::LoadDefaultPreloadList(uint64_t buildTime) {
  const std::string& text = defaultPreloadList;
  std::vector<uint8_t> decoded;
  decoded.reserve(text.size() * 3 / 4 + 3);
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    int32_t value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    // Stops at the first character outside the alphabet, such as the padding sign or a line break.
    if (value < 0) break;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    held += 6;
    // Each character adds six bits and a byte is taken once eight are held. For QQ the values 16
    // and 16 give 1040; shifted right by 4 this is 65, and the four bits left over are dropped.
    if (held >= 8) {
      held -= 8;
      decoded.push_back(static_cast<uint8_t>(bits >> held));
    }
  }
  return LoadPreloadRecord(decoded.data(), decoded.size(), buildTime);
}

bool ProgramCache::PreloadStep(const EffectBlockTable* blocks, float now) {
  if (!Preloading()) return false;
  const PreloadEntry entry = preload_[preloadCursor_];
  // Advancing before the checks means an unusable entry is passed over and not tried again.
  preloadCursor_ += 1;
  const VertexLayout* layout = VertexLayoutRegistry::Instance().Find(entry.layoutKey);
  if (entry.kind >= kProgramKindCount || layout == nullptr) return true;
  std::shared_ptr<ProgramVariant> variant = GetProgram(entry.kind, blocks, entry.effects, *layout, 1, -1);
  // Dates the program back to its recorded use: at time 100 with an age of 30 it becomes 70, so
  // preloading alone does not make it look recently drawn.
  if (variant) variant->program.lastUse = now - static_cast<float>(entry.age);
  return true;
}

int32_t ProgramCache::PreloadPercent() const {
  // Avoids a division by zero and reports an empty list as finished. Otherwise the percentage
  // rounds down: one of three entries gives 33.
  if (preload_.empty()) return 100;
  return static_cast<int32_t>(preloadCursor_ * 100 / preload_.size());
}

}  // namespace hlx
