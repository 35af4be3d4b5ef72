#pragma once
// Test programs point the Application Support folder at a fresh temporary
// folder, once per process, so that no preset of the machine's is read.
namespace ruztest {
void UsePrivateAppSupport();
}
