#include "core/text/String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace hlx {
namespace {

TEST(String, EmptyStringSharesOneTerminator) {
  String a;
  HeapString b;
  EXPECT_EQ(a.Length(), 0u);
  EXPECT_EQ(a.Capacity(), 0u);
  EXPECT_EQ(a.CStr()[0], 0);
  EXPECT_EQ(a.Data(), b.Data());
  a.Reserve(0);
  EXPECT_EQ(a.Data(), gSharedEmptyString);
  String fromEmpty("");
  EXPECT_EQ(fromEmpty.Data(), gSharedEmptyString);
}

TEST(String, CapacityGrowthOneCharacterAtATime) {
  String s;
  const uint64_t expected[] = {8, 8, 8, 8, 8, 8, 8, 8, 9, 18, 18};
  for (uint64_t want : expected) {
    s.PushBack('x');
    EXPECT_EQ(s.Capacity(), want) << "length " << s.Length();
  }
  String bulk;
  bulk.AppendCString("01234567890123456789");
  EXPECT_EQ(bulk.Capacity(), 20u);
}

TEST(String, ReserveResizeAndErase) {
  String s("abcdef");
  s.Reserve(3);
  EXPECT_EQ(s.View(), "abc");
  EXPECT_EQ(s.Capacity(), 3u);

  String t;
  t.Reserve(16);
  t.AppendCString("hello");
  EXPECT_EQ(t.Capacity(), 16u);
  t.Reserve(-1);
  EXPECT_EQ(t.Capacity(), 5u);
  EXPECT_EQ(t.View(), "hello");
  t.Reserve(0);
  EXPECT_EQ(t.Data(), gSharedEmptyString);

  String r("abc");
  r.Resize(6);
  EXPECT_EQ(r.Length(), 6u);
  EXPECT_EQ(std::memcmp(r.Data(), "abc\0\0\0", 7), 0);

  String e("abcdef");
  e.EraseTail(1, 3);
  EXPECT_EQ(e.View(), "adef");
  EXPECT_EQ(e.CStr()[4], 0);
}

TEST(String, AssignAndAppendOverlapping) {
  HeapString s("abc");
  s.Append(s.begin(), s.end());  // the range lies in the storage that grows
  EXPECT_EQ(s.View(), "abcabc");
  s.AssignCString("xy");
  EXPECT_EQ(s.View(), "xy");
  s.AssignCString("a longer text");
  EXPECT_EQ(s.View(), "a longer text");
}

TEST(String, FormatFitsGrowsAndAppends) {
  String s;
  s.Format("%s", std::string(300, 'q').c_str());
  EXPECT_EQ(s.View(), std::string(300, 'q'));
  s.Format("%d-%s", 42, "x");
  EXPECT_EQ(s.View(), "42-x");
  s.AppendFormat("/%03d", 7);
  EXPECT_EQ(s.View(), "42-x/007");
  HeapString f = StringFromFormat("%s=%d", "key", 12345);
  EXPECT_EQ(f.View(), "key=12345");
  EXPECT_EQ(StringConcat("ab", String("cd")).View(), "abcd");
  EXPECT_EQ(StringConcatCString(String("ab"), "cd").View(), "abcd");
  EXPECT_EQ(MakeImgTag(12).View(), "<img=12>");
}

// A conversion the formatter cannot do (a lone surrogate in the C locale)
// leaves the text as it was after the retries give up.
TEST(String, FormatterErrorLeavesTheText) {
  const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
  HeapString s("keep");
  s.AppendFormat("%ls", bad);
  EXPECT_EQ(s.View(), "keep");
  String empty;
  empty.AppendFormat("%ls", bad);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.CStr()[0], 0);
}

TEST(String, CompareAndSearch) {
  struct CompareCase {
    const char* a;
    const char* b;
    int sign;
  };
  const CompareCase compares[] = {{"ab", "abc", -1}, {"abc", "ab", 1}, {"abc", "abc", 0}, {"abd", "abc", 1}};
  for (const CompareCase& c : compares) {
    int r = CompareStrings(c.a, c.a + std::strlen(c.a), c.b, c.b + std::strlen(c.b));
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
  String abc("abc");
  EXPECT_TRUE(abc.Equals("abc"));
  EXPECT_FALSE(abc.Equals("ab"));
  EXPECT_EQ(abc.Find("", 3, 0), 3);
  EXPECT_EQ(abc.Find("", 4, 0), -1);
  EXPECT_EQ(abc.Find("bc", 0, 2), 1);
  EXPECT_EQ(abc.Find("bc", 2, 2), -1);
  EXPECT_EQ(String("ab\tc").FindFirstOf(" \t", 0), 2);
  EXPECT_EQ(abc.FindFirstOf(" \t", 0), -1);
  const char* padded = "ab  ";
  EXPECT_EQ(StringBase::FindLastNotOf(padded, padded + 4, " ", 1), 1);
  EXPECT_EQ(StringBase::FindLastNotOf(padded, padded + 4, "", 0), 3);
  EXPECT_EQ(StringBase::FindLastNotOf(padded, padded, " ", 1), -1);
}

TEST(String, FormatInteger) {
  struct Case {
    int64_t value;
    int base;
    const char* text;
  };
  const Case cases[] = {{-255, 16, "-FF"}, {0, 10, "0"}, {1234567, 10, "1234567"},
                        {INT64_MIN, 10, "-9223372036854775808"}, {35, 36, "Z"},
                        {INT64_MIN, 2, ""} /* 64 digits do not fit */, {5, 1, ""}};
  for (const Case& c : cases) {
    char buffer[32];
    uint32_t count = sizeof buffer;
    const char* text = FormatInteger(buffer, count, c.value, c.base);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(count, std::strlen(c.text));
  }
}

// A string made on a worker is dropped on the main thread: its storage must
// come from pools any thread may free into.
TEST(String, MadeOnOneThreadFreedOnAnother) {
  String made;
  std::thread worker([&made] {
    String local;
    for (int i = 0; i < 100; ++i) local.AppendFormat("%d,", i);
    made = std::move(local);
  });
  worker.join();
  EXPECT_EQ(made.Find("99,", 0, 3), static_cast<int64_t>(made.Length() - 3));
  made.Free();
  EXPECT_TRUE(made.IsEmpty());
}

TEST(PathString, InlineUntil255ThenHeap) {
  PathString p;
  EXPECT_TRUE(p.IsInline());
  EXPECT_EQ(p.Capacity(), 255u);
  for (int i = 0; i < 255; ++i) p.PushBack('a');
  EXPECT_TRUE(p.IsInline());
  p.PushBack('b');
  EXPECT_FALSE(p.IsInline());
  EXPECT_EQ(p.Capacity(), 510u);
  EXPECT_EQ(p.Length(), 256u);
  EXPECT_EQ(p[255], 'b');
  p.Free();  // returns the heap block only; the sanitizer build catches a wrong free
  EXPECT_TRUE(p.IsInline());
  EXPECT_EQ(p.Length(), 0u);

  PathString q("/tmp");
  q.AppendFormat("/%s-%d", "file", 3);
  EXPECT_EQ(q.View(), "/tmp/file-3");
  q.Reserve(10);
  EXPECT_TRUE(q.IsInline());
  q.Reserve(400);
  EXPECT_FALSE(q.IsInline());
  EXPECT_EQ(q.Capacity(), 400u);
  EXPECT_EQ(q.View(), "/tmp/file-3");
}

}  // namespace
}  // namespace hlx
