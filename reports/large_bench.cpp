// "Select/sort/Print" of large catalogues in unlimited tables (10^4, 10^5
// and 10^6 files) to a disk file, all files sorted by disk name and file
// name, beside `sort` over the lines of the same report. Target: within
// twice `sort`; growth n log n.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalog/catalog.h"
#include "catalog/test_catalog.h"
#include "console/test_console.h"
#include "reports/filelist.h"
#include "reports/output.h"

namespace {

std::string listing_path(uint32_t n) {
    return "/tmp/kvbench-listing-" + std::to_string(getpid()) + "-" + std::to_string(n);
}

void BM_ListingToDiskFileLarge(benchmark::State& state) {
    const uint32_t n = static_cast<uint32_t>(state.range(0));
    test_console_start();
    output_reset();
    test_catalog::big_catalogue(n);
    const std::string path = listing_path(n);
    test_catalog::write_file(path, "");
    for (auto _ : state) {
        test_keys("\r");     // selection options: all files
        test_keys("3,1\r");  // sort by disk name, then file name
        test_keys("D");
        test_keys(path.c_str());
        test_keys("\rY");    // overwrite the file of the last round
        test_keys("\r\r");   // headers Yes, one blank line per disk
        list_files(LIST_PRINT);
        if (test_keys_left() != 0) state.SkipWithError("the key script was not used up");
    }
    state.counters["files"] = n;
    catalog_reset();
}

void BM_SortOverTheLargeListing(benchmark::State& state) {
    const std::string path = listing_path(static_cast<uint32_t>(state.range(0)));
    const std::string command = "sort -o /dev/null '" + path + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("sort failed (run the listing first)");
    std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_ListingToDiskFileLarge)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortOverTheLargeListing)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
