// The three utilities' streaming copies over arbitrary bytes: stubput's
// copy, kvsplit's two outputs (marks taken from the volume names) and
// kvmerge of the input with itself, each into /dev/null. Every input is
// copied or refused; nothing crashes, hangs or reads outside a buffer.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "utilities/merge/merge.h"
#include "utilities/split/split.h"
#include "utilities/stubput/stubput.h"

namespace {

bool header(db_reader* r, const uint8_t* data, size_t size, db_header* h) {
    db_reader_memory(r, data, size);
    return db_read_header(r, h) == DB_OK && !h->release1;
}

struct sink {
    db_output out{};
    sink() { out.file = std::fopen("/dev/null", "wb"); }
    ~sink() {
        if (out.file) std::fclose(out.file);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    db_reader r;
    db_header h;
    if (!header(&r, data, size, &h)) return 0;
    {
        sink o;
        uint32_t added = 0;
        stubput_copy(&r, h, &o.out, &added);
    }
    header(&r, data, size, &h);
    split_volumes sv;
    if (split_read_volumes(&r, h, &sv)) {
        for (size_t i = 0; i < sv.vols.size(); ++i) sv.marks[i] = sv.vols[i].name[0] & 1;
        split_sort(&sv, sv.vols.empty() ? 0 : sv.vols[0].boot & 3);
        sink a, b;
        db_output* out[2] = {&a.out, &b.out};
        split_write(&r, h, sv, out);
    }
    db_reader r2;
    merge_input in[2];
    in[0].r = &r;
    in[1].r = &r2;
    header(&r, data, size, &in[0].h);
    header(&r2, data, size, &in[1].h);
    bool ask;
    const db_variant v = merge_variant(in[0].h, in[1].h, &ask);
    sink o;
    std::vector<merge_name> names;
    int failed;
    if (merge_volumes(in, v, &o.out, &names, &failed) == STREAM_OK) {
        std::vector<merge_name> dups;
        merge_duplicates(names, &dups);
        static const char* const cats[2] = {nullptr, "CAT"};
        merge_records(in, v, &o.out, cats, &failed);
    }
    return 0;
}
