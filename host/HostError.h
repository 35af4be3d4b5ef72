#pragma once
// Errors of the host. A usage error is the user's command line (exit 2); any
// other failure (files, the bundle, the plug-in) exits 1. The message is one
// line without the program name.
#include <stdexcept>
#include <string>

namespace host {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2, kExitInterrupted = 130 };

class HostError : public std::runtime_error {
public:
  explicit HostError(const std::string& message, int exitCode = kExitFailure)
      : std::runtime_error(message), mExitCode(exitCode) {}
  int exitCode() const { return mExitCode; }

private:
  int mExitCode;
};

class UsageError : public HostError {
public:
  explicit UsageError(const std::string& message) : HostError(message, kExitUsage) {}
};

}  // namespace host
