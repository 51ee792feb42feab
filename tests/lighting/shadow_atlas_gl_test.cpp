// The shadow-map atlas on Mesa: its target per quality level, its regions and
// texture matrices, its re-creation across a device reset, and a box's
// shadow on the ground read back for every quality preset.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/math/CameraMatrices.h"
#include "core/math/Quaternion.h"
#include "lighting/shadows/ShadowMapAtlas.h"
#include "lighting/shadows/ShadowPass.h"
#include "lighting/blocks/EffectDefineSet.h"
#include "lighting/blocks/FeatureIds.h"
#include "lighting/blocks/TextureFeatureBlocks.h"
#include "lighting/blocks/UniformBlock.h"
#include "lighting/shadows/CascadeSplits.h"
#include "render/device/DeviceReset.h"
#include "render/targets/GlobalRTManager.h"
#include "render/textures/RenderTarget.h"
#include "tests/lighting/LightingTestHost.h"
#include "tests/render/GlTestSupport.h"

namespace hlx {
namespace {

// Fixture that gives each test a level's settings as the running device would get them and sizes
// the atlas to match. It holds no atlas of its own: a test creates one from a target pool, then
// calls Apply with a Preset, as often as it wants to change level.
class ShadowAtlasGl : public test::GlTest {
 protected:
  // Starts from fresh settings on each call, so nothing carries over between levels; what persists
  // across two presets is kept by the atlas. Any one of the three depth capabilities is enough for
  // the flag passed on.
  ShadowSettings Preset(int32_t level) {
    ShadowSettings s;
    const GpuCapabilities& caps = device->capabilities;
    SunlightShadowsBlock::ApplyPreset(s, level,
                                      caps.hasDepthTextures || caps.hasPackedDepthStencil || caps.hasDepthBufferFloat);
    return s;
  }
  // The side is derived from the region size in the same settings, so the two cannot disagree: a
  // region of 1024 gives 2048. False means the rebuild failed.
  static bool Apply(ShadowMapAtlas& atlas, const ShadowSettings& s) {
    return atlas.RebuildShadowAtlas(s, ShadowAtlasSizeFor(s.regionSize));
  }
};

// One atlas goes through level 0, level 3, level 0 again and a small custom size. The order
// matters, since the later checks look at what a rebuild keeps from the earlier ones.
TEST_F(ShadowAtlasGl, EachLevelBuildsItsTargetAndEnablesItsCascades) {
  RenderContext& context = ReadyMainContext();
  (void)context;
  ASSERT_TRUE(device->capabilities.hasDepthTextures);
  GlobalRTManager pool;
  ShadowMapAtlas atlas(pool);
  EXPECT_FALSE(atlas.Target());

  // Level 0 uses two cascades but the atlas still has room for a 2 x 2 grid of regions, so the
  // side is 2 * 1024.
  ASSERT_TRUE(Apply(atlas, Preset(0)));
  EXPECT_EQ(atlas.cascadeCount, 2);
  EXPECT_EQ(atlas.side, 2048);
  EXPECT_EQ(atlas.regionSize, 1024);
  ASSERT_TRUE(atlas.Target());
  GlTexture* depth = atlas.DepthTexture();
  ASSERT_NE(depth, nullptr);
  EXPECT_EQ(depth->width, 2048);
  EXPECT_EQ(depth->formatIndex, 22);  // 16-bit depth
  EXPECT_EQ(depth->sampler.filter, device->capabilities.hasShadowSamplers ? 16u : 7u);
  ASSERT_FALSE(atlas.Target()->ColourTextures().empty());
  // The colour format depends on the device: index 18 takes over where R8 cannot be rendered to.
  EXPECT_EQ(atlas.Target()->ColourTextures()[0]->formatIndex, device->capabilities.canRenderR8 ? 23 : 18);
  EXPECT_TRUE(atlas.Pass(0).enabled);
  EXPECT_TRUE(atlas.Pass(1).enabled);
  EXPECT_FALSE(atlas.Pass(2).enabled);
  // Kernel sizes do not wait for a pass to be enabled: pass 2 is off at this level and already has
  // its 7.
  EXPECT_EQ(atlas.Pass(2).kernelSize.load(), 7);
  EXPECT_EQ(atlas.Pass(1).kernelSize.load(), 5);
  // Raster states: none, front, back, both culled, all filled.
  const uint32_t culls[] = {0, 1028, 1029, 1032};
  // The position in the array matters as well as the values: entry 1, with 1028, is the state
  // BoxDrawer below expects for list 0.
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(atlas.rasterStates[static_cast<size_t>(k)].cullFace, culls[k]);
    EXPECT_EQ(atlas.rasterStates[static_cast<size_t>(k)].polygonMode, 0x1B02u);
  }
  // Regions of C = 1024: cascade 3 draws x and y from 1025 to 2046.
  const Viewport& v3 = atlas.Pass(3).viewport;
  // The low bit of the cascade index picks the column and the next bit the row, so cascade 3 owns
  // texels 1024 to 2047 on both axes. One texel on each edge is left undrawn, giving a width of
  // 1022. Neighbouring cascades thus lie two texels apart: cascade 0 ends at 1022 and cascade 1
  // begins at 1025.
  EXPECT_EQ(v3.x, 1025);
  EXPECT_EQ(v3.y, 1025);
  EXPECT_EQ(v3.x + v3.width - 1, 2046);
  EXPECT_EQ(atlas.Pass(1).viewport.x, 1025);
  EXPECT_EQ(atlas.Pass(1).viewport.y, 1);
  EXPECT_EQ(atlas.Pass(2).viewport.x, 1);
  EXPECT_EQ(atlas.Pass(2).viewport.y, 1025);

  // Going up changes the depth format along with the side, so this step needs a new depth texture
  // and not just other regions.
  ASSERT_TRUE(Apply(atlas, Preset(3)));
  EXPECT_EQ(atlas.side, 4096);
  EXPECT_EQ(atlas.depthBits, 24);
  EXPECT_EQ(atlas.DepthTexture()->formatIndex, 15);
  EXPECT_EQ(atlas.cascadeCount, 4);
  // Back to level 0: the passes enabled before stay enabled.
  ASSERT_TRUE(Apply(atlas, Preset(0)));
  // The count falls back to 2 while passes 2 and 3 keep their enabled flag. Code that walks the
  // cascades in use must therefore go by cascadeCount, as the box test below does.
  EXPECT_EQ(atlas.cascadeCount, 2);
  EXPECT_TRUE(atlas.Pass(2).enabled);
  EXPECT_TRUE(atlas.Pass(3).enabled);

  // A small side: region 200 is raised to 256, side 512.
  ShadowSettings small = Preset(1);
  small.regionSize = 200;
  ASSERT_TRUE(Apply(atlas, small));
  EXPECT_EQ(atlas.side, 512);
  // Scale is half the drawn width over the side: 254 / 2 / 512 = 0.248046875. The offset 0.75 is
  // the centre of the right or upper region, (256 + 128) / 512. For cascade 3, clip x = -1 lands
  // on 0.501953125, which is 257 / 512, the first drawn texel's edge, and +1 on 511 / 512.
  EXPECT_FLOAT_EQ(atlas.textureMatrices[0].m[0], 0.248046875f);
  EXPECT_FLOAT_EQ(atlas.textureMatrices[3].m[12], 0.75f);
  EXPECT_FLOAT_EQ(atlas.textureMatrices[2].m[13], 0.75f);
  // The depth bias sits in the z translation, so a lookup through the matrix gets it without extra
  // shader work. The ground shader below halves z into window depth, and with it the bias.
  EXPECT_FLOAT_EQ(atlas.textureMatrices[1].m[14], small.cascadeDepthBias[1]);

  // Releasing hands the target back to the pool.
  atlas.Release();
  EXPECT_FALSE(atlas.Target());
  EXPECT_EQ(atlas.DepthTexture(), nullptr);
}

TEST_F(ShadowAtlasGl, TheSunShadowBlockConfiguresTheAtlasItIsGiven) {
  ReadyMainContext();
  ASSERT_GE(device->capabilities.shaderLevel, 3);
  test::LightingTestHost host;
  // Declared between host and block on purpose: locals are destroyed in reverse order, so the
  // block that points at the atlas goes first and the pool in the host goes last.
  ShadowMapAtlas atlas(host.targets);
  SunlightShadowsBlock block(&host);
  // Has to be set before Configure, which reaches the atlas through this pointer.
  block.atlas = &atlas;
  ASSERT_TRUE(block.Initialise());
  block.Configure(2);
  // Level 2 fills all four regions of 1024. The translucency texture checked further down is a
  // second texture of the atlas, not another name for the depth.
  EXPECT_EQ(atlas.side, 2048);
  EXPECT_EQ(atlas.cascadeCount, 4);
  EXPECT_EQ(atlas.settings.cascadeFitMode[3], 1);
  EXPECT_FLOAT_EQ(atlas.settings.maxDistance, 17500.0f);
  EXPECT_EQ(block.atlas->ShadowMapTexture(), atlas.DepthTexture());
  ASSERT_NE(block.atlas->ShadowTranslucencyTexture(), nullptr);
  EXPECT_NE(block.atlas->ShadowTranslucencyTexture(), atlas.DepthTexture());
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(atlas.Pass(k).enabled) << k;
  block.ReleaseDeviceObjects();
}

TEST_F(ShadowAtlasGl, TheSceneBlocksGetTheirAtlas) {
  ReadyMainContext();
  test::LightingTestHost host;
  EffectDefineSet set;
  BuildSceneFeatureBlocks(set, host, nullptr);
  // The caller owns the returned atlas, while the block in the set keeps a plain pointer to it.
  // The atlas must therefore be kept for as long as the set may still configure or draw shadows.
  std::unique_ptr<ShadowMapAtlas> atlas = AttachShadowMapAtlas(set, host.targets);
  ASSERT_NE(atlas, nullptr);
  auto* block = set.BlockAs<SunlightShadowsBlock>(kSunlightShadows);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->atlas, atlas.get());
  // The quality setting reaches the atlas through the block set.
  set.Enable(kSunlightShadows);
  // Three cascades still need the 2 x 2 layout, so the side stays at 2048 and one region is
  // unused.
  set.SetLevel(kSunlightShadows, 1);
  EXPECT_EQ(atlas->cascadeCount, 3);
  EXPECT_EQ(atlas->side, 2048);
  // The atlas was declared after the set and is destroyed before it, so the device objects are
  // released while both still exist.
  set.ReleaseDeviceObjects();
}

TEST_F(ShadowAtlasGl, ADeviceResetBuildsTheTargetAgain) {
  RenderContext& context = ReadyMainContext();
  GlobalRTManager pool;
  ShadowMapAtlas atlas(pool);
  ASSERT_TRUE(Apply(atlas, Preset(1)));
  // Kept to show that the reset really gave the context another backend. Without that check, an
  // atlas still holding its old objects could pass the rest of the test.
  const uint64_t backend = context.BackendId();
  ASSERT_TRUE(DeviceReset(context, context.Desc()));
  InstallErrorCallback();
  EXPECT_NE(context.BackendId(), backend);
  // No Apply runs between the reset and these checks: the target has to come back through the
  // reset itself, with the settings of level 1.
  ASSERT_TRUE(atlas.Target());
  EXPECT_NE(atlas.Target()->framebuffer.load(), 0u);
  GlTexture* depth = atlas.DepthTexture();
  ASSERT_NE(depth, nullptr);
  // glIsTexture answers true just for a live texture of the current context, so a name left over
  // from before the reset is not enough. The backend id below must match the new context too.
  EXPECT_EQ(glIsTexture(depth->name), GL_TRUE);
  EXPECT_EQ(depth->backendId, context.BackendId());
  EXPECT_EQ(depth->width, 2048);
  EXPECT_EQ(atlas.depthBits, 16);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  // The rebuilt target takes depth again.
  atlas.Target()->BindForEdit(context);
  // Clears to a value other than the usual 1.0, so the readback proves this clear reached the
  // target. The tolerance of 1e-3 is far wider than one step of a 16-bit depth.
  glClearDepth(0.25);
  glClear(GL_DEPTH_BUFFER_BIT);
  float read = 0.0f;
  glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &read);
  EXPECT_NEAR(read, 0.25f, 1e-3f);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  context.RestoreDefaultFramebuffer();
}

// ---- a box's shadow on the ground

GLuint Compile(GLenum stage, const char* text) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // A compile error is recorded as a test failure with its log, but the shader is still returned,
  // so the test runs on to the link check.
  if (ok == 0) {
    char log[2048];
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    ADD_FAILURE() << log;
  }
  return shader;
}

// Returns a program the caller must delete. Attribute 0 is bound before linking because a binding
// takes effect at link time, and Vertices::Draw feeds index 0. Deleting the attached shaders here
// just marks them; GL keeps them until the program goes.
GLuint Link(const char* vertex, const char* fragment) {
  const GLuint program = glCreateProgram();
  const GLuint vs = Compile(GL_VERTEX_SHADER, vertex);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "aPos");
  glLinkProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  EXPECT_NE(ok, 0);
  return program;
}

// Matrices in this code act on row vectors, and their memory order is what GL reads as a
// column-vector matrix. That is why they are uploaded without transposing and stand on the left
// here.
constexpr const char* kDepthVertex = R"(#version 120
attribute vec3 aPos;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * vec4(aPos, 1.0); }
)";
constexpr const char* kDepthFragment = R"(#version 120
void main() { gl_FragColor = vec4(1.0); }
)";
constexpr const char* kGroundVertex = R"(#version 120
attribute vec3 aPos;
uniform mat4 uViewProjection;
varying vec3 vWorld;
void main() { vWorld = aPos; gl_Position = uViewProjection * vec4(aPos, 1.0); }
)";
// The cascade is chosen by view depth against the splits; the atlas texture
// matrix maps the cascade's clip position into its region and the compared
// depth is the window depth the cascade pass wrote.
constexpr const char* kGroundFragment = R"(#version 120
uniform mat4 uView;
uniform mat4 uCascade0;
uniform mat4 uCascade1;
uniform mat4 uCascade2;
uniform mat4 uCascade3;
uniform vec4 uSplits;
uniform float uCount;
uniform sampler2DShadow sShadow;
varying vec3 vWorld;
void main() {
  float depth = (uView * vec4(vWorld, 1.0)).z;
  mat4 m = uCascade0;
  float used = 1.0;
  if (depth >= uSplits.x) { m = uCascade1; used = 2.0; }
  if (depth >= uSplits.y) { m = uCascade2; used = 3.0; }
  if (depth >= uSplits.z) { m = uCascade3; used = 4.0; }
  float lit = 1.0;
  if (used <= uCount && depth < uSplits.w) {
    vec4 p = m * vec4(vWorld, 1.0);
    lit = shadow2D(sShadow, vec3(p.xy, p.z * 0.5 + 0.5)).r;
  }
  gl_FragColor = vec4(vec3(0.25 + 0.75 * lit), 1.0);
}
)";

// Vertices in a buffer object of their own (the context keeps a vertex
// array bound, which takes no client arrays).
class Vertices {
 public:
  // Expects tightly packed x, y, z triples, so the vertex count is the number of floats divided by
  // 3. The data is copied into the GL buffer, and the vector may go afterwards.
  explicit Vertices(const std::vector<float>& data) : count_(static_cast<GLsizei>(data.size() / 3)) {
    glGenBuffers(1, &buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  // Needs the context that created the buffer to be current still.
  ~Vertices() { glDeleteBuffers(1, &buffer_); }
  // Draws with whatever program and state the caller has set; the program must read its position
  // from attribute 0, as Link arranges.
  void Draw() const {
    glBindBuffer(GL_ARRAY_BUFFER, buffer_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, 0, count_);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }

 private:
  GLuint buffer_ = 0;
  GLsizei count_;
};

// Corners 0 to 3 lie on the low z side and 4 to 7 on the high one. Each face is split along its
// first diagonal: {0, 1, 2, 3} gives triangles 0, 1, 2 and 0, 2, 3. A box adds 36 vertices, or 108
// floats.
void PushBox(std::vector<float>& v, const Vector3& lo, const Vector3& hi) {
  const Vector3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                        {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7}, {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
  for (const auto& f : faces) {
    for (int i : {f[0], f[1], f[2], f[0], f[2], f[3]}) {
      v.insert(v.end(), {c[i].x, c[i].y, c[i].z});
    }
  }
}

// Draws the test box (list 0) with the depth program; the other lists are empty.
class BoxDrawer : public ShadowListDrawer {
 public:
  // Keeps a reference to the box, which must outlive the drawer.
  BoxDrawer(GLuint program, const Vertices& box) : program_(program), box_(box) {}
  void DrawList(int32_t listIndex, const RasterState& raster, const BlendState&, const DepthStencilState&,
                bool) override {
    // Recorded before the early return, so the test can count the empty lists as well.
    lists.push_back(listIndex);
    if (listIndex != 0) return;
    EXPECT_EQ(raster.cullFace, 1028u) << "casters of list 0 are drawn with front faces culled";
    glUseProgram(program_);
    // viewProjection is null until the test points it at the pass's camera, so that must happen
    // before each pass executes.
    glUniformMatrix4fv(glGetUniformLocation(program_, "uViewProjection"), 1, GL_FALSE, viewProjection->m);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    // Colour writes are off so that the white from the depth shader does not reach the atlas's
    // colour texture; they are switched on again below for later drawing.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // The raster state is checked above but not applied: with culling off the nearest faces write
    // the depth, and the winding from PushBox does not matter.
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    box_.Draw();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(0);
  }
  const Matrix* viewProjection = nullptr;
  std::vector<int32_t> lists;

 private:
  GLuint program_;
  const Vertices& box_;
};

// Window pixel of a world point in a size x size view.
void PixelOf(const CameraMatrices& camera, const Vector3& p, int size, int& x, int& y) {
  // Clip position to pixel: divide by w, map -1..1 to 0..1, scale by the size. The row counts from
  // the bottom, as glReadPixels does. The point must lie in front of the camera. The cast
  // truncates toward zero, so a point slightly outside the left or lower edge also yields 0.
  const float in[4] = {p.x, p.y, p.z, 1.0f};
  float out[4];
  camera.viewProjection.TransformVector4(in, out);
  x = static_cast<int>((out[0] / out[3] * 0.5f + 0.5f) * static_cast<float>(size));
  y = static_cast<int>((out[1] / out[3] * 0.5f + 0.5f) * static_cast<float>(size));
}

// Two stages per quality level: the box is drawn into the depth of each cascade, then the ground
// is drawn from the main camera and looks its shadow up in that depth. Three fixed ground points
// tell whether cascade fit, atlas region and texture matrix agree.
TEST_F(ShadowAtlasGl, ABoxShadowsTheGroundBehindItAtEveryQuality) {
  RenderContext& context = ReadyMainContext();
  // The ground shader samples the depth through sampler2DShadow, so it cannot run without depth
  // comparison.
  ASSERT_TRUE(device->capabilities.hasShadowSamplers);
  GlobalRTManager pool;
  ShadowMapAtlas atlas(pool);
  const GLuint depthProgram = Link(kDepthVertex, kDepthFragment);
  const GLuint groundProgram = Link(kGroundVertex, kGroundFragment);
  std::vector<float> boxData;
  PushBox(boxData, {-50, 0, -50}, {50, 100, 50});
  const Vertices box(boxData);
  // Two triangles at y = 0. They are not drawn into the atlas, so the ground cannot shadow itself
  // and any dark pixel comes from the box.
  const Vertices ground(std::vector<float>{-600, 0, -600, 600, 0, -600, 600, 0, 600, -600, 0, -600, 600, 0, 600, -600, 0, 600});

  CameraParameters parameters;
  parameters.fieldOfView = 1.2f;
  parameters.aspect = 1.0f;
  parameters.nearPlane = 5.0f;
  parameters.farPlane = 4000.0f;
  parameters.position = {0, 400, -400};
  // 0.3927 is half of 45 degrees in radians, as a quaternion needs. From (0, 400, -400) the view
  // axis then meets the ground at the origin, under the box.
  parameters.orientation = Quaternion{std::sin(0.3927f), 0.0f, 0.0f, std::cos(0.3927f)};  // 45 degrees down
  CameraMatrices camera;
  camera.Compute(parameters);
  const float sun[3] = {0.5f, -1.0f, 0.3f};
  const float length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
  const Vector3 direction{sun[0] / length, sun[1] / length, sun[2] / length};
  // The direction is the way the light travels, so the eye is moved 500 units against it from the
  // camera. The y axis can serve as up because the sun is not vertical.
  const Matrix lightView = ShadowLookAt(camera.position - direction * 500.0f, direction, {0, 1, 0});

  // These are bounds for the passes, not geometry: the first matches the box pushed above, and the
  // second gives the flat ground a thin extent in y.
  ShadowDrawItem items[2];
  items[0].box.centre = {0, 50, 0};
  items[0].box.halfExtents = {50, 50, 50};
  items[0].flags = 1;
  items[1].box.centre = {0, 0, 0};
  items[1].box.halfExtents = {600, 0.5f, 600};
  items[1].flags = 2;

  constexpr int kSize = 128;
  auto view = std::make_shared<RenderTarget>();
  ASSERT_TRUE(RenderTarget::CreateRenderTarget(*view, kSize, kSize, 7, 0, 0, 0, RenderTargetFlags::kDiscardContents));
  int shadowX = 0, shadowY = 0, litX = 0, litY = 0;
  // Traced back toward the sun, this point rises through (50, 50, 10), where it enters the box's
  // side, and leaves through the top at (25, 100, -5). From the two lit points the same line moves
  // toward lower x, away from the box.
  PixelOf(camera, {75, 0, 25}, kSize, shadowX, shadowY);
  PixelOf(camera, {-200, 0, -50}, kSize, litX, litY);
  // Zero is refused along with negatives, because PixelOf can return 0 for a point just outside
  // the view.
  ASSERT_TRUE(shadowX > 0 && shadowX < kSize && shadowY > 0 && shadowY < kSize) << shadowX << "," << shadowY;
  int besideX = 0, besideY = 0;
  PixelOf(camera, {-80, 0, -40}, kSize, besideX, besideY);  // next to the box, on the sun's side
  ASSERT_TRUE(litX > 0 && litX < kSize && litY > 0 && litY < kSize) << litX << "," << litY;

  for (int32_t level = 0; level < 4; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    ASSERT_TRUE(Apply(atlas, Preset(level)));
    // Taken from the settings the atlas holds after the rebuild, so the splits belong to the level
    // in use.
    const std::array<float, 4> splits = ComputeCascadeSplits(atlas.settings);
    BoxDrawer drawer(depthProgram, box);
    for (int32_t i = 0; i < atlas.cascadeCount; ++i) {
      ShadowPass& pass = atlas.Pass(i);
      // Cascades join without a gap: the first starts at 0 and each later one where its
      // predecessor ends. The fit comes before Begin and the transform checks, which rely on the
      // pass's box and camera.
      pass.FitFrustum(camera, lightView, i == 0 ? 0.0f : splits[static_cast<size_t>(i - 1)],
                      splits[static_cast<size_t>(i)]);
      pass.clearFirst = true;
      pass.mainCamera = &camera;
      pass.Begin(context, atlas.Target().get(), items, 2);
      ViewTransformsImage transforms;
      pass.FillViewTransforms(transforms);
      EXPECT_EQ(std::memcmp(transforms.viewProjection.m, pass.camera.viewProjection.m, sizeof(Matrix)), 0);
      // The same layout as for the main view's depth constants: the far value in the third place
      // and far times near in the first.
      EXPECT_FLOAT_EQ(transforms.zBufferParams[2], pass.box.max[2]);
      EXPECT_FLOAT_EQ(transforms.zBufferParams[0], pass.box.max[2] * pass.box.min[2]);
      drawer.viewProjection = &pass.camera.viewProjection;
      pass.Execute(drawer, device->capabilities.hasDepthTextures);
    }
    // Each cascade asks for four lists, empty or not: 8 calls at level 0 with two cascades, 16
    // with four.
    EXPECT_EQ(drawer.lists.size(), static_cast<size_t>(4 * atlas.cascadeCount));
    context.SetScissor(false, 0, 0, 0, 0);
    context.RestoreDefaultFramebuffer();

    // The ground, seen by the main camera, shaded through the atlas.
    glBindFramebuffer(GL_FRAMEBUFFER, view->framebuffer);
    glViewport(0, 0, kSize, kSize);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_DEPTH_TEST);
    // Blue marks pixels the ground missed. Such a pixel has red 0 and would pass as shadowed, but
    // its blue of 255 fails the comparison of blue with red at the end. The ground itself is grey:
    // about 64 in shadow and 255 when lit.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(groundProgram);
    glUniformMatrix4fv(glGetUniformLocation(groundProgram, "uViewProjection"), 1, GL_FALSE, camera.viewProjection.m);
    glUniformMatrix4fv(glGetUniformLocation(groundProgram, "uView"), 1, GL_FALSE, camera.view.m);
    for (int32_t i = 0; i < 4; ++i) {
      Matrix m;
      // Row-vector order: world to the cascade's clip space first, then into its region of the
      // atlas. All four matrices are uploaded even when fewer cascades are in use.
      Matrix::Multiply(m, atlas.Pass(i).camera.viewProjection, atlas.textureMatrices[static_cast<size_t>(i)]);
      const std::string name = "uCascade" + std::to_string(i);
      glUniformMatrix4fv(glGetUniformLocation(groundProgram, name.c_str()), 1, GL_FALSE, m.m);
    }
    glUniform4f(glGetUniformLocation(groundProgram, "uSplits"), splits[0], splits[1], splits[2], splits[3]);
    // Keeps the shader from reading regions this level did not draw: a fragment that falls into a
    // cascade beyond the count stays lit.
    glUniform1f(glGetUniformLocation(groundProgram, "uCount"), static_cast<float>(atlas.cascadeCount));
    glUniform1i(glGetUniformLocation(groundProgram, "sShadow"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas.DepthTexture()->name);
    ground.Draw();
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The pixels are read while the view's framebuffer is still bound, before the unbind below.
    const std::vector<uint8_t> shadowed = ReadPixel(shadowX, shadowY);
    const std::vector<uint8_t> lit = ReadPixel(litX, litY);
    const std::vector<uint8_t> beside = ReadPixel(besideX, besideY);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_LT(shadowed[0], 100) << "the ground behind the box is in its shadow";
    EXPECT_GT(lit[0], 220) << "open ground is lit";
    EXPECT_GT(beside[0], 220) << "the ground on the sun's side of the box is lit";
    EXPECT_EQ(shadowed[2], shadowed[0]) << "the ground covers the shadowed pixel";
  }
  glDeleteProgram(depthProgram);
  glDeleteProgram(groundProgram);
}

}  // namespace
}  // namespace hlx
