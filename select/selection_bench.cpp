// A selection with five active criteria plus a sort by three keys over a
// catalogue at the standard limits. Target: under 15 ms.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "select/bench_catalog.h"
#include "select/match.h"
#include "select/selection.h"
#include "select/sort.h"

namespace {

filespec_node* spec(const char* name, const char* ext, filespec_node* next) {
    auto* n = new filespec_node{};
    std::snprintf(n->name, sizeof n->name, "%s", name);
    std::snprintf(n->ext, sizeof n->ext, "%s", ext);
    n->next = next;
    return n;
}

void BM_SelectFiveCriteriaSortThreeKeys(benchmark::State& state) {
    bench_catalog bc;
    select_specs = spec("*", "COM", spec("*", "EXE", spec("F1*", "*", spec("*", "DOC", nullptr))));
    option_flag(1) = true;
    disk_reject_pattern = strdup("*7");
    option_flag(-3) = true;
    date_earliest = dos_date(1986, 1, 1);
    date_latest = dos_date(1993, 12, 31);
    option_flag(6) = true;
    size_min = 1000;
    size_max = 150000;
    option_flag(7) = true;
    search_strings = static_cast<search_node*>(std::calloc(1, sizeof(search_node)));
    search_strings->text = strdup("*1");
    option_flag(11) = true;
    const int16_t keys[] = {SK_DISK_NAME, SK_FILENAME, -SK_DATE_TIME};
    set_sort_keys(keys, 3);
    unsigned selected = 0;
    for (auto _ : state) {
        selected = filter_files(false);
        sort_index_list(cat.sel_list, cat.nsel, compare_files);
        benchmark::DoNotOptimize(cat.sel_list[0]);
    }
    state.counters["files"] = cat.nf;
    state.counters["selected"] = selected;
}
BENCHMARK(BM_SelectFiveCriteriaSortThreeKeys)->Unit(benchmark::kMillisecond);

void BM_WildcardMatch(benchmark::State& state) {
    const char* texts[] = {"COMMAND", "\\UTIL\\OLD\\DEEP", "a comment of some length for the search", "DISK10     "};
    int hits = 0;
    for (auto _ : state) {
        for (const char* t : texts) {
            hits += wildcard_match("*OLD", t);
            hits += wildcard_match("DISK?      ", t);
            hits += wildcard_match("COM*", t);
        }
        benchmark::DoNotOptimize(hits);
    }
}
BENCHMARK(BM_WildcardMatch);

}  // namespace

BENCHMARK_MAIN();
