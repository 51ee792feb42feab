// Parameter value encoding: the body bytes of each tag, and the refusal of
// values a byte cannot hold.
#include <gtest/gtest.h>

#include <vector>

#include "render/params/ParamValue.h"

namespace hlx::test {
namespace {

std::vector<uint8_t> Body(const ParamValue& value, uint64_t room, bool checked, bool* ok = nullptr) {
  ByteBuffer writer;
  writer.Resize(room);
  writer.SetPosition(0);
  const bool done = checked ? value.EncodeChecked(writer) : (value.Encode(writer), !writer.Failed());
  if (ok != nullptr) *ok = done;
  return std::vector<uint8_t>(writer.Data(), writer.Data() + writer.Position());
}

TEST(ParamValue, BodiesOfEachTag) {
  struct Case {
    ParamValue value;
    std::vector<uint8_t> body;
  };
  const Case cases[] = {
      {{2, 0, 0, 0, {}}, {0}},
      {{2, 0, 0, 0, {4, 5}}, {2, 4, 5}},
      {{0, 3, 20, 0, {7, 9}}, {3, 20, 2, 7, 9}},
      {{1, 6, 0, 200, {}}, {6, 200}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value.EncodedSize(), c.body.size());
    EXPECT_EQ(Body(c.value, 16, false), c.body);
    EXPECT_EQ(Body(c.value, 16, true), c.body);
  }
}

TEST(ParamValue, LowBytesAndTheCheckedRefusal) {
  const ParamValue example{0, 3, 20, 0, {7, 300}};
  // The plain encoding keeps the low byte, as the format has it.
  EXPECT_EQ(Body(example, 16, false), (std::vector<uint8_t>{3, 20, 2, 7, 44}));
  // The checked one refuses 300 and writes nothing.
  bool ok = true;
  EXPECT_TRUE(Body(example, 16, true, &ok).empty());
  EXPECT_FALSE(ok);
  struct Case {
    ParamValue value;
    bool fits;
  };
  const Case cases[] = {{{1, 255, 0, 0, {}}, true},  {{1, 0, 0, 256, {}}, false},  {{1, -1, 0, 0, {}}, false},
                        {{0, 1, -5, 0, {}}, false},  {{2, 0, 0, 0, std::vector<int32_t>(256, 1)}, false},
                        {{2, 0, 0, 0, std::vector<int32_t>(255, 1)}, true}};
  for (const Case& c : cases) EXPECT_EQ(c.value.FitsBytes(), c.fits);
  // Without room for the whole body: refused whole, or the plain writer fails instead of overrunning.
  const ParamValue two{2, 0, 0, 0, {1, 2, 3}};
  EXPECT_TRUE(Body(two, 3, true, &ok).empty());
  EXPECT_FALSE(ok);
  Body(two, 3, false, &ok);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace hlx::test
