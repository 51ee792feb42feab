// The faces of an environment probe look along the six cube axes from the
// probe's eye, in the cube-map face order the read-back strip keeps, each
// held up as the cube map's rows run.
#include <gtest/gtest.h>

#include "renderer/views/WorldProbeCapture.h"

namespace hlx {
namespace {

TEST(WorldProbeCapture, EachFaceLooksAlongItsCubeAxis) {
  struct Case {
    int32_t face;
    float look[3];
    float up[3];
  };
  const Case cases[] = {{0x8515, {1, 0, 0}, {0, -1, 0}},  {0x8516, {-1, 0, 0}, {0, -1, 0}},
                        {0x8517, {0, 1, 0}, {0, 0, 1}},   {0x8518, {0, -1, 0}, {0, 0, -1}},
                        {0x8519, {0, 0, 1}, {0, -1, 0}},  {0x851A, {0, 0, -1}, {0, -1, 0}}};
  const float eye[3] = {1000.0f, 5000.0f, -300.0f};
  for (const Case& c : cases) {
    Matrix view;
    WorldProbeCapture::FaceView(c.face, eye, view);
    // A point ahead of the eye along the face's axis lies on the view's
    // axis (view space looks along +z), in front of the eye.
    float p[3] = {eye[0] + 10.0f * c.look[0], eye[1] + 10.0f * c.look[1], eye[2] + 10.0f * c.look[2]};
    float v[3];
    for (int r = 0; r < 3; ++r) v[r] = p[0] * view.m[r] + p[1] * view.m[4 + r] + p[2] * view.m[8 + r] + view.m[12 + r];
    EXPECT_NEAR(v[0], 0.0f, 1e-2f) << std::hex << c.face;
    EXPECT_NEAR(v[1], 0.0f, 1e-2f) << std::hex << c.face;
    EXPECT_NEAR(v[2], 10.0f, 1e-2f) << std::hex << c.face;
    // A point above the eye along the face's up lies straight up in view.
    for (int k = 0; k < 3; ++k) p[k] = eye[k] + 10.0f * c.up[k];
    for (int r = 0; r < 3; ++r) v[r] = p[0] * view.m[r] + p[1] * view.m[4 + r] + p[2] * view.m[8 + r] + view.m[12 + r];
    EXPECT_NEAR(v[0], 0.0f, 1e-2f) << std::hex << c.face;
    EXPECT_NEAR(v[1], 10.0f, 1e-2f) << std::hex << c.face;
    EXPECT_NEAR(v[2], 0.0f, 1e-2f) << std::hex << c.face;
  }
}

}  // namespace
}  // namespace hlx
