#pragma once
// The editor surface: an offscreen 32-bit RGBA picture of the editor's size
// with the attached controls, the bitmap loader, drawing, the redraw pass,
// mouse dispatch, pop-up menus, the file dialog and the URL opener.
//
// There is no window system here: "opening the window" starts the redraw
// passes on the offscreen picture, and menus, dialogs and the URL opener take
// the answers a host scripted beforehand (and record what was asked).
// Everything but SetParameterFromPlug runs on the main thread.
//
// A plug-in builds its editor once, in its constructor:
//   IGraphics* g = MakeGraphics(this, 722, 324, 0);      // 0: 25 redraw passes per second
//   g->SetBundleID(GetInstanceInfo().mBundleID.c_str());
//   g->AttachBackground(101, "Resources/img/bg.png");
//   IBitmap knob = g->LoadIBitmap(102, "Resources/img/blu72.png", 51);
//   g->AttachControl(new IKnobControl(this, IRECT(36, 92, 108, 174), kGain));  // or an own class
//   AttachGraphics(g);  // the plug-in owns g from now on; every value reaches its controls
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "framework/IGraphicsBase.h"
#include "framework/WDL_String.h"
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IPopupMenu.h"
#include "framework/graphics/Image.h"

class IParam;

enum EFileAction { kFileOpen, kFileSave };

const double GRAYED_ALPHA = 0.35;  // weight of a greyed control's pixels
const int DEFAULT_FPS = 25;

// True for a non-empty http:// or https:// address without blanks or
// control characters: the only addresses the opener passes on.
bool IsOpenableURL(const char* url);

class IGraphics : public IGraphicsBase {
public:
  // refreshFPS 0 means the default of 25 redraw passes per second.
  IGraphics(IPlugBase* pPlug, int w, int h, int refreshFPS = 0);
  ~IGraphics() override;  // deletes every attached control
  IGraphics(const IGraphics&) = delete;
  IGraphics& operator=(const IGraphics&) = delete;

  IPlugBase* GetPlug() const { return mPlug; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int FPS() const { return mFPS; }

  // ---- resources ----
  void SetBundleID(const char* bundleID) { mBundleID = bundleID ? bundleID : ""; }
  const char* GetBundleID() const { return mBundleID.c_str(); }
  // The folder holding the PNG files. By default Contents/Resources/img of the
  // bundle around the module that holds this code (found from its own path).
  void SetResourcePath(const char* folder) { mResourcePath = folder ? folder : ""; }
  std::string GetResourcePath() const;
  // The folder for every surface of this process that was given none of its
  // own, in place of the bundle's (null or "": the bundle's again). For
  // programs that hold the plug-in's code themselves, such as tests.
  static void SetDefaultResourcePath(const char* folder);
  // Loads the PNG named by the base name of `name` ("bg" for "Resources/img/bg.png").
  // An id already loaded in this process returns the kept image. A missing or
  // undecodable file gives an empty bitmap (draws nothing) and an error entry.
  IBitmap LoadIBitmap(int ID, const char* name, int nStates = 1);
  const std::vector<std::string>& GetErrors() const { return mErrors; }
  void AddError(const std::string& text) { mErrors.push_back(text); }

  // ---- controls ----
  // Loads the 1-frame bitmap and puts a parameterless IBitmapControl at (0, 0)
  // underneath every control.
  void AttachBackground(int ID, const char* name);
  int AttachControl(IControl* pControl);  // appends; the surface owns it from now on
  int NControls() const { return static_cast<int>(mControls.size()); }
  IControl* GetControl(int idx) const;
  int GetControlIdx(const IControl* pControl) const;
  // Any thread: the value reaches every control bound to the parameter.
  void SetParameterFromPlug(int paramIdx, double value, bool normalized) override;
  void OnAttached(IPlugBase* pPlug) override;

  // ---- drawing (inside a redraw pass, limited to the area being redrawn) ----
  // Draws frame `frame` (from 1, bounded to the strip) at the top left of pDest,
  // at most one frame and at most pDest's size.
  bool DrawBitmap(IBitmap* pBitmap, IRECT* pDest, int frame = 1, const IChannelBlend* pBlend = nullptr);
  bool DrawIText(IText* pText, const char* str, IRECT* pR);
  bool FillIRect(const IColor* pColor, IRECT* pR, const IChannelBlend* pBlend = nullptr);

  // ---- the redraw pass ----
  // The union of the rectangles of every dirty control, hidden ones included.
  bool IsDirty(IRECT* pR);
  // Draws every visible control that meets the area, in attach order.
  void Draw(IRECT* pR);
  // One timer tick: collects the dirty area, cleans those controls and draws
  // the area. Returns the area drawn (empty when nothing was dirty).
  IRECT RedrawPass();
  void SetAllControlsDirty();
  void OpenWindow();   // full redraw; menus and dialogs can show from now on
  void CloseWindow();  // the controls stay as they are
  bool WindowIsOpen() const { return mWindowOpen; }
  const ruz::Image& GetSurface() const { return mSurface; }

  // ---- mouse (main thread) ----
  void OnMouseDown(int x, int y, IMouseMod* pMod);
  void OnMouseUp(int x, int y, IMouseMod* pMod);
  void OnMouseDrag(int x, int y, IMouseMod* pMod);
  bool OnMouseDblClick(int x, int y, IMouseMod* pMod);
  void OnMouseWheel(int x, int y, IMouseMod* pMod, int d);
  int GetMouseControlIdx(int x, int y);
  int GetMouseCapture() const { return mMouseCapture; }
  void ReleaseMouseCapture() { mMouseCapture = -1; }

  // ---- menus, dialogs, URLs ----
  // Shows the menu at the area and waits for the choice: returns the menu (the
  // root or one of its sub-menus) that holds the chosen item, with its chosen
  // index set; null when dismissed or when no window is open.
  virtual IPopupMenu* CreateIPopupMenu(IPopupMenu* pMenu, IRECT* pAreaRect);
  // The parameter's display texts as a menu, checked at the current value; a
  // chosen item i goes to the control as SetValueFromUserInput(GetNormalized(i)).
  void PromptUserInput(IControl* pControl, IParam* pParam, IRECT* pR);
  // On confirmation pFilename holds the chosen path; on cancel, or with no
  // window open, it is empty.
  virtual void PromptForFile(WDL_String* pFilename, EFileAction action = kFileOpen, WDL_String* pDir = nullptr,
                             const char* extensions = "");
  // Opens an http or https address in the desktop's browser (started directly,
  // never through a shell) or, in the offscreen editor, records the request.
  // Anything else, null or empty is refused and returns false.
  virtual bool OpenURL(const char* url, const char* msgWindowTitle = nullptr, const char* confirmMsg = nullptr,
                       const char* errMsgOnFailure = nullptr);

  // ---- scripted answers of the offscreen editor ----
  struct Request {
    enum Kind { kMenu, kFile, kURL };
    Kind kind;
    std::vector<std::string> lines;  // what was shown
    std::string answer;              // what was answered
  };
  // A menu answer: the item texts from the root down to the chosen item (an
  // element "#n" picks the n-th item, from 0); an empty path dismisses.
  void QueueMenuAnswer(const std::vector<std::string>& path) { mMenuAnswers.push_back(path); }
  void QueueMenuDismiss() { mMenuAnswers.push_back(std::vector<std::string>()); }
  void QueueFileAnswer(const char* path) { mFileAnswers.push_back(path ? std::optional<std::string>(path) : std::nullopt); }
  void QueueFileCancel() { mFileAnswers.push_back(std::nullopt); }
  // What OpenURL reports for an accepted address; `launch` starts the desktop's opener.
  void SetURLAnswer(bool result) { mURLResult = result; }
  void SetURLLaunch(bool launch) { mURLLaunch = launch; }
  const std::vector<Request>& GetRequests() const { return mRequests; }

private:
  void DrawControl(IControl* pControl);
  IPopupMenu* ResolveMenuAnswer(IPopupMenu* pRoot, const std::vector<std::string>& path, std::string& answer);

  IPlugBase* mPlug;
  int mWidth, mHeight, mFPS;
  std::string mBundleID, mResourcePath;
  std::vector<IControl*> mControls;
  ruz::Image mSurface;
  IRECT mClip;
  bool mDrawDimmed = false;
  bool mWindowOpen = false;
  int mMouseCapture = -1, mMouseX = 0, mMouseY = 0;
  std::vector<std::string> mErrors;
  bool mTextErrorReported = false;
  std::deque<std::vector<std::string>> mMenuAnswers;
  std::deque<std::optional<std::string>> mFileAnswers;
  bool mURLResult = true, mURLLaunch = false;
  std::vector<Request> mRequests;
};

// The editor surface under the name the plug-in's code gives it.
class IGraphicsMac : public IGraphics {
public:
  using IGraphics::IGraphics;
};

// The plug-in's way in: a surface of the editor's size for the plug-in.
IGraphics* MakeGraphics(IPlugBase* pPlug, int w, int h, int refreshFPS = 0);
