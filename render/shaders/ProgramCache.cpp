#include "render/shaders/ProgramCache.h"

#include <algorithm>

#include "core/hash/HashFnv1.h"
#include "core/diag/DiagnosticSink.h"
#include "render/gl/RenderDevice.h"
#include "render/shaders/ShaderSource.h"

namespace hlx {

namespace {

constexpr uint64_t Combine(uint64_t h, uint64_t v) { return h ^ (v + 0x9E3779B9ull + (h << 6) + (h >> 2)); }

uint32_t gSerialCounter = 0;  // main thread only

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

uint32_t ProgramCache::NextSerial() {
  const uint32_t serial = gSerialCounter;
  gSerialCounter = (gSerialCounter + 1) & 0xFFFFu;
  return serial;
}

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

void ProgramCache::BindBlocks(const EffectBlockTable* blocks, const EffectMask& effects,
                              ShaderProgram& program) const {
  if (blocks == nullptr || !DeviceHasUniformBuffers()) return;
  for (int32_t id = 0; id < EffectMask::kNamedBits; ++id) {
    if (effects.Has(id) && blocks->entries[id] != nullptr) blocks->entries[id]->BindToProgram(program);
  }
}

const std::shared_ptr<ProgramVariant>& ProgramCache::GetProgram(uint32_t kind, const EffectBlockTable* blocks,
                                                                const EffectMask& effects,
                                                                const VertexLayout& layout, uint8_t flags,
                                                                int32_t userValue) {
  const uint64_t key = RequestKey(kind, effects, layout.key);
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const Entry& entry, uint64_t k) { return entry.key < k; });
  if (it == entries_.end() || it->key != key) it = entries_.insert(it, Entry{key, nullptr});
  Entry& entry = *it;
  if (entry.variant) return entry.variant;

  const ShaderSource* vertexSource = ShaderProgramRegistry::GetVertexSource(kind);
  const ShaderSource* fragmentSource = ShaderProgramRegistry::GetFragmentSource(kind);
  if (vertexSource == nullptr || fragmentSource == nullptr) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "ProgramCache: program kind %u has no shader sources; its draws are skipped", kind);
    createdCount_ += 1;
    return entry.variant;
  }
  std::string vertexText = vertexSource->BuildSource(effects, blocks);
  std::string fragmentText = fragmentSource->BuildSource(effects, blocks);
  const uint64_t sourceHash = SourceHash(vertexText, fragmentText);
  for (const Entry& other : entries_) {
    if (other.variant && other.variant->sourceHash == sourceHash) {
      entry.variant = other.variant;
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
  variant->program.layout = layout;
  std::vector<const char*> names;
  names.reserve(layout.attributes.size());
  for (const VertexAttribute& attribute : layout.attributes) names.push_back(attribute.name);
  if (!variant->program.InitFromSource(vertexText, fragmentText, names.data(),
                                       static_cast<uint32_t>(names.size()), variant->flags)) {
    DiagnosticReport(nullptr, __FILE__, __LINE__, "ProgramCache: program kind %u failed to build: %s", kind,
                     variant->program.infoLog.c_str());
  }
  variant->serial = NextSerial();
  BindBlocks(blocks, effects, variant->program);
  variant->blocksBound = 1;
  entry.variant = std::move(variant);
  createdCount_ += 1;
  return entry.variant;
}

void ProgramCache::ReleasePrograms() {
  for (Entry& entry : entries_) {
    if (entry.variant) entry.variant->program.Release();
  }
  createdCount_ = 0;
}

}  // namespace hlx
