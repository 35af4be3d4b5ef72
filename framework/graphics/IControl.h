#pragma once
// The base of every editor control and the framework's stock controls.
//
// Threads: controls are built, clicked and drawn on the main thread; values,
// texts and the dirty, hidden and greyed flags are also written by the
// threads that run the parameter-change handler and, once per block, by the
// render thread. Those writers only store: values and flags are relaxed
// atomics, a text is handed over under a tiny spin lock into a fixed buffer,
// and nothing on those paths allocates.
#include <atomic>
#include <vector>

#include "common/Relaxed.h"
#include "framework/graphics/IGraphicsStructs.h"

class IPlugBase;
class IGraphics;

class IControl {
public:
  // The control covers `rect` and is bound to parameter `paramIdx` (-1: none).
  IControl(IPlugBase* pPlug, IRECT rect, int paramIdx = -1,
           IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendNone);
  virtual ~IControl() = default;
  IControl(const IControl&) = delete;
  IControl& operator=(const IControl&) = delete;

  // ---- virtual operations, in slot order ----
  virtual void OnMouseDown(int x, int y, IMouseMod* pMod);  // right button: PromptUserInput
  virtual void OnMouseUp(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {}
  virtual void OnMouseDrag(int /*x*/, int /*y*/, int /*dX*/, int /*dY*/, IMouseMod* /*pMod*/) {}
  virtual void OnMouseDblClick(int x, int y, IMouseMod* pMod);  // back to the default value when there is one
  virtual void OnMouseWheel(int /*x*/, int /*y*/, IMouseMod* /*pMod*/, int /*d*/) {}
  virtual bool OnKeyDown(int /*x*/, int /*y*/, int /*key*/) { return false; }
  virtual void OnMouseOver(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) {}
  virtual void OnMouseOut() {}
  virtual bool Draw(IGraphics* pGraphics) = 0;
  // From the plug-in: the first value also becomes the default; later ones
  // are stored only when they differ, then marked dirty without being sent
  // back, with one more redraw pass.
  virtual void SetValueFromPlug(double value);
  // From a user action: when it differs, stored and sent to the plug-in.
  virtual void SetValueFromUserInput(double value);
  virtual void TextFromTextEntry(const char* /*txt*/) {}
  virtual void Hide(bool hide);    // hidden: neither drawn nor hit; marks for redrawing
  virtual void GrayOut(bool gray); // greyed: drawn dimmed, not hit
  virtual bool IsHit(int x, int y) { return mRECT.Contains(x, y); }
  // Clamps the value to 0..1 and marks the control dirty; with push and a
  // parameter, sends the value to the plug-in (SetParameterFromGUI).
  virtual void SetDirty(bool pushParamToPlug = true);
  virtual void SetClean();  // after drawing: stays dirty once more when asked to
  virtual bool IsDirty() { return mDirty.load(std::memory_order_acquire); }
  virtual void OnGUIIdle() {}

  // ---- state ----
  IPlugBase* GetPlug() const { return mPlug; }
  IGraphics* GetGUI() const { return mGraphics; }
  int ParamIdx() const { return mParamIdx; }
  const IRECT* GetRECT() const { return &mRECT; }
  const IRECT* GetTargetRECT() const { return &mRECT; }
  double GetValue() const { return mValue.load(); }
  double GetDefaultValue() const { return mDefaultValue.load(); }
  bool IsHidden() const { return mHide.load(std::memory_order_relaxed); }
  bool IsGrayed() const { return mGrayed.load(std::memory_order_relaxed); }
  void Redraw() { mRedraw.store(true, std::memory_order_relaxed); }  // stay dirty for one more pass
  bool GetRedraw() const { return mRedraw.load(std::memory_order_relaxed); }
  bool MouseDblAsSingleClick() const { return mDblAsSingleClick; }
  void SetMouseDblAsSingleClick(bool on) { mDblAsSingleClick = on; }
  bool IsPromptDisabled() const { return mDisablePrompt; }
  void DisablePrompt(bool disable) { mDisablePrompt = disable; }
  const IChannelBlend* GetBlend() const { return &mBlend; }

  // Opens the parameter's value menu (parameters with display texts) unless
  // prompting is disabled; a choice goes through SetValueFromUserInput.
  void PromptUserInput();

protected:
  friend class IGraphics;
  IPlugBase* mPlug;
  IGraphics* mGraphics = nullptr;  // set when attached
  IRECT mRECT;
  int mParamIdx;
  IChannelBlend mBlend;
  Relaxed<double> mValue{0.0};
  Relaxed<double> mDefaultValue{-1.0};
  std::atomic<bool> mDirty{true};
  std::atomic<bool> mRedraw{false};
  std::atomic<bool> mHide{false};
  std::atomic<bool> mGrayed{false};
  bool mDisablePrompt = true;
  bool mDblAsSingleClick = false;
};

// Draws the frame of its value: with N >= 2 frames, frame trunc((N-1)v + 0.5) + 1.
class IBitmapControl : public IControl {
public:
  IBitmapControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                 IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendNone);
  IBitmapControl(IPlugBase* pPlug, int x, int y, IBitmap* pBitmap,
                 IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendNone)
      : IBitmapControl(pPlug, x, y, -1, pBitmap, blendMethod) {}
  bool Draw(IGraphics* pGraphics) override;
  const IBitmap& GetBitmap() const { return mBitmap; }
  static int FrameOf(double value, int nFrames);  // 1-based

protected:
  IBitmap mBitmap;
};

// A click moves to the next frame, back to the first after the last.
class ISwitchControl : public IBitmapControl {
public:
  using IBitmapControl::IBitmapControl;
  void OnMouseDown(int x, int y, IMouseMod* pMod) override;
  void OnMouseDblClick(int x, int y, IMouseMod* pMod) override { OnMouseDown(x, y, pMod); }
};

// A bitmap switch whose press opens the parameter's value menu.
class ISwitchPopUpControl : public ISwitchControl {
public:
  ISwitchPopUpControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                      IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendNone);
  void OnMouseDown(int x, int y, IMouseMod* pMod) override;
};

// The rectangle is split into one band per frame (horizontal bands from the
// top, or columns from the left); a click in band i selects value i.
class ISwitchFramesControl : public ISwitchControl {
public:
  ISwitchFramesControl(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap,
                       bool imagesAreHorizontal = false,
                       IChannelBlend::EBlendMethod blendMethod = IChannelBlend::kBlendNone);
  void OnMouseDown(int x, int y, IMouseMod* pMod) override;

protected:
  std::vector<IRECT> mRECTs;
};

// An area that draws nothing; a press toggles its value between 0 and 1.
class IInvisibleSwitchControl : public IControl {
public:
  IInvisibleSwitchControl(IPlugBase* pPlug, IRECT rect, int paramIdx = -1);
  void OnMouseDown(int x, int y, IMouseMod* pMod) override;
  bool Draw(IGraphics*) override { return true; }
};

enum EDirection { kVertical, kHorizontal };
const double DEFAULT_GEARING = 4.0;

// Dragging and the wheel change the value; Ctrl or Shift make it ten times finer.
class IKnobControl : public IControl {
public:
  IKnobControl(IPlugBase* pPlug, IRECT rect, int paramIdx, EDirection direction = kVertical,
               double gearing = DEFAULT_GEARING)
      : IControl(pPlug, rect, paramIdx), mDirection(direction), mGearing(gearing) {}
  void OnMouseDrag(int x, int y, int dX, int dY, IMouseMod* pMod) override;
  void OnMouseWheel(int x, int y, IMouseMod* pMod, int d) override;
  bool Draw(IGraphics*) override { return true; }
  EDirection GetDirection() const { return mDirection; }
  double GetGearing() const { return mGearing; }

protected:
  EDirection mDirection;
  double mGearing;
};

// One line of text in a style, centred in the rectangle and clipped to it.
class ITextControl : public IControl {
public:
  static constexpr int kMaxText = 256;  // longer texts are cut at a character boundary

  ITextControl(IPlugBase* pPlug, IRECT rect, IText* pText, const char* str = "");
  // Replaces the text when it differs and marks the control dirty; any thread.
  void SetTextFromPlug(const char* str);
  void ClearTextFromPlug() { SetTextFromPlug(""); }
  // Copies the current text into buf (always terminated); any thread.
  void GetText(char* buf, int size) const;
  bool Draw(IGraphics* pGraphics) override;
  const IText& GetIText() const { return mText; }

protected:
  IText mText;

private:
  void Lock() const {
    while (mTextLock.test_and_set(std::memory_order_acquire)) {
    }
  }
  void Unlock() const { mTextLock.clear(std::memory_order_release); }
  mutable std::atomic_flag mTextLock = ATOMIC_FLAG_INIT;
  char mStr[kMaxText] = {0};
};
