#include "editor/RUZERUvodo_ctrls.h"

#include <cmath>

#include "framework/graphics/IGraphics.h"

IParamPopupMenu::IParamPopupMenu(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap)
    : ISwitchPopUpControl(pPlug, x, y, paramIdx, pBitmap), mParam(paramIdx) {
  DisablePrompt(false);
}

void IInvPURemote::OnMouseDown(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  if (!mPopup) return;
  IPlugBase* plug = mPopup->GetPlug();
  const int i = mPopup->mParam;
  mPopup->DisablePrompt(false);
  if (plug) plug->BeginInformHostOfParamChange(i);
  mPopup->PromptUserInput();
  mPopup->SetDirty(true);  // the chosen or unchanged value runs the handler once more
  if (plug) {
    plug->InformHostOfParamChange(i, mPopup->GetValue());
    plug->EndInformHostOfParamChange(i);
  }
}

IKnobMultiControlNoText::IKnobMultiControlNoText(IPlugBase* pPlug, IRECT rect, int paramIdx, IBitmap* pBitmap,
                                                 Relaxed<int>* pLastTouched, EDirection direction)
    : IKnobControl(pPlug, rect, paramIdx, direction, direction == kVertical ? 2.0 : 1.0),
      mTextRect(rect.L, rect.B - 20, rect.R, rect.B),
      mBitmap(pBitmap ? *pBitmap : IBitmap()),
      mLastTouched(pLastTouched) {
  const int n = mBitmap.N > 0 ? mBitmap.N : 1;
  mImageRect = IRECT(rect.L, rect.T, rect.L + mBitmap.W, rect.T + mBitmap.H / n);
}

void IKnobMultiControlNoText::OnMouseDown(int x, int y, IMouseMod* pMod) {
  if (mLastTouched) mLastTouched->store(mParamIdx);
  if (mTextRect.Contains(x, y)) return;
  OnMouseDrag(x, y, 0, 0, pMod);  // a step of zero: the current value goes to the plug-in
}

void IKnobMultiControlNoText::OnMouseDblClick(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  const double def = mDefaultValue.load();
  if (def < 0.0) return;  // never received a value from the plug-in
  mValue.store(def);
  SetDirty(true);
}

bool IKnobMultiControlNoText::SetSteps(double steps, double exponent) {
  const bool changed = mSteps.load() != steps || mExponent.load() != exponent;
  mExponent.store(exponent);
  mSteps.store(steps);
  return changed;
}

int IKnobMultiControlNoText::FrameOf(double v, int nFrames, double steps, double exponent) {
  if (nFrames < 1) return 1;
  if (!(v >= 0.0)) v = 0.0;  // negative or NaN
  if (v > 1.0) v = 1.0;
  double i;
  if (steps >= 1.0 && nFrames > steps) {
    // The positions of the step boundaries come back through pow a hair low
    // (Size 82 would draw the step below it); the margin keeps them on their step.
    const double k = std::floor(std::pow(v, exponent) * steps + 1e-9);
    i = std::trunc((nFrames - 1) * k / steps);
  } else {
    i = std::trunc((nFrames - 1) * v + 0.5);
  }
  if (!(i >= 0.0)) return 1;
  if (i >= nFrames) return nFrames;
  return static_cast<int>(i) + 1;
}

bool IKnobMultiControlNoText::Draw(IGraphics* pGraphics) {
  const int frame = FrameOf(mValue.load(), mBitmap.N, mSteps.load(), mExponent.load());
  pGraphics->DrawBitmap(&mBitmap, &mImageRect, frame, &mBlend);
  return true;
}
