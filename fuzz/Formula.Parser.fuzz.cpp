// Tokenizes, parses and rewrites arbitrary formula text, and checks what the
// callers rely on: spans in order and inside the text, a tree for every input,
// a clone of it, and no crash, hang or stack overflow on deep nesting.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/formula/Formula.Compat.h"
#include "core/formula/Formula.Parser.h"
#include "core/formula/Formula.Tokenizer.h"
#include "core/platform/Platform.Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  const int64_t Units = static_cast<int64_t>(Tablora::Utf16Length(Text));
  int64_t End = 0;
  for (const Tablora::TFormulaToken& Token : Tablora::TokenizeFormula(Text)) {
    if (Token.Length <= 0 || Token.StartIndex < End || Token.StartIndex + Token.Length > Units) std::abort();
    End = Token.StartIndex + Token.Length;
  }
  std::unique_ptr<Tablora::TAstNode> Tree = Tablora::TFormulaParser::Parse(Text);
  if (!Tree) std::abort();
  std::unique_ptr<Tablora::TAstNode> Copy = Tree->Clone();
  Tree.reset();
  if (Copy->Kind == Tablora::TAstNodeKind::ankError && Copy->ErrorCode == Tablora::TCellErrorCode::ceNone) std::abort();
  Tablora::UnwrapXlUdfDummyFunction(Text);
  Tablora::OdsSeparatorsToExcel(Text);
  return 0;
}
