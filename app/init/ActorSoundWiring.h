// ActorSoundWiring: once per frame the players' voices follow them and their
// movement sounds play through the client's sound manager.
//
// A player's movement sounds come from its appearance record (its four
// sound ids, standing, moving set B, moving set A and other, and its range
// in tiles). The frame's sound step first moves the sound manager's
// listener to the local player (MoveSoundListener: x and z, height 0, and
// level); every sound of a scene object is heard from there. The movement animation ids of a player's render definition reach the
// entities through ClientEntities::playerSoundDefinition; until the
// definitions fill it the table is empty, so a moving player plays its
// "other" sound and a standing one its standing sound. Main thread only.
#pragma once

namespace hlx {

class SoundManager;
struct ClientEntities;

void MoveSoundListener(ClientEntities& entities, SoundManager& sounds);
void UpdateActorSounds(ClientEntities& entities);

}  // namespace hlx
