#include "tests/support/CrashHarness.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __sanitizer_purge_allocator();
#endif

namespace Tablora::TestSupport {

namespace {

// Hands freed memory back, so that a fork copies no more page tables than
// it must.
void ShrinkHeap() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
  ::malloc_trim(0);
}

// The file's bytes in a buffer that is one byte larger than expected.
std::string_view ReadInto(const std::string& APath, std::string& ABuffer) {
  const int Fd = ::open(APath.c_str(), O_RDONLY);
  size_t Length = 0;
  for (ssize_t Got; Fd >= 0 && Length < ABuffer.size() &&
                    (Got = ::read(Fd, ABuffer.data() + Length, ABuffer.size() - Length)) > 0;)
    Length += static_cast<size_t>(Got);
  if (Fd >= 0) ::close(Fd);
  return std::string_view(ABuffer.data(), Length);
}

}  // namespace

std::string CrashTestFolder(const std::string& AFallback) {
  std::error_code Ec;
  if (std::filesystem::is_directory("/dev/shm", Ec) && ::access("/dev/shm", W_OK) == 0) {
    std::string Pattern = "/dev/shm/tablora_crash_XXXXXX";
    if (::mkdtemp(Pattern.data())) return Pattern;
  }
  return AFallback;
}

void ExpectKilledSavesLeaveOldOrNew(const std::string& ATarget, const std::string (&AExpected)[2],
                                    const std::function<void(int N)>& ASave, int ARounds) {
  std::mt19937 Random(20241217);
  int Seen[2] = {0, 0};
  int WindowMicros = 3000;
  // The parent allocates nothing per round: freed memory that the sanitizer
  // holds back would make every fork slower.
  std::string Buffer(std::max(AExpected[0].size(), AExpected[1].size()) + 1, '\0');
  ShrinkHeap();
  for (int Round = 0; Round < ARounds; ++Round) {
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
      for (int N = Round;; ++N) {
        try {
          ASave(N);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    // A loaded machine may not finish one save in the window: once half the
    // rounds have passed without both versions seen, the window widens.
    if (Round >= ARounds / 2 && (Seen[0] == 0 || Seen[1] == 0)) WindowMicros = std::min(WindowMicros * 2, 2000000);
    // Busy, not asleep: the kill lands at a random point of a save.
    const auto Until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(std::uniform_int_distribution<int>(0, WindowMicros)(Random));
    while (std::chrono::steady_clock::now() < Until) {
    }
    ::kill(Child, SIGKILL);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "child ended by itself: " << Status;
    const std::string_view Now = ReadInto(ATarget, Buffer);
    ASSERT_TRUE(Now == AExpected[0] || Now == AExpected[1]) << "round " << Round << ", size " << Now.size();
    ++Seen[Now == AExpected[1]];
  }
  EXPECT_GT(Seen[0], 0);
  EXPECT_GT(Seen[1], 0);
}

}  // namespace Tablora::TestSupport
