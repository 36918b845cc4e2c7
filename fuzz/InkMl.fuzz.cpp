// InkML from ink parts: reading must not crash, stays within the point cap,
// and reports strokes exactly when it kept some.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/paint/Ink.h"

using namespace Tablora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  TInkData Ink;
  bool Strokes = false;
  try {
    Strokes = ParseInkMl(std::string_view(reinterpret_cast<const char*>(Data), Size), Ink, 1000);
  } catch (const EXmlError&) {
    return 0;
  }
  size_t Points = 0;
  for (const TInkStroke& S : Ink.Strokes) {
    if (S.Points.size() < 2) std::abort();
    Points += S.Points.size();
  }
  if (Points > 1000 || Strokes != !Ink.Strokes.empty()) std::abort();
  return 0;
}
