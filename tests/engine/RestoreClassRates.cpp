// Every test starts from the class-wide rates the process started with: a
// test that sets them for its own filters, oscillators or smoothers leaves
// nothing behind for the tests after it, whatever order they run in.
#include <gtest/gtest.h>

#include "engine/CParamSmooth.h"
#include "engine/Filter.h"
#include "engine/MultiLFO.h"

namespace {

class RestoreClassRates : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    mFilter = Filter::mSampleRate;
    mLFO = MultiLFO::mSampleRate;
    mSmooth = CParamSmooth::ParamSmoothSRscale;
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    Filter::mSampleRate = mFilter;
    MultiLFO::mSampleRate = mLFO;
    CParamSmooth::ParamSmoothSRscale = mSmooth;
  }
  double mFilter = 0.0, mLFO = 0.0, mSmooth = 0.0;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new RestoreClassRates);
  return true;
}();

}  // namespace
