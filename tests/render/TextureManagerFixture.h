// The texture manager on a real cache: the textures tools/texgen writes,
// served by the local update server into a cache manager with a SQLite
// store, with a GL context on Mesa. The pictures of the image archive are
// PNG files in the generated cache, decoded by the PNG decoder.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GlTestSupport.h"
#include "TexGenFixture.h"
#include "cache/ArchiveSet.h"
#include "core/image/Png.h"
#include "render/texman/TextureManager.h"
#include "tests/support/CacheSession.h"

namespace hlx::test {

class PngImageDecoder : public EncodedImageDecoder {
 public:
  bool Decode(ByteBuffer& file, Image& image) override { return DecodePng(image, file); }
};

constexpr uint32_t kSmallFirst = 100;  // texgen's 2 x 2 textures
constexpr uint32_t kSmallCount = 170;

class TextureManagerTest : public GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    ReadyMainContext();
    ASSERT_FALSE(TextureCache().dir.empty()) << "texgen failed";
    ASSERT_TRUE(server.Start(TextureCache().dir));
    session = std::make_unique<CacheSession>(server);
    CacheManager& manager = *session->manager;
    set = std::make_unique<ArchiveSet>(manager);
    archives.set = set.get();
    archives.dds = manager.DeclareArchive(52, kPriorityLevels[2], kArchiveKinds[2], false, 1);
    archives.uncompressed = manager.DeclareArchive(54, kPriorityLevels[2], kArchiveKinds[3], false, 1);
    archives.ktx = manager.DeclareArchive(55, kPriorityLevels[2], kArchiveKinds[4], false, 1);
    archives.images = manager.DeclareArchive(8, kPriorityLevels[1], kArchiveKinds[0], false, 1);
    session->Start();
    textures.SetArchives(archives);
    textures.SetImageDecoder(&pngDecoder);
    textures.ConfigureSprites(0);
  }
  void TearDown() override {
    textures.Reset();
    set.reset();
    session.reset();
    GlTest::TearDown();
  }

  static uint32_t ClassOf(const std::string& format) {
    if (format == "DXT1") return kFormatClassDxt1;
    if (format == "DXT5") return kFormatClassDxt5;
    if (format == "ETC2") return kFormatClassEtc2Rgba;
    return kFormatClassRgba;
  }

  // Asks every frame until the texture is there (the cache fetches meanwhile).
  TextureManager::TextureRef WaitTexture(uint32_t id, uint32_t flags) {
    TextureManager::TextureRef texture;
    session->RunUntil([&] {
      texture = textures.GetHALTexture(kTexture2D, id, flags, 0, false);
      return static_cast<bool>(texture);
    });
    return texture;
  }
  TextureManager::DataRef WaitData(uint32_t id) {
    TextureManager::DataRef data;
    session->RunUntil([&] {
      data = textures.GetTextureData(kTexture2D, id, kFormatClassRgba);
      return static_cast<bool>(data);
    });
    return data;
  }

  PngImageDecoder pngDecoder;
  UpdateServer server;
  std::unique_ptr<CacheSession> session;
  std::unique_ptr<ArchiveSet> set;
  TextureArchives archives;
  TextureManager textures;
};

}  // namespace hlx::test
