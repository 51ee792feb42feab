// Decoders of the server's sound packets: sound effects (now, delayed, or
// held until a release packet), the background music, jingles, area music
// heard near a tile, the preload of a sound and of a sound group, the volume
// of a sound group, the release and fade-out of held voices, the refresh of
// one category and the music stop.
//
// They play through the game's sound playback (audio/SoundPlayback.h) on the
// process-wide sound manager; with none, or with the output off, a packet is
// read whole and changes nothing. Area music asks the GameState's service
// host where the listener stands. Every payload is read whole before anything
// acts; a short one is dropped whole. Main thread only.
#pragma once

namespace hlx {

class PacketDecoderSet;
struct ProtocolClient;

void RegisterSoundPackets(PacketDecoderSet& set, ProtocolClient& client);

}  // namespace hlx
