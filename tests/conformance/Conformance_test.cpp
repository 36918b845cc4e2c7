// The Excel conformance suite: every workbook of the corpus (saved by Excel
// with its cached results) is built through the model, recalculated, and each
// formula cell compared with what Excel computed. The test fails when the
// match rate over the cells whose functions all exist falls below the floor
// kept in floor.txt; cells knowingly left different are listed with their
// reason in known-differences.txt and marked so in the report.
//
// The corpus lives outside the repository; TABLORA_CONFORMANCE_DIR (the
// environment variable, else the build's default) points at it.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/formula/Formula.Builtins.h"
#include "core/functions/Formula.Builtins.Extra.Internal.h"
#include "core/formula/Formula.Compat.h"
#include "core/formula/Formula.Evaluator.h"
#include "core/formula/Formula.Parser.h"
#include "core/io/xlsx/IO.Xlsx.Reader.h"
#include "core/model/Cell.h"
#include "core/model/Types.h"
#include "core/model/Workbook.h"
#include "core/model/Worksheet.h"

namespace Tablora {
namespace {

namespace fs = std::filesystem;

std::string CorpusDir() {
  if (const char* Env = std::getenv("TABLORA_CONFORMANCE_DIR"); Env && *Env) return Env;
  return TABLORA_CONFORMANCE_DIR;
}

std::string ReadFile(const fs::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

bool ErrorFromText(std::string_view Text, TCellErrorCode& Code) {
  static const std::pair<std::string_view, TCellErrorCode> Errors[] = {
      {"#DIV/0!", TCellErrorCode::ceDiv0}, {"#N/A", TCellErrorCode::ceNA},     {"#NAME?", TCellErrorCode::ceName},
      {"#NULL!", TCellErrorCode::ceNull},  {"#NUM!", TCellErrorCode::ceNum},   {"#REF!", TCellErrorCode::ceRef},
      {"#VALUE!", TCellErrorCode::ceValue}, {"#SPILL!", TCellErrorCode::ceSpill},
  };
  for (const auto& [Name, C] : Errors)
    if (Name == Text) {
      Code = C;
      return true;
    }
  return false;
}

// A constant of the case file as a cell value; false for a kind we cannot hold.
bool ConstantValue(const rapidjson::Value& Cell, std::string_view Type, TCellValue& Value) {
  const rapidjson::Value& V = Cell["value"];
  if (Type == "number" && V.IsNumber()) {
    Value = TCellValue::FromNumber(V.GetDouble());
  } else if (Type == "string" && V.IsString()) {
    Value = TCellValue::FromText(V.GetString());
  } else if (Type == "boolean" && V.IsBool()) {
    Value = TCellValue::FromBoolean(V.GetBool());
  } else if (Type == "error" && V.IsString()) {
    TCellErrorCode Code;
    if (!ErrorFromText(V.GetString(), Code)) return false;
    Value = TCellValue::FromError(Code);
  } else {
    return false;
  }
  return true;
}

// Excel's cached result, kept as its kind and text (numbers also as double).
struct TExpected {
  std::string Type;  // number, string, boolean, error
  double Number = 0;
  std::string Text;
};

bool ReadExpected(const rapidjson::Value& Cell, TExpected& E) {
  if (!Cell.HasMember("cached") || !Cell["cached"].IsObject()) return false;
  const rapidjson::Value& C = Cell["cached"];
  if (!C.HasMember("type") || !C.HasMember("value")) return false;
  E.Type = C["type"].GetString();
  const rapidjson::Value& V = C["value"];
  if (E.Type == "number" && V.IsNumber()) {
    E.Number = V.GetDouble();
  } else if (E.Type == "boolean" && V.IsBool()) {
    E.Text = V.GetBool() ? "TRUE" : "FALSE";
  } else if ((E.Type == "string" || E.Type == "error") && V.IsString()) {
    E.Text = V.GetString();
  } else {
    return false;
  }
  return true;
}

std::string ShowValue(const TCellValue& V) {
  switch (V.Kind) {
    case TCellValueKind::cvkEmpty:
      return "(empty)";
    case TCellValueKind::cvkText:
      return "\"" + V.Text + "\"";
    case TCellValueKind::cvkNumber: {
      std::ostringstream S;
      S << std::setprecision(17) << V.Number;
      return S.str();
    }
    default:
      return V.ToDisplayString();
  }
}

std::string ShowExpected(const TExpected& E) {
  if (E.Type == "number") {
    std::ostringstream S;
    S << std::setprecision(17) << E.Number;
    return S.str();
  }
  if (E.Type == "string") return "\"" + E.Text + "\"";
  return E.Text;
}

// The scoring rule of the corpus: numbers within a relative 1e-9 or an
// absolute 1e-12, texts, booleans and errors exactly, kinds must agree.
bool Matches(const TExpected& E, const TCellValue& V) {
  if (E.Type == "number") {
    if (V.Kind != TCellValueKind::cvkNumber) return false;
    const double D = std::fabs(V.Number - E.Number);
    return D <= 1e-12 || D <= 1e-9 * std::max(std::fabs(V.Number), std::fabs(E.Number));
  }
  if (E.Type == "string") return V.Kind == TCellValueKind::cvkText && V.Text == E.Text;
  if (E.Type == "boolean") return V.Kind == TCellValueKind::cvkBoolean && V.ToDisplayString() == E.Text;
  if (E.Type == "error") return V.Kind == TCellValueKind::cvkError && V.ToDisplayString() == E.Text;
  return false;
}

// Whether the engine knows a function: some call of it with up to four
// arguments gives something other than #NAME?. Probing keeps the suite free
// of a second list of function names.
class TFunctionProbe {
 public:
  bool Exists(const std::string& Name) {
    auto It = FKnown.find(Name);
    if (It != FKnown.end()) return It->second;
    // A name the parser cannot read as a call (T.DIST.2T today) is no function.
    std::unique_ptr<TAstNode> Tree = TFormulaParser::Parse("=" + Name + "(1)");
    bool Known = false;
    // A name the library answers #N/A for is not computed yet.
    if (IsUnsupportedFunction(CanonicalFunctionName(Name))) Tree.reset();
    static const char* const Argument[] = {"()", "(1)", "(1,1)", "(1,1,1)", "(1,1,1,1)", "(x,1,x)"};
    for (const char* A : Argument) {
      if (!Tree || Tree->Kind != TAstNodeKind::ankFunc) break;
      TCellValue V = FEvaluator.Evaluate("=" + Name + A, 0);
      if (!(V.Kind == TCellValueKind::cvkError && V.ErrorCode == TCellErrorCode::ceName)) {
        Known = true;
        break;
      }
    }
    FKnown.emplace(Name, Known);
    return Known;
  }

 private:
  TWorkbook FBook;
  TFormulaEvaluator FEvaluator{&FBook};
  std::map<std::string, bool> FKnown;
};

// A cell knowingly left different, or a whole sheet, workbook or function.
// Keys: "Workbook.xlsx!Sheet!A1", "Workbook.xlsx!Sheet!*", "Workbook.xlsx",
// "fn:NAME"; then " | issue | reason".
struct TKnownDifferences {
  std::map<std::string, std::string> Reasons;

  void Load(const fs::path& Path) {
    std::ifstream In(Path);
    std::string Line;
    while (std::getline(In, Line)) {
      if (Line.empty() || Line[0] == '#') continue;
      const size_t Bar = Line.find('|');
      std::string Key = Line.substr(0, Bar);
      while (!Key.empty() && Key.back() == ' ') Key.pop_back();
      std::string Reason = Bar == std::string::npos ? "" : Line.substr(Bar + 1);
      while (!Reason.empty() && Reason.front() == ' ') Reason.erase(0, 1);
      if (!Key.empty()) Reasons[Key] = Reason;
    }
  }

  const std::string* Find(const std::string& Workbook, const std::string& Sheet, const std::string& Cell,
                          const std::vector<std::string>& Functions) const {
    for (const std::string& Key :
         {Workbook + "!" + Sheet + "!" + Cell, Workbook + "!" + Sheet + "!*", Workbook}) {
      auto It = Reasons.find(Key);
      if (It != Reasons.end()) return &It->second;
    }
    for (const std::string& F : Functions) {
      auto It = Reasons.find("fn:" + F);
      if (It != Reasons.end()) return &It->second;
    }
    return nullptr;
  }
};

struct TTally {
  int64_t Cells = 0;
  int64_t Matched = 0;
  int64_t ExistCells = 0;
  int64_t ExistMatched = 0;

  void Add(bool AllExist, bool Match) {
    ++Cells;
    Matched += Match;
    if (AllExist) {
      ++ExistCells;
      ExistMatched += Match;
    }
  }
  double Rate() const { return Cells ? 100.0 * static_cast<double>(Matched) / static_cast<double>(Cells) : 100.0; }
  double ExistRate() const {
    return ExistCells ? 100.0 * static_cast<double>(ExistMatched) / static_cast<double>(ExistCells) : 100.0;
  }
};

struct TMismatch {
  std::string Where;
  std::string Formula;
  std::string Expected;
  std::string Got;
  const std::string* Known = nullptr;
};

struct TScratchCell {
  TCellAddress Address;
  TExpected Expected;
  std::vector<std::string> Functions;
  std::string Formula;
};

std::string Percent(double V) {
  std::ostringstream S;
  S << std::fixed << std::setprecision(1) << V << "%";
  return S.str();
}

std::string RateCell(int64_t Matched, int64_t Cells) {
  std::ostringstream S;
  S << Matched << " / " << Cells << " ("
    << Percent(Cells ? 100.0 * static_cast<double>(Matched) / static_cast<double>(Cells) : 100.0) << ")";
  return S.str();
}

std::string Escape(std::string Text) {
  std::string Out;
  for (char C : Text) {
    if (C == '|') Out += "\\|";
    else if (C == '\n' || C == '\r') Out += ' ';
    else Out += C;
  }
  return Out;
}

TEST(Conformance, ExcelCorpus) {
  const fs::path Corpus = CorpusDir();
  const fs::path Cases = Corpus / "cases";
  ASSERT_TRUE(fs::is_directory(Cases)) << "conformance corpus not found at " << Cases
                                       << " (set TABLORA_CONFORMANCE_DIR)";
  std::vector<fs::path> Files;
  for (const auto& Category : fs::directory_iterator(Cases)) {
    if (!Category.is_directory()) continue;
    for (const auto& F : fs::directory_iterator(Category.path()))
      if (F.path().extension() == ".json") Files.push_back(F.path());
  }
  std::sort(Files.begin(), Files.end());
  ASSERT_FALSE(Files.empty()) << "no case files under " << Cases;

  const fs::path Here = TABLORA_CONFORMANCE_SOURCE_DIR;
  TKnownDifferences Known;
  Known.Load(Here / "known-differences.txt");
  double Floor = 0;
  {
    std::ifstream In(Here / "floor.txt");
    ASSERT_TRUE(In >> Floor) << "floor.txt must hold one number (a percentage)";
  }

  const auto Started = std::chrono::steady_clock::now();
  TFunctionProbe Probe;
  TTally Total;
  std::map<std::string, TTally> ByFunction, ByWorkbook, ByCategory;
  std::set<std::string> Missing;
  std::vector<TMismatch> Mismatches;
  std::vector<std::string> Unreadable;
  std::set<std::string> KnownUsed;
  // The same workbooks opened by the XLSX reader and recalculated.
  TTally ReaderTotal;
  std::vector<std::string> ReaderFailures;

  for (const fs::path& File : Files) {
    const std::string Text = ReadFile(File);
    rapidjson::Document Doc;
    Doc.Parse(Text.c_str(), Text.size());
    if (Doc.HasParseError() || !Doc.IsObject() || !Doc.HasMember("sheets")) {
      Unreadable.push_back(File.string());
      continue;
    }
    const std::string WorkbookName = Doc.HasMember("workbook") ? Doc["workbook"].GetString() : File.string();
    const std::string Category = File.parent_path().filename().string();

    TWorkbook Book;
    TFormulaEvaluator Evaluator{&Book};
    const rapidjson::Value& Sheets = Doc["sheets"];
    // Sheets first, so that formulas that refer to later sheets resolve.
    for (rapidjson::SizeType I = 0; I < Sheets.Size(); ++I) {
      const std::string Name = Sheets[I]["name"].GetString();
      if (I == 0)
        Book.GetSheet(0)->SetName(Name);
      else
        Book.AddSheet(Name);
    }
    if (Doc.HasMember("defined_names"))
      for (const auto& N : Doc["defined_names"].GetArray()) {
        std::string Value = N["value"].GetString();
        if (!Value.starts_with("=")) Value.insert(0, "=");
        Book.SetNamedFormula(N["name"].GetString(), Value);
      }

    // A defined name that stands for a range of several cells.
    const auto NameIsRange = [&Book](std::string_view Name) {
      std::string Value;
      return Book.FindNamedFormula(Name, Value) && Value.find(':') != std::string::npos;
    };

    // Per sheet, the cells to score: formula anchors and array members.
    std::vector<std::vector<TScratchCell>> Scored(Sheets.Size());
    for (rapidjson::SizeType I = 0; I < Sheets.Size(); ++I) {
      TWorksheet& Sheet = *Book.GetSheet(static_cast<int32_t>(I));
      std::map<std::string, std::pair<std::vector<std::string>, std::string>> Anchors;
      for (const auto& C : Sheets[I]["cells"].GetArray())
        if (std::string_view(C["type"].GetString()) == "formula") {
          std::vector<std::string> Fns;
          if (C.HasMember("functions"))
            for (const auto& F : C["functions"].GetArray()) Fns.push_back(F.GetString());
          Anchors[C["address"].GetString()] = {Fns, C["formula"].GetString()};
        }
      for (const auto& C : Sheets[I]["cells"].GetArray()) {
        const std::string_view Type = C["type"].GetString();
        const std::string Address = C["address"].GetString();
        const TCellAddress At = TCellAddress::FromA1(Address);
        if (!At.IsValid()) continue;
        TScratchCell Score{At, {}, {}, {}};
        const bool HasExpected = ReadExpected(C, Score.Expected);
        if (Type == "formula") {
          std::string Formula = C["formula"].GetString();
          // Stored without a dynamic-array marker: written for implicit
          // intersection, as the file reader reads it.
          if (!C.HasMember("array")) Formula = LegacyFormulaToDynamic(Formula, NameIsRange);
          TCell Cell;
          Cell.Value = TCellValue::FromFormula(Formula);
          // A legacy array formula keeps its range, as the file reader keeps it.
          if (C.HasMember("array") && C["array"].HasMember("dynamic") && !C["array"]["dynamic"].GetBool() &&
              C["array"].HasMember("ref")) {
            const TCellRange Range = TCellRange::FromA1(C["array"]["ref"].GetString());
            Cell.SetArrayRange(Range.Height(), Range.Width());
          }
          Sheet.SetCell(At, Cell);
          Score.Formula = C["formula"].GetString();
          Score.Functions = Anchors[Address].first;
          if (HasExpected) Scored[I].push_back(std::move(Score));
        } else if (Type == "array_member") {
          const std::string Anchor = C.HasMember("anchor") ? C["anchor"].GetString() : "";
          Score.Functions = Anchors[Anchor].first;
          Score.Formula = Anchors[Anchor].second + " (member of " + Anchor + ")";
          if (HasExpected) Scored[I].push_back(std::move(Score));
        } else {
          TCell Cell;
          if (ConstantValue(C, Type, Cell.Value)) Sheet.SetCell(At, Cell);
        }
      }
    }

    Evaluator.RecalculateAll();

    for (rapidjson::SizeType I = 0; I < Sheets.Size(); ++I) {
      const TWorksheet& Sheet = *Book.GetSheet(static_cast<int32_t>(I));
      const std::string SheetName = Sheet.Name();
      for (const TScratchCell& S : Scored[I]) {
        bool AllExist = true;
        for (const std::string& F : S.Functions)
          if (!Probe.Exists(F)) {
            AllExist = false;
            Missing.insert(F);
          }
        const TCellValue Got = Sheet.GetEffectiveValue(S.Address);
        const bool Match = Matches(S.Expected, Got);
        Total.Add(AllExist, Match);
        ByWorkbook[WorkbookName].Add(AllExist, Match);
        ByCategory[Category].Add(AllExist, Match);
        for (const std::string& F : std::set<std::string>(S.Functions.begin(), S.Functions.end()))
          ByFunction[F].Add(AllExist, Match);
        if (!Match && AllExist) {
          TMismatch M{WorkbookName + "!" + SheetName + "!" + S.Address.ToA1(), S.Formula,
                      ShowExpected(S.Expected), ShowValue(Got), nullptr};
          M.Known = Known.Find(WorkbookName, SheetName, S.Address.ToA1(), S.Functions);
          Mismatches.push_back(std::move(M));
        }
      }
    }

    TWorkbook Loaded;
    try {
      TXlsxReader::LoadFromFile(Loaded, (Corpus / "xlsx" / WorkbookName).string());
    } catch (const Exception& E) {
      ReaderFailures.push_back(WorkbookName + ": " + E.what());
      continue;
    }
    TFormulaEvaluator LoadedEvaluator{&Loaded};
    LoadedEvaluator.RecalculateAll();
    for (rapidjson::SizeType I = 0; I < Sheets.Size(); ++I) {
      const TWorksheet* Sheet = Loaded.FindSheet(Book.GetSheet(static_cast<int32_t>(I))->Name());
      for (const TScratchCell& S : Scored[I]) {
        bool AllExist = true;
        for (const std::string& F : S.Functions) AllExist = AllExist && Probe.Exists(F);
        ReaderTotal.Add(AllExist, Sheet && Matches(S.Expected, Sheet->GetEffectiveValue(S.Address)));
      }
    }
  }
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();

  // --- Report ---
  std::ostringstream R;
  R << "# Excel conformance report\n\n";
  R << "- Workbooks: " << Files.size() << ", formula cells scored: " << Total.Cells << " (" << std::fixed
    << std::setprecision(1) << Seconds << " s)\n";
  R << "- All formula cells: " << RateCell(Total.Matched, Total.Cells) << "\n";
  R << "- Cells whose functions all exist: " << RateCell(Total.ExistMatched, Total.ExistCells)
    << " (floor " << Percent(Floor) << ")\n";
  int64_t KnownCount = 0;
  for (const TMismatch& M : Mismatches) KnownCount += M.Known != nullptr;
  R << "- Differences among those: " << Mismatches.size() << ", of them listed as known: " << KnownCount << "\n";
  R << "- Through the XLSX reader, cells whose functions all exist: "
    << RateCell(ReaderTotal.ExistMatched, ReaderTotal.ExistCells) << "\n";
  for (const std::string& U : Unreadable) R << "- Unreadable case file: " << U << "\n";
  for (const std::string& F : ReaderFailures) R << "- Not loaded by the XLSX reader: " << F << "\n";
  R << "\n";
  const std::string Summary = R.str();

  auto Table = [&](const char* Title, const std::map<std::string, TTally>& Tallies) {
    std::vector<std::pair<std::string, TTally>> Rows(Tallies.begin(), Tallies.end());
    std::stable_sort(Rows.begin(), Rows.end(), [](const auto& A, const auto& B) {
      if (A.second.ExistRate() != B.second.ExistRate()) return A.second.ExistRate() < B.second.ExistRate();
      return A.second.Rate() < B.second.Rate();
    });
    R << "## " << Title << " (worst first)\n\n| name | all cells | functions exist |\n|---|---|---|\n";
    for (const auto& [Name, T] : Rows)
      R << "| " << Name << " | " << RateCell(T.Matched, T.Cells) << " | "
        << (T.ExistCells ? RateCell(T.ExistMatched, T.ExistCells) : std::string("-")) << " |\n";
    R << "\n";
  };
  Table("By category", ByCategory);
  Table("By workbook", ByWorkbook);
  Table("By function", ByFunction);
  R << "## Functions that do not exist yet\n\n";
  for (const std::string& F : Missing) R << F << " ";
  R << "\n\n## Differences in cells whose functions all exist\n\n| cell | formula | Excel | Tablora | known |\n"
       "|---|---|---|---|---|\n";
  for (const TMismatch& M : Mismatches)
    R << "| " << Escape(M.Where) << " | `" << Escape(M.Formula) << "` | " << Escape(M.Expected) << " | "
      << Escape(M.Got) << " | " << (M.Known ? Escape(*M.Known) : std::string()) << " |\n";

  const fs::path ReportPath = TABLORA_CONFORMANCE_REPORT;
  {
    std::ofstream Out(ReportPath, std::ios::binary);
    Out << R.str();
  }
  std::cout << Summary << "Full report: " << ReportPath.string() << "\n";

  const double Rate = Total.ExistRate();
  EXPECT_TRUE(ReaderFailures.empty()) << ReaderFailures.size() << " workbooks did not load through the XLSX reader";
  EXPECT_GE(ReaderTotal.ExistRate() + 1e-9, Rate)
      << "the XLSX reader's workbooks score " << Percent(ReaderTotal.ExistRate()) << ", below the case files' "
      << Percent(Rate);
  EXPECT_GE(Rate + 1e-9, Floor) << "conformance over cells whose functions exist fell to " << Percent(Rate)
                                << ", below the floor " << Percent(Floor) << " (tests/conformance/floor.txt)";
}

}  // namespace
}  // namespace Tablora
