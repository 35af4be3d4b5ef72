#pragma once
// Runs the host on the real bundle, as a user would from a shell, and reads
// what it printed and wrote.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace edhost {

struct HostRun {
  int status;
  std::string out;  // standard output and error together
};

inline HostRun RunHost(const std::string& args) {
  const std::string cmd = std::string("'") + RUZ_HOST + "' --bundle '" + RUZ_BUNDLE + "' " + args + " 2>&1";
  HostRun r{-1, ""};
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

inline std::string Temp(const std::string& name) {
  return std::string("/tmp/ruz_editor_host_") + std::to_string(getpid()) + "_" + name;
}

inline std::vector<char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the editor command prints, read back.
struct Control {
  int l = 0, t = 0, r = 0, b = 0, param = 0;
  bool hidden = false;
  std::string value;
};

// The lines of a section of the output ("controls:", "values:", ...), each without its indent.
inline std::vector<std::string> Section(const std::string& out, const std::string& title) {
  std::vector<std::string> lines;
  const size_t at = out.find("\n" + title + "\n");
  if (at == std::string::npos) return lines;
  std::istringstream in(out.substr(at + title.size() + 2));
  std::string line;
  while (std::getline(in, line) && line.rfind("  ", 0) == 0) lines.push_back(line.substr(2));
  return lines;
}

inline std::vector<Control> Controls(const std::string& out) {
  std::vector<Control> list;
  for (const std::string& line : Section(out, "controls:")) {
    Control c;
    int i = 0;
    char value[64] = {0};
    if (std::sscanf(line.c_str(), "%d: (%d, %d, %d, %d) param %d", &i, &c.l, &c.t, &c.r, &c.b, &c.param) != 6)
      continue;
    c.hidden = line.find(" hidden") != std::string::npos;
    const size_t v = line.rfind(" value ");
    if (v != std::string::npos && std::sscanf(line.c_str() + v, " value %63s", value) == 1) c.value = value;
    list.push_back(c);
  }
  return list;
}

// "Decay" -> the text of its final value.
inline std::map<std::string, std::string> Values(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Section(out, "values:")) {
    const size_t q = line.find('"', 1), eq = line.find(" = ");
    if (line.empty() || line[0] != '"' || q == std::string::npos || eq == std::string::npos) continue;
    values[line.substr(1, q - 1)] = line.substr(eq + 3);
  }
  return values;
}

// Runs the editor command with a script (one action per line) and extra options.
inline HostRun RunScript(const std::string& name, const std::string& script, const std::string& options = "") {
  const std::string events = Temp(name + ".txt"), png = Temp(name + ".png");
  std::ofstream(events) << script;
  HostRun r = RunHost("editor --png '" + png + "' --events '" + events + "' " + options);
  std::remove(events.c_str());
  std::remove(png.c_str());
  return r;
}

}  // namespace edhost
