// The dependency graph at workbook scale: registering and ordering a million
// formula cells (a grid, a chain down one column, and filled columns of range
// readers), ten thousand copies of one large SUM range, shares of a
// total over formula cells, and walking 1,000 transitive dependents.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <memory>
#include <vector>

#include "core/formula/Formula.DependencyGraph.h"

namespace {

using Tablora::TFormulaCellId;
using Tablora::TFormulaDependencyGraph;
using Tablora::TFormulaRangePrecedent;

double HeapMegabytes() {
  struct mallinfo2 Info = mallinfo2();
  return static_cast<double>(Info.uordblks + Info.hblkhd) / (1024.0 * 1024.0);
}

TFormulaCellId Cell(int32_t Col, int32_t Row) { return TFormulaDependencyGraph::MakeCellId(0, Col, Row); }

// B1:K100000, a million cells; each reads its left and upper neighbours and
// column A of its row.
constexpr int32_t GridCols = 10, GridRows = 100000;

void RegisterGrid(TFormulaDependencyGraph& Graph) {
  for (int32_t Row = 1; Row <= GridRows; ++Row)
    for (int32_t Col = 2; Col < 2 + GridCols; ++Col) {
      TFormulaCellId Points[3] = {Cell(Col - 1, Row), Cell(1, Row), Cell(Col, Row > 1 ? Row - 1 : GridRows + 1)};
      Graph.SetDependencies(Cell(Col, Row), Points, {});
    }
}

void BM_Register1MFormulaCells(benchmark::State& State) {
  double Megabytes = 0;
  for (auto _ : State) {
    const double Before = HeapMegabytes();
    auto Graph = std::make_unique<TFormulaDependencyGraph>();
    RegisterGrid(*Graph);
    State.PauseTiming();
    Megabytes = HeapMegabytes() - Before;
    Graph.reset();
    State.ResumeTiming();
  }
  State.counters["graph_MB"] = Megabytes;
}
BENCHMARK(BM_Register1MFormulaCells)->Unit(benchmark::kMillisecond);

void BM_TopologicalOrder1MFormulaCells(benchmark::State& State) {
  TFormulaDependencyGraph Graph;
  RegisterGrid(Graph);
  std::vector<TFormulaCellId> Keys;
  for (int32_t Row = 1; Row <= GridRows; ++Row)
    for (int32_t Col = 2 + GridCols - 1; Col >= 2; --Col) Keys.push_back(Cell(Col, Row));
  std::vector<TFormulaCellId> Cycle;
  for (auto _ : State) {
    std::vector<TFormulaCellId> Order = Graph.TopologicalOrder(Keys, &Cycle);
    benchmark::DoNotOptimize(Order.data());
    if (Order.size() != Keys.size() || !Cycle.empty()) State.SkipWithError("unexpected order");
  }
}
BENCHMARK(BM_TopologicalOrder1MFormulaCells)->Unit(benchmark::kMillisecond);

// The chain of a first evaluation, B1 = A1 and B{i} = B{i-1} + A{i} down a
// million rows, registered, ordered and the order kept: the time, and the
// heap the graph holds per formula once that is done.
void BM_Chain1M_RegisterOrderKeep(benchmark::State& State) {
  constexpr int32_t Rows = 1000000;
  std::vector<TFormulaCellId> Keys;
  for (int32_t Row = 1; Row <= Rows; ++Row) Keys.push_back(Cell(2, Row));
  double BytesPerFormula = 0;
  for (auto _ : State) {
    malloc_trim(0);
    const double Before = HeapMegabytes();
    auto Graph = std::make_unique<TFormulaDependencyGraph>();
    const TFormulaCellId First = Cell(1, 1);
    Graph->SetDependencies(Cell(2, 1), {&First, 1}, {});
    for (int32_t Row = 2; Row <= Rows; ++Row) {
      const TFormulaCellId Points[2] = {Cell(2, Row - 1), Cell(1, Row)};
      Graph->SetDependencies(Cell(2, Row), Points, {});
    }
    std::vector<TFormulaCellId> Cycle;
    std::vector<TFormulaCellId> Order = Graph->TopologicalOrder(Keys, &Cycle);
    Graph->KeepOrder(Order);
    State.PauseTiming();
    if (Order.size() != Keys.size() || Order.back() != Keys.back()) State.SkipWithError("unexpected order");
    std::vector<TFormulaCellId>().swap(Order);
    BytesPerFormula = (HeapMegabytes() - Before) * 1024.0 * 1024.0 / Rows;
    Graph.reset();
    State.ResumeTiming();
  }
  State.counters["graph_bytes_per_formula"] = BytesPerFormula;
}
BENCHMARK(BM_Chain1M_RegisterOrderKeep)->Unit(benchmark::kMillisecond);

// Filled columns of range readers down a million rows: B{i} = SUM(A{i}:A{i+9})
// and C{i} = VLOOKUP(A{i}, $G$1:$H$1000, ...), registered, ordered and the
// order kept: the time, and the heap the graph holds per formula.
void BM_RangeReaders1M_RegisterOrderKeep(benchmark::State& State) {
  constexpr int32_t Rows = 500000;
  std::vector<TFormulaCellId> Keys;
  for (int32_t Col = 2; Col <= 3; ++Col)
    for (int32_t Row = 1; Row <= Rows; ++Row) Keys.push_back(Cell(Col, Row));
  const TFormulaRangePrecedent Table{0, Tablora::TCellRange::Create(7, 1, 8, 1000)};
  double BytesPerFormula = 0;
  for (auto _ : State) {
    malloc_trim(0);
    const double Before = HeapMegabytes();
    auto Graph = std::make_unique<TFormulaDependencyGraph>();
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      const TFormulaRangePrecedent Window{0, Tablora::TCellRange::Create(1, Row, 1, Row + 9)};
      Graph->SetDependencies(Cell(2, Row), {}, {&Window, 1});
    }
    for (int32_t Row = 1; Row <= Rows; ++Row) {
      const TFormulaCellId Key = Cell(1, Row);
      Graph->SetDependencies(Cell(3, Row), {&Key, 1}, {&Table, 1});
    }
    std::vector<TFormulaCellId> Cycle;
    std::vector<TFormulaCellId> Order = Graph->TopologicalOrder(Keys, &Cycle);
    Graph->KeepOrder(Order);
    State.PauseTiming();
    if (Order.size() != Keys.size() || !Cycle.empty()) State.SkipWithError("unexpected order");
    std::vector<TFormulaCellId>().swap(Order);
    BytesPerFormula = (HeapMegabytes() - Before) * 1024.0 * 1024.0 / Keys.size();
    Graph.reset();
    State.ResumeTiming();
  }
  State.counters["graph_bytes_per_formula"] = BytesPerFormula;
}
BENCHMARK(BM_RangeReaders1M_RegisterOrderKeep)->Unit(benchmark::kMillisecond);

// B1:B10000, each =SUM(A1:A10000).
void RegisterSums(TFormulaDependencyGraph& Graph) {
  const TFormulaRangePrecedent Range{0, Tablora::TCellRange::Create(1, 1, 1, 10000)};
  for (int32_t Row = 1; Row <= 10000; ++Row) Graph.SetDependencies(Cell(2, Row), {}, {&Range, 1});
}

void BM_Register10kLargeSums(benchmark::State& State) {
  double Megabytes = 0;
  for (auto _ : State) {
    const double Before = HeapMegabytes();
    auto Graph = std::make_unique<TFormulaDependencyGraph>();
    RegisterSums(*Graph);
    State.PauseTiming();
    Megabytes = HeapMegabytes() - Before;
    Graph.reset();
    State.ResumeTiming();
  }
  State.counters["graph_MB"] = Megabytes;
}
BENCHMARK(BM_Register10kLargeSums)->Unit(benchmark::kMillisecond);

void BM_DependentsOfA5000Under10kLargeSums(benchmark::State& State) {
  TFormulaDependencyGraph Graph;
  RegisterSums(Graph);
  std::vector<TFormulaCellId> List;
  for (auto _ : State) {
    List.clear();
    Graph.GetDependents(Cell(1, 5000), List);
    benchmark::DoNotOptimize(List.data());
  }
  if (List.size() != 10000) State.SkipWithError("unexpected dependents");
}
BENCHMARK(BM_DependentsOfA5000Under10kLargeSums)->Unit(benchmark::kMicrosecond);

void BM_TopologicalOrder10kLargeSums(benchmark::State& State) {
  TFormulaDependencyGraph Graph;
  RegisterSums(Graph);
  std::vector<TFormulaCellId> Keys;
  for (int32_t Row = 1; Row <= 10000; ++Row) Keys.push_back(Cell(2, Row));
  for (auto _ : State) benchmark::DoNotOptimize(Graph.TopologicalOrder(Keys, nullptr).data());
}
BENCHMARK(BM_TopologicalOrder10kLargeSums)->Unit(benchmark::kMicrosecond);

// A share of a total over formula cells: A1:A10000 each =C1*ROW(), and
// B1:B10000 each =A1/SUM(A$1:A$10000). Ranges over formulas must not turn
// into 10,000 x 10,000 edges.
void RegisterShares(TFormulaDependencyGraph& Graph) {
  const TFormulaCellId Input = Cell(3, 1);
  const TFormulaRangePrecedent Total{0, Tablora::TCellRange::Create(1, 1, 1, 10000)};
  for (int32_t Row = 1; Row <= 10000; ++Row) {
    Graph.SetDependencies(Cell(1, Row), {&Input, 1}, {});
    const TFormulaCellId Own = Cell(1, Row);
    Graph.SetDependencies(Cell(2, Row), {&Own, 1}, {&Total, 1});
  }
}

void BM_TopologicalOrder10kSharesOfTotal(benchmark::State& State) {
  TFormulaDependencyGraph Graph;
  RegisterShares(Graph);
  std::vector<TFormulaCellId> Keys;
  for (int32_t Col = 2; Col >= 1; --Col)
    for (int32_t Row = 1; Row <= 10000; ++Row) Keys.push_back(Cell(Col, Row));
  for (auto _ : State) {
    std::vector<TFormulaCellId> Order = Graph.TopologicalOrder(Keys, nullptr);
    benchmark::DoNotOptimize(Order.data());
    if (Order.size() != Keys.size()) State.SkipWithError("unexpected order");
  }
}
BENCHMARK(BM_TopologicalOrder10kSharesOfTotal)->Unit(benchmark::kMicrosecond);

void BM_Transitive10kSharesOfTotal(benchmark::State& State) {
  TFormulaDependencyGraph Graph;
  RegisterShares(Graph);
  std::vector<TFormulaCellId> List;
  for (auto _ : State) {
    List.clear();
    Graph.CollectTransitiveDependents(Cell(3, 1), List);
    benchmark::DoNotOptimize(List.data());
  }
  if (List.size() != 20000) State.SkipWithError("unexpected dependents");
}
BENCHMARK(BM_Transitive10kSharesOfTotal)->Unit(benchmark::kMicrosecond);

// A1 with 1,000 transitive dependents in a chain: through single cells
// (A2 = A1+1, ...) or through two-cell ranges (B2 = SUM(A1:B1), ...).
void BM_Transitive1000(benchmark::State& State) {
  const bool ThroughRanges = State.range(0) != 0;
  TFormulaDependencyGraph Graph;
  for (int32_t Row = 2; Row <= 1001; ++Row) {
    if (ThroughRanges) {
      const TFormulaRangePrecedent Range{0, Tablora::TCellRange::Create(1, Row - 1, 2, Row - 1)};
      Graph.SetDependencies(Cell(2, Row), {}, {&Range, 1});
    } else {
      const TFormulaCellId Previous = Cell(1, Row - 1);
      Graph.SetDependencies(Cell(1, Row), {&Previous, 1}, {});
    }
  }
  std::vector<TFormulaCellId> List;
  for (auto _ : State) {
    List.clear();
    Graph.CollectTransitiveDependents(Cell(1, 1), List);
    benchmark::DoNotOptimize(List.data());
  }
  if (List.size() != 1000) State.SkipWithError("unexpected dependents");
}
BENCHMARK(BM_Transitive1000)->Arg(0)->Arg(1)->ArgName("ranges")->Unit(benchmark::kMicrosecond);

}  // namespace
