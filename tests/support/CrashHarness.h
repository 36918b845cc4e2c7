// Kills a child process at random moments while it saves one of two
// documents in turn, and checks after every kill that the target holds one
// of them whole.
#pragma once

#include <functional>
#include <string>

namespace Tablora::TestSupport {

// A folder in memory where the machine has one (a kill then tests the
// rename, not the disk), else AFallback.
std::string CrashTestFolder(const std::string& AFallback);

// Save(N) writes document N % 2 to ATarget; AExpected holds their bytes.
// The target must hold AExpected[0] before the first round. Fails the test
// on a torn file; both documents must be seen.
void ExpectKilledSavesLeaveOldOrNew(const std::string& ATarget, const std::string (&AExpected)[2],
                                    const std::function<void(int N)>& ASave, int ARounds);

}  // namespace Tablora::TestSupport
