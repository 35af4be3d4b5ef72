#pragma once
// The editor's own controls, on the framework's stock bases: buttons that call
// a member function of the plug-in at release, the pop-up lists of enumerated
// parameters, the invisible areas laid over them that open their menus inside
// host begin and end notifications, and the knob that records the last
// touched parameter and can draw its frames in steps.
#include "engine/Relaxed.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/IControl.h"

// A momentary bitmap button (frame 1 released, frame 2 pressed) that calls
// `method` on `object` when it is released, wherever the pointer is then.
template <class T>
class IVoidContactControl : public ISwitchControl {
public:
  using Method = void (T::*)();

  IVoidContactControl(IPlugBase* pPlug, int x, int y, IBitmap* pBitmap, T* pObject, Method method)
      : ISwitchControl(pPlug, x, y, -1, pBitmap), mMethod(method), mObject(pObject) {
    SetMouseDblAsSingleClick(true);
  }

  void OnMouseUp(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) override {
    if (mObject && mMethod) (mObject->*mMethod)();
    mValue.store(0.0);
    SetDirty(true);
    Redraw();
  }

private:
  Method mMethod;
  T* mObject;
};

// The same button without a picture: an invisible clickable area.
template <class T>
class IVoidInvContactControl : public IInvisibleSwitchControl {
public:
  using Method = void (T::*)();

  IVoidInvContactControl(IPlugBase* pPlug, IRECT rect, T* pObject, Method method)
      : IInvisibleSwitchControl(pPlug, rect, -1), mMethod(method), mObject(pObject) {
    SetMouseDblAsSingleClick(true);
  }

  void OnMouseUp(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) override {
    if (mObject && mMethod) (mObject->*mMethod)();
    mValue.store(0.0);
    SetDirty(true);
  }

private:
  Method mMethod;
  T* mObject;
};

// A pop-up list of an enumerated parameter, one bitmap frame per value.
class IParamPopupMenu : public ISwitchPopUpControl {
public:
  IParamPopupMenu(IPlugBase* pPlug, int x, int y, int paramIdx, IBitmap* pBitmap);

  const int mParam;  // always the base's parameter index
};

// An invisible area over a pop-up: a press opens the pop-up's value menu and
// tells the host the begin, the value and the end itself, so the change
// handler runs for the pop-up's parameter even when the menu is dismissed.
class IInvPURemote : public IInvisibleSwitchControl {
public:
  IInvPURemote(IPlugBase* pPlug, IRECT rect, IParamPopupMenu* pPopup)
      : IInvisibleSwitchControl(pPlug, rect, -1), mPopup(pPopup) {}

  void OnMouseDown(int x, int y, IMouseMod* pMod) override;
  IParamPopupMenu* GetPopup() const { return mPopup; }

private:
  IParamPopupMenu* mPopup;  // not owned
};

// A bitmap knob without text entry. A press records its parameter as the last
// touched one and, outside the bottom 20-pixel strip, sends the unchanged
// value so the display line shows it at once; a double-click returns to the
// default. With stepping on, the frame follows value^exponent in `steps`
// equal parts.
class IKnobMultiControlNoText : public IKnobControl {
public:
  IKnobMultiControlNoText(IPlugBase* pPlug, IRECT rect, int paramIdx, IBitmap* pBitmap, Relaxed<int>* pLastTouched,
                          EDirection direction = kVertical);

  void OnMouseDown(int x, int y, IMouseMod* pMod) override;
  void OnMouseUp(int /*x*/, int /*y*/, IMouseMod* /*pMod*/) override {}
  void OnMouseDblClick(int x, int y, IMouseMod* pMod) override;
  bool Draw(IGraphics* pGraphics) override;

  // Written by the change handler on any thread; read by Draw. Returns whether
  // the stepping changed.
  bool SetSteps(double steps, double exponent);
  double GetSteps() const { return mSteps.load(); }
  double GetExponent() const { return mExponent.load(); }
  const IRECT& GetTextRect() const { return mTextRect; }
  const IRECT& GetImageRect() const { return mImageRect; }
  const IBitmap& GetBitmap() const { return mBitmap; }

  // The frame (from 1) of value v on a strip of nFrames frames; always inside the strip.
  static int FrameOf(double v, int nFrames, double steps, double exponent);

private:
  IRECT mTextRect;   // bottom 20 pixels: a press there only records the last touched parameter
  IRECT mImageRect;  // where one frame is drawn
  IBitmap mBitmap;
  Relaxed<double> mSteps{0.0};
  Relaxed<double> mExponent{1.0};
  Relaxed<int>* mLastTouched;  // the plug-in's last touched parameter; not owned
};
