/*
 * Pins down the conventions of the vector, quaternion, matrix and camera code: right-handed
 * rotations, row vectors multiplied from the left, translation in the last row, and a view space
 * that looks along +Z with clip depth from -1 to 1. Rotations are checked on single axes and then
 * by comparing the quaternion and matrix routes on arbitrary angles. Inverses are checked by
 * multiplying back to the identity, and the camera tests build on the same matrix product.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/math/CameraMatrices.h"
#include "core/math/Matrix.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

namespace hlx {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kEps = 1e-5f;

void ExpectNear(const Vector3& v, float x, float y, float z, float eps = kEps) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

void ExpectNear(const Quaternion& q, float x, float y, float z, float w) {
  EXPECT_NEAR(q.x, x, kEps);
  EXPECT_NEAR(q.y, y, kEps);
  EXPECT_NEAR(q.z, z, kEps);
  EXPECT_NEAR(q.w, w, kEps);
}

TEST(MathVector, FromEulerRotatesTheXAxis) {
  struct Case {
    // Radians about Y, X and Z in that order of arguments; the roll is applied first and the yaw
    // last.
    float yaw, pitch, roll;
    Vector3 expected;
  };
  const Case cases[] = {
      {0, 0, kPi / 2, {0, 1, 0}},   // roll about Z: X turns into Y
      {kPi / 2, 0, 0, {0, 0, -1}},  // yaw about Y: X turns into -Z
      {0, kPi / 2, 0, {1, 0, 0}},   // pitch about X leaves X alone
      {kPi / 2, 0, kPi / 2, {0, 1, 0}},  // roll first (X to Y), then yaw keeps Y
  };
  for (const Case& c : cases) {
    Vector3 v{1, 0, 0};
    v.Rotate(Quaternion::FromEuler(c.yaw, c.pitch, c.roll));
    ExpectNear(v, c.expected.x, c.expected.y, c.expected.z);
  }
  // Pitch turns +Y towards +Z (right-handed about X).
  Vector3 y{0, 1, 0};
  y.Rotate(Quaternion::FromEuler(0, kPi / 2, 0));
  ExpectNear(y, 0, 0, 1);
}

TEST(MathVector, QuaternionToMatrix3IsRowMajor) {
  float m[9];
  Quaternion::ToMatrix3(m, Quaternion{});
  // Indices 0, 4 and 8 are the diagonal of a 3 by 3 matrix stored in nine floats.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], (i % 4 == 0) ? 1.0f : 0.0f) << i;
  // A quarter turn about the vertical axis: the first row is the turned x axis.
  const float h = std::sin(kPi / 4), c = std::cos(kPi / 4);
  // Order x, y, z, w. A quaternion holds the half angle, so a quarter turn uses the sine and
  // cosine of pi / 4.
  const float q[4] = {0.0f, h, 0.0f, c};
  Quaternion::ToMatrix3(m, q);
  const float expected[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], kEps) << i;
}

TEST(MathVector, AxisRotationMatricesAgreeWithQuaternions) {
  // The vector stands on the left, so each row of the matrix is the image of one axis. Transposed
  // matrices would turn the other way and flip the signs here.
  ExpectNear(Vector3{1, 0, 0}.MultiplyMatrix3(Matrix3::RotationZ(kPi / 2)), 0, 1, 0);
  ExpectNear(Vector3{0, 1, 0}.MultiplyMatrix3(Matrix3::RotationX(kPi / 2)), 0, 0, 1);
  ExpectNear(Vector3{0, 0, 1}.MultiplyMatrix3(Matrix3::RotationY(kPi / 2)), 1, 0, 0);

  // The matrix of a quaternion turns vectors the way the quaternion does.
  const Quaternion q = Quaternion::FromEuler(0.3f, -1.1f, 2.0f);
  const Matrix3 m = Matrix3::FromQuaternion(q);
  const Vector3 p{0.5f, -2.0f, 3.0f};
  Vector3 rotated = p;
  rotated.Rotate(q);
  const Vector3 byMatrix = p.MultiplyMatrix3(m);
  ExpectNear(byMatrix, rotated.x, rotated.y, rotated.z);
}

TEST(MathVector, QuaternionFromMatrix3TakesBothPaths) {
  ExpectNear(Quaternion::FromMatrix3(Matrix3{}), 0, 0, 0, 1);
  // Trace -1: the second path with i = 0.
  ExpectNear(Quaternion::FromMatrix3(Matrix3::RotationX(kPi)), 1, 0, 0, 0);
  // The half turns about Y and Z have the diagonals (-1, 1, -1) and (-1, -1, 1). The trace is
  // again -1, but the largest entry moves to the second and then the third place.
  ExpectNear(Quaternion::FromMatrix3(Matrix3::RotationY(kPi)), 0, 1, 0, 0);
  ExpectNear(Quaternion::FromMatrix3(Matrix3::RotationZ(kPi)), 0, 0, 1, 0);
  // Any rotation comes back to its quaternion (up to sign).
  const Quaternion q = Quaternion::FromEuler(2.5f, 0.4f, -2.9f);
  Quaternion back = Quaternion::FromMatrix3(Matrix3::FromQuaternion(q));
  // q and -q are the same rotation, so the result is compared after matching the sign of w.
  const float sign = back.w * q.w < 0 ? -1.0f : 1.0f;
  ExpectNear(back, sign * q.x, sign * q.y, sign * q.z, sign * q.w);
}

TEST(MathVector, QuaternionMultiply) {
  Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
  q.Multiply(Quaternion{0, 0, 0, 1});
  ExpectNear(q, 0.1f, 0.2f, 0.3f, 0.9f);
  // a (x) b applied to v is a (b v): b acts first.
  Quaternion ab = Quaternion::FromEuler(kPi / 2, 0, 0);
  // The roll takes X to Y, which the yaw leaves alone. In the other order the yaw would take X to
  // -Z and the roll would keep it there.
  ab.Multiply(Quaternion::FromEuler(0, 0, kPi / 2));
  Vector3 v{1, 0, 0};
  v.Rotate(ab);
  ExpectNear(v, 0, 1, 0);
}

TEST(MathVector, DoubleRotationAboutAxis) {
  Vector3d v{1, 0, 0};
  v.RotateInPlace(Quaterniond::FromAxisAngle({0, 0, 1}, std::numbers::pi / 2));
  // A bound of 1e-12 is out of reach for float, so a step done in single precision would fail
  // here.
  EXPECT_NEAR(v.x, 0, 1e-12);
  EXPECT_NEAR(v.y, 1, 1e-12);
  Vector3d out;
  Vector3d::Rotate(out, Vector3d{0, 0, 1}, Quaterniond::FromAxisAngle({0, 1, 0}, std::numbers::pi / 2));
  EXPECT_NEAR(out.x, 1, 1e-12);
  EXPECT_NEAR(out.z, 0, 1e-12);
}

TEST(MathVector, InverseLength) {
  // Zero length and NaN both answer 0 instead of infinity or NaN, so scaling by the result gives
  // no infinite factor. The other bounds are relative, one millionth of the expected value.
  EXPECT_EQ(Vector3::InverseLength({0, 0, 0}), 0.0f);
  EXPECT_EQ(Vector3::InverseLength({NAN, 0, 0}), 0.0f);
  EXPECT_NEAR(Vector3::InverseLength({3, 4, 0}), 0.2f, 0.2f * 1e-6f);
  EXPECT_NEAR(Vector3::InverseLength({0, 0, 1e-3f}), 1000.0f, 1000.0f * 1e-6f);
}

TEST(MathMatrix, MultiplyAppliesLeftFirstAndMayAlias) {
  const Matrix scale{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}};
  const Matrix move = Transform::Build(Matrix3{}, {1, 2, 3});
  Matrix r;
  // For the point (1, 1, 1): 1 * 2 + 1 = 3, 1 * 2 + 2 = 4, 1 * 2 + 3 = 5. Moving first would give
  // 4, 6 and 8.
  Matrix::Multiply(r, scale, move);  // scale, then move
  const float p[4] = {1, 1, 1, 1};
  float out[4];
  r.TransformVector4(p, out);
  EXPECT_FLOAT_EQ(out[0], 3);
  EXPECT_FLOAT_EQ(out[1], 4);
  EXPECT_FLOAT_EQ(out[2], 5);
  Matrix aliased = scale;
  // The output may be the left or, below, the right operand, so no element may be overwritten
  // while it is still needed.
  Matrix::Multiply(aliased, aliased, move);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(aliased.m[i], r.m[i]);
  // aliased already holds scale then move, so x is 1 * 2 * 2 + 1 = 5 and z is 4 + 3 = 7.
  Matrix::Multiply(aliased, scale, aliased);  // scale, scale, then move
  aliased.TransformVector4(p, out);
  EXPECT_FLOAT_EQ(out[0], 5);
  EXPECT_FLOAT_EQ(out[2], 7);
}

TEST(MathMatrix, InverseOfRandomAffineTimesItselfIsIdentity) {
  std::mt19937 rng(12345);
  // The fixed seed makes a failing matrix come up again on the next run. Scales from 0.25 to 4
  // keep the matrices well away from singular, where the 1e-5 bound would not hold.
  std::uniform_real_distribution<float> angle(-kPi, kPi), offset(-50, 50), scale(0.25f, 4.0f);
  for (int n = 0; n < 50; ++n) {
    Matrix3 r = Matrix3::FromQuaternion(Quaternion::FromEuler(angle(rng), angle(rng), angle(rng)));
    const float s[3] = {scale(rng), scale(rng), scale(rng)};
    // i / 3 is the row, so each row gets one factor. A rotation has determinant 1, which leaves
    // the product of the three factors as the determinant.
    for (int i = 0; i < 9; ++i) r.m[i] *= s[i / 3];
    const Matrix m = Transform::Build(r, {offset(rng), offset(rng), offset(rng)});
    Matrix inverse = m;
    float det = 0;
    inverse.Invert(&det);
    EXPECT_NEAR(det, s[0] * s[1] * s[2], 1e-3f * s[0] * s[1] * s[2]);
    Matrix product;
    Matrix::Multiply(product, inverse, m);
    for (int i = 0; i < 16; ++i) {
      ASSERT_NEAR(product.m[i], Matrix::kIdentity.m[i], 1e-5f) << "matrix " << n << " element " << i;
    }
  }
}

TEST(MathMatrix, InverseOfAGeneralMatrix) {
  // A projective matrix exercises the cofactors an affine one leaves at zero.
  const Matrix m{{2, 1, 0, 1, 0, 3, 1, 0, 1, 0, 4, 2, 1, 2, 0, 5}};
  Matrix inverse = m;
  float det = 0;
  inverse.Invert(&det);
  // Along the second row: 3 * 36 + 9 = 117.
  EXPECT_NEAR(det, 117.0f, 1e-3f);
  Matrix left, right;
  // Both orders are multiplied out, since this matrix has no zero column to hide a misplaced
  // cofactor.
  Matrix::Multiply(left, inverse, m);
  Matrix::Multiply(right, m, inverse);
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(left.m[i], Matrix::kIdentity.m[i], 1e-5f) << i;
    EXPECT_NEAR(right.m[i], Matrix::kIdentity.m[i], 1e-5f) << i;
  }
}

TEST(MathMatrix, InvertOfSingularMatrixLeavesItUnchanged) {
  // The second row is twice the first, so the determinant is exactly 0 in these small whole
  // numbers.
  Matrix m = Transform::Build(Matrix3{{1, 2, 3, 2, 4, 6, 0, 0, 1}}, {1, 1, 1});
  const Matrix before = m;
  // Starts at 7 so that the 0 below shows Invert wrote it even though it left the matrix alone.
  float det = 7;
  m.Invert(&det);
  EXPECT_EQ(det, 0.0f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], before.m[i]);
}

// Depth of a point on the view axis after the division by w; z must not be 0 under a perspective
// projection, where w equals z.
float DepthAfterDivide(const Matrix& p, float z) {
  const float in[4] = {0, 0, z, 1};
  float out[4];
  p.TransformVector4(in, out);
  return out[2] / out[3];
}

TEST(MathCamera, PerspectiveMapsNearAndFarToClipDepth) {
  CameraParameters params;
  params.fieldOfView = 1.2f;
  params.aspect = 16.0f / 9.0f;
  params.nearPlane = 0.5f;
  params.farPlane = 400.0f;
  CameraMatrices cam;
  cam.Compute(params);
  EXPECT_NEAR(DepthAfterDivide(cam.projection, 0.5f), -1.0f, kEps);
  EXPECT_NEAR(DepthAfterDivide(cam.projection, 400.0f), 1.0f, 1e-4f);
  EXPECT_EQ(cam.projection.At(2, 3), 1.0f);  // w = view-space z
  EXPECT_EQ(cam.projection.At(3, 3), 0.0f);
}

TEST(MathCamera, OrthographicMapsLeftAndRightToEdges) {
  CameraParameters params;
  params.orthographic = 1;
  params.left = -30;
  params.right = 10;
  params.bottom = 5;
  params.top = 25;
  params.nearPlane = 1;
  params.farPlane = 11;
  CameraMatrices cam;
  cam.Compute(params);
  // Two opposite corners of the view box and its centre: x is (-30 + 10) / 2 = -10, y is 15 and z
  // is 6. w stays 1, so no division is needed.
  const float points[3][4] = {{-30, 5, 1, 1}, {10, 25, 11, 1}, {-10, 15, 6, 1}};
  const float expected[3][3] = {{-1, -1, -1}, {1, 1, 1}, {0, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    float out[4];
    cam.projection.TransformVector4(points[i], out);
    EXPECT_NEAR(out[0], expected[i][0], kEps);
    EXPECT_NEAR(out[1], expected[i][1], kEps);
    EXPECT_NEAR(out[2], expected[i][2], kEps);
    EXPECT_EQ(out[3], 1.0f);
  }
}

TEST(MathCamera, ViewIsTheInverseOfThePlacement) {
  CameraParameters params;
  params.position = {1, 2, 3};
  CameraMatrices cam;
  cam.Compute(params);
  EXPECT_EQ(cam.position.z, 3.0f);
  // Without a turn the last row of the view is just the negated position.
  const float row3[4] = {-1, -2, -3, 1};
  for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(cam.view.At(3, j), row3[j]);

  // A turned camera: its placement times its view is the identity.
  params.orientation = Quaternion::FromEuler(0.7f, -0.3f, 0.2f);
  cam.Compute(params);
  const Matrix placement = Transform::Build(Matrix3::FromQuaternion(params.orientation), params.position);
  Matrix product;
  // Placement takes camera space to the world and the view takes it back, so the product in this
  // order is the identity.
  Matrix::Multiply(product, placement, cam.view);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], Matrix::kIdentity.m[i], kEps);
  Matrix expectedVp;
  Matrix::Multiply(expectedVp, cam.view, cam.projection);
  // Compared exactly: the stored matrix has to come from this same product, view first and
  // projection second.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(cam.viewProjection.m[i], expectedVp.m[i]);

  cam.Clear();
  // Clear leaves zeros, not the identity, so the matrices are unusable until the next Compute.
  for (float e : cam.view.m) EXPECT_EQ(e, 0.0f);
  EXPECT_EQ(cam.position.x, 0.0f);
}

}  // namespace
}  // namespace hlx
