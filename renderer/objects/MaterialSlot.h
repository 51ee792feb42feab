// MaterialSlot: the per-pass material of a scene drawable - the effect
// defines it asks for, the subset a view grants it, and the program variant
// of the renderer's program cache that those defines select.
//
// Prepare finds (or keeps) the variant of the effective mask; a variant
// whose link the driver still finishes in parallel is finished by one
// "PreRender" task on the renderer's thread pool once the driver reports
// completion; once the program is usable the define entries attach
// themselves to it, once per variant (the variant's ready byte), and draws
// may use it. Draws of a slot whose variant is not ready are skipped; only a
// variant that asks for it (flags bits 0-1 = 1) makes Prepare wait.
//
// The slot shares its variant with the cache (which keeps every variant it
// built, so switching masks back and forth never rebuilds). Threads: Prepare
// runs on the frame-recording (main) thread; the task writes only the
// program's atomic state.
#pragma once

#include <cstdint>
#include <memory>

#include "render/shaders/ProgramCache.h"

namespace hlx {

class EffectDefineSet;
class ThreadPool;

// Program states a slot sees besides those of ShaderProgram: the driver has
// finished its parallel link and the finishing task is posted.
inline constexpr uint8_t kProgramFinishPosted = 4;

struct MaterialSlot {
  EffectMask requested;
  EffectMask effective;
  std::shared_ptr<ProgramVariant> program;

  // The variant of (shader family, effective mask, vertex layout, low byte
  // of mode, variant) and its readiness, as described above. `pool` runs
  // the finishing task (none posted while it is null).
  void Prepare(EffectDefineSet& defines, ProgramCache& cache, ThreadPool* pool, uint32_t shaderFamily,
               const VertexLayout& layout, int32_t variant, uint32_t mode);
  // Draws may use the variant.
  bool Ready() const { return program != nullptr && program->ready != 0; }
  // Resolved but not usable yet: its build is still under way. A failed
  // build never becomes ready and is not waited for.
  bool Building() const { return program != nullptr && program->ready == 0 && !BuildFailed(); }
  bool BuildFailed() const;
  // The variant's 16-bit sort id (0 without a variant).
  uint16_t SortId() const { return program != nullptr ? static_cast<uint16_t>(program->serial) : 0; }
  // Drops the variant reference; the masks stay.
  void Release() { program.reset(); }
};

// Tasks posted under the name "PreRender" so far (process-wide).
uint32_t PreRenderTasksPosted();

}  // namespace hlx
