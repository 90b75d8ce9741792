// The cell reader over a large content.xml: the first sheet's first 50 rows (reading stops once
// they are held), every sheet's window of 1,000 rows x 256 columns (the whole part read), and
// the sheet counter over the same part for comparison. The part is read from the page cache.
//
//   bench/make_large_ods.sh /tmp/large.ods && unzip -o -d /tmp/large /tmp/large.ods content.xml
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON
//   cmake --build build-bench --target cell_reader_bench
//   VELMORA_BENCH_CONTENT=/tmp/large/content.xml build-bench/bench/cell_reader_bench \
//       --benchmark_filter=FirstRows
//
// "peak_MB" is the process's peak resident memory when the benchmark ends (getrusage): run one
// benchmark per process (--benchmark_filter) for the figure of that one.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

#include "engine/verdict/cell_reader.h"
#include "engine/verdict/sheet_counter.h"
#include "platform/platform.h"

namespace velmora {
namespace {

bool ContentPath(benchmark::State& state, std::wstring* path) {
  const char* content = std::getenv("VELMORA_BENCH_CONTENT");
  if (content == nullptr) {
    state.SkipWithError("VELMORA_BENCH_CONTENT is not set");
    return false;
  }
  *path = platform::WidenPath(content);
  return true;
}

void PeakCounter(benchmark::State& state) {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_FirstRowsOfFirstSheet(benchmark::State& state) {
  std::wstring path;
  if (!ContentPath(state, &path)) return;
  CellWindow window;
  window.max_rows = 50;
  window.max_sheets = 1;
  window.stop_when_full = true;
  size_t rows = 0;
  for (auto _ : state) {
    const RecoveredCells cells = ReadRecoveredCells(path, UINT64_MAX, window);
    rows = cells.sheets.empty() ? 0 : cells.sheets[0].rows.size();
    benchmark::DoNotOptimize(rows);
  }
  if (rows != 50) state.SkipWithError("the first sheet does not hold 50 rows");
  PeakCounter(state);
}

void BM_EverySheetWindow(benchmark::State& state) {
  std::wstring path;
  if (!ContentPath(state, &path)) return;
  uint64_t rows = 0;
  for (auto _ : state) {
    const RecoveredCells cells = ReadRecoveredCells(path);
    rows = 0;
    for (const SheetCells& sheet : cells.sheets) rows += sheet.row_count;
    benchmark::DoNotOptimize(rows);
  }
  const int64_t size = platform::File::OpenRead(path, platform::Sharing::kRead).Size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  state.counters["rows"] = static_cast<double>(rows);
  PeakCounter(state);
}

void BM_SheetCounter(benchmark::State& state) {
  std::wstring path;
  if (!ContentPath(state, &path)) return;
  for (auto _ : state) {
    const XmlPartSummary part = ReadXmlPart(path);
    benchmark::DoNotOptimize(part.sheets.size());
  }
  const int64_t size = platform::File::OpenRead(path, platform::Sharing::kRead).Size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size);
  PeakCounter(state);
}

BENCHMARK(BM_FirstRowsOfFirstSheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EverySheetWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetCounter)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
