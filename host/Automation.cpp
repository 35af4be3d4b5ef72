/*
 * Reads a text of timed parameter changes, one on each line, into a list of events ordered by
 * frame. A line loses its comment, is split into words, and then has its time converted with the
 * sample rate and its remaining words matched against the parameter table. The first bad line ends
 * parsing with a UsageError that names the origin and line, so no partial list is returned.
 */
#include "host/Automation.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "host/HostError.h"
#include "host/Output.h"

namespace host {
namespace {

// Splits at blanks; double quotes group words and are removed.
std::vector<std::string> Tokens(const std::string& line, bool* unbalanced) {
  std::vector<std::string> out;
  std::string cur;
  bool inQuote = false, any = false;
  for (char c : line) {
    if (c == '"') {
      inQuote = !inQuote;
      any = true;
    } else if (!inQuote && (c == ' ' || c == '\t')) {
      if (any) out.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur += c;
      any = true;
    }
  }
  if (any) out.push_back(cur);
  *unbalanced = inQuote;
  return out;
}

// Covers the words from from up to, but not including, to.
std::string Join(const std::vector<std::string>& t, size_t from, size_t to) {
  std::string s;
  for (size_t i = from; i < to; ++i) s += (i > from ? " " : "") + t[i];
  return s;
}

}  // namespace

std::vector<AutomationEvent> ParseAutomation(const std::string& text, const std::string& origin,
                                             const ParamTable& table, double rate) {
  std::vector<AutomationEvent> events;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::string where = origin + ":" + std::to_string(lineNo) + ": ";
    // This happens before quotes are looked at, so a '#' within quotes also starts a comment.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    bool unbalanced = false;
    std::vector<std::string> t = Tokens(line, &unbalanced);
    // A line with a quote in it yields at least one word, so an unbalanced quote is not skipped
    // here as blank.
    if (t.empty()) continue;
    if (unbalanced) throw UsageError(where + "unbalanced quote; expected 'SECONDS PARAM VALUE'");
    if (t.size() < 3) throw UsageError(where + "expected 'SECONDS PARAM VALUE'");

    AutomationEvent ev;
    ev.line = lineNo;
    char* end = nullptr;
    // strtod also accepts signs, "inf" and "nan", so the first character must be a digit or a dot.
    // This refuses an empty quoted word as well. An overflow such as 1e999 passes that test and
    // gets its own message below.
    ev.seconds = std::strtod(t[0].c_str(), &end);
    if (*end != '\0' || std::isnan(ev.seconds) || ev.seconds < 0.0 ||
        !(std::isdigit(static_cast<unsigned char>(t[0][0])) || t[0][0] == '.'))
      throw UsageError(where + "the time '" + t[0] + "' is not a number of seconds (0 or more)");
    if (std::isinf(ev.seconds))
      throw UsageError(where + "the time '" + t[0] + "' is out of range; valid: a number of seconds, 0 or more");
    // A time beyond any frame count stays after the end of the render.
    const double frame = std::round(ev.seconds * rate);
    // Converting a double too large for int64_t is undefined, so the limit lies just below the
    // maximum. At a rate of 44100, 1.5 seconds gives frame 66150.
    ev.frame = frame < 9.2e18 ? static_cast<int64_t>(frame) : INT64_MAX;

    // Try each split of the words between parameter and value; report the
    // error of the first split whose parameter exists, else of the first one.
    bool done = false;
    std::string firstError, valueError;
    // For "0.5 Low Cut On" this tries "Low" with "Cut On", then "Low Cut" with "On". At least one
    // word is left for the value, and the first split that works wins.
    for (size_t k = 2; k < t.size() && !done; ++k) {
      try {
        ev.setting.index = table.resolve(Join(t, 1, k));
      } catch (const UsageError& e) {
        if (firstError.empty()) firstError = e.what();
        continue;
      }
      try {
        ev.setting.value = table.parseValue(ev.setting.index, Join(t, k, t.size()));
        done = true;
      } catch (const UsageError& e) {
        if (valueError.empty()) valueError = e.what();
      }
    }
    if (!done) throw UsageError(where + (valueError.empty() ? firstError : valueError));
    events.push_back(ev);
  }
  // A stable sort keeps events on the same frame in file order, so the later line stays last.
  std::stable_sort(events.begin(), events.end(),
                   [](const AutomationEvent& a, const AutomationEvent& b) { return a.frame < b.frame; });
  return events;
}

std::vector<AutomationEvent> ReadAutomation(const std::string& path, const ParamTable& table, double rate) {
  // The path also serves as the origin, so errors read as path:line.
  std::vector<uint8_t> bytes = ReadFileBytes(path, "automation file");
  return ParseAutomation(std::string(bytes.begin(), bytes.end()), path, table, rate);
}

}  // namespace host
