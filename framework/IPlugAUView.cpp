// The editor view entry (protocol in framework/ViewEntry.h): views on an
// instance's offscreen editor.
#include <cstring>
#include <mutex>
#include <string>

#include "framework/IPlugBase.h"
#include "framework/ViewEntry.h"
#include "framework/graphics/IGraphics.h"

namespace {

// Used when the background image can't be loaded, so that the empty editor still has an area to
// draw in.
const int kEmptyEditorW = 722, kEmptyEditorH = 324;

// The handle that the open call gives out and the later calls get back as storage. It holds just
// the instance, not the editor: each call looks the editor up again, so two views on one instance
// share one editor. The instance must outlive the view, since even the close call reads through
// plug.
struct View {
  IPlugAU* plug;
};

// The folder is process-wide, shared by all instances, so both the setter and the reader take this
// lock.
std::mutex gFolderLock;
std::string gResourceFolder;  // for the editors that views make

// Returns a copy made under the lock, so a later change of the folder can't touch a string already
// in use.
std::string ResourceFolder() {
  std::lock_guard<std::mutex> hold(gFolderLock);
  return gResourceFolder;
}

// An instance without an editor of its own gets an empty one: the background only.
IGraphics* EmptyEditor(IPlugAU* plug) {
  const std::string folder = ResourceFolder();
  // MakeGraphics wants the size up front, but the size comes from the image. This zero-sized
  // surface exists just to load the bitmap and read its dimensions.
  IGraphics probe(plug, 0, 0);
  if (!folder.empty()) probe.SetResourcePath(folder.c_str());
  const IBitmap bg = probe.LoadIBitmap(101, "Resources/img/bg.png", 1);
  IGraphics* g = MakeGraphics(plug, bg.IsEmpty() ? kEmptyEditorW : bg.W, bg.IsEmpty() ? kEmptyEditorH : bg.H, 0);
  g->SetBundleID(plug->GetInstanceInfo().mBundleID.c_str());
  // The new surface needs the folder as well, set before the background is attached: the probe's
  // setting does not carry over.
  if (!folder.empty()) g->SetResourcePath(folder.c_str());
  g->AttachBackground(101, "Resources/img/bg.png");
  return g;
}

// Copies one text of a list into the caller's buffer; count and text are both optional.
ComponentResult ListItem(const std::vector<std::string>& items, ComponentParameters* p, int countSlot) {
  // Slot 0 is the index, slot 1 the buffer, slot 2 its size in bytes, and countSlot names the slot
  // for the optional count.
  const intptr_t idx = p->params[0];
  char* buf = reinterpret_cast<char*>(p->params[1]);
  const intptr_t size = p->params[2];
  // Written before the index is checked, so a caller can ask for the count alone with a null
  // buffer, and gets it even when the index turns out to be bad.
  if (auto* count = reinterpret_cast<int32_t*>(p->params[countSlot])) *count = static_cast<int32_t>(items.size());
  if (!buf) return kCompNoErr;
  if (size <= 0 || idx < 0 || idx >= static_cast<intptr_t>(items.size())) return kCompErrParam;
  const std::string& s = items[static_cast<size_t>(idx)];
  // One byte is kept for the terminator and a longer text is cut without an error: with size 4,
  // "hello" arrives as "hel".
  const size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return kCompNoErr;
}

// The smallest number of parameter slots each selector may arrive with; -1 marks a selector this
// entry doesn't know. The timer needs none because its result slot is optional.
int MinSlots(int32_t what) {
  switch (what) {
    case kViewOpenSelect: return 2;
    case kViewCloseSelect: return 0;
    case kViewGetSizeSelect: return 2;
    case kViewTimerSelect: return 0;
    case kViewGetPixelsSelect: return 2;
    case kViewMouseSelect: return 1;
    case kViewAnswerMenuSelect: return 2;
    case kViewAnswerFileSelect: return 1;
    case kViewAnswerURLSelect: return 1;
    case kViewGetRequestSelect:
    case kViewGetTextSelect:
    case kViewGetErrorSelect: return 4;
    case kViewGetControlSelect: return 3;
    case kViewSetResourceFolderSelect: return 1;
    default: return -1;
  }
}

}  // namespace

ComponentResult IPlugAU::IPlugAUCarbonViewEntry(ComponentParameters* params, void* storage) {
  if (!params) return kCompErrParam;
  const int need = MinSlots(params->what);
  if (need < 0) return kCompErrBadSelector;
  // paramSize counts slots, not bytes. Passing this check is what lets the code below read its
  // required slots without testing the size again.
  if (params->paramSize < need || params->paramSize > 8) return kCompErrParam;

  // Handled before the storage check, as it concerns no view or instance. A null folder clears the
  // setting; empty editors that already exist keep what they were given.
  if (params->what == kViewSetResourceFolderSelect) {
    const char* folder = reinterpret_cast<const char*>(params->params[0]);
    std::lock_guard<std::mutex> hold(gFolderLock);
    gResourceFolder = folder ? folder : "";
    return kCompNoErr;
  }
  if (params->what == kViewOpenSelect) {
    auto* plug = reinterpret_cast<IPlugAU*>(params->params[0]);
    auto** out = reinterpret_cast<void**>(params->params[1]);
    if (!plug || !out) return kCompErrParam;
    // An editor that is already attached is reused. Otherwise the empty one is attached and from
    // then on belongs to the instance, so closing the view doesn't delete it.
    IGraphics* g = plug->GetGUI<IGraphics>();
    if (!g) {
      g = EmptyEditor(plug);
      plug->AttachGraphics(g);
    }
    g->OpenWindow();
    *out = new View{plug};
    return kCompNoErr;
  }

  // Every selector from here on works on a view that an earlier open call returned.
  auto* view = static_cast<View*>(storage);
  if (!view) return kCompErrParam;
  IGraphics* g = view->plug->GetGUI<IGraphics>();
  // Comes before the check for a missing editor, so the view is freed even when its editor has
  // gone. The storage pointer is dead afterwards.
  if (params->what == kViewCloseSelect) {
    if (g) g->CloseWindow();
    delete view;
    return kCompNoErr;
  }
  if (!g) return kCompErrUninitialized;
  intptr_t* a = params->params;

  switch (params->what) {
    case kViewGetSizeSelect: {
      auto* w = reinterpret_cast<int32_t*>(a[0]);
      auto* h = reinterpret_cast<int32_t*>(a[1]);
      if (!w || !h) return kCompErrParam;
      *w = g->Width();
      *h = g->Height();
      return kCompNoErr;
    }
    case kViewTimerSelect: {
      // The pass runs whether or not the caller wants the result; the slot is read only if the
      // call has one.
      const IRECT drawn = g->RedrawPass();
      if (params->paramSize > 0)
        if (auto* out = reinterpret_cast<int32_t*>(a[0])) *out = drawn.HasArea() ? 1 : 0;
      return kCompNoErr;
    }
    case kViewGetPixelsSelect: {
      auto* out = reinterpret_cast<uint8_t*>(a[0]);
      const auto& px = g->GetSurface().Pixels();
      // a[1] is the room in the buffer. One that is too small is refused untouched, never filled
      // with part of a picture.
      if (!out || a[1] < static_cast<intptr_t>(px.size())) return kCompErrParam;
      std::memcpy(out, px.data(), px.size());
      return kCompNoErr;
    }
    case kViewMouseSelect: {
      const auto* e = reinterpret_cast<const RuzMouseEvent*>(a[0]);
      if (!e) return kCompErrParam;
      const int m = e->modifiers;
      IMouseMod mod((m & kRuzModLeft) != 0, (m & kRuzModRight) != 0, (m & kRuzModShift) != 0,
                    (m & kRuzModControl) != 0, (m & kRuzModAlt) != 0);
      switch (e->kind) {
        case kRuzMousePress: g->OnMouseDown(e->x, e->y, &mod); break;
        case kRuzMouseRelease: g->OnMouseUp(e->x, e->y, &mod); break;
        case kRuzMouseDrag: g->OnMouseDrag(e->x, e->y, &mod); break;
        case kRuzMouseDoubleClick: g->OnMouseDblClick(e->x, e->y, &mod); break;
        case kRuzMouseWheel: g->OnMouseWheel(e->x, e->y, &mod, e->wheel); break;
        default: return kCompErrParam;
      }
      return kCompNoErr;
    }
    case kViewAnswerMenuSelect: {
      const intptr_t count = a[0];
      const auto* path = reinterpret_cast<const char* const*>(a[1]);
      // A null path is fine as long as the count is 0, which means the menu was dismissed.
      if (count < 0 || count > 64 || (count > 0 && !path)) return kCompErrParam;
      std::vector<std::string> elements;
      for (intptr_t i = 0; i < count; ++i) {
        // The answer is queued only after the whole path has been copied, so a null element leaves
        // nothing half queued.
        if (!path[i]) return kCompErrParam;
        elements.emplace_back(path[i]);
      }
      if (elements.empty()) g->QueueMenuDismiss();
      else g->QueueMenuAnswer(elements);
      return kCompNoErr;
    }
    case kViewAnswerFileSelect: {
      const char* path = reinterpret_cast<const char*>(a[0]);
      // A null path stands for a cancelled file dialog.
      if (path) g->QueueFileAnswer(path);
      else g->QueueFileCancel();
      return kCompNoErr;
    }
    case kViewAnswerURLSelect: {
      // The two recording modes turn launching off and set the answer to give; the launch mode
      // leaves the stored answer as it was.
      switch (a[0]) {
        case kRuzURLRecord: g->SetURLLaunch(false); g->SetURLAnswer(true); break;
        case kRuzURLRecordAsFailed: g->SetURLLaunch(false); g->SetURLAnswer(false); break;
        case kRuzURLLaunch: g->SetURLLaunch(true); break;
        default: return kCompErrParam;
      }
      return kCompNoErr;
    }
    case kViewGetRequestSelect: {
      std::vector<std::string> items;
      // Each request becomes one text, its lines followed by the answer: lines "A" and "B" with
      // answer "C" give "A\nB\n-> C".
      for (const IGraphics::Request& r : g->GetRequests()) {
        std::string s;
        for (const std::string& line : r.lines) s += line + "\n";
        s += "-> " + r.answer;
        items.push_back(std::move(s));
      }
      return ListItem(items, params, 3);
    }
    case kViewGetTextSelect: {
      std::vector<std::string> items;
      for (int i = 0; i < g->NControls(); ++i) {
        // The list skips other controls, so its index is not the control index. The prefix carries
        // the latter: if control 5 is the first text control, item 0 starts with "5: ".
        if (auto* t = dynamic_cast<ITextControl*>(g->GetControl(i))) {
          char text[ITextControl::kMaxText];
          t->GetText(text, sizeof text);
          items.push_back(std::to_string(i) + ": " + text);
        }
      }
      return ListItem(items, params, 3);
    }
    case kViewGetErrorSelect: return ListItem(g->GetErrors(), params, 3);
    case kViewGetControlSelect: {
      // As in ListItem, the count comes first and a null output asks for the count alone; here the
      // count sits in slot 2.
      if (auto* count = reinterpret_cast<int32_t*>(a[2])) *count = g->NControls();
      auto* out = reinterpret_cast<RuzViewControl*>(a[1]);
      if (!out) return kCompNoErr;
      if (a[0] < 0 || a[0] >= g->NControls()) return kCompErrParam;
      IControl* c = g->GetControl(static_cast<int>(a[0]));
      if (!c) return kCompErrParam;
      const IRECT* r = c->GetRECT();
      *out = RuzViewControl{r->L, r->T, r->R, r->B, c->ParamIdx(), c->IsHidden() ? 1 : 0, c->IsGrayed() ? 1 : 0,
                            c->IsDirty() ? 1 : 0, c->GetValue()};
      return kCompNoErr;
    }
    default: return kCompErrBadSelector;
  }
}
