// SoundOperations: the script operations that play sound effects, start
// and stop the background music, play a jingle that pauses the music, hold
// sounds under a tag until released or stopped, and manage the mixer's
// volume channels (buses).
//
// They act on the process-wide sound manager (SoundManager::Current()); with
// none, every operation pops its operands and does nothing else. The music
// id the scripts last started is kept here, valid while the manager still
// plays that music. The music's pause flag is written under the mixer lock
// the mix pass reads it under. Main thread only.
#pragma once

#include <cstdint>

namespace hlx {

class ScriptOpcodeTable;

// A playback rate between 256 / 2^(down / 100) and 256 * 2^(up / 100) from
// the random draw r (0..2^31-1); 256 when either bound is above 700.
int32_t RandomSoundRate(int32_t up, int32_t down, int32_t r);

void RegisterSoundOperations(ScriptOpcodeTable& table);

}  // namespace hlx
