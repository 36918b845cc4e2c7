// Running a program from a test, for interoperability peers.
#pragma once

#include <string>
#include <vector>

namespace Tablora::TestSupport {

// Runs a program without a shell, its output discarded; its exit code, or -1.
int RunProgram(std::vector<std::string> Args);

}  // namespace Tablora::TestSupport
