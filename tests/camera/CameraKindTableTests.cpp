// What each kind of camera eye and focus answers for the operations it has
// nothing of its own for, next to those it has: a path-driven eye or focus
// leaves the caller's buffers alone and never hands the controller points to
// smooth; fixed and entity ones are not path driven and carry no path value.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/CameraEye.h"
#include "camera/CameraFocus.h"

namespace hlx {
namespace {

TEST(CameraEyeKinds, EachKindAnswersWhatItHas) {
  struct Case {
    std::string name;
    std::unique_ptr<CameraEye> eye;
    bool pathDriven;
    bool keepsPosition;   // SetCurrentPosition reaches GetCurrentPosition
    bool writesRecord;    // GetPositionRecord writes the level and position
    bool writesTarget;    // GetTargetPosition writes the target point
  };
  std::vector<Case> cases;
  cases.push_back({"fixed", std::make_unique<FixedCameraEye>(), false, true, true, true});
  cases.push_back({"entity", std::make_unique<EntityCameraEye>(), false, true, true, true});
  cases.push_back({"path", std::make_unique<PathCameraEye>(2, 1), true, false, false, false});
  const Vector3d point{1000.0, 200.0, 3000.0};
  for (Case& c : cases) {
    CameraEye& eye = *c.eye;
    EXPECT_EQ(eye.IsPathDriven(), c.pathDriven) << c.name;
    EXPECT_FALSE(eye.GetTargetEntity()) << c.name << ": no entity set";
    eye.SetCurrentPosition(point);
    Vector3d current{-1.0, -1.0, -1.0};
    eye.GetCurrentPosition(current);
    EXPECT_EQ(current.x == point.x && current.z == point.z, c.keepsPosition) << c.name;

    PositionRecord record;
    record.level = 77;
    record.x = -5.0f;
    eye.GetPositionRecord(record, 0);
    EXPECT_EQ(record.level != 77 || record.x != -5.0f, c.writesRecord) << c.name;

    Vector3d target{-7.0, -7.0, -7.0};
    eye.GetTargetPosition(target);
    EXPECT_EQ(target.x != -7.0, c.writesTarget) << c.name;

    int32_t angles[2] = {9, 9};
    if (c.name != "entity") {
      // Only the entity eye keeps a heading.
      EXPECT_EQ(eye.GetHeading(), 0.0) << c.name;
      EXPECT_EQ(eye.GetHeadingAndAngles(angles), 0.0) << c.name;
      EXPECT_EQ(eye.GetSnappedHeading(), 0.0) << c.name;
      Vector3d a, b, v;
      EyeMotionState motion{&a, &b, &v};
      if (c.pathDriven) { EXPECT_FALSE(eye.GetMotionState(motion, 1.0, 0, 0.02f)) << c.name; }
    }
    EXPECT_EQ(eye.GetPathValue(), 0.0) << c.name << ": no path node reached";
    std::vector<int32_t> events;
    EXPECT_FALSE(eye.TakeEvents(events)) << c.name;
    EXPECT_TRUE(events.empty()) << c.name;
    // Update moves only a path-driven eye, and this one has no path yet.
    eye.Update(Vector3d{10.0, 10.0, 10.0}, Vector3d{1.0, 1.0, 1.0}, 0.02f);
  }
}

TEST(CameraFocusKinds, EachKindAnswersWhatItHas) {
  struct Case {
    std::string name;
    std::unique_ptr<CameraFocus> focus;
    bool keepsPosition;
    bool writesRecord;
    bool writesTarget;
    bool smoothed;  // hands the controller points to smooth once active
  };
  std::vector<Case> cases;
  auto fixed = std::make_unique<FixedCameraFocus>();
  fixed->set = true;
  cases.push_back({"fixed", std::move(fixed), true, true, true, true});
  cases.push_back({"path", std::make_unique<PathCameraFocus>(2, 1), false, false, false, false});
  cases.push_back({"free", std::make_unique<FreeCameraFocus>(), true, true, true, false});
  cases.push_back({"linked path", std::make_unique<LinkedPathCameraFocus>(), false, false, false, false});
  const Vector3d point{1000.0, 200.0, 3000.0};
  for (Case& c : cases) {
    CameraFocus& focus = *c.focus;
    EXPECT_FALSE(focus.GetTargetEntity()) << c.name;
    focus.SetPosition(point);
    const Vector3d& at = focus.GetPositionRef();
    EXPECT_EQ(at.x == point.x && at.z == point.z, c.keepsPosition) << c.name;

    PositionRecord record;
    record.level = 77;
    record.x = -5.0f;
    focus.GetPositionRecord(record);
    EXPECT_EQ(record.level != 77 || record.x != -5.0f, c.writesRecord) << c.name;

    Vector3d target{-7.0, -7.0, -7.0};
    focus.GetTargetPoint(target);
    EXPECT_EQ(target.x != -7.0, c.writesTarget) << c.name;

    Vector3d a, b, t, v;
    FocusMotionState motion{&a, &b, &t, &v};
    EXPECT_EQ(focus.GetMotionState(motion), c.smoothed) << c.name;
    const Vector3d offset = focus.GetOffset();
    EXPECT_EQ(offset.x, 0.0) << c.name;
    EXPECT_EQ(focus.GetPathValue(), 0.0) << c.name;
    std::vector<int32_t> events;
    EXPECT_FALSE(focus.TakeEvents(events)) << c.name;
    focus.Update(Vector3d{10.0, 10.0, 10.0}, Vector3d{1.0, 1.0, 1.0}, 0.02f);
  }
}

}  // namespace
}  // namespace hlx
