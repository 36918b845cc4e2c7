/*
 * Turns parsed XML nodes into names, text, numbers, flags, fonts and colours. Name comparisons
 * rest on LocalPart and SameAscii, and attribute values are read through XlsxAttrView, whose view
 * the number, flag and colour functions parse in place. Text gathered from the tree passes through
 * AppendUnescaped, one text node at a time. Spreadsheet colours run from XlsxParseColor to
 * XlsxIndexedColor, while drawing colours run from a descendant search through the transforms to
 * the final byte swap. The only shared data are constants, so the functions can be called in any
 * order.
 */
#include "core/io/xlsx/IO.Xlsx.Common.Internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/io/xlsx/IO.Xml.Internal.h"
#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

// Bytes outside A to Z, including those of multi-byte UTF-8 characters, pass unchanged, so the
// result doesn't depend on the locale.
char LowerAscii(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

bool SameAscii(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I])) return false;
  return true;
}

// One pass over the name: part after the last colon.
std::string_view LocalPart(const char* Name) {
  // Local moves past each colon met, so "a:b:c" gives "c" and a name without a colon comes back
  // whole. The view points into the name passed in and lives no longer than it.
  const char* Local = Name;
  const char* P = Name;
  for (; *P; ++P)
    if (*P == ':') Local = P + 1;
  return std::string_view(Local, static_cast<size_t>(P - Local));
}

int HexValue(char C) {
  if (C >= '0' && C <= '9') return C - '0';
  if (C >= 'A' && C <= 'F') return C - 'A' + 10;
  if (C >= 'a' && C <= 'f') return C - 'a' + 10;
  return -1;
}

// Two hexadecimal digits, or -1.
int HexByte(std::string_view S, size_t At) {
  // Reads S[At] and S[At + 1] without a bounds check, so the caller must have checked the length
  // first, as both colour parsers do.
  int Hi = HexValue(S[At]);
  int Lo = HexValue(S[At + 1]);
  return Hi < 0 || Lo < 0 ? -1 : Hi * 16 + Lo;
}

bool IsText(pugi::xml_node Node) {
  return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}

void AppendUnescaped(std::string& Out, std::string_view Text) {
  // Each escape starts with an underscore, so text without one is appended whole and skips the
  // byte-by-byte loop.
  if (Text.find('_') == std::string_view::npos) {
    Out.append(Text);
    return;
  }
  // Reads _xHHHH_ at At; -1 when there is none.
  auto EscapeAt = [&Text](size_t At) -> int32_t {
    // An escape is seven bytes long; this length test comes first so that the indexing after it
    // stays inside Text, even when At is already at the end.
    if (At + 7 > Text.size() || Text[At] != '_' || (Text[At + 1] != 'x' && Text[At + 1] != 'X') ||
        Text[At + 6] != '_')
      return -1;
    // Zero is a possible result (_x0000_), which is why failure is reported as -1 and callers test
    // for a negative value.
    int32_t V = 0;
    for (size_t I = At + 2; I < At + 6; ++I) {
      int H = HexValue(Text[I]);
      if (H < 0) return -1;
      V = V * 16 + H;
    }
    return V;
  };
  // Output is never scanned again: in "_x005F_x0041_" the first seven bytes become "_" and the
  // rest is copied as it stands, giving the literal text "_x0041_".
  size_t I = 0;
  while (I < Text.size()) {
    int32_t Unit = Text[I] == '_' ? EscapeAt(I) : -1;
    if (Unit < 0) {
      Out.push_back(Text[I++]);
      continue;
    }
    I += 7;
    if (Unit >= 0xD800 && Unit <= 0xDBFF) {
      int32_t Low = EscapeAt(I);
      if (Low >= 0xDC00 && Low <= 0xDFFF) {
        I += 7;
        AppendCodePoint(Out, 0x10000 + ((static_cast<char32_t>(Unit) - 0xD800) << 10) +
                                 (static_cast<char32_t>(Low) - 0xDC00));
        continue;
      }
    }
    AppendCodePoint(Out, static_cast<char32_t>(Unit));  // a lone surrogate becomes U+FFFD
  }
}

// The loader refuses deeper documents; the guard keeps these walks bounded
// whatever tree they are given.
constexpr int32_t MaxWalkDepth = XmlMaxDepth + 1;

void AppendNodeText(std::string& Out, pugi::xml_node Node, int32_t Depth = 0) {
  // Beyond the limit the branch is silently left out; text already gathered stays in Out.
  if (Depth > MaxWalkDepth) return;
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    // Each text node is unescaped separately, so an escape split between two nodes, or between
    // text and CDATA, stays literal.
    if (Child.type() == pugi::node_element)
      AppendNodeText(Out, Child, Depth + 1);
    else if (IsText(Child))
      AppendUnescaped(Out, Child.value());
  }
}

void AppendCollected(std::string& Out, pugi::xml_node Node, std::string_view Name, int32_t Depth = 0) {
  if (Depth > MaxWalkDepth) return;
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    // A match hands its whole subtree to AppendNodeText and isn't descended into here. Otherwise
    // an element of the same name nested inside it would have its text added twice.
    if (SameAscii(LocalPart(Child.name()), Name))
      AppendNodeText(Out, Child);
    else
      AppendCollected(Out, Child, Name, Depth + 1);
  }
}

pugi::xml_node FindDescendant(pugi::xml_node Node, std::string_view Name, int32_t Depth = 0) {
  if (Depth > MaxWalkDepth) return {};
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    // The child is tested before its own subtree, and that subtree before the next sibling, which
    // gives document order.
    if (SameAscii(LocalPart(Child.name()), Name)) return Child;
    if (pugi::xml_node Found = FindDescendant(Child, Name, Depth + 1)) return Found;
  }
  return {};
}

bool ParseInt(std::string_view S, int32_t& Out) {
  // std::from_chars takes a minus sign but no plus, so a leading plus is removed first.
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty() || S.front() == '+') return false;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Out);
  // The whole text must be consumed: "12px" fails although 12 was read. Out may already hold that
  // 12, so callers use it only when the result is true.
  return Ec == std::errc() && End == S.data() + S.size();
}

bool ParseFloat(std::string_view S, double& Out) {
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty() || S.front() == '+') return false;
  // Parsed into a local so that Out is untouched on failure. The isfinite test is needed because
  // from_chars accepts "inf" and "nan" as numbers.
  double V = 0;
  auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), V, std::chars_format::general);
  if (Ec != std::errc() || End != S.data() + S.size() || !std::isfinite(V)) return false;
  Out = V;
  return true;
}

// The ECMA-376 default palette of indexed colours 0 to 63, RGB.
constexpr std::array<uint32_t, 64> DefaultIndexedPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,  //
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,  //
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,  //
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,  //
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,  //
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,  //
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Amount of a DrawingML transform: "50%" or 50000 both give 0.5.
double TransformAmount(pugi::xml_node Node) {
  // A missing val reads as "0". That and unreadable text both give an amount of 0, which turns the
  // colour black under shade or lumMod, white under tint, and leaves it unchanged under lumOff.
  std::string_view Text = TrimView(XlsxAttrView(Node, "val", "0"));
  double V = 0;
  if (Text.find('%') != std::string_view::npos) {
    std::string Digits;
    for (char C : Text)
      if (C != '%') Digits.push_back(C);
    return ParseFloat(Digits, V) ? V / 100.0 : 0.0;
  }
  // Without a percent sign only an integer in thousandths of a percent is taken, so a value with a
  // decimal point gives 0.
  int32_t I = 0;
  return ParseInt(Text, I) ? I / 100000.0 : 0.0;
}

}  // namespace

std::string_view XlsxLocalNameOf(pugi::xml_node Node) { return Node ? LocalPart(Node.name()) : std::string_view(); }

bool XlsxIsElement(pugi::xml_node Node, std::string_view LocalName) {
  return Node.type() == pugi::node_element && SameAscii(LocalPart(Node.name()), LocalName);
}

pugi::xml_node XlsxFindChild(pugi::xml_node Node, std::string_view LocalName) {
  // Direct children only; text and comment nodes are passed over because XlsxIsElement requires an
  // element.
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling())
    if (XlsxIsElement(Child, LocalName)) return Child;
  return {};
}

pugi::xml_node XlsxFindDescendant(pugi::xml_node Node, std::string_view LocalName) {
  return Node ? FindDescendant(Node, LocalName) : pugi::xml_node();
}

std::string_view XlsxAttrView(pugi::xml_node Node, std::string_view Name, std::string_view Default) {
  // A null node has type node_null, so it leaves here with the default as well.
  if (Node.type() != pugi::node_element) return Default;
  // One pass: an exact name wins wherever it stands, else the first that
  // matches ignoring case or prefix.
  const char* Fuzzy = nullptr;
  for (pugi::xml_attribute A = Node.first_attribute(); A; A = A.next_attribute()) {
    std::string_view N = A.name();
    if (N == Name) return A.value();
    // The loop goes on after a loose match, since an exact name may still follow; this line keeps
    // the first loose match from being replaced by a later one.
    if (Fuzzy) continue;
    // The character before the suffix must be a colon, so looking for "id" accepts "r:id" but not
    // "grid". The size test keeps the index from wrapping below zero.
    if (SameAscii(N, Name) || (N.size() > Name.size() && N[N.size() - Name.size() - 1] == ':' &&
                               SameAscii(N.substr(N.size() - Name.size()), Name)))
      Fuzzy = A.value();
  }
  return Fuzzy ? std::string_view(Fuzzy) : Default;
}

std::string XlsxAttr(pugi::xml_node Node, std::string_view Name, std::string_view Default) {
  return std::string(XlsxAttrView(Node, Name, Default));
}

int32_t XlsxAttrInt(pugi::xml_node Node, std::string_view Name, int32_t Default) {
  int32_t V = 0;
  // A missing attribute arrives as an empty view, which ParseInt rejects, so missing and malformed
  // values share one path to the default.
  return ParseInt(XlsxAttrView(Node, Name), V) ? V : Default;
}

double XlsxAttrFloat(pugi::xml_node Node, std::string_view Name, double Default) {
  double V = 0;
  return ParseFloat(XlsxAttrView(Node, Name), V) ? V : Default;
}

bool XlsxBoolVal(pugi::xml_node Node, bool Default) {
  // Absence is decided before Default is looked at; XlsxChildBool relies on this to pass true for
  // a bare element and still get false for a missing one.
  if (!Node) return false;
  std::string_view V = XlsxAttrView(Node, "val");
  // An empty val counts as a missing one.
  if (V.empty()) return Default;
  return !(V == "0" || SameAscii(V, "false") || SameAscii(V, "off"));
}

bool XlsxChildBool(pugi::xml_node Node, std::string_view LocalName) {
  return Node && XlsxBoolVal(XlsxFindChild(Node, LocalName), true);
}

std::string XlsxUnescapeText(std::string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  AppendUnescaped(Out, Text);
  return Out;
}

std::string XlsxNodeText(pugi::xml_node Node) {
  std::string Out;
  if (!Node) return Out;
  // A text node has no children, so its own value is taken; for other nodes the walk starts at the
  // children.
  if (IsText(Node))
    AppendUnescaped(Out, Node.value());
  else
    AppendNodeText(Out, Node);
  return Out;
}

std::string XlsxCollectLocalText(pugi::xml_node Node, std::string_view LocalName) {
  std::string Out;
  if (Node) AppendCollected(Out, Node, LocalName);
  return Out;
}

uint32_t XlsxIndexedColor(int32_t Index, const std::vector<uint32_t>* Custom) {
  // The custom list is asked first and for its whole length, so with more than 64 entries it also
  // overrides 64 and 65. Its values are returned as stored, without forcing the alpha byte.
  if (Custom && Index >= 0 && static_cast<size_t>(Index) < Custom->size()) return (*Custom)[static_cast<size_t>(Index)];
  if (Index == 64) return 0xFF000000;
  if (Index == 65) return 0xFFFFFFFF;
  if (Index >= 0 && Index < 64) return 0xFF000000 | DefaultIndexedPalette[static_cast<size_t>(Index)];
  return 0xFF000000;
}

TColorRef XlsxParseColor(pugi::xml_node Node, const std::vector<uint32_t>* Indexed, bool ThemeExactOnly) {
  const TColorRef Black = TColorRef::FromARGB(0xFF000000);
  if (Node.type() != pugi::node_element) return Black;
  // Theme wins over rgb, and rgb over indexed. An attribute named exactly "theme" counts even when
  // empty or unreadable, and then gives index 0; a loosely matched one must have a value.
  if (Node.attribute("theme") || (!ThemeExactOnly && !XlsxAttrView(Node, "theme").empty()))
    return TColorRef::FromTheme(XlsxAttrInt(Node, "theme", 0), XlsxAttrFloat(Node, "tint", 0.0));
  std::string_view Rgb = XlsxAttrView(Node, "rgb");
  if (!Rgb.empty()) {
    // Eight digits are required and the first two are skipped without being checked: "80FF0000"
    // gives FFFF0000. A malformed rgb ends in black here and doesn't fall through to indexed.
    if (Rgb.size() != 8) return Black;
    int R = HexByte(Rgb, 2), G = HexByte(Rgb, 4), B = HexByte(Rgb, 6);
    if (R < 0 || G < 0 || B < 0) return Black;
    return TColorRef::FromARGB(0xFF000000u | static_cast<uint32_t>(R) << 16 | static_cast<uint32_t>(G) << 8 |
                               static_cast<uint32_t>(B));
  }
  int32_t Index = XlsxAttrInt(Node, "indexed", -1);
  if (Index >= 0) return TColorRef::FromARGB(XlsxIndexedColor(Index, Indexed));
  return Black;
}

TCellFontInfo XlsxParseFontNode(pugi::xml_node Node, const TCellFontInfo& Base, const std::vector<uint32_t>* Indexed) {
  // Starts as a copy of Base, so a property whose element is absent keeps its inherited value.
  TCellFontInfo Font = Base;
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    std::string_view Name = LocalPart(Child.name());
    if (SameAscii(Name, "name") || SameAscii(Name, "rFont")) {
      Font.Name = XlsxAttr(Child, "val", Font.Name);
    } else if (SameAscii(Name, "sz")) {
      // The current size is the default, so an unreadable sz leaves it as it was.
      Font.Size = static_cast<float>(XlsxAttrFloat(Child, "val", Font.Size));
    } else if (SameAscii(Name, "b")) {
      Font.Bold = XlsxBoolVal(Child, true);
    } else if (SameAscii(Name, "i")) {
      Font.Italic = XlsxBoolVal(Child, true);
    } else if (SameAscii(Name, "strike")) {
      Font.Strikethrough = XlsxBoolVal(Child, true);
    } else if (SameAscii(Name, "u")) {
      // A bare u element means single, and so does any style name not tested below.
      std::string_view V = XlsxAttrView(Child, "val", "single");
      if (SameAscii(V, "none") || V == "0" || SameAscii(V, "false"))
        Font.Underline = TUnderlineStyle::usNone;
      else if (SameAscii(V, "double"))
        Font.Underline = TUnderlineStyle::usDouble;
      else
        Font.Underline = TUnderlineStyle::usSingle;
    } else if (SameAscii(Name, "color")) {
      Font.Color = XlsxParseColor(Child, Indexed);
    } else if (SameAscii(Name, "vertAlign")) {
      // Any other value, or none, resets the position to normal and so cancels a raised or lowered
      // position in Base.
      std::string_view V = XlsxAttrView(Child, "val");
      if (SameAscii(V, "superscript") || SameAscii(V, "super"))
        Font.Script = TScriptPosition::spSuperscript;
      else if (SameAscii(V, "subscript") || SameAscii(V, "sub"))
        Font.Script = TScriptPosition::spSubscript;
      else
        Font.Script = TScriptPosition::spNormal;
    }
  }
  return Font;
}

int32_t XlsxSchemeNameToThemeIndex(std::string_view Name) {
  static constexpr std::pair<std::string_view, int32_t> Names[] = {
      {"dk1", 0},     {"tx1", 0},     {"lt1", 1},     {"bg1", 1},     {"dk2", 2},     {"tx2", 2},
      {"lt2", 3},     {"bg2", 3},     {"accent1", 4}, {"accent2", 5}, {"accent3", 6}, {"accent4", 7},
      {"accent5", 8}, {"accent6", 9}, {"hlink", 10},  {"folHlink", 11},
  };
  std::string_view N = TrimView(Name);
  for (const auto& [Key, Index] : Names)
    if (SameAscii(N, Key)) return Index;
  return -1;
}

uint32_t XlsxArgbToBgr(uint32_t Argb) {
  // Swaps the red and blue bytes and drops alpha: 0xFF112233 becomes 0x00332211.
  return ((Argb >> 16) & 0xFF) | (Argb & 0xFF00) | ((Argb & 0xFF) << 16);
}

uint32_t XlsxApplyDrawingMlTransforms(uint32_t Argb, pugi::xml_node Node) {
  if (!Node) return Argb;
  // Components stay as unrounded doubles through all the transforms, and clamping waits until the
  // end. A component of 200 with lumOff 50% and then lumMod 50% goes to 327.5 and then 163.75,
  // giving 164; clamping in between would give 128.
  double C[3] = {static_cast<double>((Argb >> 16) & 0xFF), static_cast<double>((Argb >> 8) & 0xFF),
                 static_cast<double>(Argb & 0xFF)};
  for (pugi::xml_node Child = Node.first_child(); Child; Child = Child.next_sibling()) {
    if (Child.type() != pugi::node_element) continue;
    std::string_view Name = LocalPart(Child.name());
    bool Shade = SameAscii(Name, "shade"), Tint = SameAscii(Name, "tint");
    bool LumMod = SameAscii(Name, "lumMod"), LumOff = SameAscii(Name, "lumOff");
    if (!Shade && !Tint && !LumMod && !LumOff) continue;
    double V = TransformAmount(Child);
    // Tint mixes towards white: with 25%, a component of 100 becomes 25 + 191.25 = 216.25, stored
    // as 216.
    for (double& X : C) {
      if (Shade || LumMod)
        X *= V;
      else if (Tint)
        X = X * V + (1 - V) * 255;
      else
        X += V * 255;
    }
  }
  uint32_t Out = 0xFF000000;
  for (int I = 0; I < 3; ++I) {
    double X = std::nearbyint(std::clamp(C[I], 0.0, 255.0));  // halves to even
    // The shifts are 16, 8 and 0 for red, green and blue.
    Out |= static_cast<uint32_t>(X) << (16 - 8 * I);
  }
  return Out;
}

uint32_t XlsxParseDrawingMlColorEx(pugi::xml_node Node, const TTabloraTheme* Theme, uint32_t Default, bool& Found) {
  Found = false;
  if (!Node) return Default;
  // An srgbClr is preferred even when a schemeClr stands before it. If its value isn't six
  // characters long, the scheme colour is tried instead.
  if (pugi::xml_node Srgb = XlsxFindDescendant(Node, "srgbClr")) {
    std::string_view V = TrimView(XlsxAttrView(Srgb, "val"));
    if (V.size() == 6) {
      uint32_t Argb = 0xFF000000;
      for (int I = 0; I < 3; ++I) {
        int Byte = HexByte(V, static_cast<size_t>(2 * I));
        // An unreadable pair counts as 00 for that component only, and the colour still counts as
        // found.
        Argb |= static_cast<uint32_t>(Byte < 0 ? 0 : Byte) << (16 - 8 * I);
      }
      Found = true;
      return XlsxArgbToBgr(XlsxApplyDrawingMlTransforms(Argb, Srgb));
    }
  }
  if (pugi::xml_node Scheme = XlsxFindDescendant(Node, "schemeClr")) {
    int32_t I = XlsxSchemeNameToThemeIndex(XlsxAttrView(Scheme, "val"));
    if (I >= 0) {
      // Fallback for a missing theme or a colour list that is too short: white for index 1 (lt1,
      // bg1), black for the others.
      uint32_t Base = I == 1 ? 0xFFFFFFFF : 0xFF000000;
      if (Theme && static_cast<size_t>(I) < Theme->Colors().size()) Base = Theme->Colors()[static_cast<size_t>(I)];
      Found = true;
      return XlsxArgbToBgr(XlsxApplyDrawingMlTransforms(Base, Scheme));
    }
  }
  // Default is returned as given, without the swap to BGR, so the caller must pass it in the form
  // it wants back.
  return Default;
}

}  // namespace Tablora
