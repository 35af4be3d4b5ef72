/*
 * Checks a growable byte buffer through the positions its calls return: writes give the new size
 * and reads give the position after the read, so results can be chained. Bad reads must give -1
 * and leave the destination alone, and bad writes must give 0 and leave the size alone.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "framework/ByteChunk.h"

namespace {

TEST(ByteChunk, PutAndGetRoundTrip) {
  ByteChunk c;
  const int32_t n = -7;
  const double d = 0.1;
  // The sizes add up without padding: 4, then 4 + 3 = 7, then 7 + 8 = 15.
  EXPECT_EQ(c.Put(&n), 4);
  EXPECT_EQ(c.PutBytes("abc", 3), 7);
  EXPECT_EQ(c.Put(&d), 15);
  EXPECT_EQ(c.Size(), 15);

  int32_t n2 = 0;
  double d2 = 0;
  char s[3];
  EXPECT_EQ(c.Get(&n2, 0), 4);
  EXPECT_EQ(c.GetBytes(s, 3, 4), 7);
  EXPECT_EQ(c.Get(&d2, 7), 15);  // unaligned position
  EXPECT_EQ(n2, -7);
  EXPECT_EQ(std::memcmp(s, "abc", 3), 0);
  EXPECT_EQ(d2, 0.1);
}

TEST(ByteChunk, ReadsOutsideFailAndTouchNothing) {
  ByteChunk c;
  const double d = 1.5;
  c.Put(&d);
  c.Put(&d);  // 16 bytes
  struct Case { int startPos; int size; int result; };
  // Start 16 with size 0 is the end itself and passes, while 17 fails. The INT_MAX rows would
  // overflow if start and size were added as ints.
  const Case cases[] = {
      {0, 16, 16},  {8, 8, 16},        {9, 8, -1},          {16, 0, 16},       {17, 0, -1},
      {-1, 8, -1},  {INT_MIN, 8, -1},  {INT_MAX, 8, -1},    {8, INT_MAX, -1},  {INT_MAX, INT_MAX, -1},
      {0, -1, -1},  {0, INT_MIN, -1},
  };
  for (const Case& k : cases) {
    uint8_t buf[32];
    std::memset(buf, 0xAB, sizeof buf);
    EXPECT_EQ(c.GetBytes(buf, k.size, k.startPos), k.result)
        << "start " << k.startPos << " size " << k.size;
    if (k.result < 0) {
      for (uint8_t b : buf) ASSERT_EQ(b, 0xAB);
    }
  }
  double out = 42.0;
  EXPECT_EQ(c.Get(&out, 9), -1);
  EXPECT_EQ(out, 42.0);
  EXPECT_EQ(c.Get(&out, -8), -1);
  EXPECT_EQ(out, 42.0);

  ByteChunk empty;
  EXPECT_EQ(empty.Get(&out, 0), -1);
  EXPECT_EQ(empty.GetBytes(), nullptr);
}

TEST(ByteChunk, BadWritesFail) {
  ByteChunk c;
  EXPECT_EQ(c.PutBytes(nullptr, 4), 0);
  EXPECT_EQ(c.PutBytes("x", -1), 0);
  EXPECT_EQ(c.Size(), 0);
  c.PutBytes("ab", 2);
  EXPECT_EQ(c.PutBytes("x", INT_MAX), 0);  // the size would not fit an int
  EXPECT_EQ(c.Size(), 2);
}

TEST(ByteChunk, StringsChunksResizeClear) {
  ByteChunk c;
  // A string is stored as a 4-byte length and its characters with no terminator: 4 + 7 = 11.
  EXPECT_EQ(c.PutStr("default"), 11);
  int32_t len = 0;
  EXPECT_EQ(c.Get(&len, 0), 4);
  EXPECT_EQ(len, 7);
  EXPECT_EQ(std::memcmp(c.GetBytes() + 4, "default", 7), 0);

  ByteChunk d;
  d.PutChunk(&c);
  // Source and destination are one buffer here, so growing it must not lose the bytes still to be
  // copied.
  d.PutChunk(&d);  // appending itself doubles it
  EXPECT_EQ(d.Size(), 22);
  EXPECT_EQ(std::memcmp(d.GetBytes() + 11, c.GetBytes(), 11), 0);

  d.Resize(30);
  EXPECT_EQ(d.Size(), 30);
  EXPECT_EQ(d.GetBytes()[29], 0);
  d.Resize(-5);
  EXPECT_EQ(d.Size(), 0);
  c.Clear();
  EXPECT_EQ(c.Size(), 0);
}

}  // namespace
