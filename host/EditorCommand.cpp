/*
 * Opens the plug-in's editor offscreen, plays a script of user actions on it, writes the resulting
 * pixels as PNG and prints a report. Script lines are split into words, and the same function
 * handles them twice: first without a view, to check them, then with one, to act. Between the two
 * passes the instance is set up, the settings are applied and a listener starts collecting what
 * the plug-in tells its host. View wraps the calls on one open editor, with pointers travelling as
 * integers in the parameter slots. What the report needs from the editor is copied out before the
 * view closes.
 */
#include "host/EditorCommand.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/ViewEntry.h"
#include "framework/graphics/Image.h"
#include "host/Bundle.h"
#include "host/HostError.h"
#include "host/Instance.h"
#include "host/Params.h"
#include "host/Settings.h"

namespace host {
namespace {

// Filled while the command line is parsed and read once the callback runs. An empty events path
// means no script; png is a required option.
struct EditorOptions {
  std::string png, events;
  SettingsOptions settings;
  bool controls = false, values = false;
};

// What the plug-in told its host, in order.
struct Notifications {
  struct Event {
    int32_t kind, param;
    double value;
  };
  // Guards events: the listener appends under it and the report reads under it.
  std::mutex lock;
  std::vector<Event> events;
  // Static, so that it can be passed as a plain function pointer. The context brings back the
  // object, which must therefore stay at its address for as long as the plug-in may call.
  static void Listener(void* context, int32_t event, int32_t param, double value) {
    auto* self = static_cast<Notifications*>(context);
    std::lock_guard<std::mutex> hold(self->lock);
    self->events.push_back(Event{event, param, value});
  }
};

// A view on the instance's editor, closed when it goes.
class View {
public:
  // Opening has no handle yet, so it passes null storage and the address of a local to receive
  // one. mHandle is set only after the check, so it never holds a handle from a refused open.
  View(const Bundle& bundle, Instance& instance) : mProc(bundle.viewEntry()) {
    if (!mProc) throw HostError("the bundle exports no view entry");
    void* handle = nullptr;
    check(callWith(kViewOpenSelect, nullptr, {reinterpret_cast<intptr_t>(instance.storage()),
                                              reinterpret_cast<intptr_t>(&handle)}),
          "opening the editor view");
    mHandle = handle;
  }
  // The result is ignored, since a destructor must not throw. The instance and the bundle have to
  // outlive the view, because closing still calls into the library.
  ~View() {
    if (mHandle) callWith(kViewCloseSelect, mHandle, {});
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  ComponentResult call(int32_t what, std::initializer_list<intptr_t> args) { return callWith(what, mHandle, args); }
  // The step completes the sentence of the message, so callers pass phrases such as "its size" or
  // "a timer tick".
  void check(ComponentResult r, const std::string& step) {
    if (r != kCompNoErr) throw HostError("the editor refused " + step + ": error " + ResultText(r));
  }

  // The entry writes 32-bit values through these addresses, so they go to int32_t locals first and
  // not straight into the caller's ints.
  void size(int& w, int& h) {
    int32_t w32 = 0, h32 = 0;
    check(call(kViewGetSizeSelect, {reinterpret_cast<intptr_t>(&w32), reinterpret_cast<intptr_t>(&h32)}), "its size");
    w = w32;
    h = h32;
  }
  // Reads a list in two forms of the same selector: with a count address and no buffer it asks for
  // the length, then with an index, buffer and buffer size it fetches one entry at a time.
  std::vector<std::string> list(int32_t what) {
    int32_t count = 0;
    check(call(what, {0, 0, 0, reinterpret_cast<intptr_t>(&count)}), "a list");
    std::vector<std::string> out;
    // One buffer serves all entries. Each is copied out as a C string before the next call
    // overwrites it.
    std::vector<char> buf(64 * 1024);
    for (int32_t i = 0; i < count; ++i) {
      check(call(what, {i, reinterpret_cast<intptr_t>(buf.data()), static_cast<intptr_t>(buf.size()), 0}),
            "a list entry");
      out.emplace_back(buf.data());
    }
    return out;
  }
  // Asks for the size each time, so the image fits the editor as it is at this moment. The buffer
  // length passed along counts pixel elements, not bytes.
  void snapshot(const std::string& path) {
    int w = 0, h = 0;
    size(w, h);
    ruz::Image img(w, h);
    check(call(kViewGetPixelsSelect,
               {reinterpret_cast<intptr_t>(img.Pixels().data()), static_cast<intptr_t>(img.Pixels().size())}),
          "its pixels");
    std::string error;
    if (!ruz::WritePNGFile(path, img, error)) throw HostError("cannot write " + path + ": " + error);
  }

private:
  // Packs the arguments into the slots from 0 up; the rest stay zero. paramSize holds the number
  // of arguments, not bytes, and the list must fit in the params array. The storage is null for
  // opening and the view's handle for the other calls.
  ComponentResult callWith(int32_t what, void* storage, std::initializer_list<intptr_t> args) {
    ComponentParameters p{};
    p.what = what;
    p.paramSize = static_cast<int32_t>(args.size());
    int i = 0;
    for (intptr_t a : args) p.params[i++] = a;
    return mProc(&p, storage);
  }
  ComponentEntryProc mProc;
  void* mHandle = nullptr;
};

// Accepts base 10 and nothing after the digits, so "12x" is refused. Empty text needs its own
// test, because strtol would leave end at the terminator as if all had been read. Numbers too big
// for long come back as its limits and fall to the range check.
int ParseInt(const std::string& text, const std::string& where, const char* what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < -100000 || v > 100000)
    throw UsageError(where + ": " + what + " must be a whole number, not '" + text + "'");
  return static_cast<int>(v);
}

// Combines comma-separated names into one mask: "shift,left" sets both bits.
int32_t ParseModifiers(const std::string& text, const std::string& where) {
  int32_t mods = 0;
  size_t start = 0;
  // The "<=" lets an empty last piece be seen and refused: "left," has size 5, and the second
  // round starts at 5 with an empty name.
  while (start <= text.size()) {
    const size_t comma = text.find(',', start);
    const std::string m = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (m == "left") mods |= kRuzModLeft;
    else if (m == "right") mods |= kRuzModRight;
    else if (m == "shift") mods |= kRuzModShift;
    else if (m == "ctrl" || m == "control") mods |= kRuzModControl;
    else if (m == "alt") mods |= kRuzModAlt;
    else throw UsageError(where + ": unknown modifier '" + m + "' (left, right, shift, ctrl, alt)");
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return mods;
}

const char* kScriptHelp =
    "actions, one per line ('#' starts a comment; quote texts with blanks):\n"
    "  press X Y [MODS] | release X Y [MODS] | drag X Y [MODS] | click X Y [MODS]\n"
    "  double-click X Y [MODS] | wheel X Y STEPS [MODS]      MODS: left,right,shift,ctrl,alt\n"
    "  tick [N]                  N redraw passes of the editor's timer (default 1)\n"
    "  menu TEXT [TEXT...]       answer for the next menu: item texts from the root down (#n: item n)\n"
    "  menu-dismiss | file PATH | file-cancel | url record|fail|launch\n"
    "  set PARAM=VALUE           host automation | snapshot FILE   the window's pixels now";

// Runs one action; with no view, only checks it (the whole script is checked
// before the instance sees any of it).
void RunAction(const std::vector<std::string>& w, const std::string& where, View* view, Instance& instance,
               const ParamTable& table) {
  // ReadScript drops lines without words, so there is a first word here.
  const std::string& a = w[0];
  // The limits count the action word too: need(3, 4) means the action, X, Y and an optional MODS.
  auto need = [&](size_t lo, size_t hi) {
    if (w.size() < lo || w.size() > hi) throw UsageError(where + ": wrong number of words for '" + a + "'");
  };
  // The arguments are parsed before this is called, so the checking pass still finds bad numbers
  // although it stops here without a view.
  auto mouse = [&](int32_t kind, int x, int y, int32_t mods, int wheel) {
    if (!view) return;
    RuzMouseEvent e{kind, x, y, mods, wheel};
    view->check(view->call(kViewMouseSelect, {reinterpret_cast<intptr_t>(&e)}), "a mouse action (" + where + ")");
  };
  if (a == "press" || a == "release" || a == "drag" || a == "click" || a == "double-click") {
    need(3, 4);
    const int x = ParseInt(w[1], where, "X"), y = ParseInt(w[2], where, "Y");
    int32_t mods = w.size() > 3 ? ParseModifiers(w[3], where) : 0;
    // An action without a named button uses the left one: "shift" becomes shift plus left, while
    // "right" stays as it is.
    if (!(mods & kRuzModRight)) mods |= kRuzModLeft;
    if (a == "press") mouse(kRuzMousePress, x, y, mods, 0);
    else if (a == "release") mouse(kRuzMouseRelease, x, y, mods, 0);
    else if (a == "drag") mouse(kRuzMouseDrag, x, y, mods, 0);
    else if (a == "double-click") mouse(kRuzMouseDoubleClick, x, y, mods, 0);
    else {
      // A click is a press and a release at the same point; a double click is sent as a single
      // event of its own.
      mouse(kRuzMousePress, x, y, mods, 0);
      mouse(kRuzMouseRelease, x, y, mods, 0);
    }
  } else if (a == "wheel") {
    need(4, 5);
    // No button is added for the wheel: without MODS the mask stays 0.
    mouse(kRuzMouseWheel, ParseInt(w[1], where, "X"), ParseInt(w[2], where, "Y"),
          w.size() > 4 ? ParseModifiers(w[4], where) : 0, ParseInt(w[3], where, "STEPS"));
  } else if (a == "tick") {
    need(1, 2);
    const int n = w.size() > 1 ? ParseInt(w[1], where, "N") : 1;
    if (n < 0 || n > 10000) throw UsageError(where + ": tick count must be 0 to 10000");
    // Testing the view in the loop condition makes the checking pass skip the ticks after the
    // count has been validated.
    for (int i = 0; view && i < n; ++i) view->check(view->call(kViewTimerSelect, {0}), "a timer tick");
  } else if (a == "menu") {
    need(2, 64);
    std::vector<const char*> path;
    // The pointers refer to the script's own words, which RunEditor keeps until it returns.
    for (size_t i = 1; i < w.size(); ++i) path.push_back(w[i].c_str());
    if (!view) return;
    view->check(view->call(kViewAnswerMenuSelect,
                         {static_cast<intptr_t>(path.size()), reinterpret_cast<intptr_t>(path.data())}),
               "a menu answer");
  } else if (a == "menu-dismiss") {
    need(1, 1);
    // No items and a null path stand for closing the menu without a choice; file-cancel likewise
    // sends null in place of a path.
    if (view) view->check(view->call(kViewAnswerMenuSelect, {0, 0}), "a menu answer");
  } else if (a == "file") {
    need(2, 2);
    if (view) view->check(view->call(kViewAnswerFileSelect, {reinterpret_cast<intptr_t>(w[1].c_str())}), "a file answer");
  } else if (a == "file-cancel") {
    need(1, 1);
    if (view) view->check(view->call(kViewAnswerFileSelect, {0}), "a file answer");
  } else if (a == "url") {
    need(2, 2);
    int32_t mode = 0;
    if (w[1] == "record") mode = kRuzURLRecord;
    else if (w[1] == "fail") mode = kRuzURLRecordAsFailed;
    else if (w[1] == "launch") mode = kRuzURLLaunch;
    else throw UsageError(where + ": url takes record, fail or launch");
    if (view) view->check(view->call(kViewAnswerURLSelect, {mode}), "a URL answer");
  } else if (a == "set") {
    need(2, 2);
    ParamSetting s;
    try {
      s = ParseAssignment(table, w[1]);
    } catch (const UsageError& e) {
      // Puts the script's file and line in front of the message, which ParseAssignment can't know.
      throw UsageError(where + ": " + e.what());
    }
    // Goes to the instance and not through the view, the way a host's automation would reach the
    // plug-in.
    if (view) instance.setParameter(s.index, static_cast<float>(s.value));
  } else if (a == "snapshot") {
    need(2, 2);
    if (view) view->snapshot(w[1]);
  } else {
    throw UsageError(where + ": unknown action '" + a + "'");
  }
}

// The returned lines and wheres run in parallel, so a line's place is found at the same index.
// Blank and comment lines enter neither, but they are counted, so the numbers match the file.
std::vector<std::vector<std::string>> ReadScript(const std::string& path, std::vector<std::string>& wheres) {
  std::ifstream in(path);
  if (!in) throw HostError("cannot read " + path);
  std::vector<std::vector<std::string>> lines;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    const std::string where = path + ":" + std::to_string(n);
    std::vector<std::string> words = SplitScriptLine(line, where);
    if (words.empty()) continue;
    lines.push_back(std::move(words));
    wheres.push_back(where);
  }
  return lines;
}

// Shortest text that reads back as the same 32-bit value the host holds.
std::string FloatText(float v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  // to_chars writes no terminator, so the text ends at the returned pointer. The float overload
  // matters: 0.1f gives "0.1", where a conversion to double first would bring out extra digits.
  return std::string(buf, res.ptr);
}

// An unknown kind keeps its number in the report instead of being dropped.
std::string EventName(int32_t kind) {
  switch (kind) {
    case kRuzEventGestureBegin: return "begin";
    case kRuzEventGestureEnd: return "end";
    case kRuzEventParamChanged: return "change";
    default: return "event " + std::to_string(kind);
  }
}

// Input is checked before anything acts on the instance. The locals are destroyed in reverse
// order, so the view goes before the instance and the instance before the bundle, on an error as
// well.
int RunEditor(const EditorOptions& o, const HostContext& ctx) {
  Bundle bundle(ctx.bundlePath());
  Instance instance(bundle);
  ParamTable table = ParamTable::FromInstance(instance);
  PreparedSettings settings = PrepareSettings(table, o.settings);
  std::vector<std::string> wheres;
  std::vector<std::vector<std::string>> script;
  if (!o.events.empty()) script = ReadScript(o.events, wheres);
  // With a null view this only checks, so a mistake in the last line is reported before the first
  // action runs.
  for (size_t i = 0; i < script.size(); ++i) RunAction(script[i], wheres[i], nullptr, instance, table);

  SetUpInstance(instance, 2, 44100.0, 512);
  ApplySettings(instance, settings);
  // Registered after the settings are applied, so the notes hold what came from the editor and the
  // script and not from the initial settings.
  auto notes = std::make_unique<Notifications>();
  const ComponentResult lr = instance.call(kCompAddListenerSelect, {reinterpret_cast<intptr_t>(&Notifications::Listener),
                                                                    reinterpret_cast<intptr_t>(notes.get())});
  if (lr != kCompNoErr) throw HostError("the plug-in refused the listener: error " + ResultText(lr));

  // An optional, so that the view can be closed at a chosen point below. It is built in place
  // because a View can't be copied.
  std::optional<View> view(std::in_place, bundle, instance);
  for (size_t i = 0; i < script.size(); ++i) RunAction(script[i], wheres[i], &*view, instance, table);
  view->check(view->call(kViewTimerSelect, {0}), "a timer tick");  // what the next timer pass would show
  view->snapshot(o.png);

  int w = 0, h = 0;
  view->size(w, h);
  int32_t controls = 0;
  // Index 0 with a null record and a count address asks for the number of controls. The summary
  // prints that number even when --controls is off.
  view->check(view->call(kViewGetControlSelect, {0, 0, reinterpret_cast<intptr_t>(&controls)}), "its controls");
  std::vector<RuzViewControl> controlList;
  for (int32_t i = 0; o.controls && i < controls; ++i) {
    RuzViewControl c{};
    view->check(view->call(kViewGetControlSelect, {i, reinterpret_cast<intptr_t>(&c), 0}), "a control");
    controlList.push_back(c);
  }
  // Copied while the view is open, since the handle is of no use after the reset.
  const std::vector<std::string> texts = view->list(kViewGetTextSelect);
  const std::vector<std::string> requests = view->list(kViewGetRequestSelect);
  const std::vector<std::string> errors = view->list(kViewGetErrorSelect);
  // The view closes while the listener is still registered, so notifications sent during closing
  // are recorded too.
  view.reset();
  instance.call(kCompAddListenerSelect, {0, 0});

  std::printf("%s: editor %d x %d, %d controls\n", o.png.c_str(), w, h, static_cast<int>(controls));
  std::printf("texts shown:%s\n", texts.empty() ? " none" : "");
  for (const std::string& t : texts) std::printf("  %s\n", t.c_str());
  std::printf("requests:%s\n", requests.empty() ? " none" : "");
  // A request may span several lines. Each one gets its own indent, so "a\nb" prints as two
  // indented lines.
  for (const std::string& r : requests) {
    size_t start = 0;
    while (start <= r.size()) {
      const size_t nl = r.find('\n', start);
      std::printf("  %s\n", r.substr(start, nl == std::string::npos ? std::string::npos : nl - start).c_str());
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  {
    // Held only here: the plug-in calls the listener under its own lock, so
    // holding this one across calls into the plug-in would invert the order.
    std::lock_guard<std::mutex> hold(notes->lock);
    std::printf("host notifications:%s\n", notes->events.empty() ? " none" : "");
    for (const auto& e : notes->events) {
      std::string line = "  " + EventName(e.kind) + " " + table.describe(e.param);
      // The value is printed for changes alone; for other events the kind and the parameter are
      // enough.
      if (e.kind == kRuzEventParamChanged) line += " " + FormatNumber(e.value);
      std::printf("%s\n", line.c_str());
    }
  }
  if (o.controls) {
    std::printf("controls:\n");
    for (size_t i = 0; i < controlList.size(); ++i) {
      const RuzViewControl& c = controlList[i];
      std::printf("  %zu: (%d, %d, %d, %d) param %d%s%s value %s\n", i, c.left, c.top, c.right, c.bottom, c.param,
                  c.hidden ? " hidden" : "", c.grayed ? " greyed" : "", FormatNumber(c.value).c_str());
    }
  }
  if (o.values) {
    std::printf("values:\n");
    // Read from the instance after the view has closed, so these are the values that the whole
    // session leaves behind.
    for (int i = 0; i < table.size(); ++i)
      std::printf("  %s = %s\n", table.describe(i).c_str(), FloatText(instance.getParameter(i)).c_str());
  }
  // Errors reported by the editor become warnings on stderr and leave the exit code alone.
  for (const std::string& e : errors) std::fprintf(stderr, "warning: editor: %s\n", e.c_str());
  return kExitOk;
}

}  // namespace

// Splits at blanks outside quotes. Quotes may start inside a word, so a"b c"d gives the single
// word "ab cd". An unquoted '#' ends the line even in mid-word, so a menu answer such as "#2" has
// to be quoted.
std::vector<std::string> SplitScriptLine(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // A backslash escapes just a quote or another backslash; before other characters it stays as
      // written, so paths with backslashes survive.
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) cur += line[++i];
      else if (c == '"') quoted = false;
      else cur += c;
    } else if (c == '"') {
      // Setting inWord at the opening quote keeps an empty quoted text as a word of its own.
      quoted = inWord = true;
    } else if (c == '#') {
      break;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
    } else {
      cur += c;
      inWord = true;
    }
  }
  if (quoted) throw UsageError(where + ": unterminated quote");
  if (inWord) words.push_back(cur);
  return words;
}

void AddEditorCommand(CLI::App& app, HostContext& ctx) {
  // CLI11 fills these fields after this function returns, so the callback shares ownership of
  // them.
  auto o = std::make_shared<EditorOptions>();
  CLI::App* cmd = app.add_subcommand("editor", "open the editor offscreen, act on it and write its pixels as PNG");
  cmd->footer(kScriptHelp);
  cmd->add_option("--png", o->png, "the window's pixels after the settings and actions")
      ->type_name("FILE")
      ->required();
  AddSettingsOptions(*cmd, o->settings);
  cmd->add_option("--events", o->events, "script of user actions (see below)")->type_name("FILE");
  cmd->add_flag("--controls", o->controls,
                "list every control at the end: position in the stack, rectangle, parameter, hidden or greyed, "
                "normalised value");
  cmd->add_flag("--values", o->values, "list every parameter's final value as the host reads it");
  cmd->callback([o, &ctx] {
    const int rc = RunEditor(*o, ctx);
    // The callback returns nothing, so a failing exit code travels out inside the exception.
    if (rc != kExitOk) throw HostError("editor failed", rc);
  });
}

}  // namespace host
