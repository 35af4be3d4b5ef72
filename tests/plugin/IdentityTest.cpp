// A freshly opened instance, as a host sees it through the component entry:
// its identity, its channel configurations, no latency, 58 parameters at their
// defaults, and the state of the object right after construction.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugin/RUZERUvodo.h"
#include "tests/plugin/PlugHarness.h"

namespace {

constexpr auto Call = ruztest::CallEntry;

class Opened : public ::testing::Test {
protected:
  void SetUp() override {
    ruztest::UseTemporaryAppSupport();
    ASSERT_EQ(Call(nullptr, kCompOpenSelect, {reinterpret_cast<intptr_t>(&mStorage)}), kCompNoErr);
    ASSERT_NE(mStorage, nullptr);
  }
  void TearDown() override {
    if (mStorage) Call(mStorage, kCompCloseSelect, {});
  }
  RUZERUvodo& Plug() { return *static_cast<RUZERUvodo*>(static_cast<IPlugAU*>(mStorage)); }
  void* mStorage = nullptr;
};

TEST_F(Opened, ReportsItsIdentity) {
  RuzPluginInfo info{};
  ASSERT_EQ(Call(mStorage, kCompGetInfoSelect, {reinterpret_cast<intptr_t>(&info)}), kCompNoErr);
  EXPECT_STREQ(info.effectName, "RUZERUvodo");
  EXPECT_STREQ(info.productName, "");
  EXPECT_STREQ(info.makerName, "vkr-audio");
  EXPECT_STREQ(info.channelIO, "1-1 2-2");
  EXPECT_EQ(info.version, 0x00030001);
  EXPECT_EQ(info.uniqueID, RUZ_FOURCC('Z', 'O', 'r', 'u'));
  EXPECT_EQ(info.makerID, RUZ_FOURCC('R', 'A', 'V', 'u'));
  EXPECT_EQ(info.latency, 0);
  EXPECT_EQ(info.numParams, 58);
  EXPECT_EQ(info.doesMidi, 0);
  EXPECT_EQ(info.stateAsChunk, 1);
  EXPECT_EQ(info.isInstrument, 0);
  EXPECT_EQ(Plug().GetInstanceInfo().mCocoaViewFactoryClassName, "RUZERUvodo_View");
  // Mono to mono and stereo to stereo only.
  EXPECT_EQ(Call(mStorage, kCompSetChannelsSelect, {1, 1}), kCompNoErr);
  EXPECT_EQ(Call(mStorage, kCompSetChannelsSelect, {2, 2}), kCompNoErr);
  EXPECT_EQ(Call(mStorage, kCompSetChannelsSelect, {1, 2}), kCompErrFormatNotSupported);
}

TEST_F(Opened, EveryParameterStartsAtItsDefault) {
  for (int i = 0; i < kNumParams; ++i) {
    RuzParamInfo pi{};
    ASSERT_EQ(Call(mStorage, kCompGetParamInfoSelect, {i, reinterpret_cast<intptr_t>(&pi)}), kCompNoErr) << i;
    float value = -1.0f;
    ASSERT_EQ(Call(mStorage, kCompGetParameterSelect, {i, reinterpret_cast<intptr_t>(&value)}), kCompNoErr) << i;
    EXPECT_EQ(value, static_cast<float>(pi.defaultValue)) << pi.name;
  }
}

TEST_F(Opened, HoldsItsConstructionState) {
  RUZERUvodo& p = Plug();
  EXPECT_STREQ(p.mValueTextBuf, " ");
  EXPECT_STREQ(p.mPresetName.Get(), "default");
  EXPECT_EQ(p.mCurrentPreset, 0);
  EXPECT_EQ(p.mLastTouchedParam, 0);
  EXPECT_EQ(p.mFileType, 8);
  EXPECT_EQ(p.mDirType, 4);
  EXPECT_EQ(p.mTextSize, 12);
  EXPECT_EQ(p.mPathSeparator, "/");
  EXPECT_TRUE(p.mBuffersAllocated);
  EXPECT_TRUE(p.FadeOutPending());  // the first block starts at silence and fades in
  EXPECT_EQ(p.mCurrentSampleRate.load(), 44100.0);
  EXPECT_EQ(p.mSRRatio.load(), 1.0);
  EXPECT_EQ(p.mTempo.load(), 120.0);
  // The preset folders lie under the computer-wide Application Support folder.
  const std::string root = p.mPresetRoot;
  ASSERT_GE(root.size(), std::strlen("/vkr-audio/Quovan+/Presets"));
  EXPECT_EQ(root.substr(root.size() - std::strlen("/vkr-audio/Quovan+/Presets")), "/vkr-audio/Quovan+/Presets");
  EXPECT_EQ(p.mUserPresetDir, root + "/User Presets");
  // The change handler has run for the defaults.
  EXPECT_EQ(p.mPan1L.load(), 1.0);
  EXPECT_EQ(p.mLevel1.load(), 1.0);
  EXPECT_EQ(p.mLevel2.load(), 0.0);
}

}  // namespace
