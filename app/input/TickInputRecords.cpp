/*
 * Moves the read and write positions around a ring of 50 entries, where equal positions mean
 * empty, and copies the keyboard's live state into a snapshot record.
 */
#include "app/input/TickInputRecords.h"

#include <algorithm>

#include "app/input/ClientKeyboardState.h"

namespace hlx {
namespace {
uint32_t NextPosition(uint32_t position) {
  return position + 1 == TickInputRecords::kQueueSize ? 0 : position + 1;
}
}  // namespace

void TickInputRecords::Post() {
  writePosition = NextPosition(writePosition);
  if (writePosition == readPosition) readPosition = NextPosition(readPosition);
}

void TickInputRecords::AdvanceQueue() {
  if (!QueueEmpty()) readPosition = NextPosition(readPosition);
}

uint32_t TickInputRecords::QueueCount() const {
  // After a wrap the write position is the lower one: read 48 and write 3 give 50 - 48 + 3 = 5
  // entries.
  return writePosition >= readPosition ? writePosition - readPosition : kQueueSize - readPosition + writePosition;
}

TickInputState TickInputRecords::Current(const ClientKeyboardState& keyboard) {
  TickInputState state;
  std::copy(std::begin(keyboard.held), std::end(keyboard.held), state.keys.begin());
  state.modifiers = static_cast<int32_t>(keyboard.modifiers);
  state.keysHeld = keyboard.keysHeld;
  return state;
}

}  // namespace hlx
