// Runs every file of the given folders (or the given files) through the fuzz
// entry point once, so the sanitizer build replays the corpus in CI.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {
void RunFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
}
}  // namespace

int main(int Argc, char** Argv) {
  size_t Count = 0;
  for (int I = 1; I < Argc; ++I) {
    std::filesystem::path Path(Argv[I]);
    std::error_code Ec;
    if (std::filesystem::is_directory(Path, Ec)) {
      for (const auto& Entry : std::filesystem::recursive_directory_iterator(Path)) {
        if (Entry.is_regular_file()) {
          RunFile(Entry.path());
          ++Count;
        }
      }
    } else if (std::filesystem::is_regular_file(Path, Ec)) {
      RunFile(Path);
      ++Count;
    }
  }
  // Also the empty input, which every parser must survive.
  LLVMFuzzerTestOneInput(nullptr, 0);
  std::printf("replayed %zu inputs\n", Count + 1);
  return 0;
}
