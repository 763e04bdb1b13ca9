// The duplicate analysis (sort by six keys, the marking pass, compaction)
// over every file of a catalogue at the standard limits. Target: under 25 ms.

#include <benchmark/benchmark.h>

#include "select/analysis.h"
#include "select/bench_catalog.h"
#include "select/selection.h"
#include "select/sort.h"

namespace {

void BM_FindDuplicates(benchmark::State& state) {
    bench_catalog bc;
    dup_mode = true;
    match_time = false;
    match_size = true;
    static constexpr int16_t keys[] = {SK_FILENAME, SK_EXTENSION, SK_DATE_TIME, SK_SIZE, SK_DISK_NAME, SK_SUBDIRECTORY};
    set_sort_keys(keys, 6);
    unsigned kept = 0;
    for (auto _ : state) {
        filter_files(false);
        sort_index_list(cat.sel_list, cat.nsel, compare_files);
        mark_duplicates(FIND_DUPLICATES);
        kept = compact_marked();
        benchmark::DoNotOptimize(cat.sel_list[0]);
    }
    state.counters["files"] = cat.nf;
    state.counters["duplicates"] = kept;
}
BENCHMARK(BM_FindDuplicates)->Unit(benchmark::kMillisecond);

void BM_FindDuplicatesMatchTime(benchmark::State& state) {
    bench_catalog bc;
    dup_mode = true;
    match_time = true;
    match_size = true;
    static constexpr int16_t keys[] = {SK_FILENAME, SK_EXTENSION, SK_DATE_TIME, SK_SIZE, SK_DISK_NAME, SK_SUBDIRECTORY};
    set_sort_keys(keys, 6);
    for (auto _ : state) {
        filter_files(false);
        sort_index_list(cat.sel_list, cat.nsel, compare_files);
        mark_duplicates(FIND_UNIQUE);
        benchmark::DoNotOptimize(compact_marked());
    }
}
BENCHMARK(BM_FindDuplicatesMatchTime)->Unit(benchmark::kMillisecond);

}  // namespace
