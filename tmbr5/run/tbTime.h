// Time stamps of the run's outputs, kept to the nanosecond: an output
// stamped with a truncated second could look older than an object built
// from its previous contents, and a build would then keep the stale object.
//
// Layer: run (what it owns and may use: run/tembrel.h).
#ifndef TMBR5_TBTIME_H
#define TMBR5_TBTIME_H

#include <sys/stat.h>

#include <ctime>

// The modification time given to the dependency file and its make target:
// option processing minus one second, lowered below every output's stamp.
extern struct timespec start_time;
// The modification time given to outputs: when the definitions were chosen,
// raised to the newest input read.
extern struct timespec outfile_time;

// The current time, as the kernel dates file changes.
struct timespec tb_now();

bool ts_before(const struct timespec &a, const struct timespec &b);

// `ts` moved by whole seconds (negative: earlier).
struct timespec ts_add_seconds(struct timespec ts, long seconds);

// The date that outputs print: SOURCE_DATE_EPOCH (seconds since the epoch,
// taken in UTC) when it is set, so that a build can be reproduced byte for
// byte; else the current local time. A malformed value ends the run.
struct tm tb_print_date();

// Raise outfile_time to the modification time in `st` when that is newer.
void raise_outfile_time(const struct stat &st);

#endif
