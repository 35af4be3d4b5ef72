#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/WDL_Mutex.h"

namespace {

bool TryFromOtherThread(WDL_Mutex& m) {
  bool got = false;
  std::thread t([&] {
    got = m.TryEnter();
    if (got) m.Leave();
  });
  t.join();
  return got;
}

TEST(WDLMutex, RecursionCountsDepthAndUnlocksAtTheOutermostLeave) {
  WDL_Mutex m;
  EXPECT_EQ(m.Depth(), -1);
  m.Enter();
  EXPECT_TRUE(m.IsOwnedByCaller());
  EXPECT_EQ(m.Depth(), 0);
  m.Enter();
  EXPECT_TRUE(m.TryEnter());
  EXPECT_EQ(m.Depth(), 2);
  m.Leave();
  m.Leave();
  EXPECT_FALSE(TryFromOtherThread(m));  // still held at depth 0
  m.Leave();
  EXPECT_FALSE(m.IsOwnedByCaller());
  EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(WDLMutex, OtherThreadsNeitherOwnNorRelease) {
  WDL_Mutex m;
  m.Enter();
  std::thread t([&] {
    EXPECT_FALSE(m.IsOwnedByCaller());
    EXPECT_FALSE(m.TryEnter());
    m.Leave();  // not the owner: ignored
  });
  t.join();
  EXPECT_TRUE(m.IsOwnedByCaller());
  EXPECT_FALSE(TryFromOtherThread(m));
  m.Leave();
  m.Leave();  // one more than entered: ignored
  EXPECT_TRUE(TryFromOtherThread(m));
}

TEST(WDLMutex, ExcludesAcrossThreadsWithNesting) {
  WDL_Mutex m;
  int counter = 0;  // plain: the mutex alone protects it
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 5000; ++i) {
        WDL_MutexLock outer(&m);
        WDL_MutexLock inner(&m);
        ++counter;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 20000);
}

// A plug-in without a lock hands the helper a null mutex: the scope neither
// crashes on it nor takes or leaves any other mutex.
TEST(WDLMutex, LockHelperAcceptsNull) {
  WDL_Mutex m;
  {
    WDL_MutexLock none(nullptr);
    EXPECT_EQ(m.Depth(), -1);
    WDL_MutexLock held(&m);
    WDL_MutexLock nested(nullptr);
    EXPECT_EQ(m.Depth(), 0);
  }
  EXPECT_EQ(m.Depth(), -1);
  EXPECT_TRUE(TryFromOtherThread(m));
}

}  // namespace
