#include "core/io/xlsx/IO.Xlsx.Drawings.Internal.h"

#include <vector>

#include "core/io/xlsx/IO.Xlsx.Package.Internal.h"

namespace Tablora {

namespace {

std::string Slashed(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C == '\\') C = '/';
  return Out;
}

}  // namespace

std::string XlsxReadZipPart(TXlsxPackage& Zip, std::string_view Path) { return Zip.Read(Path); }

std::string XlsxResolvePartTarget(std::string_view Source, std::string_view Target) {
  std::string T = Slashed(Target);
  if (!T.empty() && T.front() == '/') return T.substr(1);
  std::string Base = Slashed(Source);
  size_t Slash = Base.rfind('/');
  Base = Slash == std::string::npos ? std::string() : Base.substr(0, Slash);
  std::vector<std::string_view> Segments;
  auto Split = [](std::string_view S, auto&& Each) {
    size_t Start = 0;
    while (Start <= S.size()) {
      size_t End = S.find('/', Start);
      if (End == std::string_view::npos) End = S.size();
      Each(S.substr(Start, End - Start));
      Start = End + 1;
    }
  };
  Split(Base, [&](std::string_view Seg) {
    if (!Seg.empty()) Segments.push_back(Seg);
  });
  Split(T, [&](std::string_view Seg) {
    if (Seg.empty() || Seg == ".") return;
    if (Seg == "..") {
      if (!Segments.empty()) Segments.pop_back();
      return;
    }
    Segments.push_back(Seg);
  });
  std::string Out;
  for (size_t I = 0; I < Segments.size(); ++I) {
    if (I) Out += '/';
    Out += Segments[I];
  }
  return Out;
}

std::string XlsxRelsPathOf(std::string_view Path) {
  std::string P = Slashed(Path);
  size_t Slash = P.rfind('/');
  std::string Dir = Slash == std::string::npos ? std::string("/") : P.substr(0, Slash + 1);
  std::string Name = Slash == std::string::npos ? P : P.substr(Slash + 1);
  return Dir + "_rels/" + Name + ".rels";
}

}  // namespace Tablora
