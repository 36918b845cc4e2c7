#include "core/formula/Formula.DependencyGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <tuple>

namespace Tablora {
namespace {

using TGraph = TFormulaDependencyGraph;
using TKeys = std::vector<std::string>;

// Text keys of sheet 0 from A1 names: K("B7") is "0!2,7".
std::string K(const char* A1) {
  TCellAddress A = TCellAddress::FromA1(A1);
  return TGraph::CellKey(0, A.Col, A.Row);
}

TKeys Ks(const std::vector<const char*>& Names) {
  TKeys Out;
  for (const char* N : Names) Out.push_back(K(N));
  return Out;
}

TEST(FormulaDependencyGraph, KeysAndParsing) {
  EXPECT_EQ(TGraph::CellKey(0, 2, 7), "0!2,7");
  EXPECT_EQ(TGraph::CellKey(12, 16384, 1048576), "12!16384,1048576");
  struct Case {
    const char* Key;
    bool Ok;
    int32_t Sheet, Col, Row;
  };
  // Parts that are no number read as -1 (sheet) and 0 (column, row).
  for (const Case& C : {Case{"0!2,7", true, 0, 2, 7}, {"3!1,1", true, 3, 1, 1}, {"x!1,1", false, -1, 1, 1},
                        {"0!0,1", false, 0, 0, 1}, {"0,1!1", false, -1, 0, 0}, {"01", false, -1, 0, 0},
                        {"", false, -1, 0, 0}, {"0!1", false, 0, 0, 0}, {"-1!1,1", false, -1, 1, 1},
                        {"0!1,x", false, 0, 1, 0}, {"0!99999999999,1", false, 0, 0, 1}}) {
    SCOPED_TRACE(C.Key);
    int32_t Sheet = 99, Col = 99, Row = 99;
    EXPECT_EQ(TGraph::ParseKey(C.Key, Sheet, Col, Row), C.Ok);
    EXPECT_EQ(std::tuple(Sheet, Col, Row), std::tuple(C.Sheet, C.Col, C.Row));
  }

  TFormulaCellId Id;
  EXPECT_TRUE(TGraph::TryMakeCellId(TGraph::MaxSheetIndex, MaxColumns, MaxRows, Id));
  EXPECT_EQ(TGraph::CellIdSheet(Id), TGraph::MaxSheetIndex);
  EXPECT_EQ(TGraph::CellIdCol(Id), MaxColumns);
  EXPECT_EQ(TGraph::CellIdRow(Id), MaxRows);
  for (auto [S, C, R] : {std::tuple{-1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {0, MaxColumns + 1, 1}, {0, 1, MaxRows + 1}})
    EXPECT_FALSE(TGraph::TryMakeCellId(S, C, R, Id));
  EXPECT_THROW(TGraph::MakeCellId(0, 0, 1), Exception);
}

TEST(FormulaDependencyGraph, TextKeysDedupeReplaceAndClear) {
  TGraph G;
  TKeys L;
  G.SetDependencies(K("C1"), Ks({"A1", "A1", "B1"}));
  G.GetDependents(K("A1"), L);
  EXPECT_EQ(L, Ks({"C1"}));
  G.GetDependents(K("B1"), L);  // appends, no de-duplication against the list
  EXPECT_EQ(L, Ks({"C1", "C1"}));

  G.SetDependencies(K("C1"), Ks({"B1"}));
  L.clear();
  G.GetDependents(K("A1"), L);
  EXPECT_TRUE(L.empty());

  // Dependents come in the order their precedents were last set.
  G.SetDependencies(K("D1"), Ks({"B1"}));
  G.SetDependencies(K("C1"), Ks({"B1", "E1"}));
  L.clear();
  G.GetDependents(K("B1"), L);
  EXPECT_EQ(L, Ks({"D1", "C1"}));

  // A cell that only is read keeps its dependents when cleared.
  G.ClearCell(K("B1"));
  L.clear();
  G.GetDependents(K("B1"), L);
  EXPECT_EQ(L, Ks({"D1", "C1"}));
  G.ClearCell(K("D1"));
  L.clear();
  G.GetDependents(K("B1"), L);
  EXPECT_EQ(L, Ks({"C1"}));

  G.Clear();
  L.clear();
  G.GetDependents(K("B1"), L);
  EXPECT_TRUE(L.empty());
}

TEST(FormulaDependencyGraph, TextKeysThatAreNoCellId) {
  // Any text is a key; texts that merely parse to the same cell stay apart.
  TGraph G;
  G.SetDependencies("note", {"0!02,1", "0!99999,1"});
  G.SetDependencies(K("C1"), {"note"});
  TKeys L;
  G.GetDependents("0!2,1", L);
  EXPECT_TRUE(L.empty());
  G.GetDependents("0!02,1", L);
  G.GetDependents("0!99999,1", L);
  EXPECT_EQ(L, (TKeys{"note", "note"}));
  L.clear();
  G.CollectTransitiveDependents("0!02,1", L);
  EXPECT_EQ(L, (TKeys{"note", K("C1")}));
  TKeys Cycle;
  EXPECT_EQ(G.TopologicalOrder({K("C1"), "note", "never seen", "0!02,1"}, &Cycle),
            (TKeys{"never seen", "0!02,1", "note", K("C1")}));
  EXPECT_TRUE(Cycle.empty());
}

TEST(FormulaDependencyGraph, TransitiveDependents) {
  TGraph G;
  G.SetDependencies(K("B1"), Ks({"A1"}));
  G.SetDependencies(K("C1"), Ks({"B1"}));
  G.SetDependencies(K("D1"), Ks({"A1", "C1"}));
  G.SetDependencies(K("A1"), Ks({"D1"}));  // a cycle back to the start
  TKeys L = Ks({"D1"});
  G.CollectTransitiveDependents(K("A1"), L);
  EXPECT_EQ(L, Ks({"D1", "B1", "D1", "C1"}));  // A1 itself never; D1 again as it was there before the call
}

TEST(FormulaDependencyGraph, TopologicalOrderCases) {
  struct Case {
    const char* Name;
    std::vector<std::pair<const char*, std::vector<const char*>>> Formulas;
    std::vector<const char*> Keys, Order, Cycle;
  };
  const Case Cases[] = {
      {"chain", {{"B1", {"A1"}}, {"C1", {"B1"}}}, {"C1", "B1", "A1"}, {"A1", "B1", "C1"}, {}},
      {"reads itself", {{"A1", {"A1"}}, {"B1", {"Z9"}}}, {"A1", "B1"}, {"B1"}, {"A1"}},
      {"pair, a reader of it and a bystander",
       {{"A1", {"B1"}}, {"B1", {"A1"}}, {"C1", {"A1"}}, {"D1", {"E1"}}, {"F1", {"D1"}}},
       {"F1", "A1", "B1", "C1", "D1"},
       {"D1", "F1"},
       {"A1", "B1", "C1"}},
      {"precedents outside the keys", {{"B1", {"A1"}}, {"C1", {"B1"}}}, {"C1"}, {"C1"}, {}},
      {"repeated key", {{"B1", {"A1"}}}, {"B1", "A1", "B1"}, {"A1", "B1"}, {}},
      {"first in first out", {{"B1", {"A1"}}, {"C1", {"A1"}}, {"D1", {"B1", "C1"}}},
       {"D1", "C1", "B1", "A1"}, {"A1", "B1", "C1", "D1"}, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TGraph G;
    for (const auto& [Cell, Deps] : C.Formulas) G.SetDependencies(K(Cell), Ks(Deps));
    TKeys Cycle = {"stale"};
    EXPECT_EQ(G.TopologicalOrder(Ks(C.Keys), &Cycle), Ks(C.Order));
    EXPECT_EQ(Cycle, Ks(C.Cycle));
    EXPECT_EQ(G.TopologicalOrder(Ks(C.Keys), nullptr), Ks(C.Order));
  }
}

// --- cell ids and ranges ----------------------------------------------------

TFormulaCellId Id(const char* A1, int32_t Sheet = 0) {
  TCellAddress A = TCellAddress::FromA1(A1);
  return TGraph::MakeCellId(Sheet, A.Col, A.Row);
}

TFormulaRangePrecedent Rng(const char* A1, int32_t Sheet = 0) { return {Sheet, TCellRange::FromA1(A1)}; }

std::string Name(TFormulaCellId Cell) {
  std::string A1 = TCellAddress::Create(TGraph::CellIdCol(Cell), TGraph::CellIdRow(Cell)).ToA1();
  const int32_t Sheet = TGraph::CellIdSheet(Cell);
  return Sheet == 0 ? A1 : std::to_string(Sheet) + "!" + A1;
}

std::vector<std::string> Names(const std::vector<TFormulaCellId>& Cells) {
  std::vector<std::string> Out;
  for (TFormulaCellId C : Cells) Out.push_back(Name(C));
  return Out;
}

class FormulaDependencyGraphRanges : public ::testing::Test {
 protected:
  TGraph G;

  void Set(const char* Cell, std::vector<TFormulaCellId> Points, std::vector<TFormulaRangePrecedent> Ranges = {}) {
    G.SetDependencies(Id(Cell), Points, Ranges);
  }
  std::vector<std::string> Dependents(TFormulaCellId Cell) {
    std::vector<TFormulaCellId> L;
    G.GetDependents(Cell, L);
    return Names(L);
  }
  std::vector<std::string> Transitive(TFormulaCellId Cell) {
    std::vector<TFormulaCellId> L;
    G.CollectTransitiveDependents(Cell, L);
    return Names(L);
  }
  std::vector<std::string> Order(std::initializer_list<const char*> Keys, std::vector<std::string>* Cycle) {
    std::vector<TFormulaCellId> Ids, CycleIds;
    for (const char* K : Keys) Ids.push_back(Id(K));
    std::vector<std::string> Result = Names(G.TopologicalOrder(Ids, &CycleIds));
    *Cycle = Names(CycleIds);
    return Result;
  }
  using TNames = std::vector<std::string>;
};

TEST_F(FormulaDependencyGraphRanges, ChangeInsideAndOutside) {
  Set("B1", {}, {Rng("A1:A10")});
  Set("C1", {}, {Rng("D5:B2")});              // corners in any order
  Set("D1", {}, {Rng("A1:A3", 1)});           // another sheet
  Set("E1", {}, {{0, {0, 0, 3, 20000000}}});  // cut to the sheet
  Set("F1", {}, {{0, {1, MaxRows + 1, 3, MaxRows + 5}}, {-1, {1, 1, 2, 2}}});  // nothing left
  struct Case {
    TFormulaCellId Cell;
    TNames Expected;
  };
  const Case Cases[] = {
      {Id("A1"), {"B1", "E1"}},  {Id("A10"), {"B1", "E1"}}, {Id("A11"), {"E1"}}, {Id("B2"), {"C1", "E1"}},
      {Id("D5"), {"C1"}},        {Id("E5"), {}},            {Id("A5", 1), {}},   {Id("A3", 1), {"D1"}},
      {Id("C1048576"), {"E1"}},  {Id("A4", 1), {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(Name(C.Cell));
    EXPECT_EQ(Dependents(C.Cell), C.Expected);
  }
  G.ClearCell(Id("B1"));
  EXPECT_EQ(Dependents(Id("A5")), TNames{"E1"});
  Set("E1", {Id("A5")});
  EXPECT_EQ(Dependents(Id("A5")), TNames{"E1"});
  EXPECT_EQ(Dependents(Id("A6")), TNames{});
}

TEST_F(FormulaDependencyGraphRanges, OverlapsListEachCellOnceInRegistrationOrder) {
  Set("X1", {Id("A4")});
  Set("D1", {Id("A4"), Id("A9")}, {Rng("A1:A5"), Rng("A3:A8"), Rng("A1:A5"), Rng("A4")});
  Set("E1", {}, {Rng("A2:A4")});
  Set("F1", {Id("A4")});
  EXPECT_EQ(Dependents(Id("A4")), (TNames{"X1", "D1", "E1", "F1"}));
  Set("D1", {}, {Rng("A1:B8")});  // set again: it moves to the end
  EXPECT_EQ(Dependents(Id("A4")), (TNames{"X1", "E1", "F1", "D1"}));
  EXPECT_EQ(Dependents(Id("A9")), TNames{});
  EXPECT_EQ(Dependents(Id("B8")), TNames{"D1"});
}

TEST_F(FormulaDependencyGraphRanges, WalksAndOrderThroughRanges) {
  Set("B1", {}, {Rng("A1:A10")});
  Set("C1", {Id("B1")});
  Set("D1", {}, {Rng("B1:C1")});
  Set("E1", {Id("Q1", 2)});
  EXPECT_EQ(Transitive(Id("A5")), (TNames{"B1", "C1", "D1"}));
  TNames Cycle;
  EXPECT_EQ(Order({"D1", "E1", "C1", "B1"}, &Cycle), (TNames{"E1", "B1", "C1", "D1"}));
  EXPECT_TRUE(Cycle.empty());
}

TEST_F(FormulaDependencyGraphRanges, CyclesThroughRanges) {
  Set("A10", {}, {Rng("A1:A20")});           // reads itself through its range
  Set("B1", {}, {Rng("C1:C3")});
  Set("C2", {Id("B1")});                     // B1 and C2 read each other
  Set("D1", {}, {Rng("B1:B2")});             // depends on the cycle
  Set("E1", {}, {Rng("F1:F9", 1)});          // same columns, another sheet
  Set("F2", {}, {Rng("E1:E1")});
  TNames Cycle;
  EXPECT_EQ(Order({"A10", "B1", "C2", "D1", "E1", "F2"}, &Cycle), (TNames{"E1", "F2"}));
  EXPECT_EQ(Cycle, (TNames{"A10", "B1", "C2", "D1"}));
  EXPECT_EQ(Transitive(Id("A10")), TNames{});
  G.ClearCell(Id("C2"));
  EXPECT_EQ(Order({"A10", "B1", "C2", "D1"}, &Cycle), (TNames{"C2", "B1", "D1"}));
  EXPECT_EQ(Cycle, TNames{"A10"});
}

// The graph against a literal model of its rules in which every range is
// written out cell by cell, under a long run of random edits.
class TExpandedModel {
 public:
  void Set(TFormulaCellId Cell, const std::vector<TFormulaCellId>& Deps) {
    Clear(Cell);
    std::vector<TFormulaCellId>& List = FDeps[Cell];
    for (TFormulaCellId D : Deps) {
      if (std::find(List.begin(), List.end(), D) != List.end()) continue;
      List.push_back(D);
      std::vector<TFormulaCellId>& Rev = FDependents[D];
      if (std::find(Rev.begin(), Rev.end(), Cell) == Rev.end()) Rev.push_back(Cell);
    }
  }
  void Clear(TFormulaCellId Cell) {
    auto It = FDeps.find(Cell);
    if (It == FDeps.end()) return;
    for (TFormulaCellId D : It->second) std::erase(FDependents[D], Cell);
    FDeps.erase(It);
  }
  std::vector<TFormulaCellId> Dependents(TFormulaCellId Cell) const {
    auto It = FDependents.find(Cell);
    return It == FDependents.end() ? std::vector<TFormulaCellId>{} : It->second;
  }
  std::vector<TFormulaCellId> Transitive(TFormulaCellId Cell) const {
    std::vector<TFormulaCellId> Out, Queue{Cell};
    std::set<TFormulaCellId> Seen{Cell};
    for (size_t H = 0; H < Queue.size(); ++H)
      for (TFormulaCellId D : Dependents(Queue[H]))
        if (Seen.insert(D).second) {
          Out.push_back(D);
          Queue.push_back(D);
        }
    return Out;
  }
  std::vector<TFormulaCellId> Order(const std::vector<TFormulaCellId>& Keys, std::vector<TFormulaCellId>& Cycle) const {
    std::map<TFormulaCellId, int> InDegree;
    for (TFormulaCellId K : Keys) InDegree[K] = 0;
    for (TFormulaCellId K : Keys) {
      auto It = FDeps.find(K);
      if (It != FDeps.end())
        for (TFormulaCellId P : It->second) InDegree[K] += InDegree.count(P) ? 1 : 0;
    }
    std::vector<TFormulaCellId> Out;
    for (TFormulaCellId K : Keys)
      if (InDegree[K] == 0) Out.push_back(K);
    for (size_t H = 0; H < Out.size(); ++H)
      for (TFormulaCellId D : Dependents(Out[H]))
        if (InDegree.count(D) && --InDegree[D] == 0) Out.push_back(D);
    Cycle.clear();
    for (TFormulaCellId K : Keys)
      if (std::find(Out.begin(), Out.end(), K) == Out.end()) Cycle.push_back(K);
    return Out;
  }

 private:
  std::map<TFormulaCellId, std::vector<TFormulaCellId>> FDeps, FDependents;
};

TEST(FormulaDependencyGraph, MatchesRangesWrittenOutCellByCell) {
  std::mt19937 Rng(20240611);
  auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
  constexpr int Sheets = 2, Cols = 6, Rows = 9;
  std::vector<TFormulaCellId> All;
  for (int S = 0; S < Sheets; ++S)
    for (int C = 1; C <= Cols; ++C)
      for (int R = 1; R <= Rows; ++R) All.push_back(TGraph::MakeCellId(S, C, R));
  auto AnyCell = [&] { return All[Pick(0, static_cast<int>(All.size()) - 1)]; };

  TGraph G;
  TExpandedModel Model;
  std::set<TFormulaCellId> Formulas;
  for (int Step = 0; Step < 4000; ++Step) {
    const TFormulaCellId Cell = AnyCell();
    if (Pick(0, 5) == 0) {
      G.ClearCell(Cell);
      Model.Clear(Cell);
      Formulas.erase(Cell);
    } else {
      Formulas.insert(Cell);
      std::vector<TFormulaCellId> Points, Expanded;
      std::vector<TFormulaRangePrecedent> Ranges;
      for (int I = Pick(0, 3); I > 0; --I) Points.push_back(AnyCell());
      // Expanded order differs from the graph's own; only the set of cells matters to it.
      Expanded = Points;
      for (int I = Pick(0, 2); I > 0; --I) {
        const int S = Pick(0, Sheets - 1);
        const TCellRange R{Pick(1, Cols), Pick(1, Rows), Pick(1, Cols), Pick(1, Rows)};
        Ranges.push_back({S, R});
        const TCellRange N = R.Normalize();
        for (int Row = N.StartRow; Row <= N.EndRow; ++Row)
          for (int Col = N.StartCol; Col <= N.EndCol; ++Col) Expanded.push_back(TGraph::MakeCellId(S, Col, Row));
      }
      G.SetDependencies(Cell, Points, Ranges);
      Model.Set(Cell, Expanded);
    }
    if (Step % 97 != 0) continue;
    SCOPED_TRACE(Step);
    for (TFormulaCellId C : All) {
      std::vector<TFormulaCellId> L;
      G.GetDependents(C, L);
      ASSERT_EQ(Names(L), Names(Model.Dependents(C))) << Name(C);
    }
    for (int I = 0; I < 10; ++I) {
      const TFormulaCellId C = AnyCell();
      std::vector<TFormulaCellId> L;
      G.CollectTransitiveDependents(C, L);
      ASSERT_EQ(Names(L), Names(Model.Transitive(C))) << Name(C);
    }
    std::vector<TFormulaCellId> Keys = All;
    std::shuffle(Keys.begin(), Keys.end(), Rng);
    Keys.resize(Pick(1, static_cast<int>(Keys.size())));
    std::vector<TFormulaCellId> Cycle, ModelCycle;
    ASSERT_EQ(Names(G.TopologicalOrder(Keys, &Cycle)), Names(Model.Order(Keys, ModelCycle)));
    ASSERT_EQ(Names(Cycle), Names(ModelCycle));
    // Collected along the kept order of every formula cell: what collecting
    // and then ordering gives.
    const std::vector<TFormulaCellId> FormulaCells(Formulas.begin(), Formulas.end());
    G.KeepOrder(G.TopologicalOrder(FormulaCells, &Cycle));
    const std::vector<TFormulaCellId> Seeds{AnyCell(), AnyCell()};
    const TFormulaRangePrecedent Rect{Pick(0, Sheets - 1),
                                      TCellRange{Pick(1, Cols), Pick(1, Rows), Pick(1, Cols), Pick(1, Rows)}};
    std::vector<TFormulaCellId> Affected, Kept, KeptCycle, Walked, WalkedCycle;
    G.CollectAffected(Seeds, {&Rect, 1}, Affected);
    ASSERT_TRUE(G.OrderFromKept(Affected, Kept, KeptCycle));
    ASSERT_TRUE(G.CollectAffectedInOrder(Seeds, {&Rect, 1}, Walked, WalkedCycle));
    ASSERT_EQ(Names(Walked), Names(Kept));
    std::sort(KeptCycle.begin(), KeptCycle.end());
    std::sort(WalkedCycle.begin(), WalkedCycle.end());
    ASSERT_EQ(Names(WalkedCycle), Names(KeptCycle));
  }
  // A changed graph has no kept order to walk.
  G.ClearCell(*Formulas.begin());
  std::vector<TFormulaCellId> Walked, WalkedCycle;
  EXPECT_FALSE(G.CollectAffectedInOrder(All, {}, Walked, WalkedCycle));
  EXPECT_TRUE(Walked.empty());
}

// --- columns of formulas that read at the same offsets -----------------------

// Steps of a small workbook: Set a cell to read single cells and
// rectangles, or clear it.
struct TStep {
  std::string Cell;
  std::vector<std::string> Reads;
  bool Clear = false;
  std::vector<std::string> Ranges = {};
};

// A cell of sheet 0, or of sheet N when written "N!A1".
TFormulaCellId StepId(const std::string& Name) {
  const size_t Bang = Name.find('!');
  return Bang == std::string::npos ? Id(Name.c_str()) : Id(Name.c_str() + Bang + 1, std::stoi(Name.substr(0, Bang)));
}

// A rectangle of sheet 0, or of sheet N when written "N!A1:B2".
TFormulaRangePrecedent StepRange(const std::string& Name) {
  const size_t Bang = Name.find('!');
  return Bang == std::string::npos ? Rng(Name.c_str()) : Rng(Name.c_str() + Bang + 1, std::stoi(Name.substr(0, Bang)));
}

// Every answer of the graph about the cells A1:F12 of sheet 0 and A1 of
// sheet 1: the model's; and collecting along the kept order gives what
// collecting and then ordering gives.
void ExpectAsModel(const TGraph& G, TGraph& Kept, const TExpandedModel& Model, const std::set<TFormulaCellId>& Formulas) {
  std::vector<TFormulaCellId> All;
  for (int32_t Col = 1; Col <= 6; ++Col)
    for (int32_t Row = 1; Row <= 12; ++Row) All.push_back(TGraph::MakeCellId(0, Col, Row));
  All.push_back(TGraph::MakeCellId(1, 1, 1));
  for (TFormulaCellId C : All) {
    SCOPED_TRACE(Name(C));
    std::vector<TFormulaCellId> L;
    G.GetDependents(C, L);
    EXPECT_EQ(Names(L), Names(Model.Dependents(C)));
    L.clear();
    G.CollectTransitiveDependents(C, L);
    EXPECT_EQ(Names(L), Names(Model.Transitive(C)));
  }
  // Formula cells and read cells alike, in an order of their own.
  std::vector<TFormulaCellId> Keys(All.rbegin(), All.rend()), Cycle, ModelCycle;
  EXPECT_EQ(Names(G.TopologicalOrder(Keys, &Cycle)), Names(Model.Order(Keys, ModelCycle)));
  EXPECT_EQ(Names(Cycle), Names(ModelCycle));
  const std::vector<TFormulaCellId> FormulaCells(Formulas.rbegin(), Formulas.rend());
  Kept.KeepOrder(Kept.TopologicalOrder(FormulaCells, &Cycle));
  for (TFormulaCellId Seed : {All.front(), All[13], All[30], All.back()}) {
    std::vector<TFormulaCellId> Affected, InOrder, InOrderCycle, FromKept, FromKeptCycle;
    Kept.CollectAffected({&Seed, 1}, {}, Affected);
    ASSERT_TRUE(Kept.OrderFromKept(Affected, FromKept, FromKeptCycle));
    ASSERT_TRUE(Kept.CollectAffectedInOrder({&Seed, 1}, {}, InOrder, InOrderCycle));
    EXPECT_EQ(Names(InOrder), Names(FromKept)) << Name(Seed);
    std::sort(InOrderCycle.begin(), InOrderCycle.end());
    std::sort(FromKeptCycle.begin(), FromKeptCycle.end());
    EXPECT_EQ(Names(InOrderCycle), Names(FromKeptCycle)) << Name(Seed);
  }
  const TFormulaRangePrecedent Rect = Rng("A2:B4");
  std::vector<TFormulaCellId> Affected, InOrder, InOrderCycle, FromKept, FromKeptCycle;
  Kept.CollectAffected({}, {&Rect, 1}, Affected);
  ASSERT_TRUE(Kept.OrderFromKept(Affected, FromKept, FromKeptCycle));
  ASSERT_TRUE(Kept.CollectAffectedInOrder({}, {&Rect, 1}, InOrder, InOrderCycle));
  EXPECT_EQ(Names(InOrder), Names(FromKept)) << "A2:B4";
}

// The steps, as they come (filled columns share one record) and with an
// unrelated cell set between any two (every formula on its own), give the
// model's answers.
void ExpectStepsAsModel(const std::vector<TStep>& Steps) {
  TGraph Filled, Apart;
  TExpandedModel Model;
  std::set<TFormulaCellId> Formulas;
  const TFormulaCellId Elsewhere = TGraph::MakeCellId(7, 1, 1);
  for (const TStep& Step : Steps) {
    const TFormulaCellId Cell = StepId(Step.Cell);
    if (Step.Clear) {
      Filled.ClearCell(Cell);
      Apart.ClearCell(Cell);
      Model.Clear(Cell);
      Formulas.erase(Cell);
    } else {
      std::vector<TFormulaCellId> Reads, Expanded;
      std::vector<TFormulaRangePrecedent> Ranges;
      for (const std::string& R : Step.Reads) Reads.push_back(StepId(R));
      Expanded = Reads;
      for (const std::string& R : Step.Ranges) {
        Ranges.push_back(StepRange(R));
        const TCellRange N = Ranges.back().Range.Normalize();
        for (int32_t Row = N.StartRow; Row <= N.EndRow; ++Row)
          for (int32_t Col = N.StartCol; Col <= N.EndCol; ++Col)
            Expanded.push_back(TGraph::MakeCellId(Ranges.back().SheetIndex, Col, Row));
      }
      Filled.SetDependencies(Cell, Reads, Ranges);
      Apart.SetDependencies(Cell, Reads, Ranges);
      Apart.SetDependencies(Elsewhere, {}, {});
      Model.Set(Cell, Expanded);
      Formulas.insert(Cell);
    }
  }
  {
    SCOPED_TRACE("filled");
    ExpectAsModel(Filled, Filled, Model, Formulas);
  }
  SCOPED_TRACE("apart");
  ExpectAsModel(Apart, Apart, Model, Formulas);
}

// B{Row} = B{Row-1} + A{Row}.
std::vector<TStep> Chain(int32_t FirstRow, int32_t LastRow) {
  std::vector<TStep> Steps;
  for (int32_t Row = FirstRow; Row <= LastRow; ++Row)
    Steps.push_back(TStep{"B" + std::to_string(Row), {"B" + std::to_string(Row - 1), "A" + std::to_string(Row)}});
  return Steps;
}

std::vector<TStep> Then(std::vector<TStep> First, const std::vector<TStep>& More) {
  First.insert(First.end(), More.begin(), More.end());
  return First;
}

TEST(FormulaDependencyGraph, FilledColumnsAnswerAsSingleFormulas) {
  const std::vector<TStep> Base = Then({{"B1", {"A1"}}}, Chain(2, 10));
  struct Case {
    const char* Name;
    std::vector<TStep> Steps;
  };
  const Case Cases[] = {
      {"chain", Base},
      {"read by other formulas before and after",
       Then(Then({{"D1", {"A3", "B4"}}}, Base), {{"E1", {"A3", "B4"}}, {"F2", {"B10"}}})},
      {"one set again in the middle", Then(Base, {{"B5", {"C1"}}})},
      {"set again as it was", Then(Base, {{"B5", {"B4", "A5"}}})},
      {"first, last and middle cleared",
       Then(Base, {{"B2", {}, true}, {"B10", {}, true}, {"B6", {}, true}, {"B7", {}, true}})},
      {"cleared one by one", Then(Base, {{"B3", {}, true}, {"B4", {}, true}, {"B5", {}, true}, {"B9", {}, true},
                                         {"B8", {}, true}, {"B6", {}, true}, {"B7", {}, true}, {"B10", {}, true}})},
      {"grows again after a split", Then(Then(Base, {{"B4", {}, true}}), Chain(11, 12))},
      {"each reads itself", {{"C1", {"C1", "A1"}}, {"C2", {"C2", "A2"}}, {"C3", {"C3", "A3"}}, {"C4", {"A4"}}}},
      {"each reads the next", {{"D1", {"D2"}}, {"D2", {"D3"}}, {"D3", {"D4"}}, {"D4", {"D1"}}, {"D5", {"D6"}}}},
      {"columns read each other",
       {{"C2", {"D1"}}, {"C3", {"D2"}}, {"C4", {"D3"}}, {"D2", {"C2"}}, {"D3", {"C3"}}, {"D4", {"C4"}}}},
      {"a chain up the column", {{"E9", {"E10"}}, {"E10", {"E11"}}, {"E11", {"E12"}}, {"E12", {"A1"}}}},
      {"two runs read one cell", {{"C2", {"A1", "A2"}}, {"C3", {"A2", "A3"}}, {"D2", {"A2"}}, {"D3", {"A3"}}}},
      {"cells from the top of the sheet", {{"A1", {"B1"}}, {"A2", {"B2"}}, {"F1", {"A1"}}, {"F2", {"A2"}}}},
      {"a run set again from the bottom", Then(Base, {{"B10", {"B9", "A10"}}, {"B9", {"B8", "A9"}}})},
      {"an absolute cell filled down",
       {{"C2", {"A2", "F1"}}, {"C3", {"A3", "F1"}}, {"C4", {"A4", "F1"}}, {"D1", {"F1"}}, {"C5", {"A5", "F1"}},
        {"C6", {"A6", "F1"}}, {"C3", {}, true}, {"E2", {"F1", "A2"}}, {"E3", {"F1", "A3"}}}},
      {"a fixed cell inside its own run", {{"E1", {"E3"}}, {"E2", {"E3"}}, {"E3", {"E3"}}, {"E4", {"E3"}}}},
      {"a fixed cell on another sheet", {{"C2", {"1!A1"}}, {"C3", {"1!A1"}}, {"C4", {"1!A1"}}, {"D1", {"C3"}}}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectStepsAsModel(C.Steps);
  }
}

std::string CellName(int Col, int Row) { return TCellAddress::Create(Col, Row).ToA1(); }

// Rounds of whole columns of A1:F12 filled with one shape of formula: Shape
// draws a fill's shape and gives the step of each of its rows; one row in
// ten is cleared instead. Each round gives the model's answers.
template <class TShape>
void ExpectRandomFillsAsModel(uint32_t Seed, TShape Shape) {
  std::mt19937 Rng(Seed);
  auto Pick = [&](int Lo, int Hi) { return std::uniform_int_distribution<int>(Lo, Hi)(Rng); };
  for (int Round = 0; Round < 12; ++Round) {
    SCOPED_TRACE(Round);
    std::vector<TStep> Steps;
    for (int Fill = 0; Fill < 6; ++Fill) {
      const int Col = Pick(1, 6), First = Pick(1, 6), Last = Pick(First, 12);
      const auto StepAt = Shape(Pick, Col);
      for (int Row = First; Row <= Last; ++Row)
        Steps.push_back(Pick(0, 9) == 0 ? TStep{CellName(Col, Row), {}, true} : StepAt(Row));
    }
    ExpectStepsAsModel(Steps);
  }
}

TEST(FormulaDependencyGraph, FilledColumnsUnderRandomEdits) {
  // Whole columns filled with one shape of formula, then random cells set
  // again (often to a neighbour's shape), cleared, or filled over.
  ExpectRandomFillsAsModel(20261217, [](auto& Pick, int Col) {
    const int Reads = Pick(1, 2);
    std::array<int, 2> Dc{}, Dr{};
    std::array<bool, 2> Fixed{};
    for (int K = 0; K < 2; ++K) {
      Fixed[K] = Pick(0, 3) == 0;  // then Dc, Dr name the cell itself
      Dc[K] = Fixed[K] ? Pick(1, 6) : Pick(-2, 2);
      Dr[K] = Fixed[K] ? Pick(1, 12) : Pick(-2, 1);
    }
    return [=](int Row) {
      TStep Step{CellName(Col, Row), {}};
      for (int K = 0; K < Reads; ++K) {
        const int C = Fixed[K] ? Dc[K] : Col + Dc[K], R = Fixed[K] ? Dr[K] : Row + Dr[K];
        if (C >= 1 && C <= 6 && R >= 1 && R <= 12) Step.Reads.push_back(CellName(C, R));
      }
      return Step;
    };
  });
}

// C{Row} = SUM(A{Row}:A{Row+2}).
std::vector<TStep> Sums(int32_t FirstRow, int32_t LastRow) {
  std::vector<TStep> Steps;
  for (int32_t Row = FirstRow; Row <= LastRow; ++Row)
    Steps.push_back(TStep{"C" + std::to_string(Row), {}, false,
                          {"A" + std::to_string(Row) + ":A" + std::to_string(Row + 2)}});
  return Steps;
}

// E{Row} = VLOOKUP(A{Row}, $A$1:$B$3, ...).
std::vector<TStep> Lookups(int32_t FirstRow, int32_t LastRow) {
  std::vector<TStep> Steps;
  for (int32_t Row = FirstRow; Row <= LastRow; ++Row)
    Steps.push_back(TStep{"E" + std::to_string(Row), {"A" + std::to_string(Row)}, false, {"A1:B3"}});
  return Steps;
}

// Col{Row} = SUM(Read{Fixed}:Read{Row}) from Fixed = 1 down, or
// SUM(Read{Row}:Read{Fixed}) up to Fixed = 10.
std::vector<TStep> Totals(const std::string& Col, const std::string& Read, int32_t FirstRow, int32_t LastRow,
                          bool Down, int32_t Fixed = 0) {
  if (Fixed == 0) Fixed = Down ? 1 : 10;
  std::vector<TStep> Steps;
  for (int32_t Row = FirstRow; Row <= LastRow; ++Row) {
    const int32_t Top = std::min(Row, Fixed), Bottom = std::max(Row, Fixed);
    Steps.push_back(TStep{Col + std::to_string(Row), {}, false,
                          {Read + std::to_string(Top) + ":" + Read + std::to_string(Bottom)}});
  }
  return Steps;
}

TEST(FormulaDependencyGraph, FilledColumnsOfRangeReadersAnswerAsSingleFormulas) {
  const std::vector<TStep> Base = Then(Sums(1, 8), Lookups(2, 9));
  struct Case {
    const char* Name;
    std::vector<TStep> Steps;
  };
  const Case Cases[] = {
      {"sums and lookups", Base},
      {"read by plain formulas before and after",
       Then(Then({{"D1", {"A3"}, false, {"A1:B3"}}}, Base), {{"F1", {}, false, {"A1:B3"}}, {"F2", {"C4", "E5"}}})},
      {"one set again in the middle", Then(Base, {{"C4", {"B1"}}, {"E6", {}, false, {"A1:B4"}}})},
      {"set again as it was", Then(Base, {{"C4", {}, false, {"A4:A6"}}, {"E5", {"A5"}, false, {"A1:B3"}}})},
      {"first, last and middle cleared",
       Then(Base, {{"C1", {}, true}, {"C8", {}, true}, {"C4", {}, true}, {"E2", {}, true}, {"E6", {}, true}})},
      {"every lookup cleared",
       Then(Base, {{"E2", {}, true}, {"E3", {}, true}, {"E9", {}, true}, {"E4", {}, true}, {"E5", {}, true},
                   {"E6", {}, true}, {"E7", {}, true}, {"E8", {}, true}, {"F1", {}, false, {"A1:B3"}}})},
      {"grows again after a split", Then(Then(Base, {{"C3", {}, true}}), Sums(9, 10))},
      {"a window over its own column",
       {{"B3", {"A3"}, false, {"B1:B2"}}, {"B4", {"A4"}, false, {"B2:B3"}}, {"B5", {"A5"}, false, {"B3:B4"}},
        {"B6", {"A6"}, false, {"B4:B5"}}, {"D1", {}, false, {"B4:B6"}}}},
      {"a window that holds the cell itself",
       {{"C2", {}, false, {"C1:C3"}}, {"C3", {}, false, {"C2:C4"}}, {"C4", {}, false, {"C3:C5"}}, {"D1", {"C4"}}}},
      {"a cell read directly and inside a rectangle",
       {{"D2", {"A2"}, false, {"A2:B3", "F1:F2"}}, {"D3", {"A3"}, false, {"A3:B4", "F1:F2"}},
        {"D4", {"A4"}, false, {"A4:B5", "F1:F2"}}, {"F1", {"D3"}}}},
      {"rectangles on other sheets",
       {{"C2", {}, false, {"1!A1:A3"}}, {"C3", {}, false, {"1!A1:A3"}}, {"C4", {}, false, {"1!A2:A4"}},
        {"D2", {}, false, {"1!A1:A2"}}, {"D3", {}, false, {"1!A2:A3"}}}},
      {"two runs read one column",
       {{"C1", {}, false, {"A1:A2"}}, {"C2", {}, false, {"A2:A3"}}, {"D5", {}, false, {"A1:A4"}},
        {"D6", {}, false, {"A2:A5"}}, {"D7", {}, false, {"A3:A6"}}, {"C3", {}, false, {"A3:A4"}}}},
      {"a fixed rectangle read by a run it holds",
       {{"B1", {}, false, {"A1:B4"}}, {"B2", {}, false, {"A1:B4"}}, {"B3", {}, false, {"A1:B4"}}, {"C1", {"B2"}}}},
      {"running totals down and up", Then(Totals("C", "A", 2, 8, true), Totals("D", "A", 1, 7, false))},
      {"running totals read by plain formulas before and after",
       Then(Then({{"F1", {"A3"}, false, {"A2:A5"}}}, Totals("C", "A", 2, 8, true)), {{"F2", {"C5"}, false, {"A1:A3"}}})},
      {"a running total set again and cleared in the middle",
       Then(Totals("C", "A", 2, 9, true), {{"C5", {"B1"}}, {"C7", {}, true}, {"C6", {}, false, {"A1:A6"}}})},
      {"a running total over two columns",
       {{"D2", {}, false, {"A1:B2"}}, {"D3", {}, false, {"A1:B3"}}, {"D4", {}, false, {"A1:B4"}}, {"E1", {"D3"}}}},
      {"running totals over their own column",
       {{"C3", {}, false, {"C1:C2"}}, {"C4", {}, false, {"C1:C3"}}, {"C5", {}, false, {"C1:C4"}},
        {"D3", {}, false, {"D3:D5"}}, {"D4", {}, false, {"D4:D5"}}, {"E1", {}, false, {"C2:C4"}}}},
      {"running totals that hold the cell itself", Then(Totals("C", "C", 2, 5, true), Totals("D", "D", 1, 4, false))},
      {"a running total past its fixed row", Totals("C", "A", 1, 9, true, 4)},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    ExpectStepsAsModel(C.Steps);
  }
}

TEST(FormulaDependencyGraph, FilledColumnsOfRangeReadersUnderRandomEdits) {
  // Whole columns filled with one shape of formula that reads rectangles at
  // offsets or fixed ones, and a cell; then random cells set again, cleared,
  // or filled over.
  ExpectRandomFillsAsModel(20261218, [](auto& Pick, int Col) {
    const bool Fixed = Pick(0, 2) == 0, ReadsCell = Pick(0, 1) == 0;
    const int C1 = Fixed ? Pick(1, 6) : Pick(-2, 2), R1 = Fixed ? Pick(1, 12) : Pick(-3, 1);
    const int C2 = C1 + Pick(0, 1), R2 = R1 + Pick(0, 3);
    const int Dc = Pick(-2, 2), Dr = Pick(-2, 1);
    return [=](int Row) {
      TStep Step{CellName(Col, Row), {}};
      const int Left = Fixed ? C1 : Col + C1, Top = Fixed ? R1 : Row + R1;
      const int Right = Left + C2 - C1, Bottom = Top + R2 - R1;
      if (Left >= 1 && Right <= 6 && Top >= 1 && Bottom <= 12)
        Step.Ranges.push_back(CellName(Left, Top) + ":" + CellName(Right, Bottom));
      if (ReadsCell && Col + Dc >= 1 && Col + Dc <= 6 && Row + Dr >= 1 && Row + Dr <= 12)
        Step.Reads.push_back(CellName(Col + Dc, Row + Dr));
      return Step;
    };
  });
}

TEST(FormulaDependencyGraph, FilledRunningTotalsUnderRandomEdits) {
  // Running totals from a fixed top or bottom row, over one or two columns,
  // then random cells set again, cleared, or filled over.
  ExpectRandomFillsAsModel(20261219, [](auto& Pick, int Col) {
    const int Fixed = Pick(1, 12), Dr = Pick(-1, 1), Left = Pick(1, 5), Right = Left + Pick(0, 1);
    return [=](int Row) {
      TStep Step{CellName(Col, Row), {}};
      const int Moving = Row + Dr, Top = std::min(Fixed, Moving), Bottom = std::max(Fixed, Moving);
      if (Moving >= 1 && Moving <= 12) Step.Ranges.push_back(CellName(Left, Top) + ":" + CellName(Right, Bottom));
      return Step;
    };
  });
}

}  // namespace
}  // namespace Tablora
