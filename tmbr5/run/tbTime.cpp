// Nanosecond time stamps of outputs and of the dependency file.
#include "run/tbTime.h"

struct timespec start_time = {0, 0};
struct timespec outfile_time = {0, 0};

// The clock the kernel dates file changes with: a finer one could stamp an
// output later than an edit made right after the run read its input.
struct timespec tb_now()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool ts_before(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct timespec ts_add_seconds(struct timespec ts, long seconds)
{
    ts.tv_sec += seconds;
    return ts;
}

void raise_outfile_time(const struct stat &st)
{
    if (ts_before(outfile_time, st.st_mtim))
        outfile_time = st.st_mtim;
}
