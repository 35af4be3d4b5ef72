#pragma once
// Starting a program as the host tests run the built host: its own
// Application Support folder, none of the caller's RUZERUVODO_ settings,
// standard output and error into files, and its exit code read back.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace hostproc {

struct HostRun {
  int rc = -1;  // the exit code; 128 + the signal when one ended it; -1 when it did not start
  std::string out, err;
};

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Starts argv[0] with argv; -1 when it cannot be started.
inline pid_t Spawn(std::vector<std::string> argv, const std::filesystem::path& appSupport,
                   const std::filesystem::path& out, const std::filesystem::path& err,
                   const std::vector<std::string>& extraEnv = {}) {
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("RUZERUVODO_", 0) != 0) env.push_back(*e);
  env.push_back("RUZERUVODO_APP_SUPPORT=" + appSupport.string());
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> cenv;
  for (auto& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, cargv[0], &fa, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Waits for a started program and reads what it printed.
inline HostRun Wait(pid_t pid, const std::filesystem::path& out, const std::filesystem::path& err) {
  HostRun r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
    r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

}  // namespace hostproc
