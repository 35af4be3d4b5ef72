// The stock controls, the value menu of a parameter, the pop-up menu model
// with scripted answers, the file dialog and the URL opener.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/editor/EditorTestSupport.h"

namespace {

using Log = std::vector<std::string>;

class ControlsFixture : public ::testing::Test {
protected:
  ControlsFixture() : strip3(edtest::MakeStrip(20, 10, 3)), bmp3(edtest::BitmapOf(strip3, 3)) {
    g = new IGraphics(&plug, 200, 100);
  }
  ~ControlsFixture() override {
    if (plug.GetGUI<IGraphics>() != g) delete g;  // never attached: still ours
  }
  // Attaches the surface (pushing the parameters' positions) and opens the window.
  void Open() {
    plug.AttachGraphics(g);
    g->OpenWindow();
    plug.log.clear();
  }
  edtest::FakePlug plug;
  IGraphics* g;
  ruz::Image strip3;
  IBitmap bmp3;
  IMouseMod left{true};
};

TEST_F(ControlsFixture, FirstValueFromThePlugBecomesTheDefault) {
  IBitmapControl c(&plug, 0, 0, -1, &bmp3);
  EXPECT_EQ(c.GetDefaultValue(), -1.0);
  c.SetValueFromPlug(1.7);  // stored as it comes
  EXPECT_EQ(c.GetValue(), 1.7);
  EXPECT_EQ(c.GetDefaultValue(), 1.7);
  c.SetValueFromPlug(1.2);  // later values are clamped when marked dirty
  EXPECT_EQ(c.GetValue(), 1.0);
  EXPECT_EQ(c.GetDefaultValue(), 1.7);
}

TEST(BitmapFrames, ValueToFrameTable) {
  struct { double v; int n, frame; } cases[] = {
      {0.0, 51, 1}, {1.0, 51, 51}, {0.5, 51, 26}, {0.0099, 51, 1}, {0.0101, 51, 2}, {1.2, 200, 200},
      {-0.3, 11, 1}, {0.5, 1, 1}, {0.7, 0, 1}, {0.5, 2, 2}, {0.49, 2, 1}, {1e300, 31, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(IBitmapControl::FrameOf(c.v, c.n), c.frame) << c.v << " of " << c.n;
}

TEST_F(ControlsFixture, SwitchStepsThroughItsFramesAndWraps) {
  auto* sw = new ISwitchControl(&plug, 0, 0, edtest::kEnumParam, &bmp3);
  g->AttachControl(sw);
  Open();  // enum at 1 of 0..2: position 0.5
  const double expected[] = {1.0, 0.0, 0.5, 1.0};
  for (double e : expected) {
    g->OnMouseDown(5, 5, &left);
    g->OnMouseUp(5, 5, &left);
    EXPECT_DOUBLE_EQ(sw->GetValue(), e);
  }
  EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), 2);
  sw->OnMouseDblClick(5, 5, &left);  // a double-click steps like a press
  EXPECT_DOUBLE_EQ(sw->GetValue(), 0.0);
}

TEST_F(ControlsFixture, FramesSwitchSelectsTheBandClicked) {
  auto* tabs = new ISwitchFramesControl(&plug, 10, 20, edtest::kEnumParam, &bmp3);
  g->AttachControl(tabs);
  Open();
  ASSERT_EQ(*tabs->GetRECT(), IRECT(10, 20, 30, 30));  // one frame high: bands of 3, 3, 4 px
  struct { int y; double value; int param; } cases[] = {{20, 0.0, 0}, {22, 0.0, 0}, {23, 0.5, 1}, {26, 1.0, 2}, {29, 1.0, 2}};
  for (const auto& c : cases) {
    g->OnMouseDown(15, c.y, &left);
    g->OnMouseUp(15, c.y, &left);
    EXPECT_DOUBLE_EQ(tabs->GetValue(), c.value) << "y " << c.y;
    EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), c.param);
  }
}

TEST_F(ControlsFixture, InvisibleSwitchTogglesAndDrawsNothing) {
  auto* inv = new IInvisibleSwitchControl(&plug, IRECT(0, 0, 10, 10));
  g->AttachControl(inv);
  Open();
  const uint32_t before = edtest::PixelAt(*g, 3, 3);
  inv->OnMouseDown(1, 1, &left);
  EXPECT_EQ(inv->GetValue(), 1.0);
  inv->OnMouseDown(1, 1, &left);
  EXPECT_EQ(inv->GetValue(), 0.0);
  g->RedrawPass();
  EXPECT_EQ(edtest::PixelAt(*g, 3, 3), before);
  EXPECT_TRUE(plug.log.empty());  // no parameter: nothing reaches the plug-in
}

TEST_F(ControlsFixture, PopUpPromptsTheValueTextsAndTakesTheChoice) {
  auto* pop = new ISwitchPopUpControl(&plug, 50, 10, edtest::kEnumParam, &bmp3);
  g->AttachControl(pop);
  Open();
  g->QueueMenuAnswer({"THREE"});
  g->OnMouseDown(55, 15, &left);
  g->OnMouseUp(55, 15, &left);
  EXPECT_DOUBLE_EQ(pop->GetValue(), 1.0);
  EXPECT_EQ(plug.GetParam(edtest::kEnumParam)->Int(), 2);
  // The menu listed the texts in value order, checked at the value it had.
  ASSERT_EQ(g->GetRequests().size(), 1u);
  const IGraphics::Request& r = g->GetRequests()[0];
  EXPECT_EQ(r.kind, IGraphics::Request::kMenu);
  EXPECT_EQ(r.lines, (Log{"menu at (50, 10, 70, 20)", "  0 [ ] \"ONE\"", "  1 [x] \"TWO\"", "  2 [ ] \"THREE\""}));
  EXPECT_EQ(r.answer, "chose \"THREE\"");
  EXPECT_EQ(plug.log, (Log{"begin 0", "change 0 1", "handler 0", "change 0 1", "handler 0", "end 0"}));

  // Dismissed: the value stays, the press still sends it once.
  plug.log.clear();
  g->QueueMenuDismiss();
  g->OnMouseDown(55, 15, &left);
  g->OnMouseUp(55, 15, &left);
  EXPECT_DOUBLE_EQ(pop->GetValue(), 1.0);
  EXPECT_EQ(plug.log, (Log{"begin 0", "change 0 1", "handler 0", "end 0"}));
}

TEST_F(ControlsFixture, PromptIsOffByDefaultAndForParametersWithoutTexts) {
  auto* sw = new ISwitchControl(&plug, 0, 0, edtest::kEnumParam, &bmp3);
  auto* knob = new IKnobControl(&plug, IRECT(0, 50, 10, 60), edtest::kDoubleParam);
  g->AttachControl(sw);
  g->AttachControl(knob);
  Open();
  sw->PromptUserInput();
  knob->DisablePrompt(false);
  knob->PromptUserInput();
  EXPECT_TRUE(g->GetRequests().empty());
  sw->DisablePrompt(false);
  IMouseMod right(false, true);
  sw->IControl::OnMouseDown(1, 1, &right);  // the base opens the prompt on the right button
  EXPECT_EQ(g->GetRequests().size(), 1u);
}

TEST_F(ControlsFixture, MenusNeedAnOpenWindow) {
  IPopupMenu menu;
  menu.AddItem("A");
  IRECT r(0, 0, 1, 1);
  g->QueueMenuAnswer({"A"});
  EXPECT_EQ(g->CreateIPopupMenu(&menu, &r), nullptr);
  EXPECT_EQ(g->GetRequests().back().answer, "dismissed: no window open");
  g->OpenWindow();
  EXPECT_EQ(g->CreateIPopupMenu(&menu, &r), &menu);  // the answer queued before is still there
  EXPECT_EQ(menu.GetChosenItemIdx(), 0);
  EXPECT_EQ(g->CreateIPopupMenu(&menu, &r), nullptr);  // no answer left: dismissed
  EXPECT_EQ(g->GetRequests().back().answer, "dismissed: no answer");
}

TEST(PopupMenu, ChecksAndSubMenus) {
  IPopupMenu root, pads;
  root.AddItem("--  User  Presets  --", -1, IPopupMenuItem::kDisabled);
  root.AddItem("A");
  root.AddItem("Pads", &pads);
  root.AddItem("B");
  pads.AddItem("P1");
  pads.AddItem("P2");
  EXPECT_EQ(root.GetNItems(), 4);
  EXPECT_FALSE(root.GetItem(0)->GetEnabled());
  EXPECT_EQ(root.GetItem(0)->GetFlags(), 1);
  EXPECT_EQ(root.GetItem(2)->GetSubmenu(), &pads);

  pads.CheckItemAlone(1);
  EXPECT_TRUE(pads.IsItemChecked(1));
  EXPECT_EQ(pads.GetItem(1)->GetFlags(), 4);
  pads.CheckItemAlone(0);
  EXPECT_TRUE(pads.IsItemChecked(0));
  EXPECT_FALSE(pads.IsItemChecked(1));
  EXPECT_TRUE(pads.CheckItem(0, false));
  EXPECT_FALSE(pads.CheckItem(7, false));  // a stale position is ignored
  EXPECT_FALSE(pads.CheckItem(-1, true));
  EXPECT_EQ(root.GetItem(9), nullptr);
  EXPECT_STREQ(root.GetItemText(9), "");
  root.RemoveItems();
  EXPECT_EQ(root.GetNItems(), 0);
  EXPECT_EQ(pads.GetNItems(), 2);  // sub-menus belong to their maker
}

TEST(PopupMenu, ScriptedAnswersResolveByPath) {
  edtest::FakePlug plug;
  IGraphics g(&plug, 10, 10);
  g.OpenWindow();
  IPopupMenu root, pads;
  root.AddItem("--  User  Presets  --", -1, IPopupMenuItem::kDisabled);
  root.AddItem("A");
  root.AddItem("Pads", &pads);
  root.AddItem("%s%n");  // texts are never formats
  pads.AddItem("P1");
  pads.AddItem("P2");
  IRECT r(1, 2, 3, 4);
  struct { Log path; IPopupMenu* menu; int idx; const char* answer; } cases[] = {
      {{"A"}, &root, 1, "chose \"A\""},
      {{"Pads", "P2"}, &pads, 1, "chose \"Pads\" > \"P2\""},
      {{"#2", "#0"}, &pads, 0, "chose \"Pads\" > \"P1\""},
      {{"%s%n"}, &root, 3, "chose \"%s%n\""},
      {{"--  User  Presets  --"}, nullptr, -1, "dismissed: no item \"--  User  Presets  --\" to choose"},
      {{"Pads"}, nullptr, -1, "dismissed: \"Pads\" opens a sub-menu"},
      {{"A", "x"}, nullptr, -1, "dismissed: \"A\" has no sub-menu"},
      {{"Nope"}, nullptr, -1, "dismissed: no item \"Nope\" to choose"},
      {{"#9"}, nullptr, -1, "dismissed: no item \"#9\" to choose"},
      {{}, nullptr, -1, "dismissed"},
  };
  for (const auto& c : cases) {
    g.QueueMenuAnswer(c.path);
    pads.SetChosenItemIdx(-1);
    root.SetChosenItemIdx(-1);
    IPopupMenu* got = g.CreateIPopupMenu(&root, &r);
    EXPECT_EQ(got, c.menu) << c.answer;
    if (got) {
      EXPECT_EQ(got->GetChosenItemIdx(), c.idx);
    }
    EXPECT_EQ(g.GetRequests().back().answer, c.answer);
  }
  EXPECT_EQ(g.GetRequests()[0].lines,
            (Log{"menu at (1, 2, 3, 4)", "  0 [ ] \"--  User  Presets  --\" (disabled)", "  1 [ ] \"A\"",
                 "  2 [ ] \"Pads\" >", "    0 [ ] \"P1\"", "    1 [ ] \"P2\"", "  3 [ ] \"%s%n\""}));
}

TEST(FileDialog, AnswersCancelAndTypes) {
  edtest::FakePlug plug;
  IGraphics g(&plug, 10, 10);
  WDL_String file("NewPreset"), dir("/presets/User Presets");
  g.QueueFileAnswer("/tmp/x.txt");
  g.PromptForFile(&file, kFileSave, &dir, "txt");  // no window yet
  EXPECT_STREQ(file.Get(), "");
  EXPECT_EQ(g.GetRequests().back().lines, (Log{"save file dialog in \"/presets/User Presets\", name \"NewPreset\", types \"txt\""}));
  g.OpenWindow();
  struct { const char* answer; EFileAction action; const char* result; } cases[] = {
      {"/tmp/x.txt", kFileSave, "/tmp/x.txt"},  // the answer queued before the window opened
      {"/tmp/My %s Preset", kFileSave, "/tmp/My %s Preset.txt"},
      {"/tmp/a.TXT", kFileOpen, "/tmp/a.TXT"},
      {"/tmp/a.wav", kFileOpen, ""},
      {nullptr, kFileSave, ""},
      {"", kFileSave, ""},
  };
  bool first = true;
  for (const auto& c : cases) {
    if (!first) {
      if (c.answer) g.QueueFileAnswer(c.answer);
      else g.QueueFileCancel();
    }
    first = false;
    file.Set("NewPreset");
    g.PromptForFile(&file, c.action, &dir, "txt");
    EXPECT_STREQ(file.Get(), c.result) << (c.answer ? c.answer : "(cancel)");
  }
  file.Set("kept?");
  g.PromptForFile(&file, kFileSave, nullptr, nullptr);  // nothing queued: cancelled
  EXPECT_STREQ(file.Get(), "");
  g.PromptForFile(nullptr, kFileSave, nullptr, "txt");
}

TEST(URLs, OnlyHttpAndHttpsAddressesPass) {
  struct { const char* url; bool ok; } cases[] = {
      {"http://vkr-audio.example/info", true},
      {"https://vkr-audio.example/", true},
      {"HTTPS://EXAMPLE.ORG", true},
      {nullptr, false},
      {"", false},
      {"http://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"/Applications/Calculator.app", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"http://example.org/a b", false},
      {"http://example.org/\n--help", false},
      {"-http://example.org", false},
      {"httpx://example.org", false},
  };
  edtest::FakePlug plug;
  IGraphics g(&plug, 10, 10);
  for (const auto& c : cases) {
    EXPECT_EQ(IsOpenableURL(c.url), c.ok) << (c.url ? c.url : "(null)");
    EXPECT_EQ(g.OpenURL(c.url, nullptr, nullptr, nullptr), c.ok) << (c.url ? c.url : "(null)");
    EXPECT_EQ(g.GetRequests().back().answer, c.ok ? "recorded" : "refused: not an http or https address");
  }
  g.SetURLAnswer(false);
  EXPECT_FALSE(g.OpenURL("https://example.org"));
  EXPECT_EQ(g.GetRequests().back().lines, (Log{"open URL \"https://example.org\""}));
}

TEST(TextControl, TextChangesOnlyWhenItDiffers) {
  edtest::FakePlug plug;
  IGraphics g(&plug, 100, 20);
  IText style(12, &COLOR_WHITE, "Arial", IText::kStyleBold);
  auto* t = new ITextControl(&plug, IRECT(0, 0, 100, 20), &style, "start");
  g.AttachControl(t);
  g.OpenWindow();
  char buf[300];
  t->GetText(buf, sizeof buf);
  EXPECT_STREQ(buf, "start");
  t->SetTextFromPlug("start");
  EXPECT_FALSE(t->IsDirty());
  t->SetTextFromPlug("next");
  EXPECT_TRUE(t->IsDirty());
  t->SetTextFromPlug(nullptr);
  t->GetText(buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  // A long text is cut at a character boundary, never inside a sequence.
  std::string longText(ITextControl::kMaxText - 2, 'x');
  longText += "\xc3\xa9\xc3\xa9";
  t->SetTextFromPlug(longText.c_str());
  t->GetText(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), std::string(ITextControl::kMaxText - 2, 'x'));
  t->GetText(buf, 4);
  EXPECT_STREQ(buf, "xxx");
  g.RedrawPass();
}

// Writers on other threads only store; the main thread keeps drawing. Under
// ThreadSanitizer a write that is not made safe shows up as a race; here the
// main thread draws throughout, and once the writers stop, the controls hold
// their last values and the next passes leave nothing dirty.
TEST(Threads, ValuesAndTextsFromOtherThreadsWhileDrawing) {
  edtest::FakePlug plug;
  auto* g = new IGraphics(&plug, 64, 64);
  ruz::Image strip = edtest::MakeStrip(16, 16, 200);
  IBitmap bmp = edtest::BitmapOf(strip, 200);
  auto* meter = new IBitmapControl(&plug, 0, 0, -1, &bmp);
  IText style;
  auto* text = new ITextControl(&plug, IRECT(0, 30, 64, 50), &style, "");
  auto* knob = new IKnobControl(&plug, IRECT(20, 0, 40, 20), edtest::kDoubleParam);
  g->AttachControl(meter);
  g->AttachControl(text);
  g->AttachControl(knob);
  plug.AttachGraphics(g);
  g->OpenWindow();
  std::atomic<bool> stop{false};
  std::atomic<int> meterWrites{0}, handlerWrites{0};
  int lastMeter = 0, lastHandler = 0;  // read after the joins
  std::thread render([&] {
    int i = 0;
    for (; !stop.load(); ++i, ++meterWrites) meter->SetValueFromPlug((i % 100) / 99.0);
    lastMeter = i - 1;
  });
  std::thread handler([&] {
    int i = 0;
    for (; !stop.load(); ++i, ++handlerWrites) {
      text->SetTextFromPlug(i % 2 ? "ONE" : "TWO");
      g->SetParameterFromPlug(edtest::kDoubleParam, (i % 100) * 1.0, false);
      knob->Hide(i % 3 == 0);
    }
    lastHandler = i - 1;
  });
  // Draw while both writers are under way: each pass finds something to draw.
  while (meterWrites.load() < 100 || handlerWrites.load() < 100) g->RedrawPass();
  int drawn = 0;
  for (int pass = 0; pass < 300; ++pass)
    if (!g->RedrawPass().Empty()) ++drawn;
  stop = true;
  render.join();
  handler.join();
  EXPECT_GT(drawn, 0);
  ASSERT_GE(lastMeter, 0);
  ASSERT_GE(lastHandler, 0);
  EXPECT_EQ(meter->GetValue(), (lastMeter % 100) / 99.0);
  char buf[16];
  text->GetText(buf, sizeof buf);
  EXPECT_STREQ(buf, lastHandler % 2 ? "ONE" : "TWO");
  EXPECT_EQ(knob->IsHidden(), lastHandler % 3 == 0);
  EXPECT_DOUBLE_EQ(knob->GetValue(), (lastHandler % 100) / 100.0);
  // A value change asks for one pass more than it needs: two passes leave all clean.
  g->RedrawPass();
  g->RedrawPass();
  IRECT dirty;
  EXPECT_FALSE(g->IsDirty(&dirty));
}

}  // namespace

namespace {

// PATH for the life of a scope, restored however the scope ends.
class ScopedPath {
public:
  explicit ScopedPath(const std::string& front) {
    const char* old = std::getenv("PATH");
    mHad = old != nullptr;
    mOld = old ? old : "";
    setenv("PATH", (front + ":" + mOld).c_str(), 1);
  }
  ~ScopedPath() {
    if (mHad) setenv("PATH", mOld.c_str(), 1);
    else unsetenv("PATH");
  }
  ScopedPath(const ScopedPath&) = delete;
  ScopedPath& operator=(const ScopedPath&) = delete;

private:
  bool mHad = false;
  std::string mOld;
};

// Everything written into a FIFO until its writer closes it: the stand-in
// opener's report, complete once that process has closed its end (at exit).
// Gives up only when no writer shows up for a long time.
std::string ReadUntilWriterCloses(const std::string& fifo) {
  const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return "(no fifo)";
  std::string got;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) break;  // no writer within a minute
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    else if (n == 0) break;  // the writer closed its end
    else if (errno != EAGAIN && errno != EINTR) break;
  }
  close(fd);
  return got;
}

// The desktop's opener gets the address as one argument, never through a
// shell: a stand-in xdg-open on PATH writes what it received into a FIFO,
// and the test reads until that process has closed it.
TEST(URLs, LaunchPassesTheAddressAsOneArgument) {
  char tmpl[] = "/tmp/ruz_opener_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl, opener = dir + "/xdg-open", out = dir + "/got", marker = dir + "/pwned";
  ASSERT_EQ(mkfifo(out.c_str(), 0600), 0);
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << out << "'\n";
  }
  chmod(opener.c_str(), 0755);

  std::string got;
  {
    ScopedPath path(dir);
    edtest::FakePlug plug;
    IGraphics g(&plug, 10, 10);
    g.SetURLLaunch(true);
    const std::string url = "https://example.org/?q=$(touch%20" + marker + ");`id`&x='1'";
    EXPECT_TRUE(g.OpenURL(url.c_str()));
    got = ReadUntilWriterCloses(out);
    EXPECT_EQ(got, "1|" + url);
    EXPECT_FALSE(g.OpenURL("file:///etc/passwd"));  // refused before anything starts
  }
  EXPECT_NE(access(marker.c_str(), F_OK), 0);
  std::remove(out.c_str());
  std::remove(opener.c_str());
  rmdir(dir.c_str());
}

}  // namespace
