/*
 * Turns mouse actions and pushes from the plug-in into a stored value and a dirty flag, and draws
 * controls from that value. User handlers write mValue first and then call SetDirty(true), which
 * clamps it and sends it to the plug-in; pushes from the plug-in use SetDirty(false) or set the
 * flag directly, so they are not echoed back. Draw later maps the value to a bitmap frame, or
 * copies the text out under its lock.
 */
#include "framework/graphics/IControl.h"

#include <cmath>
#include <cstring>

#include "framework/IPlugBase.h"
#include "framework/graphics/IGraphics.h"

IControl::IControl(IPlugBase* pPlug, IRECT rect, int paramIdx, IChannelBlend::EBlendMethod blendMethod)
    : mPlug(pPlug), mRECT(rect), mParamIdx(paramIdx), mBlend(blendMethod) {}

void IControl::OnMouseDown(int /*x*/, int /*y*/, IMouseMod* pMod) {
  if (pMod && pMod->R) PromptUserInput();
}

void IControl::OnMouseDblClick(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  const double def = mDefaultValue.load();
  if (def >= 0.0) {
    mValue.store(def);
    SetDirty(true);
  }
}

void IControl::SetValueFromPlug(double value) {
  // A negative default means that no value has been pushed yet.
  if (mDefaultValue.load() < 0.0) {
    // The first value the plug-in pushes, as it comes: it is also the default.
    mDefaultValue.store(value);
    mValue.store(value);
    // Release pairs with the acquire in IsDirty: a drawing thread that sees the flag also sees the
    // value stored before it.
    mDirty.store(true, std::memory_order_release);
  } else if (mValue.load() != value) {
    mValue.store(value);
    SetDirty(false);
    Redraw();
  }
}

void IControl::SetValueFromUserInput(double value) {
  if (mValue.load() != value) {
    mValue.store(value);
    SetDirty(true);
    Redraw();
  }
}

void IControl::Hide(bool hide) {
  mHide.store(hide, std::memory_order_relaxed);
  Redraw();
  SetDirty(false);
}

void IControl::GrayOut(bool gray) {
  mGrayed.store(gray, std::memory_order_relaxed);
  SetDirty(false);
}

void IControl::SetDirty(bool pushParamToPlug) {
  const double v = mValue.load();
  // NaN from a caller lands on 0 rather than reaching a frame index.
  const double bounded = std::isnan(v) ? 0.0 : BOUNDED(v, 0.0, 1.0);
  // NaN differs from every number, itself included, so this test also replaces a stored NaN by 0.
  if (bounded != v) mValue.store(bounded);
  mDirty.store(true, std::memory_order_release);
  if (pushParamToPlug && mPlug && mParamIdx >= 0) mPlug->SetParameterFromGUI(mParamIdx, bounded);
}

void IControl::SetClean() {
  // A pending Redraw request keeps mDirty set for one more pass and is used up here, so the
  // following pass can clear it.
  mDirty.store(mRedraw.exchange(false, std::memory_order_relaxed), std::memory_order_release);
}

void IControl::PromptUserInput() {
  if (mParamIdx < 0 || mDisablePrompt || !mPlug || !mGraphics) return;
  IParam* param = mPlug->GetParam(mParamIdx);
  if (!param || param->NDisplayTexts() <= 0) return;  // no text entry in this editor
  mGraphics->PromptUserInput(this, param, &mRECT);
  Redraw();
}

// ---- IBitmapControl ----

IBitmapControl::IBitmapControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                               IChannelBlend::EBlendMethod blendMethod)
    : IControl(pPlug, IRECT(x, y, pBitmap), paramIdx, blendMethod), mBitmap(pBitmap ? *pBitmap : IBitmap()) {}

int IBitmapControl::FrameOf(double value, int nFrames) {
  if (nFrames < 2) return 1;
  // Rounds to the nearest frame. With 4 frames, 0.5 gives 3 * 0.5 + 0.5 = 2.0 and so frame 3; 1.0
  // gives 3.5 and so frame 4.
  const double f = (nFrames - 1) * value + 0.5;
  if (!(f >= 0.0)) return 1;  // negative or NaN
  // Tested before the cast, because converting a double too large for int is undefined.
  if (f >= nFrames) return nFrames;
  const int i = static_cast<int>(f);
  return i >= nFrames ? nFrames : i + 1;
}

bool IBitmapControl::Draw(IGraphics* pGraphics) {
  const int frame = FrameOf(mValue.load(), mBitmap.N);
  return pGraphics->DrawBitmap(&mBitmap, &mRECT, frame, &mBlend);
}

// ---- ISwitchControl ----

void ISwitchControl::OnMouseDown(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  double v = mValue.load();
  if (mBitmap.N > 1) v += 1.0 / (mBitmap.N - 1);
  else v += 1.0;
  // The margin above 1 lets rounding errors of summed steps still reach the last frame. With 3
  // frames the values run 0, 0.5, 1 and then 1.5, which wraps to 0; with one frame they alternate
  // between 0 and 1.
  if (v > 1.001) v = 0.0;
  mValue.store(v);
  SetDirty(true);
}

// ---- ISwitchPopUpControl ----

ISwitchPopUpControl::ISwitchPopUpControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                                         IChannelBlend::EBlendMethod blendMethod)
    : ISwitchControl(pPlug, x, y, paramIdx, pBitmap, blendMethod) {
  // The base class starts with prompting disabled, which would make PromptUserInput return without
  // a menu.
  mDisablePrompt = false;
}

void ISwitchPopUpControl::OnMouseDown(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  PromptUserInput();
  // Runs after a dismissed menu too, and then sends the unchanged value again.
  SetDirty(true);
}

// ---- ISwitchFramesControl ----

ISwitchFramesControl::ISwitchFramesControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                                           bool imagesAreHorizontal, IChannelBlend::EBlendMethod blendMethod)
    : ISwitchControl(pPlug, x, y, paramIdx, pBitmap, blendMethod) {
  for (int i = 0; i < mBitmap.N; ++i)
    mRECTs.push_back(imagesAreHorizontal ? mRECT.SubRectHorizontal(mBitmap.N, i) : mRECT.SubRectVertical(mBitmap.N, i));
}

void ISwitchFramesControl::OnMouseDown(int x, int y, IMouseMod* /*pMod*/) {
  const int n = static_cast<int>(mRECTs.size());
  for (int i = 0; i < n; ++i) {
    if (mRECTs[static_cast<size_t>(i)].Contains(x, y)) {
      // The inverse of FrameOf: band 2 of 5 stores 2 / 4 = 0.5, which draws as frame 3, the third
      // band counted from 1.
      mValue.store(n > 1 ? static_cast<double>(i) / (n - 1) : 0.0);
      break;
    }
  }
  SetDirty(true);
}

// ---- IInvisibleSwitchControl ----

IInvisibleSwitchControl::IInvisibleSwitchControl(IPlugBase* pPlug, IRECT rect, int paramIdx)
    : IControl(pPlug, rect, paramIdx, IChannelBlend::kBlendClobber) {}

void IInvisibleSwitchControl::OnMouseDown(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {
  mValue.store(mValue.load() < 0.5 ? 1.0 : 0.0);
  SetDirty(true);
}

// ---- IKnobControl ----

void IKnobControl::OnMouseDrag(int /*x*/, int /*y*/, int dX, int dY, IMouseMod* pMod) {
  double gearing = mGearing;
  if (pMod && (pMod->C || pMod->S)) gearing *= 10.0;
  double v = mValue.load();
  // T - B is the negative height, so dragging up raises the value: 40 pixels up on a 100-pixel
  // control with gearing 4 add -40 / -100 / 4 = 0.1, or 0.01 with Ctrl or Shift. SetDirty clamps
  // the sum afterwards.
  if (mDirection == kVertical) v += static_cast<double>(dY) / static_cast<double>(mRECT.T - mRECT.B) / gearing;
  else v += static_cast<double>(dX) / static_cast<double>(mRECT.R - mRECT.L) / gearing;
  mValue.store(v);
  SetDirty(true);
}

void IKnobControl::OnMouseWheel(int /*x*/, int /*y*/, IMouseMod* pMod, int d) {
  const double step = (pMod && (pMod->C || pMod->S)) ? 0.001 : 0.01;
  mValue.store(mValue.load() + step * d);
  SetDirty(true);
}

// ---- ITextControl ----

namespace {

// Copies at most size - 1 bytes, never splitting a UTF-8 sequence.
void CopyText(char* dst, int size, const char* src) {
  if (size <= 0) return;
  if (!src) src = "";
  int n = static_cast<int>(strnlen(src, static_cast<size_t>(size)));
  // The text and its terminator do not both fit. For "abé" (4 bytes) and size 4, n starts at 3, on
  // the second byte of "é", and steps back to 2, so "ab" is kept.
  if (n >= size) {
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dst, src, static_cast<size_t>(n));
  dst[n] = '\0';
}

}  // namespace

ITextControl::ITextControl(IPlugBase* pPlug, IRECT rect, IText* pText, const char* str)
    : IControl(pPlug, rect), mText(pText ? *pText : IText()) {
  CopyText(mStr, kMaxText, str);
}

void ITextControl::SetTextFromPlug(const char* str) {
  char next[kMaxText];
  CopyText(next, kMaxText, str);
  // The new text is cut to size before locking, so that the spin lock covers just a compare and a
  // copy.
  Lock();
  const bool differs = std::strcmp(mStr, next) != 0;
  if (differs) std::memcpy(mStr, next, sizeof mStr);
  Unlock();
  if (differs) SetDirty(false);
}

void ITextControl::GetText(char* buf, int size) const {
  if (!buf || size <= 0) return;
  char copy[kMaxText];
  Lock();
  std::memcpy(copy, mStr, sizeof copy);
  Unlock();
  CopyText(buf, size, copy);
}

bool ITextControl::Draw(IGraphics* pGraphics) {
  char text[kMaxText];
  GetText(text, kMaxText);
  // Empty text counts as drawn; DrawIText would return false for it.
  if (!text[0]) return true;
  return pGraphics->DrawIText(&mText, text, &mRECT);
}
