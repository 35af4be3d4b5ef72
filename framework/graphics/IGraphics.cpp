/*
 * Holds an editor's controls and its offscreen surface, and routes drawing, mouse actions and user
 * requests between them and the plug-in. Controls are attached first; their order in mControls is
 * both the drawing order and, read backwards, the hit-test order. RedrawPass gathers the dirty
 * controls, cleans them and has Draw repaint the area around them, with mClip and mDrawDimmed
 * passing state to the drawing calls. A press captures a control in mMouseCapture until release.
 * Menus and file dialogs take queued answers, and these and URL requests are logged in mRequests.
 */
#include "framework/graphics/IGraphics.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/IParam.h"
#include "framework/IPlugBase.h"
#include "framework/graphics/Text.h"

extern char** environ;

namespace {

// Decoded bitmaps by id, kept for the life of the process and shared by every
// editor surface (two instances load each id once).
struct BitmapCache {
  // Guards the map. The images lie behind unique_ptr and no entry is removed or replaced, so a
  // pointer handed out stays valid after the lock is released and while the map grows.
  std::mutex lock;
  std::map<int, std::unique_ptr<ruz::Image>> images;
};
BitmapCache& Bitmaps() {
  // Released when the module unloads; controls only keep pointers into it and
  // never read them while being destroyed.
  static BitmapCache cache;
  return cache;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Contents/Resources/img of the bundle around the module holding this code:
// the module lies in Contents/<platform>/, so the folder is one level up.
std::string ModuleImageFolder() {
  static const std::string folder = [] {
    Dl_info info;
    // The address of this very function makes dladdr report the file of the module that contains
    // it, not that of the host program.
    if (!dladdr(reinterpret_cast<void*>(&ModuleImageFolder), &info) || !info.dli_fname) return std::string();
    std::string dir = info.dli_fname;
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    // Tried in order: the folder beside the module's own, as in a bundle, then one next to the
    // module file, then a whole Contents tree next to it. When none exists, the empty result makes
    // LoadIBitmap report an error.
    for (const char* rel : {"/../Resources/img", "/Resources/img", "/Contents/Resources/img"}) {
      if (IsDir(dir + rel)) return dir + rel;
    }
    return std::string();
  }();
  return folder;
}

// "Resources/img/bg.png" -> "bg".
std::string BaseName(const char* name) {
  std::string s = name ? name : "";
  const size_t slash = s.rfind('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  const size_t dot = s.rfind('.');
  // The last dot counts, so "bg.v2.png" gives "bg.v2"; a name that starts with its only dot, such
  // as ".png", stays whole.
  if (dot != std::string::npos && dot > 0) s = s.substr(0, dot);
  return s;
}

const std::string& EditorFont() {
  // Resolved at the first text drawn and then shared by all surfaces of the process.
  static const std::string font = ruz::ResolveFontFile("Arial");
  return font;
}

std::string Quote(const char* text) { return std::string("\"") + (text ? text : "") + "\""; }

std::string RectText(const IRECT* r) {
  if (!r) return "(no area)";
  std::string s = "(";
  s.append(std::to_string(r->L)).append(", ").append(std::to_string(r->T)).append(", ");
  s.append(std::to_string(r->R)).append(", ").append(std::to_string(r->B)).append(")");
  return s;
}

void DescribeMenu(const IPopupMenu* menu, int depth, std::vector<std::string>& lines) {
  // The depth limit ends the recursion when sub-menus refer back to each other; the test at the
  // recursive call catches a menu that contains itself.
  if (!menu || depth > 8) return;
  for (int i = 0; i < menu->GetNItems(); ++i) {
    const IPopupMenuItem* item = menu->GetItem(i);
    std::string line(static_cast<size_t>(2 * depth + 2), ' ');
    line += std::to_string(i) + " ";
    if (item->GetIsSeparator()) {
      line += "----";
    } else {
      line += item->GetChecked() ? "[x] " : "[ ] ";
      line += Quote(item->GetText());
      if (!item->GetEnabled()) line += " (disabled)";
      if (item->GetSubmenu()) line += " >";
    }
    lines.push_back(line);
    if (item->GetSubmenu() && item->GetSubmenu() != menu) DescribeMenu(item->GetSubmenu(), depth + 1, lines);
  }
}

bool LaunchOpener(const char* url) {
  char opener[] = "xdg-open";
  std::string address = url;
  // The address goes to the program as one argument with no shell between, so characters such as &
  // or ; keep their plain meaning. argv takes writable text, hence the local copies.
  char* argv[] = {opener, address.data(), nullptr};
  pid_t pid = 0;
  // Success means that the process was started, not that a page was opened.
  if (posix_spawnp(&pid, opener, nullptr, nullptr, argv, environ) != 0) return false;
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it without blocking the editor
  return true;
}

}  // namespace

bool IsOpenableURL(const char* url) {
  if (!url) return false;
  // Looking one byte past the limit of 4096 tells an address of exactly that length from a longer
  // one, without scanning endless text.
  const size_t n = strnlen(url, 4097);
  if (n == 0 || n > 4096) return false;
  size_t scheme = 0;
  if (n > 7 && strncasecmp(url, "http://", 7) == 0) scheme = 7;
  else if (n > 8 && strncasecmp(url, "https://", 8) == 0) scheme = 8;
  if (scheme == 0 || url[scheme] == '/') return false;  // needs a host
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    // Blanks, control characters and DEL are refused anywhere in the address; bytes from 0x80 up
    // pass.
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

// Negative sizes become 0, and a rate of zero or less becomes DEFAULT_FPS. Members are initialised
// in declaration order, so mWidth and mHeight must stay declared before mSurface, which is sized
// from them.
IGraphics::IGraphics(IPlugBase* pPlug, int w, int h, int refreshFPS)
    : mPlug(pPlug),
      mWidth(w > 0 ? w : 0),
      mHeight(h > 0 ? h : 0),
      mFPS(refreshFPS > 0 ? refreshFPS : DEFAULT_FPS),
      mSurface(mWidth, mHeight, 0x000000ff) {}

IGraphics::~IGraphics() {
  // The surface owns what was attached to it. Attaching one control twice, or to two surfaces,
  // would delete it twice.
  for (IControl* c : mControls) delete c;
}

IGraphics* MakeGraphics(IPlugBase* pPlug, int w, int h, int refreshFPS) {
  return new IGraphics(pPlug, w, h, refreshFPS);
}

namespace {

// Shared by all surfaces of the process. LoadIBitmap takes this lock while it holds the bitmap
// cache's lock, so code holding this one must not load a bitmap.
std::mutex gDefaultFolderLock;
std::string gDefaultFolder;

}  // namespace

void IGraphics::SetDefaultResourcePath(const char* folder) {
  std::lock_guard<std::mutex> hold(gDefaultFolderLock);
  gDefaultFolder = folder ? folder : "";
}

std::string IGraphics::GetResourcePath() const {
  // The surface's own folder comes first, then the process-wide default, then the module's bundle.
  if (!mResourcePath.empty()) return mResourcePath;
  {
    std::lock_guard<std::mutex> hold(gDefaultFolderLock);
    if (!gDefaultFolder.empty()) return gDefaultFolder;
  }
  return ModuleImageFolder();
}

IBitmap IGraphics::LoadIBitmap(int ID, const char* name, int nStates) {
  const int frames = nStates > 0 ? nStates : 1;
  BitmapCache& cache = Bitmaps();
  std::lock_guard<std::mutex> hold(cache.lock);
  // The ID alone is the key: once it is loaded, a different name or resource folder has no effect.
  // The frame count is not cached, so one image can be used with different counts.
  auto it = cache.images.find(ID);
  if (it != cache.images.end())
    return IBitmap(it->second.get(), it->second->Width(), it->second->Height(), frames);

  const std::string base = BaseName(name);
  std::string error;
  auto image = std::make_unique<ruz::Image>();
  if (base.empty()) {
    error = "no file name";
  } else {
    const std::string folder = GetResourcePath();
    if (folder.empty()) error = "no resource folder";
    else ruz::ReadPNGFile(folder + "/" + base + ".png", *image, error);
  }
  if (image->Empty()) {
    // Not kept, so that a later load can still succeed.
    AddError("bitmap " + std::to_string(ID) + " " + Quote(name) + ": " + (error.empty() ? "empty image" : error));
    IBitmap empty;
    // The empty bitmap keeps its frame count, so a switch built on it still steps through the
    // right number of values although it draws nothing.
    empty.N = frames;
    return empty;
  }
  // Reported but still used. DrawBitmap divides in whole pixels, so 100 rows in 3 frames give
  // frames of 33 rows and the last row is never shown.
  if (image->Height() % frames != 0)
    AddError("bitmap " + std::to_string(ID) + " " + Quote(name) + ": height " + std::to_string(image->Height()) +
             " is not a multiple of " + std::to_string(frames) + " frames");
  const ruz::Image* data = image.get();
  cache.images[ID] = std::move(image);
  return IBitmap(data, data->Width(), data->Height(), frames);
}

void IGraphics::AttachBackground(int ID, const char* name) {
  IBitmap bg = LoadIBitmap(ID, name, 1);
  IControl* pBG = new IBitmapControl(mPlug, 0, 0, -1, &bg, IChannelBlend::kBlendClobber);
  pBG->mGraphics = this;
  // Placed in front so that it is drawn first and hit last. The indices of controls attached
  // before this call move up by one.
  mControls.insert(mControls.begin(), pBG);
}

int IGraphics::AttachControl(IControl* pControl) {
  if (!pControl) return -1;
  pControl->mGraphics = this;
  mControls.push_back(pControl);
  return NControls() - 1;
}

IControl* IGraphics::GetControl(int idx) const {
  return (idx >= 0 && idx < NControls()) ? mControls[static_cast<size_t>(idx)] : nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const {
  for (int i = 0; i < NControls(); ++i)
    if (mControls[static_cast<size_t>(i)] == pControl) return i;
  return -1;
}

void IGraphics::OnAttached(IPlugBase* pPlug) {
  // A plug-in given to the constructor is kept; this one fills in just when there was none.
  if (!mPlug) mPlug = pPlug;
}

void IGraphics::SetParameterFromPlug(int paramIdx, double value, bool normalized) {
  if (!normalized) {
    const IParam* param = mPlug ? mPlug->GetParam(paramIdx) : nullptr;
    if (!param) return;
    // Controls store 0..1, so a plain parameter value is converted once here. A value that is
    // already normalised needs no plug-in and skips the lookup.
    value = param->GetNormalizedShown(value);
  }
  // The list is complete before the surface is attached and never changes
  // afterwards, so any thread may walk it.
  for (IControl* c : mControls)
    if (c->ParamIdx() == paramIdx) c->SetValueFromPlug(value);
}

// ---- drawing ----

bool IGraphics::DrawBitmap(IBitmap* pBitmap, IRECT* pDest, int frame, const IChannelBlend* pBlend) {
  if (!pBitmap || pBitmap->IsEmpty() || !pDest) return false;
  const int n = pBitmap->N > 0 ? pBitmap->N : 1;
  // Frame numbers start at 1, and one out of range shows the nearest end frame.
  frame = BOUNDED(frame, 1, n);
  const int fh = pBitmap->H / n;
  // Nothing is scaled: the smaller of the area and the frame is drawn, from the top left corner.
  const int w = std::min(pDest->W(), pBitmap->W), h = std::min(pDest->H(), fh);
  if (w <= 0 || h <= 0) return false;
  const ruz::Rect clip{mClip.L, mClip.T, mClip.R, mClip.B};
  const double weight = (pBlend ? pBlend->mWeight : 1.0) * (mDrawDimmed ? GRAYED_ALPHA : 1.0);
  // Plain copying replaces the pixels, alpha included, so it is used just when neither dimming nor
  // a weight below 1 calls for mixing with what lies beneath.
  if (pBlend && pBlend->mMethod == IChannelBlend::kBlendClobber && !mDrawDimmed && weight >= 1.0) {
    const ruz::Rect target = ruz::Rect{pDest->L, pDest->T, pDest->L + w, pDest->T + h}
                                 .Intersect(clip)
                                 .Intersect(ruz::Rect{0, 0, mWidth, mHeight});
    // Frames are stacked downwards: with frames of 20 rows, frame 3 starts at row 40. The offset
    // from pDest keeps the picture in place when the clip cuts off its left or top edge.
    for (int y = target.T; y < target.B; ++y)
      std::memcpy(mSurface.At(target.L, y), pBitmap->mData->At(target.L - pDest->L, (frame - 1) * fh + y - pDest->T),
                  static_cast<size_t>(target.R - target.L) * 4);
    return true;
  }
  ruz::BlitOver(mSurface, pDest->L, pDest->T, *pBitmap->mData, 0, (frame - 1) * fh, w, h, clip, weight);
  return true;
}

bool IGraphics::DrawIText(IText* pText, const char* str, IRECT* pR) {
  if (!pText || !pR || !str || !*str) return false;
  ruz::TextStyle st;
  st.sizePx = pText->mSize;
  // Bounded before narrowing, because 300 would otherwise wrap to 44.
  st.r = static_cast<uint8_t>(BOUNDED(pText->mColor.R, 0, 255));
  st.g = static_cast<uint8_t>(BOUNDED(pText->mColor.G, 0, 255));
  st.b = static_cast<uint8_t>(BOUNDED(pText->mColor.B, 0, 255));
  const int a = BOUNDED(pText->mColor.A, 0, 255);
  st.a = static_cast<uint8_t>(mDrawDimmed ? static_cast<int>(a * GRAYED_ALPHA + 0.5) : a);
  st.align = pText->mAlign == IText::kAlignNear ? ruz::TextStyle::kNear
           : pText->mAlign == IText::kAlignFar  ? ruz::TextStyle::kFar
                                                : ruz::TextStyle::kCenter;
  std::string error;
  const bool ok = ruz::DrawText(mSurface, str, ruz::Rect{pR->L, pR->T, pR->R, pR->B},
                                ruz::Rect{mClip.L, mClip.T, mClip.R, mClip.B}, st, EditorFont(), &error);
  // Reported once per surface; a missing font would otherwise add an error at each redraw.
  if (!ok && !mTextErrorReported) {
    mTextErrorReported = true;
    AddError("text: " + error);
  }
  return ok;
}

bool IGraphics::FillIRect(const IColor* pColor, IRECT* pR, const IChannelBlend* pBlend) {
  if (!pColor || !pR) return false;
  const IRECT area = pR->Intersect(mClip).Intersect(IRECT(0, 0, mWidth, mHeight));
  const double weight = (pBlend ? pBlend->mWeight : 1.0) * (mDrawDimmed ? GRAYED_ALPHA : 1.0);
  // Colour alpha and weight are combined into one rounded alpha: 128 at weight 0.5 gives 64.5, cut
  // to 64.
  const int a = static_cast<int>(BOUNDED(pColor->A, 0, 255) * BOUNDED(weight, 0.0, 1.0) + 0.5);
  for (int y = area.T; y < area.B; ++y)
    for (int x = area.L; x < area.R; ++x) ruz::BlendColor(mSurface.At(x, y), pColor->R, pColor->G, pColor->B, a);
  return true;
}

// ---- redraw ----

bool IGraphics::IsDirty(IRECT* pR) {
  IRECT area;
  bool dirty = false;
  for (IControl* c : mControls) {
    if (c->IsDirty()) {
      area = area.Union(*c->GetRECT());
      dirty = true;
    }
  }
  if (pR) *pR = area;
  return dirty;
}

void IGraphics::DrawControl(IControl* pControl) {
  // Read by the drawing calls that the control makes, and cleared afterwards so that the next
  // control is not dimmed as well.
  mDrawDimmed = pControl->IsGrayed();
  pControl->Draw(this);
  mDrawDimmed = false;
}

void IGraphics::Draw(IRECT* pR) {
  if (!pR) return;
  // Limits the drawing calls below to the part being repainted. The pixel loop relies on it too,
  // since it writes to the surface without further checks.
  mClip = pR->Intersect(IRECT(0, 0, mWidth, mHeight));
  if (!mClip.HasArea()) return;
  // Start from black, so that an area without a background is still defined.
  for (int y = mClip.T; y < mClip.B; ++y)
    for (int x = mClip.L; x < mClip.R; ++x) {
      uint8_t* p = mSurface.At(x, y);
      p[0] = p[1] = p[2] = 0;
      p[3] = 255;
    }
  // Clean controls that touch the area are drawn again as well, because their pixels have just
  // been blacked out. Later controls cover earlier ones.
  for (IControl* c : mControls)
    if (!c->IsHidden() && c->GetRECT()->Intersects(mClip)) DrawControl(c);
  mClip = IRECT();
}

IRECT IGraphics::RedrawPass() {
  IRECT area;
  std::vector<IControl*> dirty;
  for (IControl* c : mControls) {
    // Hidden controls count too: one that was just hidden has its place repainted without it.
    if (c->IsDirty()) {
      area = area.Union(*c->GetRECT());
      dirty.push_back(c);
    }
  }
  // Cleaned before drawing: a writer that marks a control while the pass runs
  // gets it drawn in the next pass.
  for (IControl* c : dirty) c->SetClean();
  // A single rectangle covers all dirty controls, so two small ones in opposite corners cause
  // everything between them to be redrawn.
  if (!dirty.empty()) Draw(&area);
  return area;
}

void IGraphics::SetAllControlsDirty() {
  for (IControl* c : mControls) c->SetDirty(false);
}

void IGraphics::OpenWindow() {
  mWindowOpen = true;
  // The full drawing below covers all controls, so their flags are cleared first. One with a
  // pending Redraw request stays dirty and is drawn again in the first timer pass.
  for (IControl* c : mControls) c->SetClean();
  IRECT all(0, 0, mWidth, mHeight);
  Draw(&all);
}

void IGraphics::CloseWindow() {
  mWindowOpen = false;
  ReleaseMouseCapture();
}

// ---- mouse ----

int IGraphics::GetMouseControlIdx(int x, int y) {
  // The captured control keeps receiving the mouse even when the pointer has left its rectangle.
  if (mMouseCapture >= 0) return mMouseCapture;
  // Searched from the end, so the control drawn on top wins. An attached background is an ordinary
  // control and catches clicks that hit nothing above it.
  for (int i = NControls() - 1; i >= 0; --i) {
    IControl* c = mControls[static_cast<size_t>(i)];
    if (!c->IsHidden() && !c->IsGrayed() && c->IsHit(x, y)) return i;
  }
  return -1;
}

void IGraphics::OnMouseDown(int x, int y, IMouseMod* pMod) {
  IMouseMod none;
  if (!pMod) pMod = &none;
  // Must come before the hit test, which would otherwise return the control of an earlier press
  // that never got its release.
  ReleaseMouseCapture();
  const int c = GetMouseControlIdx(x, y);
  if (c < 0) return;
  mMouseCapture = c;
  mMouseX = x;
  mMouseY = y;
  IControl* pControl = mControls[static_cast<size_t>(c)];
  const int paramIdx = pControl->ParamIdx();
  // Sent before the control's handler, which may already change the value, so that the host sees
  // the change inside the gesture that OnMouseUp ends.
  if (paramIdx >= 0 && mPlug) mPlug->BeginInformHostOfParamChange(paramIdx);
  pControl->OnMouseDown(x, y, pMod);
}

void IGraphics::OnMouseUp(int x, int y, IMouseMod* pMod) {
  IMouseMod none;
  if (!pMod) pMod = &none;
  // Saved first, because the release clears it. The handler then runs before the end of the
  // gesture is reported, so a value it sends still belongs to the gesture.
  const int c = mMouseCapture;
  ReleaseMouseCapture();
  if (c < 0 || c >= NControls()) return;
  IControl* pControl = mControls[static_cast<size_t>(c)];
  pControl->OnMouseUp(x, y, pMod);
  const int paramIdx = pControl->ParamIdx();
  if (paramIdx >= 0 && mPlug) mPlug->EndInformHostOfParamChange(paramIdx);
}

void IGraphics::OnMouseDrag(int x, int y, IMouseMod* pMod) {
  IMouseMod none;
  if (!pMod) pMod = &none;
  const int c = mMouseCapture;
  if (c < 0 || c >= NControls()) return;
  const int dX = x - mMouseX, dY = y - mMouseY;
  // A drag event without movement, such as one where just the modifiers changed, does not reach
  // the control.
  if (dX == 0 && dY == 0) return;
  mMouseX = x;
  mMouseY = y;
  mControls[static_cast<size_t>(c)]->OnMouseDrag(x, y, dX, dY, pMod);
}

bool IGraphics::OnMouseDblClick(int x, int y, IMouseMod* pMod) {
  IMouseMod none;
  if (!pMod) pMod = &none;
  ReleaseMouseCapture();
  const int c = GetMouseControlIdx(x, y);
  if (c < 0) return false;
  IControl* pControl = mControls[static_cast<size_t>(c)];
  if (pControl->MouseDblAsSingleClick()) {
    // Captured like a normal press, so that holding the second click can drag. The other branch
    // captures nothing, and the release after it does nothing.
    mMouseCapture = c;
    mMouseX = x;
    mMouseY = y;
    pControl->OnMouseDown(x, y, pMod);
  } else {
    pControl->OnMouseDblClick(x, y, pMod);
  }
  return true;
}

void IGraphics::OnMouseWheel(int x, int y, IMouseMod* pMod, int d) {
  IMouseMod none;
  if (!pMod) pMod = &none;
  // While a button is held, the wheel also goes to the captured control, wherever the pointer is.
  const int c = GetMouseControlIdx(x, y);
  if (c >= 0) mControls[static_cast<size_t>(c)]->OnMouseWheel(x, y, pMod, d);
}

// ---- menus, dialogs, URLs ----

IPopupMenu* IGraphics::ResolveMenuAnswer(IPopupMenu* pRoot, const std::vector<std::string>& path,
                                         std::string& answer) {
  IPopupMenu* menu = pRoot;
  answer = "chose";
  for (size_t k = 0; k < path.size(); ++k) {
    const std::string& want = path[k];
    int idx = -1;
    // The first item with exactly this text wins; "#n" reaches a later item of the same text.
    // Texts are tried first, so an item really named "#2" is found by its name.
    for (int i = 0; i < menu->GetNItems() && idx < 0; ++i)
      if (want == menu->GetItemText(i)) idx = i;
    if (idx < 0 && want.size() > 1 && want[0] == '#') {
      char* end = nullptr;
      const long n = std::strtol(want.c_str() + 1, &end, 10);
      // The whole rest must be a number within the menu, so "#2x" or a number past the last item
      // picks nothing.
      if (end && *end == '\0' && n >= 0 && n < menu->GetNItems()) idx = static_cast<int>(n);
    }
    IPopupMenuItem* item = menu->GetItem(idx);
    if (!item || !item->GetEnabled() || item->GetIsSeparator()) {
      answer = "dismissed: no item " + Quote(want.c_str()) + " to choose";
      return nullptr;
    }
    // Builds the path as it is walked, for example: chose "Bank" > "Lead". Failures further on
    // replace the whole text.
    answer += (k ? " > " : " ") + Quote(item->GetText());
    const bool last = k + 1 == path.size();
    if (last) {
      if (item->GetSubmenu()) {
        answer = "dismissed: " + Quote(item->GetText()) + " opens a sub-menu";
        return nullptr;
      }
      // The index is stored in the menu that holds the item, and that menu is returned; for a
      // nested choice it is the sub-menu, not the root.
      menu->SetChosenItemIdx(idx);
      return menu;
    }
    if (!item->GetSubmenu()) {
      answer = "dismissed: " + Quote(item->GetText()) + " has no sub-menu";
      return nullptr;
    }
    menu = item->GetSubmenu();
  }
  // Reached just for an empty path, which CreateIPopupMenu handles as a dismissal before calling.
  return nullptr;
}

IPopupMenu* IGraphics::CreateIPopupMenu(IPopupMenu* pMenu, IRECT* pAreaRect) {
  Request req{Request::kMenu, {"menu at " + RectText(pAreaRect)}, ""};
  DescribeMenu(pMenu, 0, req.lines);
  IPopupMenu* chosen = nullptr;
  if (!pMenu) {
    req.answer = "dismissed: no menu";
  } else if (!mWindowOpen) {
    req.answer = "dismissed: no window open";
  } else if (mMenuAnswers.empty()) {
    req.answer = "dismissed: no answer";
  } else {
    // Copied before the pop destroys it. The answer is used up even when it fits no item, while a
    // null menu or a closed window leaves the queue as it was.
    const std::vector<std::string> path = mMenuAnswers.front();
    mMenuAnswers.pop_front();
    if (path.empty()) req.answer = "dismissed";
    else chosen = ResolveMenuAnswer(pMenu, path, req.answer);
  }
  // Logged for all outcomes, so the request list also shows menus that were dismissed.
  mRequests.push_back(std::move(req));
  return chosen;
}

void IGraphics::PromptUserInput(IControl* pControl, IParam* pParam, IRECT* pR) {
  if (!pControl || !pParam) return;
  const int n = pParam->NDisplayTexts();
  if (n <= 0) return;
  IPopupMenu menu;
  const int current = pParam->Int();
  for (int i = 0; i < n; ++i) {
    int value = i;
    const char* text = pParam->GetDisplayTextAtIdx(i, &value);
    IPopupMenuItem* item = menu.AddItem(text ? text : "");
    if (value == current) item->SetChecked(true);
  }
  // The result points into the local menu or is null, so it must not be kept beyond this block.
  if (IPopupMenu* chosen = CreateIPopupMenu(&menu, pR)) {
    const int i = chosen->GetChosenItemIdx();
    if (i >= 0 && i < n) pControl->SetValueFromUserInput(pParam->GetNormalized(static_cast<double>(i)));
  }
}

void IGraphics::PromptForFile(WDL_String* pFilename, EFileAction action, WDL_String* pDir, const char* extensions) {
  const std::string ext = extensions ? extensions : "";
  Request req{Request::kFile,
              {std::string(action == kFileSave ? "save" : "open") + " file dialog in " +
                   Quote(pDir ? pDir->Get() : "") + ", name " + Quote(pFilename ? pFilename->Get() : "") +
                   ", types " + Quote(ext.c_str())},
              ""};
  std::optional<std::string> path;
  if (!pFilename) {
    req.answer = "cancelled: no file text";
  } else if (!mWindowOpen) {
    req.answer = "cancelled: no window open";
  } else if (mFileAnswers.empty()) {
    req.answer = "cancelled: no answer";
  } else {
    path = mFileAnswers.front();
    mFileAnswers.pop_front();
    // An answer without a path and one with an empty path both cancel; path without a value means
    // cancelled from here on.
    if (!path || path->empty()) {
      path.reset();
      req.answer = "cancelled";
    }
  }
  if (path) {
    // The allowed extensions, blank-separated; a save adds the first one when
    // the name has none of them, an open refuses other types.
    std::vector<std::string> allowed;
    for (size_t i = 0; i < ext.size();) {
      const size_t j = ext.find(' ', i);
      const std::string e = ext.substr(i, j == std::string::npos ? std::string::npos : j - i);
      // Doubled or trailing blanks give empty entries, which are dropped.
      if (!e.empty()) allowed.push_back(e);
      if (j == std::string::npos) break;
      i = j + 1;
    }
    const size_t slash = path->rfind('/');
    const size_t dot = path->rfind('.');
    // The dot has to come after the last slash: "/my.songs/lead" has no extension, although its
    // folder name contains a dot.
    const std::string have =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path->substr(dot + 1) : "";
    // Without a list of types, any name is accepted. Otherwise the comparison ignores case, so
    // "lead.FXP" matches "fxp".
    bool ok = allowed.empty();
    for (const std::string& e : allowed) ok = ok || strcasecmp(e.c_str(), have.c_str()) == 0;
    // The list cannot be empty here, so front() exists. With the types "fxp fxb", "lead" becomes
    // "lead.fxp" and "lead.wav" becomes "lead.wav.fxp".
    if (!ok && action == kFileSave) {
      *path += "." + allowed.front();
      ok = true;
    }
    if (ok) {
      req.answer = "chose " + Quote(path->c_str());
    } else {
      req.answer = "cancelled: " + Quote(path->c_str()) + " is not of the types asked";
      path.reset();
    }
  }
  // Cancelling clears the caller's text, and an empty text is how the caller learns of it; the
  // name passed in does not survive.
  if (pFilename) pFilename->Set(path ? path->c_str() : "");
  mRequests.push_back(std::move(req));
}

bool IGraphics::OpenURL(const char* url, const char* /*msgWindowTitle*/, const char* /*confirmMsg*/,
                        const char* /*errMsgOnFailure*/) {
  Request req{Request::kURL, {std::string("open URL ") + (url ? Quote(url) : std::string("(null)"))}, ""};
  bool result = false;
  // Checked ahead of both modes, so a refused address is neither launched nor reported as a
  // success, but it is still logged.
  if (!IsOpenableURL(url)) {
    req.answer = "refused: not an http or https address";
  } else if (mURLLaunch) {
    result = LaunchOpener(url);
    req.answer = result ? "started the desktop's opener" : "failed to start the desktop's opener";
  } else {
    // Nothing is started in this mode; the caller gets the preset result, which lets both its
    // success and its failure path be run.
    result = mURLResult;
    req.answer = result ? "recorded" : "recorded, reported as failed";
  }
  mRequests.push_back(std::move(req));
  return result;
}
