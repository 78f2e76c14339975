// Nanosecond time stamps of outputs and of the dependency file.
#include "run/tbTime.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "run/tembrel.h"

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

struct tm tb_print_date()
{
    struct tm when;
    const char *epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (epoch == nullptr || *epoch == '\0') {
        const time_t now = time(nullptr);
        localtime_r(&now, &when);
        return when;
    }
    char *end;
    errno = 0;
    long long secs = std::strtoll(epoch, &end, 10);
    const time_t fixed = static_cast<time_t>(secs);
    if (*end != '\0' || errno != 0 || *epoch < '0' || *epoch > '9' || secs > LONG_MAX ||
        gmtime_r(&fixed, &when) == nullptr)
        tb_abend_at(aprf_str("SOURCE_DATE_EPOCH is not a number of seconds since 1970:  '%s'", epoch));
    return when;
}

void raise_outfile_time(const struct stat &st)
{
    if (ts_before(outfile_time, st.st_mtim))
        outfile_time = st.st_mtim;
}
