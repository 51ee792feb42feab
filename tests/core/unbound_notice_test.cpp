// The stand-in hosts' notice: said once per unbound stretch, again after a
// bind rearms it, and the bound service chosen over the stand-in.
#include <gtest/gtest.h>

#include "core/diag/UnboundNotice.h"
#include "tests/support/DiagnosticCapture.h"

namespace hlx::test {
namespace {

class NoticeService {
 public:
  virtual ~NoticeService() = default;
  virtual int Answer() = 0;
};

class NoticeStandIn final : public NoticeService {
 public:
  int Answer() override {
    notice.Say();
    return 0;
  }
  void Rearm() { notice.Rearm(); }
  UnboundNotice notice{__FILE__, __LINE__, "service is not bound yet: 100% of answers are 0"};
};

class NoticeBound final : public NoticeService {
 public:
  int Answer() override { return 7; }
};

TEST(UnboundNotice, SaysItsTextOnceUntilRearmed) {
  DiagnosticCapture capture;
  NoticeStandIn standIn;
  EXPECT_EQ(standIn.Answer(), 0);
  EXPECT_EQ(standIn.Answer(), 0);
  ASSERT_EQ(capture.lines.size(), 1u);
  EXPECT_EQ(capture.lines[0], "service is not bound yet: 100% of answers are 0") << "the text is not a format";
  standIn.Rearm();
  standIn.Answer();
  EXPECT_EQ(capture.Count("not bound yet"), 2u);
}

TEST(UnboundNotice, TheBoundServiceIsChosenAndRearmsTheStandIn) {
  DiagnosticCapture capture;
  NoticeStandIn standIn;
  NoticeBound bound;
  EXPECT_EQ(BoundOrStandIn<NoticeService>(nullptr, standIn).Answer(), 0);
  EXPECT_EQ(BoundOrStandIn<NoticeService>(&bound, standIn).Answer(), 7);
  EXPECT_EQ(capture.Count("not bound yet"), 1u);
  // Unbound again after a bind: the stand-in says so again.
  EXPECT_EQ(BoundOrStandIn<NoticeService>(nullptr, standIn).Answer(), 0);
  EXPECT_EQ(capture.Count("not bound yet"), 2u);
}

}  // namespace
}  // namespace hlx::test
