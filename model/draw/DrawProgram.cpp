/*
 * Gives a pass slot its program, keeping the held one while both key words match and asking the
 * source otherwise, and resets slots.
 */
#include "model/draw/DrawProgram.h"

#include "model/mesh/GpuBufferSet.h"

namespace hlx {

void PassSlot::ResolveProgram(DrawProgramSource& source, int32_t variant, const VertexLayout* layout,
                              int32_t argumentA, int32_t argumentB) {
  if (program != nullptr && program->key[0] == key[0] && program->key[1] == key[1]) return;
  program = source.FindProgram(key, variant, layout, argumentA, argumentB);
}

void PassSlot::Clear() { *this = PassSlot{}; }

}  // namespace hlx
