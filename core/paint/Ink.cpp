#include "core/paint/Ink.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"
#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

pugi::xml_node FindChildElement(pugi::xml_node Element, std::string_view Name) {
  return XlsxFindChild(Element, Name);
}

// A direct child first, then each child's subtree in order.
pugi::xml_node FindDescendantElement(pugi::xml_node Element, std::string_view Name) {
  if (!Element) return {};
  if (pugi::xml_node Found = FindChildElement(Element, Name)) return Found;
  for (pugi::xml_node C = Element.first_child(); C; C = C.next_sibling())
    if (C.type() == pugi::node_element)
      if (pugi::xml_node Found = FindDescendantElement(C, Name)) return Found;
  return {};
}

// "1,5" and "1.5" alike, whatever the locale.
bool ReadInkNumber(std::string_view Text, double& Out) {
  std::string S = Trim(Text);
  for (char& C : S)
    if (C == ',') C = '.';
  if (!S.empty() && S.front() == '+') S.erase(0, 1);
  double V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V, std::chars_format::general);
  if (S.empty() || Ec != std::errc() || End != S.data() + S.size()) return false;
  Out = V;
  return true;
}

int HexDigit(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  return -1;
}

uint32_t ParseInkColor(std::string_view Text) {
  std::string_view T = TrimView(Text);
  if (!T.empty() && T.front() == '#') T.remove_prefix(1);
  if (T.size() != 6) return 0;
  uint32_t Color = 0;
  for (int I = 0; I < 3; ++I) {
    const int Hi = HexDigit(T[static_cast<size_t>(2 * I)]), Lo = HexDigit(T[static_cast<size_t>(2 * I + 1)]);
    const uint32_t Byte = Hi < 0 || Lo < 0 ? 0 : static_cast<uint32_t>(Hi * 16 + Lo);
    Color |= Byte << (8 * I);
  }
  return Color;
}

void ReadBrushProperties(pugi::xml_node Brush, TInkBrush& B) {
  for (pugi::xml_node P = Brush.first_child(); P; P = P.next_sibling()) {
    if (!XlsxIsElement(P, "brushProperty")) continue;
    const std::string Name = AsciiLower(XlsxAttrView(P, "name"));
    const std::string_view Value = XlsxAttrView(P, "value");
    const bool Millimetres = SameTextAscii(XlsxAttrView(P, "units"), "mm");
    double V = 0;
    if (Name == "width" || Name == "height") {
      if (!ReadInkNumber(Value, V)) continue;
      (Name == "width" ? B.WidthCm : B.HeightCm) = Millimetres ? V / 10.0 : V;
    } else if (Name == "color") {
      B.Color = ParseInkColor(Value);
    } else if (Name == "rasterop") {
      B.Highlighter = SameTextAscii(Value, "maskPen");
    } else if (Name == "tip") {
      B.TipRectangle = SameTextAscii(Value, "rectangle");
    } else if (Name == "inkeffects") {
      B.Pencil = SameTextAscii(Value, "pencil");
    }
  }
}

void ReadChannelResolution(pugi::xml_node Definitions, double& Resolution) {
  pugi::xml_node Props = FindDescendantElement(Definitions, "channelProperties");
  for (pugi::xml_node P = Props.first_child(); P; P = P.next_sibling()) {
    if (!XlsxIsElement(P, "channelProperty")) continue;
    if (!SameTextAscii(XlsxAttrView(P, "name"), "resolution") || !SameTextAscii(XlsxAttrView(P, "channel"), "X"))
      continue;
    double V = 0;
    if (ReadInkNumber(XlsxAttrView(P, "value"), V)) Resolution = V;
  }
}

// Decodes one trace: numbers in groups of one per channel; the prefixes !
// ' and " switch a channel to explicit values, first or second differences,
// and the mode stays until the next prefix. Only whole numbers are read:
// every other character separates them.
void DecodeTrace(std::string_view S, int32_t Channels, std::vector<TInkPoint>& Points, int64_t& Budget) {
  if (Channels < 2) return;
  struct TChannel {
    int Mode = 0;
    double Position = 0, Velocity = 0, Acceleration = 0;
  };
  std::vector<TChannel> State(static_cast<size_t>(Channels));
  size_t Slot = 0;
  size_t I = 0;
  while (I < S.size() && Budget > 0) {
    auto SkipBlanks = [&] {
      while (I < S.size() && static_cast<unsigned char>(S[I]) <= 32) ++I;
    };
    // A prefix may follow the blank after a separator ("10 20, '1 '2").
    SkipBlanks();
    if (I >= S.size()) break;
    char Prefix = 0;
    if (S[I] == '!' || S[I] == '\'' || S[I] == '"') Prefix = S[I++];
    SkipBlanks();
    if (I >= S.size()) break;
    bool Negative = false;
    if (S[I] == '-') {
      Negative = true;
      ++I;
    }
    if (I >= S.size() || !IsAsciiDigit(S[I])) {
      if (I < S.size()) ++I;
      continue;
    }
    const size_t Start = I;
    while (I < S.size() && IsAsciiDigit(S[I])) ++I;
    int64_t Value = 0;
    auto [End, Ec] = std::from_chars(S.data() + Start, S.data() + I, Value);
    if (Ec != std::errc() || End != S.data() + I) Value = 0;
    const double V = Negative ? -static_cast<double>(Value) : static_cast<double>(Value);

    TChannel& C = State[Slot];
    if (Prefix == '!') C.Mode = 0;
    if (Prefix == '\'') C.Mode = 1;
    if (Prefix == '"') C.Mode = 2;
    if (C.Mode == 0) {
      C.Position = V;
      C.Velocity = C.Acceleration = 0;
    } else if (C.Mode == 1) {
      C.Velocity = V;
      C.Position += C.Velocity;
    } else {
      C.Acceleration = V;
      C.Velocity += C.Acceleration;
      C.Position += C.Velocity;
    }
    if (++Slot == State.size()) {
      Slot = 0;
      Points.push_back({State[0].Position, State[1].Position});
      --Budget;
    }
  }
}

}  // namespace

bool TInkData::HasStrokes() const {
  for (const TInkStroke& S : Strokes)
    if (S.Points.size() >= 2) return true;
  return false;
}

bool ParseInkMl(std::string_view Bytes, TInkData& Data, int64_t MaxPoints) {
  Data = TInkData{};
  if (Bytes.empty()) return false;
  std::unique_ptr<pugi::xml_document> Doc = LoadXmlDocument(Bytes);
  pugi::xml_node Root = Doc->document_element();
  if (!Root) return false;
  int32_t Channels = 2;
  if (pugi::xml_node Definitions = FindChildElement(Root, "definitions")) {
    ReadBrushProperties(FindChildElement(Definitions, "brush"), Data.Brush);
    ReadChannelResolution(Definitions, Data.Brush.Resolution);
    if (pugi::xml_node Format = FindDescendantElement(Definitions, "traceFormat")) {
      int32_t N = 0;
      for (pugi::xml_node C = Format.first_child(); C; C = C.next_sibling())
        if (XlsxIsElement(C, "channel")) ++N;
      Channels = std::max(N, 2);
    }
  }
  int64_t Budget = MaxPoints;
  for (pugi::xml_node T = Root.first_child(); T && Budget > 0; T = T.next_sibling()) {
    if (!XlsxIsElement(T, "trace")) continue;
    TInkStroke Stroke;
    DecodeTrace(XlsxNodeText(T), Channels, Stroke.Points, Budget);
    if (Stroke.Points.size() >= 2) Data.Strokes.push_back(std::move(Stroke));
  }
  return Data.HasStrokes();
}

}  // namespace Tablora
