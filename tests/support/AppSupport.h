#pragma once
// Test programs point the Application Support folder at a fresh temporary
// folder, once per process, so that no preset of the machine's is read.
namespace ruztest {
// The folder is named after `prefix` in the temporary folder.
void UsePrivateAppSupport(const char* prefix = "ruz-entry");
}
