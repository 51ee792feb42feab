// The scene uniform buffers against the shader library's block declarations,
// linked on Mesa: every member's std140 offset and every block's size read
// back from GL, the CPU images laid out the same, and each block's binding
// point set on the program by its feature block.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lighting/blocks/SceneUniformBuffers.h"
#include "render/shaders/SceneShaderSources.h"
#include "render/shaders/ShaderFileStore.h"
#include "render/shaders/ShaderProgram.h"
#include "render/shaders/ShadowSamplingSource.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx::test {
namespace {

using UniformBlockLayoutTest = GlTest;

// One expected uniform; offset is in bytes from the start of its block.
struct Member {
  const char* name;  // as GL reports it (arrays: "name[0]")
  GLint offset;
};

// What GL should report for one block: its data size in bytes, and the binding point it has once
// BindToProgram has run.
struct BlockCase {
  const char* block;
  GLint size;
  GLint binding;
  std::vector<Member> members;
};

// An unknown name gives an empty string instead of failing here. For a block's include the error
// then shows in Link, whose shader uses uniforms that were never declared.
std::string FileText(const char* name) {
  const int32_t index = ShaderFileStore::FindFile(name, std::strlen(name));
  return index >= 0 ? ShaderFileStore::GetSource(index) : "";
}

// Link passes the length 2 beside this array, so both change together.
const char* const kAttributes[] = {"aPos", "aTexCoord"};

// Links a fragment stage of the declarations whose colour reads `use`.
void Link(ShaderProgram& program, const std::string& declarations, const std::string& use) {
  ShaderSourceStream fragment(kFragmentStage);
  // The use text is pasted between "vec4(" and ")", so it may close that bracket and open another.
  // "uCameraPosition, 1.0) + uViewMatrix[0] + uZBufferParams + vec4(0.0" becomes a sum of four
  // vec4 values, which lets vec3 and vec4 members be read in one expression.
  fragment << FileText("Shared/MultisampleTexture.inc") << "\n" << declarations << "\nvoid main() { gl_FragColor = vec4("
           << use << "); }\n";
  ASSERT_TRUE(program.InitFromSource(QuadVertexText(), fragment.str(), kAttributes, 2, 0)) << program.infoLog;
  ASSERT_NE(program.glName, 0u);
}

// Needs a linked program on which BindToProgram has already run, since the binding point is
// checked too. A failed ASSERT leaves only this helper, so the caller goes on with its remaining
// cases.
void ExpectLayout(GLuint program, const BlockCase& c) {
  const GLuint index = glGetUniformBlockIndex(program, c.block);
  ASSERT_NE(index, GL_INVALID_INDEX) << c.block;
  GLint size = 0;
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
  EXPECT_EQ(size, c.size) << c.block;
  // Starts at a value no binding point can have, so a query that writes nothing fails the
  // comparison.
  GLint binding = -1;
  glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_BINDING, &binding);
  EXPECT_EQ(binding, c.binding) << c.block << " binding point";
  for (const Member& m : c.members) {
    GLuint uniform = GL_INVALID_INDEX;
    // GL expects an array of names; the address of the single pointer serves as an array of one.
    // The names carry no block prefix because the blocks are declared without an instance name.
    glGetUniformIndices(program, 1, &m.name, &uniform);
    ASSERT_NE(uniform, GL_INVALID_INDEX) << c.block << "." << m.name;
    GLint offset = -1;
    glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_OFFSET, &offset);
    EXPECT_EQ(offset, m.offset) << c.block << "." << m.name;
    // The offset alone does not say which block a uniform is in. A uniform outside all blocks
    // reports -1 here, which cannot equal a valid block index.
    GLint owner = -1;
    glGetActiveUniformsiv(program, 1, &uniform, GL_UNIFORM_BLOCK_INDEX, &owner);
    EXPECT_EQ(owner, static_cast<GLint>(index)) << m.name;
  }
}

TEST_F(UniformBlockLayoutTest, EveryBlockMatchesItsImageByteForByte) {
  ReadyMainContext();
  if (!device->capabilities.hasUniformBuffers) GTEST_SKIP() << "no uniform buffers";
  // Declared before the blocks that hold its address, so it is destroyed after them.
  LightingTestHost host;
  ViewTransformsBlock view(&host);
  SunlightBlock sun(&host);
  SunlightShadowsBlock shadows(&host);
  DistanceFogBlock fog(&host);
  SimpleScatteringBlock scattering(&host);
  ClipPlaneBlock clip(&host);
  ViewportLookupScaleBlock lookup(&host);
  // Handed to the functions that build block text; only the text they return is linked, never this
  // stream's own contents.
  ShaderSourceStream probe(kFragmentStage);

  // One program to link. The blocks and cases lists need not be equally long: the shadows object
  // alone accounts for two GL blocks, at binding points 2 and 6. The block pointers are not owned.
  struct Program {
    std::string declarations;
    std::string use;
    std::vector<const UniformBlock*> blocks;
    std::vector<BlockCase> cases;
  };
  // Offsets follow std140: a vec3 aligns to 16 bytes but fills 12, so uSunColour at 32 leaves room
  // for the float uDummy at 44 and Sunlight ends at 48. In ViewTransforms each matrix takes 64
  // bytes: 16, 80, 144, then the last vector at 208 and a size of 224. Array elements are at least
  // 16 bytes apart, so the 64 bytes from 48 to 112 hold four scales. Members the use text does not
  // read can still be listed, because std140 keeps every member of a block active.
  const std::vector<Program> programs = {
      {ViewTransformsBlockText(probe), "uCameraPosition, 1.0) + uViewMatrix[0] + uZBufferParams + vec4(0.0",
       {&view},
       {{"ViewTransforms",
         224,
         0,
         {{"uCameraPosition", 0}, {"uViewMatrix", 16}, {"uProjectionMatrix", 80}, {"uViewProjMatrix", 144},
          {"uZBufferParams", 208}}}}},
      {SunlightBlockText(probe), "uInvSunDirection + uAmbientColour + uSunColour, uDummy",
       {&sun},
       {{"Sunlight", 48, 4, {{"uInvSunDirection", 0}, {"uAmbientColour", 16}, {"uSunColour", 32}, {"uDummy", 44}}}}},
      {GetSunlightShadowsSource() + SunlightViewTransformBlockText(probe, true),
       "uCascadeFrustumViewDepths + uLowShadowQualityDepth + uSunlightViewMatrix[0]",
       {&shadows},
       {{"SunlightShadows",
         656,
         2,
         {{"uCascadeFrustumViewDepths", 0},
          {"uMappingParams", 16},
          {"uSunlightFadeAttenParams", 32},
          {"uSunlightProjTexMatScale[0]", 48},
          {"uSunlightProjTexMatOffset[0]", 112},
          {"uSunlightViewProjTexMatrix[0]", 176},
          {"uCascadeWorldBoundingSpheres[0]", 432},
          {"uCascadeMinAtlasExtents[0]", 496},
          {"uCascadeMaxAtlasExtents[0]", 560},
          {"uCascadeSplitSelectionFlags", 624},
          {"uSunlightShadowsDummy", 640},
          {"uLowShadowQualityDepth", 652}}},
        {"SunlightViewTransform", 64, 6, {{"uSunlightViewMatrix", 0}}}}},
      {std::string("#define FOG_DISTANCE\n") + FileText("Shared/DistanceFog/Uniforms.inc"), "uFogColour + uFogParams",
       {&fog},
       {{"DistanceFog", 32, 8, {{"uFogColour", 0}, {"uFogParams", 16}}}}},
      {FileText("Shared/LightScattering/VSUniforms.inc"),
       "uOutscatteringAmount + uInscatteringAmount + uScatteringTintColour, 1.0) + uScatteringParameters + vec4(0.0",
       {&scattering},
       {{"SimpleScattering",
         64,
         3,
         {{"uOutscatteringAmount", 0},
          {"uInscatteringAmount", 16},
          {"uScatteringTintColour", 32},
          {"uScatteringParameters", 48}}}}},
      {FileText("Shared/ClipPlaneUniforms.inc"), "uClipPlane", {&clip}, {{"ClipPlane", 16, 9, {{"uClipPlane", 0}}}}},
      {FileText("Shared/ViewportLookupScale/Uniforms.inc"), "uViewportLookupScale",
       {&lookup},
       {{"ViewportLookupScale", 16, 5, {{"uViewportLookupScale", 0}}}}},
  };
  for (const Program& p : programs) {
    ShaderProgram program("layout");
    Link(program, p.declarations, p.use);
    // Must come before ExpectLayout, which reads the binding points set here.
    for (const UniformBlock* block : p.blocks) block->BindToProgram(program);
    for (const BlockCase& c : p.cases) ExpectLayout(program.glName, c);
  }

  // The images the blocks upload have the same sizes.
  EXPECT_EQ(view.buffer.size, 224u);
  // These sizes repeat the ones in the table above, so a change to a block has to be made in both
  // places. The shadows object is checked twice because it keeps a separate buffer for the view
  // matrix.
  EXPECT_EQ(sun.state.buffer.size, 48u);
  EXPECT_EQ(shadows.buffer.size, 656u);
  EXPECT_EQ(shadows.viewBuffer.size, 64u);
  EXPECT_EQ(fog.buffer.size, 32u);
  EXPECT_EQ(scattering.buffer.size, 64u);
  EXPECT_EQ(clip.buffer.size, 16u);
  EXPECT_EQ(lookup.buffer.size, 16u);
}

TEST_F(UniformBlockLayoutTest, AProgramWithoutTheBlockGetsNoBindingAndKeepsTheMiss) {
  ReadyMainContext();
  if (!device->capabilities.hasUniformBuffers) GTEST_SKIP() << "no uniform buffers";
  LightingTestHost host;
  ClipPlaneBlock clip(&host);
  ShaderProgram program("plain");
  // A plain uniform outside any block, so the program links but has no ClipPlane block to find.
  Link(program, "uniform vec4 uOther;", "uOther");
  // This first call does the lookup that misses. It runs before the counter is installed, so the
  // counts below belong to the second call alone.
  clip.BindToProgram(program);
  GlCallCounter::Install();
  clip.BindToProgram(program);
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::GetUniformBlockIndex), 0u) << "the miss is cached";
  // With no block index there is nothing to bind, so the binding call is left out as well.
  EXPECT_EQ(GlCallCounter::Count(GlFunctionId::UniformBlockBinding), 0u);
  // The checks above are EXPECTs, so this line is reached even when one fails and the counter does
  // not stay installed for later tests.
  GlCallCounter::Uninstall();
}

}  // namespace
}  // namespace hlx::test
