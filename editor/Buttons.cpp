// The member functions that the editor's buttons call at mouse-up, on the
// main thread: the page steppers and the information page (the preset bar's
// are with the presets).
#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "plugin/RUZERUvodo.h"

namespace {

// The address of the maker's information page, a setting of the build.
constexpr const char* kMakerInfoURL = RUZ_MAKER_INFO_URL;

// The page after the current one of a page parameter with n pages, wrapping.
int NextPage(const IParam* param, int n) {
  const int p = param ? param->Int() : 0;
  return ((p % n + n) % n + 1) % n;
}

}  // namespace

// The page steps go through the tabs as a click on them would: the host hears
// begin, the new page and end of the page parameter.
void RUZERUvodo::StepQVpage() {
  const int next = NextPage(GetParam(kQVswitch), 2);
  BeginInformHostOfParamChange(kQVswitch);
  if (mQVPageTabs) mQVPageTabs->SetValueFromUserInput(static_cast<double>(next));
  EndInformHostOfParamChange(kQVswitch);
}

void RUZERUvodo::StepLFOpage() {
  const int next = NextPage(GetParam(kLFOPagePU), 4);
  BeginInformHostOfParamChange(kLFOPagePU);
  if (mLFOPageTabs) mLFOPageTabs->SetValueFromUserInput(next / 3.0);
  EndInformHostOfParamChange(kLFOPagePU);
}

void RUZERUvodo::OpenInfo() {
  if (IGraphics* g = GetGUI<IGraphics>()) g->OpenURL(kMakerInfoURL, nullptr, nullptr, nullptr);
}
