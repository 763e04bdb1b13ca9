// A selection with five active criteria and a sort by three keys over large
// catalogues in unlimited tables (10^4, 10^5 and 10^6 files). Targets: under
// 300 ms at 10^6 files; growth n log n.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "catalog/catalog.h"
#include "catalog/test_catalog.h"
#include "console/test_console.h"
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

/// Spreads dates and sizes over the records of the generated catalogue, so
/// that the date and size criteria and the date key have work to do.
void vary_records() {
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < cat.nf; ++i) {
        seed = seed * 1103515245u + 12345u;
        file_rec& f = cat.files[i];
        f.date = static_cast<uint16_t>(((6 + (seed >> 8) % 10) << 9) | ((1 + (seed >> 4) % 12) << 5) |
                                       (1 + seed % 28));
        f.size = (seed >> 3) % 200000;
    }
}

void BM_SelectFiveCriteriaSortThreeKeysLarge(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    test_console_start(0);
    test_catalog::big_catalogue(n);
    vary_records();
    select_specs = spec("*", "EXE", spec("*", "ZIP", spec("F1*", "*", nullptr)));
    option_flag(1) = true;
    disk_reject_pattern = strdup("*7");
    option_flag(-3) = true;
    date_earliest = static_cast<uint16_t>((6 << 9) | (1 << 5) | 1);
    date_latest = static_cast<uint16_t>((13 << 9) | (12 << 5) | 31);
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
    state.counters["files"] = n;
    state.counters["selected"] = selected;
    for (bool& b : option_active) b = false;
    std::free(disk_reject_pattern);
    disk_reject_pattern = nullptr;
    catalog_reset();
}
BENCHMARK(BM_SelectFiveCriteriaSortThreeKeysLarge)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
