// Parsing speed and memory of the definitions reader.
//
//   defs_bench speed <entries> <runs>   median parse time and MB/s of a text
//                                       of <entries> assignments in blocks
//                                       of 100
//   defs_bench memory <file>            peak memory of reading and parsing
//                                       <file> beyond the process baseline
//   defs_bench write <entries> <file>   write that text to <file>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/tembrel.h"

namespace {

constexpr int ENTRIES_PER_BLOCK = 100;

std::string make_text(long entries)
{
    std::string text = "tembrel definitions bench;\n";
    text.reserve(entries * 30 + 64);
    char line[64];
    for (long i = 0; i < entries; i++) {
        if (i % ENTRIES_PER_BLOCK == 0)
            text += i == 0 ? "record = {\n" : "};\nrecord = {\n";
        snprintf(line, sizeof line, "  field_%02ld = value_%07ld;\n", i % ENTRIES_PER_BLOCK, i);
        text += line;
    }
    text += "};\n";
    return text;
}

long count_entries(const def_ent_t *list)
{
    long n = 0;
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next)
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin)
            n += 1 + (de->de_type == VALTYP_BLOCK ? count_entries(de->de_val.dvu_entry) : 0);
    return n;
}

void parse(scan_ctx_t *ctx)
{
    base_ctx = cctx = ctx;
    dp_run_fsm();
}

int speed(long entries, int runs)
{
    std::string text = make_text(entries);
    std::vector<double> secs;
    long parsed = 0;
    for (int r = 0; r < runs; r++) {
        reset_def_tree();
        scan_ctx_t *ctx = new_scan_ctx("bench.def", text.data(), text.size(), 1);
        auto t0 = std::chrono::steady_clock::now();
        parse(ctx);
        auto t1 = std::chrono::steady_clock::now();
        secs.push_back(std::chrono::duration<double>(t1 - t0).count());
        parsed = count_entries(root_def_ctx.dcx_defent);
    }
    std::sort(secs.begin(), secs.end());
    double median = secs[secs.size() / 2];
    printf("entries %ld (%ld in the tree)  bytes %zu  median %.4f s  %.1f MB/s\n", entries, parsed,
           text.size(), median, text.size() / median / 1e6);
    return 0;
}

long max_rss_kb()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

// Reads the file the way the definitions input does (one buffer of its
// size behind the context record) and parses it.
int memory(const char *path)
{
    long before = max_rss_kb();
    FILE *fp = fopen(path, "r");
    if (fp == nullptr) {
        perror(path);
        return 1;
    }
    fseek(fp, 0, SEEK_END);
    size_t size = static_cast<size_t>(ftell(fp));
    rewind(fp);
    auto *ctx = static_cast<scan_ctx_t *>(cx_malloc(sizeof(scan_ctx_t) + size + 1));
    std::memset(ctx, 0, sizeof(scan_ctx_t));
    ctx->scx_data = ctx->scx_scan = reinterpret_cast<char *>(ctx + 1);
    size_t got = fread(ctx->scx_data, 1, size, fp);
    fclose(fp);
    ctx->scx_data[got] = '\0';
    ctx->scx_fname = cx_strdup(path);
    ctx->scx_line = 1;
    parse(ctx);
    long after = max_rss_kb();
    long entries = count_entries(root_def_ctx.dcx_defent);
    double extra = (after - before) * 1024.0 - static_cast<double>(size);
    printf("file %zu bytes  entries %ld  peak growth %ld KiB  beyond the file %.1f bytes/entry\n",
           size, entries, after - before, extra / entries);
    return 0;
}

int write_text(long entries, const char *path)
{
    std::string text = make_text(entries);
    FILE *fp = fopen(path, "w");
    if (fp == nullptr || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0) {
        perror(path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    option_strequate("_-^");
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "speed" && argc == 4)
        return speed(atol(argv[2]), atoi(argv[3]));
    if (mode == "memory" && argc == 3)
        return memory(argv[2]);
    if (mode == "write" && argc == 4)
        return write_text(atol(argv[2]), argv[3]);
    fprintf(stderr, "usage: defs_bench speed N RUNS | memory FILE | write N FILE\n");
    return 2;
}
