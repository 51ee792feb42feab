#!/usr/bin/env python3
"""A short silent sound in the cache's sound format, with its Ogg Vorbis data
written by hand (standard library only): the three Vorbis headers and audio
packets whose single channel has an unused floor, so every decoded sample
is 0. A page holds at most 255 packets, so a longer sound takes several.

The sound file (integers big-endian): "VRNA", 4 unread bytes, the frame
count, the sample rate, the channel count, the part count n (0: a sound
decoded whole), n part entries of 8 bytes (4 unread bytes, then the group
of the part), then the Ogg data. A streamed sound (music) has at least one
part; the first part's data follows its own header, in the header's group.

The Vorbis setup names the least a decoder accepts: one codebook (one
dimension, two entries of length 1, no lookup), one floor of type 1 with no
partitions, one residue of type 0 over no bins, one mapping with one
submap and no coupling, and one mode of short blocks (256 samples). An
audio packet is the packet-type bit 0 and the channel's floor bit 0 (the
channel is unused): one zero byte. The first packet gives no samples, each
later one half a short block (128).
"""

import struct

RATE = 22050
CHANNELS = 1
SHORT_BLOCK_LOG2 = 8
LONG_BLOCK_LOG2 = 11
AUDIO_PACKETS = 100
HALF_SHORT = (1 << SHORT_BLOCK_LOG2) // 2
FRAMES = (AUDIO_PACKETS - 1) * HALF_SHORT
SERIAL = 0x5EED


class BitWriter:
    """Vorbis packing: each value from its least significant bit into the
    lowest free bit of the current byte."""

    def __init__(self):
        self.bytes = bytearray()
        self.bit = 0

    def put(self, value, count):
        for i in range(count):
            if self.bit == 0:
                self.bytes.append(0)
            if (value >> i) & 1:
                self.bytes[-1] |= 1 << self.bit
            self.bit = (self.bit + 1) % 8
        return self


def identification_header():
    return (b"\x01vorbis" + struct.pack("<IBIiii", 0, CHANNELS, RATE, 0, 0, 0) +
            bytes([SHORT_BLOCK_LOG2 | (LONG_BLOCK_LOG2 << 4), 1]))


def comment_header():
    vendor = b"test world"
    return b"\x03vorbis" + struct.pack("<I", len(vendor)) + vendor + struct.pack("<I", 0) + b"\x01"


def setup_header():
    w = BitWriter()
    w.put(0, 8)                                  # one codebook
    w.put(0x564342, 24).put(1, 16).put(2, 24)    # sync, 1 dimension, 2 entries
    w.put(0, 1).put(0, 1)                        # not ordered, not sparse
    w.put(0, 5).put(0, 5)                        # both lengths 1
    w.put(0, 4)                                  # no lookup
    w.put(0, 6).put(0, 16)                       # one time transform, 0
    w.put(0, 6).put(1, 16)                       # one floor, type 1
    w.put(0, 5)                                  # no partitions
    w.put(0, 2).put(8, 4)                        # multiplier 1, range bits 8
    w.put(0, 6).put(0, 16)                       # one residue, type 0
    w.put(0, 24).put(0, 24).put(0, 24)           # begin 0, end 0, partition size 1
    w.put(0, 6).put(0, 8)                        # one classification, class book 0
    w.put(0, 3).put(0, 1)                        # its cascade: no books
    w.put(0, 6).put(0, 16)                       # one mapping, type 0
    w.put(0, 1).put(0, 1).put(0, 2)              # one submap, no coupling, reserved
    w.put(0, 8).put(0, 8).put(0, 8)              # submap: time, floor 0, residue 0
    w.put(0, 6)                                  # one mode
    w.put(0, 1).put(0, 16).put(0, 16).put(0, 8)  # short blocks, window 0, transform 0, mapping 0
    w.put(1, 1)                                  # framing
    return b"\x05vorbis" + bytes(w.bytes)


def ogg_crc(data):
    crc = 0
    for byte in data:
        crc ^= byte << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else crc << 1
            crc &= 0xFFFFFFFF
    return crc


def ogg_page(packets, sequence, granule, flags):
    """One page holding whole packets (each below 255 * 255 bytes)."""
    lacing = b""
    for packet in packets:
        lacing += b"\xff" * (len(packet) // 255) + bytes([len(packet) % 255])
    header = b"OggS" + struct.pack("<BBqIII", 0, flags, granule, SERIAL, sequence, 0) + bytes([len(lacing)]) + lacing
    page = header + b"".join(packets)
    crc = ogg_crc(page)
    return page[:22] + struct.pack("<I", crc) + page[26:]


def frames_of(audio_packets):
    """Samples of that many audio packets: the first gives none."""
    return (audio_packets - 1) * HALF_SHORT


def ogg_data(audio_packets=AUDIO_PACKETS):
    pages = [ogg_page([identification_header()], 0, 0, 0x02),
             ogg_page([comment_header(), setup_header()], 1, 0, 0)]
    done = 0
    while done < audio_packets:
        count = min(255, audio_packets - done)
        done += count
        # A page's granule is the samples decoded once its last packet is.
        pages.append(ogg_page([b"\x00"] * count, len(pages), frames_of(done),
                              0x04 if done == audio_packets else 0))
    return b"".join(pages)


def sound_file():
    return b"VRNA" + struct.pack(">IIIII", 0, FRAMES, RATE, CHANNELS, 0) + ogg_data()


def streamed_sound_file(group, audio_packets):
    """A streamed sound of one part, its data after the header in `group`."""
    return (b"VRNA" + struct.pack(">IIIII", 0, frames_of(audio_packets), RATE, CHANNELS, 1) +
            struct.pack(">II", 0, group) + ogg_data(audio_packets))


def check_sound_file(data, audio_packets=AUDIO_PACKETS, part_groups=()):
    """Failures (texts) of a sound file against the formats: header, part
    table, pages, their checksums and the Vorbis headers."""
    failures = []
    if data[:4] != b"VRNA":
        return ["no VRNA header"]
    frames, rate, channels, parts = struct.unpack(">IIII", data[8:24])
    want_frames = frames_of(audio_packets)
    if (frames, rate, channels, parts) != (want_frames, RATE, CHANNELS, len(part_groups)):
        failures.append("header values %r" % ((frames, rate, channels, parts),))
    groups = tuple(struct.unpack(">II", data[24 + 8 * i:32 + 8 * i])[1] for i in range(parts))
    if groups != tuple(part_groups):
        failures.append("part groups %r" % (groups,))
    ogg = data[24 + 8 * parts:]
    packets, pos, last_granule, flags_seen = [], 0, None, []
    partial = b""
    while pos < len(ogg):
        if ogg[pos:pos + 4] != b"OggS":
            return failures + ["no page at %d" % pos]
        flags, granule = ogg[pos + 5], struct.unpack("<q", ogg[pos + 6:pos + 14])[0]
        segments = ogg[pos + 26]
        lacing = ogg[pos + 27:pos + 27 + segments]
        end = pos + 27 + segments + sum(lacing)
        page = ogg[pos:end]
        if struct.unpack("<I", page[22:26])[0] != ogg_crc(page[:22] + b"\0\0\0\0" + page[26:]):
            failures.append("page checksum at %d" % pos)
        body = page[27 + segments:]
        at = 0
        for size in lacing:
            partial += body[at:at + size]
            at += size
            if size < 255:
                packets.append(partial)
                partial = b""
        flags_seen.append(flags)
        last_granule = granule
        pos = end
    if flags_seen[0] != 0x02 or flags_seen[-1] != 0x04 or any(f != 0 for f in flags_seen[1:-1]):
        failures.append("page flags %r" % flags_seen)
    if last_granule != want_frames:
        failures.append("last granule %r" % last_granule)
    kinds = [p[:7] for p in packets[:3]]
    if kinds != [b"\x01vorbis", b"\x03vorbis", b"\x05vorbis"]:
        failures.append("headers %r" % kinds)
    if packets[0][11] != CHANNELS or struct.unpack("<I", packets[0][12:16])[0] != RATE:
        failures.append("identification header")
    if packets[0][-1] != 1 or packets[1][-1] != 1:
        failures.append("framing bits")
    if len(packets) - 3 != audio_packets or any(p != b"\x00" for p in packets[3:]):
        failures.append("audio packets")
    return failures
