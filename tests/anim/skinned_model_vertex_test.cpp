// The lit model program's skinning against the CPU skinning of the
// animation data: a vertex bound to a bone through its packed bone and
// label index lands, drawn on Mesa, on the pixel that TransformByBone gives
// for it, in the colour of its bone index - with the bones as floats and,
// where the shading language unpacks them, as half floats.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "anim/FrameSampling.h"
#include "model/mesh/GpuBufferSet.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShaderSource.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

constexpr float kViewScale = 0.1f;
constexpr int kWindowSize = 64;  // the test window's width

int WindowPixel(float world) { return static_cast<int>((world * kViewScale + 1.0f) * 0.5f * kWindowSize); }

// The half float of a value that has one exactly (sign, exponent, ten bits).
uint32_t Half(float value) {
  if (value == 0.0f) return 0;
  const uint32_t sign = value < 0.0f ? 0x8000u : 0u;
  int exponent = 0;
  const float fraction = std::frexp(std::fabs(value), &exponent);  // 0.5 .. 1
  const uint32_t mantissa = static_cast<uint32_t>(std::lround((fraction * 2.0f - 1.0f) * 1024.0f));
  return sign | static_cast<uint32_t>(exponent - 1 + 15) << 10 | mantissa;
}

TEST_F(GlTest, SkinnedModelVertexFollowsTheCpuSkinning) {
  ReadyMainContext();
  device->capabilities.hasUniformBuffers = false;  // plain uniforms, set with glUniform
  auto check = [&](bool halfFloats) {
    EffectMask effects;
    for (const char* name : {"SUNLIGHT_DIRECT_LIGHTING", "VIEW_TRANSFORMS", "VERTEX_COLOUR", "ANIMATION_VERTEX",
                             "DEBUG_VERTEX_BONE_COLOUR"}) {
      effects.Set(FindEffectId(name));
    }
    const char* attributes[] = {"aVertexPosition_BoneLabel", "aTextureUV", "aVertexNormal_BatchFlags", "aVertexTangent",
                                "aVertexColour", "aVertexColourUnwhitenedRGB_TilePositionLevel",
                                "aMaterialSettingsSlotXY_TilePositionXZ"};
    std::string vertexText = ShaderProgramRegistry::GetVertexSource(0)->BuildSource(effects, nullptr);
    if (halfFloats) vertexText.insert(vertexText.find('\n') + 1, "#define USE_BONE_HALF_FLOATS\n");
    ShaderProgram program;
    ASSERT_TRUE(program.InitFromSource(vertexText, ShaderProgramRegistry::GetFragmentSource(0)->BuildSource(effects, nullptr),
                                       attributes, 7, 0))
        << program.infoLog;
    glUseProgram(program.glName);

    // Bone 0 leaves points alone; bone 1 turns a quarter about z and moves.
    std::vector<BoneMatrix> bones(2);
    bones[1].m[0] = 0;
    bones[1].m[1] = 1;
    bones[1].m[3] = -1;
    bones[1].m[4] = 0;
    bones[1].m[9] = 2;
    bones[1].m[10] = 3;
    bones[1].m[11] = -1;
    if (halfFloats) {
      // The same twelve values a bone, two half floats in each word.
      std::vector<uint32_t> words;
      for (const BoneMatrix& bone : bones) {
        for (int i = 0; i < 12; i += 2) words.push_back(Half(bone.m[i]) | Half(bone.m[i + 1]) << 16);
      }
      glUniform4uiv(glGetUniformLocation(program.glName, "uBoneTransforms"), static_cast<GLsizei>(words.size() / 4),
                    words.data());
    } else {
      glUniform4fv(glGetUniformLocation(program.glName, "uBoneTransforms"), 6, bones[0].m);
    }
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float viewProj[16] = {kViewScale, 0, 0, 0, 0, kViewScale, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 1};
    glUniformMatrix4fv(glGetUniformLocation(program.glName, "uModelMatrix"), 1, GL_FALSE, identity);
    glUniformMatrix4fv(glGetUniformLocation(program.glName, "uViewProjMatrix"), 1, GL_FALSE, viewProj);
    glUniform1f(glGetUniformLocation(program.glName, "uVertexScale"), 1);

    // Two vertices: bone 1 with label 2 (w = 1 + 256 x 2) and bone 0, label 0.
    const float in[2][3] = {{1.5f, 0.5f, 0.0f}, {-4.0f, -3.0f, 0.0f}};
    const float vertices[2][4] = {{in[0][0], in[0][1], in[0][2], 1 + 256 * 2}, {in[1][0], in[1][1], in[1][2], 0}};
    if (glBindVertexArray != nullptr) glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0, 0, 1, 1);  // blue: bone 0's black point stands out
    glClear(GL_COLOR_BUFFER_BIT);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, vertices);
    glEnableVertexAttribArray(0);
    glVertexAttrib4f(2, 0, 0, 1, 0);
    glVertexAttrib4f(4, 1, 1, 1, 1);
    glPointSize(3);
    glDrawArrays(GL_POINTS, 0, 2);
    glDisableVertexAttribArray(0);

    for (int i = 0; i < 2; ++i) {
      const int bone = i == 0 ? 1 : 0;
      float out[3];
      TransformByBone(bones[bone], in[i], out);
      SCOPED_TRACE(bone);
      const std::vector<uint8_t> pixel = ReadPixel(WindowPixel(out[0]), WindowPixel(out[1]));
      // The bone's debug colour: (bone / 5, bone / 14, bone / 63), each mod 1;
      // bone 0's is black on the blue background.
      const float expected[3] = {std::fmod(bone / 5.0f, 1.0f), std::fmod(bone / 14.0f, 1.0f),
                                 std::fmod(bone / 63.0f, 1.0f)};
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], expected[c] * 255, 1.0);
    }
    // The skinned vertex is not where its unskinned position would put it.
    const std::vector<uint8_t> unskinned = ReadPixel(WindowPixel(in[0][0]), WindowPixel(in[0][1]));
    EXPECT_EQ(unskinned[2], 255) << "background";
    // Where bone 1's point landed: (1.5, 4.5) by the CPU.
    float out[3];
    TransformByBone(bones[1], in[0], out);
    EXPECT_FLOAT_EQ(out[0], 1.5f);
    EXPECT_FLOAT_EQ(out[1], 4.5f);
  };
  check(false);
  // Bones stored as half floats read the same, where the shading language
  // unpacks half floats (4.20 on).
  const GpuCapabilities& caps = device->capabilities;
  if (caps.glslMajorVersion > 4 || (caps.glslMajorVersion == 4 && caps.glslMinorVersion >= 20)) {
    SCOPED_TRACE("half-float bones");
    check(true);
  }
}

}  // namespace
}  // namespace hlx::test
