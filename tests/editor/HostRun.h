#pragma once
// Runs the host on the real bundle, as a user would from a shell, and reads
// what it printed and wrote.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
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

}  // namespace edhost
