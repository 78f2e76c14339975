/*
 * Formats printf-style text in two ways: thin wrappers hand their arguments to the C library,
 * while the vector functions take tagged values and check each one before it is used. On the
 * vector path snv_strprintfv runs a vector_formatter, which splits the format into literal text
 * and conversions, picks and checks the arguments, and either rebuilds a specification for
 * snprintf or writes simple values directly. A format error is thrown as format_error and becomes
 * a false result and a message in snv_strprintfv. snv_asprintfv and snv_bufprintfv call that
 * function and copy its finished string out.
 */
#include "snv.h"

#include <charconv>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/types.h>

#include "tb-limits.h"

// ------------------------------------------------- over the C library

int snv_vfprintf(FILE *fp, const char *fmt, va_list ap)
{
    // The call consumes ap, so a caller that needs the arguments again has to va_copy them
    // beforehand.
    return vfprintf(fp, fmt, ap);
}

int snv_fprintf(FILE *fp, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The length is kept in a variable because va_end has to run before the function returns.
    int len = vfprintf(fp, fmt, ap);
    va_end(ap);
    return len;
}

int snv_sprintf(char *buf, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // No size is passed, so buf must have room for the whole text and its NUL.
    int len = vsprintf(buf, fmt, ap);
    va_end(ap);
    return len;
}

int snv_vsnprintf(char *buf, size_t size, const char *fmt, va_list ap)
{
    // A result of size or more means the text was cut; with size 0 nothing is written and only the
    // length is learned.
    return vsnprintf(buf, size, fmt, ap);
}

int snv_snprintf(char *buf, size_t size, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int len = vsnprintf(buf, size, fmt, ap);
    va_end(ap);
    return len;
}

int snv_vasprintf(char **result, const char *fmt, va_list ap)
{
    int len = vasprintf(result, fmt, ap);
    // The C library may leave the pointer undefined on failure, so it is set to null here and
    // callers can test or free it.
    if (len < 0)
        *result = nullptr;
    return len;
}

int snv_asprintf(char **result, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // Goes through snv_vasprintf rather than vasprintf so that the null-on-failure rule holds here
    // too.
    int len = snv_vasprintf(result, fmt, ap);
    va_end(ap);
    return len;
}

// ------------------------------------------------ argument-vector formatting

namespace {

// The values index length_text, so both lists have to keep the same order; the assertion below
// compares only their sizes.
enum length_mod_t { LEN_NONE, LEN_HH, LEN_H, LEN_L, LEN_LL, LEN_Z, LEN_J, LEN_T, LEN_BIG_L };

const char *const length_text[] = {"", "hh", "h", "l", "ll", "z", "j", "t", "L"};
static_assert(sizeof(length_text) / sizeof(length_text[0]) == LEN_BIG_L + 1);

// Supplies the words for take_kind's messages. The switch has no default, so a compiler can warn
// when a new kind is not handled; the last return covers a tag outside the enumeration.
const char *kind_name(snv_arg_kind_t kind)
{
    switch (kind) {
    case SNV_ARG_INT: return "an integer";
    case SNV_ARG_DOUBLE: return "a floating-point number";
    case SNV_ARG_STRING: return "a string";
    case SNV_ARG_POINTER: return "a pointer";
    }
    return "an unknown value";
}

// The C library's specification of one conversion, rebuilt without its
// argument positions: "%", each flag once, width, precision, size, letter.
class spec_text {
public:
    spec_text() { add('%'); }
    void add(char c)
    {
        // Keeps one byte for the NUL and drops what does not fit. The longest specification is far
        // shorter than the buffer: "%", six flags, a four-digit width, a dot, a four-digit
        // precision, two size letters and the conversion letter make 19 characters.
        if (len_ + 1 < sizeof text_) {
            text_[len_++] = c;
            text_[len_] = '\0';
        }
    }
    void add(const char *s)
    {
        while (*s != '\0')
            add(*s++);
    }
    // Flags come first, so only flags can be in the text yet.
    void add_flag(char c)
    {
        // Repeated flags collapse to one, which bounds the text however many the format holds. A
        // '-' that comes from a negative '*' width also passes through here, so it has to be added
        // before the width digits.
        if (memchr(text_, c, len_) == nullptr)
            add(c);
    }
    void add_number(int value)
    {
        char digits[16];
        auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        for (char *d = digits; d < end; ++d)
            add(*d);
    }
    // Works on a copy, so the caller's text stays without size and letter and plain() still
    // answers for the flags, width and precision alone.
    spec_text with(const char *size, char conv) const
    {
        spec_text full = *this;
        full.add(size);
        full.add(conv);
        return full;
    }
    const char *c_str() const { return text_; }
    // No flag, width or precision: the value's own text is the result.
    bool plain() const { return len_ == 1; }

private:
    char text_[48];
    size_t len_ = 0;
};

// Thrown only by fail() and caught in snv_strprintfv, so it does not leave this source. It has no
// standard base class, hence a handler for std::exception would miss it.
struct format_error {
    std::string text;
};

// Widths and precisions beyond this are refused rather than allocated.
constexpr int max_field = TB_MAX_FIELD_WIDTH;

// Walks the format once, formatting each conversion with the C library after
// its argument has been checked.
class vector_formatter {
public:
    // Keeps the pointers without copying, so the format and arguments must outlive run(). The
    // counters and the mode are never reset, so one object serves one run.
    vector_formatter(const char *fmt, const snv_arg_t *args, size_t count)
        : fmt_(fmt), args_(args), count_(count) {}

    void run(std::string &out)
    {
        out.reserve(strlen(fmt_) + 64);
        const char *p = fmt_;
        while (*p != '\0') {
            const char *pct = strchr(p, '%');
            if (pct == nullptr) {
                out.append(p);
                break;
            }
            out.append(p, pct - p);
            // "%%" is settled here, takes no argument and does not count in conv_number_. A form
            // such as "%5%" goes to conversion() and is refused as an unknown conversion.
            if (pct[1] == '%') {
                out += '%';
                p = pct + 2;
                continue;
            }
            p = conversion(pct, out);
        }
    }

private:
    const char *fmt_;
    const snv_arg_t *args_;
    size_t count_;
    unsigned conv_number_ = 0;   // 1-based, for messages
    size_t next_arg_ = 0;        // sequential mode
    // Fixed by the first argument taken, whether for a value or a '*', and the same for the rest
    // of the format.
    enum { MODE_UNKNOWN, MODE_SEQUENTIAL, MODE_POSITIONAL } mode_ = MODE_UNKNOWN;
    const char *conv_start_ = nullptr;
    // Stays 0 until the whole conversion has been parsed, so errors found earlier, as in a '*'
    // width, give only the conversion's number.
    size_t conv_len_ = 0;

    // Builds the message and unwinds to snv_strprintfv. For the format "%d %n" it reads:
    // conversion 2 (`%n'): `%n' is not allowed.
    [[noreturn]] void fail(const std::string &what) const
    {
        std::string text = "conversion " + std::to_string(conv_number_);
        if (conv_start_ != nullptr && conv_len_ > 0)
            text += " (`" + std::string(conv_start_, conv_len_) + "')";
        throw format_error{text + ": " + what};
    }

    void set_mode(bool positional)
    {
        auto wanted = positional ? MODE_POSITIONAL : MODE_SEQUENTIAL;
        if (mode_ == MODE_UNKNOWN)
            mode_ = wanted;
        else if (mode_ != wanted)
            fail("numbered and unnumbered arguments are mixed");
    }

    // Digits as a non-negative int; p is left after them.
    int number(const char *&p) const
    {
        // The limit is tested after each digit, so value is at most INT_MAX before the next
        // multiplication and the long long cannot overflow. With no digits the result is 0, which
        // is how "%.d" gets precision 0.
        long long value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            if (value > INT_MAX)
                fail("number too large");
        }
        return static_cast<int>(value);
    }

    void check_field(int value, const char *role) const
    {
        // A negative '*' width is a left-justified one as wide.
        if (value > max_field || value < -max_field)
            fail(std::string("the ") + role + " " + std::to_string(value < 0 ? -value : value) +
                 " is larger than " + std::to_string(max_field));
    }

    // "n$" at p: the 0-based argument index, p moved past it; else -1.
    int position(const char *&p) const
    {
        // Reads ahead on a copy because digits may turn out to be a width. In "%5d" no '$' follows
        // the 5, so p stays put and the 5 is read again as the width; "%2$d" gives index 1.
        const char *q = p;
        if (*q < '1' || *q > '9')
            return -1;
        int n = number(q);
        if (*q != '$')
            return -1;
        p = q + 1;
        return n - 1;
    }

    // Picks an argument by position or, for a negative index, the next one in order. The bound is
    // checked before args_ is read, and messages count from 1.
    const snv_arg_t &take(int positional_index, const char *role)
    {
        size_t index;
        if (positional_index >= 0) {
            set_mode(true);
            index = static_cast<size_t>(positional_index);
        } else {
            set_mode(false);
            index = next_arg_++;
        }
        if (index >= count_)
            fail(std::string("no argument ") + std::to_string(index + 1) + " for the " + role +
                 " (" + std::to_string(count_) + " given)");
        return args_[index];
    }

    const snv_arg_t &take_kind(int positional_index, const char *role, bool (*accepts)(snv_arg_kind_t),
                               const char *wanted)
    {
        // take() advances next_arg_ in sequential mode, so the index is saved first for the
        // message to name the argument that was refused.
        size_t before = next_arg_;
        const snv_arg_t &arg = take(positional_index, role);
        if (!accepts(arg.kind)) {
            size_t index = positional_index >= 0 ? static_cast<size_t>(positional_index) : before;
            fail(std::string("the ") + role + " must be " + wanted + ", argument " +
                 std::to_string(index + 1) + " is " + kind_name(arg.kind));
        }
        return arg;
    }

    static bool is_int(snv_arg_kind_t k) { return k == SNV_ARG_INT; }
    static bool is_number(snv_arg_kind_t k) { return k == SNV_ARG_INT || k == SNV_ARG_DOUBLE; }
    static bool is_string(snv_arg_kind_t k) { return k == SNV_ARG_STRING; }
    // A string is accepted for %p because its address can be printed; an integer is not.
    static bool is_address(snv_arg_kind_t k) { return k == SNV_ARG_POINTER || k == SNV_ARG_STRING; }

    // A '*' width or precision: its argument, as an int.
    int star_value(const char *&p, const char *role)
    {
        ++p;
        // The position after '*' is its own: in "%2$*1$d" the width is argument 1 and the value
        // argument 2.
        int pos = position(p);
        const snv_arg_t &arg = take_kind(pos, role, is_int, "an integer");
        // Checked before the narrowing cast. INT_MIN is excluded as well, so negating a negative
        // width cannot overflow.
        if (arg.i > INT_MAX || arg.i < -INT_MAX)
            fail(std::string("the ") + role + " is too large");
        check_field(static_cast<int>(arg.i), role);
        return static_cast<int>(arg.i);
    }

    static length_mod_t length_modifier(const char *&p)
    {
        // The doubled letters are tried before the single ones, so "%lld" gives LEN_LL. A third
        // 'l' would be left as the conversion letter and refused.
        switch (*p) {
        case 'h':
            ++p;
            if (*p == 'h') { ++p; return LEN_HH; }
            return LEN_H;
        case 'l':
            ++p;
            if (*p == 'l') { ++p; return LEN_LL; }
            return LEN_L;
        case 'q': ++p; return LEN_LL;
        case 'z': ++p; return LEN_Z;
        case 'j': ++p; return LEN_J;
        case 't': ++p; return LEN_T;
        case 'L': ++p; return LEN_BIG_L;
        default: return LEN_NONE;
        }
    }

    // Parses the conversion at pct, formats it into out, returns the position after it.
    const char *conversion(const char *pct, std::string &out)
    {
        ++conv_number_;
        conv_start_ = pct;
        conv_len_ = 0;
        const char *p = pct + 1;
        // Only parsed here. The argument itself is fetched in emit(), after the '*' arguments, so
        // "%*d" with 5 and 42 uses 5 as the width and 42 as the value.
        int value_pos = position(p);

        spec_text spec;
        // strchr also matches the terminating NUL, so without the first test the loop would run
        // past the end of the format.
        while (*p != '\0' && strchr("-+ #0'", *p) != nullptr)
            spec.add_flag(*p++);

        // The value's own argument is taken after those of '*' in sequential
        // mode, as printf does; remember where its flags end.
        int width = -1;
        if (*p == '*') {
            width = star_value(p, "field width");
            // As in printf, a negative width means left-justified: -5 for "%*d" gives the
            // specification "%-5d".
            if (width < 0) {
                spec.add_flag('-');
                width = -width;
            }
        } else if (*p >= '0' && *p <= '9') {
            width = number(p);
            check_field(width, "field width");
        }
        int precision = -1;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                // A negative precision from '*' stays negative and is left out of the
                // specification below, so it counts as not given, as in printf.
                precision = star_value(p, "precision");
            } else {
                precision = number(p);
                check_field(precision, "precision");
            }
        }
        length_mod_t len = length_modifier(p);
        char conv = *p;
        // Counts the conversion letter unless the format ended first, so the message never quotes
        // the NUL.
        conv_len_ = static_cast<size_t>(p - pct) + (conv != '\0');
        if (conv == '\0')
            fail("the format ends inside a conversion");
        ++p;

        if (width >= 0)
            spec.add_number(width);
        if (precision >= 0) {
            spec.add('.');
            spec.add_number(precision);
        }
        emit(spec, len, conv, value_pos, out);
        return p;
    }

    void emit(const spec_text &spec, length_mod_t len, char conv, int value_pos, std::string &out)
    {
        // Each case checks the size modifier and the argument's kind before formatting. fail()
        // does not return, so the cases that end in it do not fall through.
        switch (conv) {
        case 'd': case 'i':
            if (len == LEN_BIG_L)
                fail("`L' applies only to floating-point conversions");
            append_signed(out, spec, len, conv, take_kind(value_pos, "value", is_int, "an integer").i);
            return;
        case 'o': case 'u': case 'x': case 'X':
            if (len == LEN_BIG_L)
                fail("`L' applies only to floating-point conversions");
            append_unsigned(out, spec, len, conv,
                            static_cast<unsigned long long>(take_kind(value_pos, "value", is_int, "an integer").i));
            return;
        case 'c':
            if (len != LEN_NONE)
                fail("wide characters are not supported");
        {
            int c = static_cast<int>(take_kind(value_pos, "value", is_int, "an integer").i);
            // The direct path stores the byte itself, so a value of 0 puts a NUL into the result,
            // which std::string keeps.
            if (spec.plain())
                out += static_cast<char>(c);
            else
                append(out, spec.with("", conv).c_str(), c);
            return;
        }
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A': {
            const snv_arg_t &arg = take_kind(value_pos, "value", is_number, "a number");
            // Integers are converted to double, so magnitudes above 2 to the power 53 may be
            // rounded.
            double d = arg.kind == SNV_ARG_DOUBLE ? arg.d : static_cast<double>(arg.i);
            if (len == LEN_BIG_L)
                append(out, spec.with("L", conv).c_str(), static_cast<long double>(d));
            else if (len == LEN_NONE || len == LEN_L)
                append(out, spec.with("", conv).c_str(), d);
            else
                fail("this size modifier does not apply to floating-point conversions");
            return;
        }
        case 's': {
            if (len != LEN_NONE)
                fail("wide strings are not supported");
            const char *s = take_kind(value_pos, "value", is_string, "a string").s;
            // Replaced before formatting, so width and precision apply to "(null)" like any other
            // string.
            if (s == nullptr)
                s = "(null)";
            if (spec.plain())
                append_text(out, s, strlen(s));
            else
                append(out, spec.with("", 's').c_str(), s);
            return;
        }
        case 'p':
            if (len != LEN_NONE)
                fail("a size modifier does not apply to `p'");
        {
            const snv_arg_t &arg = take_kind(value_pos, "value", is_address, "a pointer or string");
            append(out, spec.with("", 'p').c_str(), arg.kind == SNV_ARG_STRING ? static_cast<const void *>(arg.s) : arg.p);
            return;
        }
        case 'n':
            fail("`%n' is not allowed");
        default:
            fail(std::string("unknown conversion character `") + conv + "'");
        }
    }

    // Narrows v to the type the size modifier names, so that it matches the specification given to
    // snprintf and wraps as in C: "%hhd" with 300 prints 44.
    void append_signed(std::string &out, const spec_text &spec, length_mod_t len, char conv, long long v)
    {
        switch (len) {
        case LEN_HH: append_integer(out, spec, len, conv, static_cast<int>(static_cast<signed char>(v))); break;
        case LEN_H: append_integer(out, spec, len, conv, static_cast<int>(static_cast<short>(v))); break;
        case LEN_L: append_integer(out, spec, len, conv, static_cast<long>(v)); break;
        case LEN_LL: append_integer(out, spec, len, conv, v); break;
        case LEN_Z: append_integer(out, spec, len, conv, static_cast<ssize_t>(v)); break;
        case LEN_J: append_integer(out, spec, len, conv, static_cast<intmax_t>(v)); break;
        case LEN_T: append_integer(out, spec, len, conv, static_cast<ptrdiff_t>(v)); break;
        default: append_integer(out, spec, len, conv, static_cast<int>(v)); break;
        }
    }

    // The unsigned counterpart: a negative argument arrives already converted, so "%hhu" with -1
    // prints 255.
    void append_unsigned(std::string &out, const spec_text &spec, length_mod_t len, char conv, unsigned long long v)
    {
        switch (len) {
        case LEN_HH: append_integer(out, spec, len, conv, static_cast<unsigned>(static_cast<unsigned char>(v))); break;
        case LEN_H: append_integer(out, spec, len, conv, static_cast<unsigned>(static_cast<unsigned short>(v))); break;
        case LEN_L: append_integer(out, spec, len, conv, static_cast<unsigned long>(v)); break;
        case LEN_LL: append_integer(out, spec, len, conv, v); break;
        case LEN_Z: append_integer(out, spec, len, conv, static_cast<size_t>(v)); break;
        case LEN_J: append_integer(out, spec, len, conv, static_cast<uintmax_t>(v)); break;
        case LEN_T: append_integer(out, spec, len, conv, static_cast<size_t>(v)); break;
        default: append_integer(out, spec, len, conv, static_cast<unsigned>(v)); break;
        }
    }

    // A plain integer conversion is written directly: the C library's
    // per-call set-up costs more than the conversion itself.
    template <typename T>
    void append_integer(std::string &out, const spec_text &spec, length_mod_t len, char conv, T value)
    {
        if (!spec.plain()) {
            append(out, spec.with(length_text[len], conv).c_str(), value);
            return;
        }
        // The longest text is a 64-bit value in octal, 22 digits, so 32 bytes are enough. No NUL
        // is written; the length comes from end.
        char digits[32];
        int base = conv == 'o' ? 8 : conv == 'x' || conv == 'X' ? 16 : 10;
        char *end = std::to_chars(digits, digits + sizeof digits, value, base).ptr;
        // to_chars writes lower-case hexadecimal digits, so "%X" has to raise them afterwards.
        if (conv == 'X')
            for (char *d = digits; d < end; ++d)
                *d = static_cast<char>(toupper(static_cast<unsigned char>(*d)));
        append_text(out, digits, static_cast<size_t>(end - digits));
    }

    void append_text(std::string &out, const char *text, size_t len)
    {
        // The limit is INT_MAX because the callers report the length as an int.
        if (len > static_cast<size_t>(INT_MAX) - out.size())
            fail("the result is too long");
        out.append(text, len);
    }

    // One conversion whose specification has been checked against value.
    template <typename T>
    void append(std::string &out, const char *spec, T value)
    {
        // Most results fit here and need one snprintf call. Up to 127 characters are copied from
        // the buffer; from 128 on, the returned length sizes a second call.
        char small[128];
        int len = snprintf(small, sizeof small, spec, value);
        if (len < 0)
            fail(std::string("cannot be formatted: ") + strerror(errno));
        if (static_cast<size_t>(len) > static_cast<size_t>(INT_MAX) - out.size())
            fail("the result is too long");
        if (static_cast<size_t>(len) < sizeof small) {
            out.append(small, static_cast<size_t>(len));
            return;
        }
        size_t at = out.size();
        // One byte more than the text is needed because snprintf writes a NUL; the second resize
        // cuts it off again.
        out.resize(at + static_cast<size_t>(len) + 1);
        snprintf(&out[at], static_cast<size_t>(len) + 1, spec, value);
        out.resize(at + static_cast<size_t>(len));
    }
};

} // namespace

bool snv_strprintfv(std::string &out, const char *fmt, const snv_arg_t *args, size_t count, std::string *error)
{
    // Cleared before the format is read, so neither fmt nor a string argument may point into out.
    out.clear();
    try {
        vector_formatter(fmt, args, count).run(out);
        return true;
    } catch (const format_error &e) {
        if (error != nullptr)
            *error = e.text;
    } catch (const std::bad_alloc &) {
        if (error != nullptr)
            *error = "out of memory";
    }
    // Text produced before the error is dropped, so a failed call leaves out empty.
    out.clear();
    return false;
}

int snv_asprintfv(char **result, const char *fmt, const snv_arg_t *args, size_t count, std::string *error)
{
    *result = nullptr;
    std::string text;
    if (!snv_strprintfv(text, fmt, args, count, error))
        return -1;
    // Allocated with malloc because the caller releases it with free().
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy == nullptr) {
        if (error != nullptr)
            *error = "out of memory";
        return -1;
    }
    // Copies the NUL as well. NULs inside the text, as "%c" with 0 produces, are kept and counted
    // in the length.
    memcpy(copy, text.c_str(), text.size() + 1);
    *result = copy;
    return static_cast<int>(text.size());
}

int snv_bufprintfv(char *buf, size_t size, const char *fmt, const snv_arg_t *args, size_t count, std::string *error)
{
    // The whole text is built apart from buf, so fmt and string arguments may point into buf.
    std::string text;
    if (!snv_strprintfv(text, fmt, args, count, error)) {
        if (size > 0)
            buf[0] = '\0';
        return -1;
    }
    if (size > 0) {
        // Leaves room for the NUL: "hello" with size 4 stores "hel" and returns 5, so a result of
        // size or more tells of a cut. With size 0 buf is not touched.
        size_t n = text.size() < size ? text.size() : size - 1;
        memcpy(buf, text.data(), n);
        buf[n] = '\0';
    }
    return static_cast<int>(text.size());
}
