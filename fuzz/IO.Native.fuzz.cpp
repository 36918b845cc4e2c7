// Arbitrary bytes as a native workbook file. A load either raises its one
// error and leaves the workbook as it was, or succeeds; what loaded saves
// and loads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/io/IO.Native.h"
#include "core/model/Workbook.h"
#include "core/platform/Platform.Object.h"
#include "core/platform/Platform.Stream.h"

namespace {

std::string SaveText(const Tablora::TWorkbook& ABook) {
  Tablora::TMemoryStream S;
  Tablora::TTbqIO::SaveToStream(ABook, S);
  S.SetPosition(0);
  return S.ReadToEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace Tablora;
  TWorkbook Book;
  const std::string Before = SaveText(Book);
  TMemoryStream In;
  In.Write(Data, Size);
  In.SetPosition(0);
  try {
    TTbqIO::LoadFromStream(Book, In);
  } catch (const Exception&) {
    if (SaveText(Book) != Before) __builtin_trap();
    return 0;
  }
  const std::string Once = SaveText(Book);
  TWorkbook Again;
  TMemoryStream Back;
  Back.WriteString(Once);
  Back.SetPosition(0);
  TTbqIO::LoadFromStream(Again, Back);
  if (SaveText(Again) != Once) __builtin_trap();
  return 0;
}
