#include "core/richtext/HtmlImport.h"

#include "core/platform/Platform.Text.h"

namespace Tablora {

namespace {

bool IsAsciiAlnum(char C) { return IsAsciiLetter(C) || IsAsciiDigit(C); }

bool NameAt(std::string_view Html, size_t At, std::string_view Name) {
  if (At + Name.size() >= Html.size()) return false;  // a name at the very end is no tag
  for (size_t I = 0; I < Name.size(); ++I) {
    char C = Html[At + I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C + 32);
    if (C != Name[I]) return false;
  }
  return !IsAsciiAlnum(Html[At + Name.size()]);
}

bool StartTagAt(std::string_view Html, size_t At, std::string_view Name) {
  return Html[At] == '<' && NameAt(Html, At + 1, Name);
}

bool EndTagAt(std::string_view Html, size_t At, std::string_view Name) {
  return Html[At] == '<' && At + 1 < Html.size() && Html[At + 1] == '/' && NameAt(Html, At + 2, Name);
}

bool SelfClosing(std::string_view Html, size_t Start, size_t Gt) { return Gt > Start + 1 && Html[Gt - 1] == '/'; }

// The position of the element's last ">", or false when it has no end.
bool FindElementEnd(std::string_view Html, size_t Start, std::string_view Name, size_t& End) {
  const size_t Gt = Html.find('>', Start);
  if (Gt == std::string_view::npos) return false;
  if (SelfClosing(Html, Start, Gt)) {
    End = Gt;
    return true;
  }
  int64_t Depth = 1;
  size_t I = Gt + 1;
  while (true) {
    I = Html.find('<', I);
    if (I == std::string_view::npos) return false;
    if (StartTagAt(Html, I, Name)) {
      const size_t TagEnd = Html.find('>', I);
      if (TagEnd == std::string_view::npos) return false;
      if (!SelfClosing(Html, I, TagEnd)) ++Depth;
      I = TagEnd + 1;
    } else if (EndTagAt(Html, I, Name)) {
      const size_t TagEnd = Html.find('>', I);
      if (TagEnd == std::string_view::npos) return false;
      if (--Depth == 0) {
        End = TagEnd;
        return true;
      }
      I = TagEnd + 1;
    } else {
      ++I;
    }
  }
}

template <size_t Count>
bool FindNthElement(std::string_view Html, const std::string_view (&Names)[Count], int N, std::string_view& Element) {
  if (N < 1) return false;
  int Counter = 0;
  size_t I = 0;
  while (true) {
    I = Html.find('<', I);
    if (I == std::string_view::npos) return false;
    bool Counted = false;
    for (std::string_view Name : Names) {
      if (!StartTagAt(Html, I, Name)) continue;
      size_t End = 0;
      if (!FindElementEnd(Html, I, Name, End)) return false;
      if (++Counter == N) {
        Element = Html.substr(I, End - I + 1);
        return true;
      }
      I = End + 1;
      Counted = true;
      break;
    }
    if (!Counted) ++I;
  }
}

}  // namespace

bool TryExtractNthHtmlTable(std::string_view Html, int N, std::string& TableHtml) {
  TableHtml.clear();
  static constexpr std::string_view Names[] = {"table"};
  std::string_view Element;
  if (!FindNthElement(Html, Names, N, Element)) return false;
  TableHtml = std::string(Element);
  return true;
}

bool TryExtractNthHtmlList(std::string_view Html, int N, std::vector<std::string>& Items) {
  Items.clear();
  static constexpr std::string_view Names[] = {"ul", "ol"};
  std::string_view List;
  if (!FindNthElement(Html, Names, N, List)) return false;
  size_t I = 0;
  while (true) {
    I = List.find('<', I);
    if (I == std::string_view::npos) break;
    if (!StartTagAt(List, I, "li")) {
      ++I;
      continue;
    }
    size_t End = 0;
    if (!FindElementEnd(List, I, "li", End)) break;
    Items.push_back(Trim(HtmlToPlain(List.substr(I, End - I + 1))));
    I = End + 1;
  }
  return !Items.empty();
}

bool TryParseImportHtmlTable(std::string_view TableHtml, THtmlPastedGrid& Rows) {
  return TryParseHtmlTable(TableHtml, Rows) && !Rows.empty();
}

}  // namespace Tablora
