// A downloaded document as the web functions read it: the first line is an
// XPath, the rest the document, selected from, read as a feed and split as
// delimited text, all through the workbook's web cache.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/functions/Formula.Builtins.Extra.Web.Internal.h"
#include "core/model/Workbook.h"

namespace {

Tablora::TFormulaArg Text(std::string S) {
  return Tablora::TFormulaArg::FromScalar(Tablora::TCellValue::FromText(std::move(S)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace Tablora;
  const std::string_view Input(reinterpret_cast<const char*>(Data), Size);
  const size_t Break = Input.find('\n');
  const std::string XPath(Input.substr(0, Break == std::string_view::npos ? Input.size() : Break));
  const std::string Document(Break == std::string_view::npos ? std::string_view() : Input.substr(Break + 1));
  std::vector<std::string> Texts;
  (void)SelectXmlNodeTexts(Document, XPath, Texts);
  TWorkbook Book;
  const std::string Url = "http://fuzz.test/doc";
  Book.PutWebCache(Url, Document);
  TFormulaContext Context;
  Context.Workbook = &Book;
  for (const char* Query : {"items", "feed", "url", "content"}) {
    const TFormulaArg Args[] = {Text(Url), Text(Query)};
    (void)EvalImportFeed(Args, Context);
  }
  const TFormulaArg One[] = {Text(Url)};
  (void)EvalImportData(One, Context);
  const TFormulaArg Html[] = {Text(Url), Text("table"), TFormulaArg::FromScalar(TCellValue::FromNumber(1))};
  (void)EvalImportHtml(Html, Context);
  return 0;
}
