// Parsing speed and memory of the definitions reader.
//
//   defs_bench speed <entries> <runs>   median parse time and MB/s of a text
//                                       of <entries> assignments in blocks
//                                       of 100
//   defs_bench memory <file>            peak memory of reading and parsing
//                                       <file> beyond the process baseline
//   defs_bench write <entries> <file>   write that text to <file>
//   defs_bench speed-json <records> <runs>
//                                       median load time and MB/s of a JSON
//                                       text of <records> records, and of
//                                       the equivalent definitions text
//   defs_bench write-json <records> <stem>
//                                       write those texts to <stem>.json and
//                                       <stem>.def
//
// A file named *.json is read as JSON by `memory`.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carvex.h"
#include "defs/defJson.h"
#include "defs/defLoad.h"
#include "defs/defParse.h"
#include "run/tembrel.h"

namespace {

// Sets both where make_text starts a new block and how it numbers fields, so the field names
// restart at field_00 in every block.
constexpr int ENTRIES_PER_BLOCK = 100;

// Block openings also close the block before, and the last block is closed after the loop. With
// 250 entries, blocks open at i = 0, 100 and 200, and the last one holds 50 entries.
std::string make_text(long entries)
{
    std::string text = "tembrel definitions bench;\n";
    // An entry line takes 28 bytes while its value number has up to seven digits. The two spare
    // bytes per entry cover the 14 bytes between blocks, and the 64 cover the heading and the
    // final brace.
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

// One record: six members, about 100 bytes of JSON.
struct record_text {
    std::string json, def;
};

record_text make_records(long records)
{
    record_text out;
    out.json = "{\"record\": [\n";
    out.def = "tembrel definitions bench;\n";
    out.json.reserve(records * 110 + 64);
    out.def.reserve(records * 120 + 64);
    char line[256];
    for (long i = 0; i < records; i++) {
        long width = 8 + i % 57;
        const char *on = i % 2 != 0 ? "true" : "false";
        snprintf(line, sizeof line,
                 "  {\"id\": %ld, \"name\": \"value_%07ld\", \"kind\": \"reg\", \"width\": %ld, "
                 "\"offset\": \"0x%06lx\", \"enabled\": %s}%s\n",
                 i, i, width, i * 4, on, i + 1 < records ? "," : "");
        out.json += line;
        snprintf(line, sizeof line,
                 "record = { id = %ld; name = \"value_%07ld\"; kind = \"reg\"; width = %ld; "
                 "offset = \"0x%06lx\"; enabled = %ld; };\n",
                 i, i, width, i * 4, i % 2);
        out.def += line;
    }
    out.json += "]}\n";
    return out;
}

// Follows de_next across names and de_twin across entries under one name, recursing into block
// values. A block counts as an entry itself, so the result is larger than the number of
// assignments: 250 of them in three blocks make 253.
long count_entries(const def_ent_t *list)
{
    long n = 0;
    for (const def_ent_t *head = list; head != nullptr; head = head->de_next)
        for (const def_ent_t *de = head; de != nullptr; de = de->de_twin)
            n += 1 + (de->de_type == VALTYP_BLOCK ? count_entries(de->de_val.dvu_entry) : 0);
    return n;
}

// Either reader, by the input's name, as tembrel chooses.
void parse(scan_ctx_t *ctx, size_t len)
{
    base_ctx = cctx = ctx;
    tpl_fname = "bench.tpl";
    if (json_input_wanted(ctx->scx_fname))
        load_json_defs(ctx, len);
    else
        dp_run_fsm();
}

// The median load time of `text` read as `name`; prints it with the rate.
double time_loads(const char *what, const char *name, const std::string &text, int runs)
{
    std::vector<double> secs;
    long parsed = 0;
    for (int r = 0; r < runs; r++) {
        reset_def_tree();
        scan_ctx_t *ctx = new_scan_ctx(name, text.data(), text.size(), 1);
        auto t0 = std::chrono::steady_clock::now();
        parse(ctx, text.size());
        auto t1 = std::chrono::steady_clock::now();
        secs.push_back(std::chrono::duration<double>(t1 - t0).count());
        parsed = count_entries(root_def_ctx.dcx_defent);
    }
    std::sort(secs.begin(), secs.end());
    double median = secs[secs.size() / 2];
    printf("%s (%ld in the tree)  bytes %zu  median %.4f s  %.1f MB/s\n", what, parsed, text.size(), median,
           text.size() / median / 1e6);
    return median;
}

int speed(long entries, int runs)
{
    std::string what = "entries " + std::to_string(entries);
    time_loads(what.c_str(), "bench.def", make_text(entries), runs);
    return 0;
}

int speed_json(long records, int runs)
{
    record_text text = make_records(records);
    double json = time_loads("JSON", "bench.json", text.json, runs);
    double def = time_loads("definitions", "bench.def", text.def, runs);
    printf("JSON load time / definitions load time: %.2f\n", json / def);
    return 0;
}

// This is the high-water mark of the whole process and never falls, so only the difference between
// two readings tells what a step added.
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
    struct stat st;
    if (stat(path, &st) != 0) {
        perror(path);
        return 1;
    }
    size_t size = static_cast<size_t>(st.st_size);
    parse(read_def_file(path, size), size);
    long after = max_rss_kb();
    long entries = count_entries(root_def_ctx.dcx_defent);
    double extra = (after - before) * 1024.0 - static_cast<double>(size);
    printf("file %zu bytes  entries %ld  peak growth %ld KiB  beyond the file %.1f bytes/entry\n",
           size, entries, after - before, extra / entries);
    return 0;
}

int write_file(const std::string &text, const std::string &path)
{
    FILE *fp = fopen(path.c_str(), "w");
    if (fp == nullptr || fwrite(text.data(), 1, text.size(), fp) != text.size() || fclose(fp) != 0) {
        perror(path.c_str());
        return 1;
    }
    return 0;
}

int write_records(long records, const std::string &stem)
{
    record_text text = make_records(records);
    return write_file(text.json, stem + ".json") | write_file(text.def, stem + ".def");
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
        return write_file(make_text(atol(argv[2])), argv[3]);
    if (mode == "speed-json" && argc == 4)
        return speed_json(atol(argv[2]), atoi(argv[3]));
    if (mode == "write-json" && argc == 4)
        return write_records(atol(argv[2]), argv[3]);
    fprintf(stderr, "usage: defs_bench speed N RUNS | memory FILE | write N FILE | speed-json N RUNS | "
                    "write-json N STEM\n");
    return 2;
}
