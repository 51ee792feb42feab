// Ogg Vorbis fixtures for the audio tests: sine waves encoded with the
// reference encoder (libvorbisenc), and sound files around them in the
// cache's sound format. Each Ogg page is flushed separately so that a
// stream can be cut at page boundaries.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace hlx::test {

struct OggStream {
  std::vector<uint8_t> bytes;
  std::vector<size_t> pageEnds;  // byte offset after each page
  size_t headerEnd = 0;          // after the header pages
};

inline void AppendPage(OggStream& out, const ogg_page& page) {
  out.bytes.insert(out.bytes.end(), page.header, page.header + page.header_len);
  out.bytes.insert(out.bytes.end(), page.body, page.body + page.body_len);
  out.pageEnds.push_back(out.bytes.size());
}

// `frames` frames of a sine of `hz` at `amplitude` in every channel.
inline OggStream EncodeSine(int channels, int rate, int frames, float hz, float amplitude = 0.5f) {
  OggStream out;
  vorbis_info info;
  vorbis_info_init(&info);
  vorbis_encode_init_vbr(&info, channels, rate, 0.4f);
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block block;
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1234);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
  out.headerEnd = out.bytes.size();

  const int step = 1024;
  int written = 0;
  auto drain = [&] {
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
      }
    }
  };
  while (written < frames) {
    const int n = std::min(step, frames - written);
    float** buffer = vorbis_analysis_buffer(&dsp, n);
    for (int k = 0; k < n; ++k) {
      const float value = amplitude * std::sin(2.0f * 3.14159265f * hz * static_cast<float>(written + k) / rate);
      for (int c = 0; c < channels; ++c) buffer[c][k] = value;
    }
    vorbis_analysis_wrote(&dsp, n);
    written += n;
    drain();
  }
  vorbis_analysis_wrote(&dsp, 0);
  drain();
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);

  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

inline void PutUInt32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (24 - 8 * i)));
}

// A sound file: "VRNA", an unread word, frames, rate, channels, the part
// table (unread word, group id) and then `ogg`.
inline std::vector<uint8_t> SoundFile(uint32_t frames, uint32_t rate, uint32_t channels,
                                      const std::vector<uint32_t>& partGroups, const std::vector<uint8_t>& ogg) {
  std::vector<uint8_t> out = {'V', 'R', 'N', 'A'};
  PutUInt32(out, 0);
  PutUInt32(out, frames);
  PutUInt32(out, rate);
  PutUInt32(out, channels);
  PutUInt32(out, static_cast<uint32_t>(partGroups.size()));
  for (uint32_t group : partGroups) {
    PutUInt32(out, 0);
    PutUInt32(out, group);
  }
  out.insert(out.end(), ogg.begin(), ogg.end());
  return out;
}

}  // namespace hlx::test
