// ProgramCache and ProgramVariant: the renderer's programs by request (kind,
// requested effects, vertex layout). A request seen before is a binary search
// of a sorted table; a new one generates both texts through the registry and
// shares an existing program when the two texts are identical, else builds a
// new program on the calling thread.
//
// Ownership: the table holds shared references to the variants; callers copy
// the reference they get. Entries are only ever added while the cache lives;
// a failed build stays cached (the program's state says it failed, with the
// driver's log). A kind without sources (a subsystem not built yet) caches an
// empty reference and reports it once.
//
// Effect blocks: an optional table of 99 binders (entry i binds the uniform
// block of effect i to a program) is consulted when the device has uniform
// buffers.
//
// Threads: main thread only, no lock. The serial counter is process-wide and
// advanced only on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/resources/VertexLayout.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSourceStream.h"

namespace hlx {

// Binds the uniform block of one effect to a program.
class EffectBlockBinder {
 public:
  virtual ~EffectBlockBinder() = default;
  virtual void BindToProgram(ShaderProgram& program) const = 0;
};

struct EffectBlockTable {
  const EffectBlockBinder* entries[EffectMask::kNamedBits] = {};
};

struct ProgramVariant {
  uint32_t kind = 0;
  EffectMask effects;
  uint32_t serial = 0;
  int32_t userValue = -1;
  uint64_t sourceHash = 0;
  ShaderProgram program;
  uint8_t flags = 0;
  uint8_t blocksBound = 0;
  // Set once the program is usable and the define entries have attached
  // themselves to it; draws test it (cleared with the GL objects).
  uint8_t ready = 0;
};

class ProgramCache {
 public:
  struct Entry {
    uint64_t key = 0;
    std::shared_ptr<ProgramVariant> variant;
  };

  ProgramCache();

  // The 64-bit key of a request (flags and user value do not take part).
  static uint64_t RequestKey(uint32_t kind, const EffectMask& effects, uint32_t layoutKey);
  // The hash of a pair of texts.
  static uint64_t SourceHash(const std::string& vertexText, const std::string& fragmentText);

  // The cache's reference for the request (possibly empty); valid until the
  // next insertion, so callers copy it at once.
  const std::shared_ptr<ProgramVariant>& GetProgram(uint32_t kind, const EffectBlockTable* blocks,
                                                    const EffectMask& effects, const VertexLayout& layout,
                                                    uint8_t flags, int32_t userValue);

  const std::vector<Entry>& Entries() const { return entries_; }
  uint32_t CreatedCount() const { return createdCount_; }
  // Releases every program's GL objects (device loss) and zeroes the count;
  // the records stay, with their blocks marked unbound, for RecreatePrograms.
  void ReleasePrograms();
  // After a device loss: every cached program is built again from its kept
  // texts on the new context, once per program even when several requests
  // share it, and the effect blocks of its mask are bound to it again in
  // ascending effect order (when the device has uniform buffers); then it is
  // marked ready. The build's result is not tested: a failed build reports
  // itself.
  void RecreatePrograms(const EffectBlockTable* blocks);
  // How often RecreatePrograms has built the programs again: a program that
  // failed before the latest rebuild has had another try since.
  uint32_t RebuildCount() const { return rebuildCount_; }
  void Clear() { entries_.clear(); }

  // The process-wide 16-bit serial counter.
  static uint32_t NextSerial();

  // ---- preload list ("PreloadList" of the "ShaderManager" store node)
  static constexpr uint8_t kPreloadMarker = 62;
  static constexpr uint8_t kPreloadVersion = 4;
  static constexpr uint32_t kPreloadMaxAge = 43200;  // seconds (12 hours)
  static constexpr size_t kPreloadEntryBytes = 23;
  struct PreloadEntry {
    uint8_t kind = 0;
    EffectMask effects;
    uint32_t layoutKey = 0;
    uint16_t age = 0;
  };
  // The record of every cached variant whose layout the registry still
  // knows and that was made current within the last 12 hours; `now` is the
  // frame timer's seconds, `buildTime` the client's build time.
  std::vector<uint8_t> BuildPreloadRecord(uint64_t buildTime, float now) const;
  // Accepts a record only with its marker, version, the running build's time
  // and entries that fill it exactly; false (nothing kept) otherwise.
  bool LoadPreloadRecord(const uint8_t* bytes, size_t length, uint64_t buildTime);
  // Success handler of the store read: keeps a record that passes
  // LoadPreloadRecord, else falls back to the default list. True when a list
  // was loaded.
  bool OnPreloadListRead(const uint8_t* bytes, size_t length, uint64_t buildTime);
  // Decodes defaultPreloadList (standard base64, stopping at the first
  // character outside the alphabet, "=" included) and loads it; false, and
  // the loaded state unchanged, when it does not pass.
  bool LoadDefaultPreloadList(uint64_t buildTime);
  bool PreloadLoaded() const { return preloadLoaded_; }
  // The default list in base64; empty loads nothing.
  std::string defaultPreloadList;
  // One loading step: builds the next entry (kind below 24, layout known)
  // and sets its last use to now minus its age. False when none is left.
  bool PreloadStep(const EffectBlockTable* blocks, float now);
  bool Preloading() const { return preloadLoaded_ && preloadCursor_ < preload_.size(); }
  // The loading screen's figure: cursor x 100 / entries.
  int32_t PreloadPercent() const;
  const std::vector<PreloadEntry>& PreloadEntries() const { return preload_; }
  size_t PreloadCursor() const { return preloadCursor_; }

 private:
  void BindBlocks(const EffectBlockTable* blocks, const EffectMask& effects, ShaderProgram& program) const;

  std::vector<Entry> entries_;
  uint32_t createdCount_ = 0;
  uint32_t rebuildCount_ = 0;
  std::vector<PreloadEntry> preload_;
  size_t preloadCursor_ = 0;
  bool preloadLoaded_ = false;
};

}  // namespace hlx
