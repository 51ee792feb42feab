// The texture uploader's shared texture objects: an empty 2-D texture object
// for callers that fill it later, and a cube map built from one packed blob
// of six faces with their mip chains.
//
// Both answer a shared reference (object and count in one allocation); the
// texture owns its GL name and deletes it through the main context when the
// last reference goes. CreateCubeMapFromBlob reads the blob only within its
// stated byte count: a blob too short for the faces and levels it claims
// fails the request (null reference) instead of being read past its end.
// Main thread, or any thread whose GL context the main context allows
// (texture creation issues GL calls at once).
#pragma once

#include <cstdint>
#include <memory>

#include "render/textures/GlTexture.h"

namespace hlx {

// A GL_TEXTURE_2D texture object with no GL name yet, both sampler states
// at their defaults.
std::shared_ptr<GlTexture2D> CreateTexture2DObject();

// Format id: Dxt1 -> 25, Etc2Rgba -> 31, any other class -> 7; with kSrgb and
// sRGB textures on the device 26, 32 or 8. The blob holds +X, -X, +Y, -Y, +Z,
// -Z, each with levels 0 .. levelCount - 1 of (width >> i) x (height >> i)
// texels. A null blob creates the cube map without data. The mipmapped
// default sampler (filter mode 7, clamped) is applied.
std::shared_ptr<GlTextureCube> CreateCubeMapFromBlob(int32_t width, int32_t height, const uint8_t* blob,
                                                     uint64_t blobSize, int32_t levelCount, bool mipmapped,
                                                     uint32_t formatClass);
// The same into a cube object the caller made (false: nothing created).
bool FillCubeMapFromBlob(GlTextureCube& cube, int32_t width, int32_t height, const uint8_t* blob, uint64_t blobSize,
                         int32_t levelCount, bool mipmapped, uint32_t formatClass);
// The format id a cube map of `formatClass` gets (the rule above).
int CubeMapFormatForClass(uint32_t formatClass);

}  // namespace hlx
