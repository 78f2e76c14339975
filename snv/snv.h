// Formatting for tembrel: the printf family over the C library (which knows
// the positional "%1$s" forms), plus formatting from a vector of tagged
// values. The vector forms parse the format themselves and check every
// conversion against the kind of its argument, so a format supplied by a
// template can never read past the vector or take a number for an address.
#ifndef SNV_SNV_H
#define SNV_SNV_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

int snv_fprintf(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int snv_vfprintf(FILE *fp, const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));
int snv_sprintf(char *buf, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Never writes beyond size bytes; returns the length the full text has.
int snv_snprintf(char *buf, size_t size, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
int snv_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap) __attribute__((format(printf, 3, 0)));
// New heap text (free()) in *result; returns its length, negative on failure
// (then *result is null).
int snv_asprintf(char **result, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int snv_vasprintf(char **result, const char *fmt, va_list ap) __attribute__((format(printf, 2, 0)));

// ------------------------------------------------ argument-vector formatting

enum snv_arg_kind_t {
    SNV_ARG_INT,     // integer conversions d i o u x X c, widths and precisions given by '*'
    SNV_ARG_DOUBLE,  // floating conversions e E f F g G a A
    SNV_ARG_STRING,  // %s (null prints "(null)"), also %p
    SNV_ARG_POINTER  // %p
};

struct snv_arg_t {
    snv_arg_kind_t kind;
    union {
        long long i;
        double d;
        const char *s;
        const void *p;
    };
};

inline snv_arg_t snv_int(long long value) { snv_arg_t a{SNV_ARG_INT, {}}; a.i = value; return a; }
inline snv_arg_t snv_double(double value) { snv_arg_t a{SNV_ARG_DOUBLE, {}}; a.d = value; return a; }
inline snv_arg_t snv_string(const char *value) { snv_arg_t a{SNV_ARG_STRING, {}}; a.s = value; return a; }
inline snv_arg_t snv_pointer(const void *value) { snv_arg_t a{SNV_ARG_POINTER, {}}; a.p = value; return a; }

// Format fmt with the count values of args. Conversions follow printf:
// flags "-+ #0'", width and precision (digits or '*'), the size modifiers
// hh h l ll z j t L, the positional forms "%2$s" and "*3$" (all conversions
// positional or none), and "%%". An integer is accepted for a floating
// conversion. A conversion without an argument, an argument of the wrong
// kind, "%n", an unknown conversion, a width or precision above 4095 or a
// result longer than INT_MAX bytes is an error: the result is negative and *error (when not null) says what was
// wrong, for the caller's message.
//
// snv_bufprintfv never writes beyond size bytes (NUL included) and returns the
// length of the full text. snv_asprintfv stores new heap text (free()) in
// *result and returns its length; on error *result is null.
int snv_bufprintfv(char *buf, size_t size, const char *fmt, const snv_arg_t *args, size_t count,
                  std::string *error = nullptr);
int snv_asprintfv(char **result, const char *fmt, const snv_arg_t *args, size_t count,
                  std::string *error = nullptr);
// The same into a std::string (replaced, not appended to); false on error.
bool snv_strprintfv(std::string &out, const char *fmt, const snv_arg_t *args, size_t count,
                    std::string *error = nullptr);

#endif
