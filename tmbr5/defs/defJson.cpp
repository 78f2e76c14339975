// Definitions from JSON. simdjson's on-demand parser walks the document in
// order and entries are made as members arrive, so the tree costs what the
// definitions parser's does. Like the definitions lexer, the reader works
// in place: names and values are terminated, and rewritten where escapes
// shorten them, inside the input text, only in bytes the parser has passed
// and never reads again (a string's contents and closing quote, a key's
// opening quote, the separator before a number).
#include "defs/defJson.h"

#include <simdjson.h>

#include <cstring>
#include <string>
#include <string_view>

#include "carvex.h"
#include "run/opts.h"
#include "run/tembrel.h"
#include "tb-char-map.h"

const char json_template_member[] = "$template";

namespace {

namespace od = simdjson::ondemand;

static_assert(SCAN_TEXT_SLACK >= simdjson::SIMDJSON_PADDING);

// Objects and arrays may nest as deep as blocks may, the top-level object
// counted: the tree then stays within the block limit, and the recursion
// mapping it stays small.
constexpr int JSON_MAX_DEPTH = MAX_BLOCK_NESTING;

char true_text[] = "1";
char false_text[] = "0";

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

size_t digits(const char *p)
{
    size_t n = 0;
    while (is_digit(p[n]))
        n++;
    return n;
}

// The length of the JSON number spelled at `p`, or 0 when it is none:
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
size_t number_length(const char *p)
{
    size_t n = p[0] == '-';
    size_t whole = digits(p + n);
    if (whole == 0 || (whole > 1 && p[n] == '0'))
        return 0;
    n += whole;
    if (p[n] == '.') {
        size_t frac = digits(p + n + 1);
        if (frac == 0)
            return 0;
        n += 1 + frac;
    }
    if (p[n] == 'e' || p[n] == 'E') {
        size_t sign = p[n + 1] == '+' || p[n + 1] == '-';
        size_t exp = digits(p + n + 1 + sign);
        if (exp == 0)
            return 0;
        n += 1 + sign + exp;
    }
    return n;
}

// The first byte that does not begin a valid UTF-8 character, or `end`.
const char *first_bad_utf8(const char *text, const char *end)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    const auto *stop = reinterpret_cast<const unsigned char *>(end);
    while (p < stop) {
        unsigned c = *p;
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || static_cast<size_t>(stop - p) < len)
            break;
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        size_t i = 1;
        for (; i < len && (p[i] & 0xC0) == 0x80; i++)
            cp = cp << 6 | (p[i] & 0x3F);
        static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (i < len || cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            break;
        p += len;
    }
    return reinterpret_cast<const char *>(p);
}

// The opening quote of the string left open at the end of the text or,
// `control`, the first control character inside a string.
const char *string_fault(const char *text, const char *end, bool control)
{
    const char *open = text;
    bool in_string = false;
    for (const char *p = text; p < end; p++) {
        if (in_string && *p == '\\')
            p++;
        else if (control && in_string && static_cast<unsigned char>(*p) < 0x20)
            return p;
        else if (*p == '"' && (in_string = !in_string))
            open = p;
    }
    return open;
}

// simdjson's message without its leading code name ("TAPE_ERROR: ").
std::string error_text(simdjson::error_code err)
{
    std::string msg = simdjson::error_message(err);
    size_t colon = msg.find(": ");
    if (colon != std::string::npos && msg.find(' ') > colon)
        msg.erase(0, colon + 2);
    return msg;
}

// Files some tools write start with a UTF-8 byte-order mark: skip it.
char *after_bom(char *text, size_t len)
{
    return len >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? text + 3 : text;
}

class json_reader {
public:
    json_reader(scan_ctx_t *ctx, size_t len)
        : ctx_(ctx), text_(after_bom(ctx->scx_data, len)), end_(ctx->scx_data + len), line_mark_(text_)
    {
    }

    void read()
    {
        size_t len = end_ - text_;
        if (auto err = parser_.allocate(len, JSON_MAX_DEPTH + 2))
            fail_at(error_text(err), text_);
        simdjson::padded_string_view view(text_, len, len + SCAN_TEXT_SLACK);
        if (auto err = parser_.iterate(view).get(doc_))
            fail_at(error_text(err), stage1_error_place(err));

        od::json_type type;
        if (auto err = doc_.type().get(type))
            fail(err);
        if (type != od::json_type::object)
            fail_at("the top level is not an object", value_start());
        od::object top;
        if (auto err = doc_.get_object().get(top))
            fail(err);
        begin_def_tree();
        add_members(top, 1, true);
        const char *rest = nullptr;
        if (doc_.current_location().get(rest) == simdjson::SUCCESS)
            fail_at("text after the top-level object", rest);
        end_def_tree();
    }

private:
    // ------------------------------------------------------------ errors

    [[noreturn]] void fail_at(const std::string &what, const char *at)
    {
        int line = 1;
        const char *bol = text_;
        for (const char *p = text_; p < at && p < end_; p++) {
            if (*p == '\n') {
                line++;
                bol = p + 1;
            }
        }
        int column = 1;
        for (const char *p = bol; p < at && p < end_; p++)
            column += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
        tb_abend_at(aprf_str("%s Error:  %s in %s on line %d, column %d\n", tb_prog_name(), what.c_str(),
                             ctx_->scx_fname, line, column));
    }

    [[noreturn]] void fail(simdjson::error_code err) { fail_at(error_text(err), location()); }

    const char *location()
    {
        const char *at = nullptr;
        if (doc_.current_location().get(at) != simdjson::SUCCESS || at < text_ || at > end_)
            return end_;
        return at;
    }

    const char *value_start()
    {
        std::string_view token;
        if (doc_.raw_json_token().get(token) != simdjson::SUCCESS)
            return location();
        return token.data();
    }

    // Errors found before the walk carry no place; find it in the text.
    const char *stage1_error_place(simdjson::error_code err)
    {
        if (err == simdjson::UTF8_ERROR)
            return first_bad_utf8(text_, end_);
        if (err == simdjson::UNCLOSED_STRING || err == simdjson::UNESCAPED_CHARS)
            return string_fault(text_, end_, err == simdjson::UNESCAPED_CHARS);
        return err == simdjson::EMPTY ? end_ : text_;
    }

    // ------------------------------------------------------------ text

    // Positions arrive in document order: lines are counted once, forward.
    int line_of(const char *at)
    {
        for (const char *p = line_mark_; p < at; p++)  // short gaps: cheaper than memchr calls
            line_ += *p == '\n';
        line_mark_ = at;
        return line_;
    }

    // The string whose contents start at `raw`, decoded in place and
    // NUL-terminated over (or before) its closing quote.
    char *take_string(od::raw_json_string raw)
    {
        char *start = const_cast<char *>(raw.raw());
        char *p = start;
        bool escaped = false;
        for (; *p != '"'; p++) {
            if (*p == '\\') {
                escaped = true;
                p++;
            }
        }
        if (!escaped) {
            *p = '\0';
            return start;
        }
        scratch_.resize(p - start + simdjson::SIMDJSON_PADDING);
        auto *dst = reinterpret_cast<uint8_t *>(scratch_.data());
        std::string_view decoded;
        if (parser_.unescape(raw, dst).get(decoded) != simdjson::SUCCESS)
            fail_at("an invalid escape in a string", start - 1);
        if (decoded.find('\0') != std::string_view::npos)
            fail_at("a NUL character (\\u0000) in a string", start - 1);
        std::memcpy(start, decoded.data(), decoded.size());
        start[decoded.size()] = '\0';
        return start;
    }

    // A key made a definition name: each character that cannot be in a
    // name becomes "_", and a name that would read as a number gets a "_"
    // in front (written over the key's opening quote).
    char *name_of_key(char *key, const char *quote)
    {
        if (*key == '\0')
            fail_at("an empty member name", quote);
        char *out = key;
        for (const char *in = key; *in != '\0';) {
            if (tb_char_in_class(*in, TB_CLS_DEF_NAME)) {
                *out++ = *in++;
                continue;
            }
            *out++ = '_';
            while ((static_cast<unsigned char>(*++in) & 0xC0) == 0x80) {
            }
        }
        *out = '\0';
        if (is_digit(key[0]) || (key[0] == '-' && is_digit(key[1])))
            *--key = '_';
        option_strtransform(key, key);
        return key;
    }

    // The source spelling of a number, moved one byte back over the white
    // space or separator before it to make room for its NUL.
    char *take_number(od::value &val)
    {
        std::string_view token = val.raw_json_token();
        char *start = const_cast<char *>(token.data());
        size_t len = number_length(start);
        bool only_space_after = true;
        for (size_t i = len; i < token.size(); i++)
            only_space_after = only_space_after && tb_char_in_class(token[i], TB_CLS_WHITESPACE);
        if (len == 0 || !only_space_after)
            fail_at("an invalid number", start);
        std::memmove(start - 1, start, len);
        start[len - 1] = '\0';
        return start - 1;
    }

    // ------------------------------------------------------------ tree

    def_ent_t *new_entry(char *name, const char *at, int skipped)
    {
        def_ent_t *de = new_def_ent();
        de->de_name = name;
        de->de_index = NO_INDEX;
        de->de_file = ctx_->scx_fname;
        de->de_line = line_of(at);
        de = insert_ent(de);
        de->de_index += skipped;  // it is the last twin: still in order
        return de;
    }

    void set_text(def_ent_t *de, char *text)
    {
        de->de_val.dvu_text = text;
        de->de_type = VALTYP_TEXT;
        trace(de);
    }

    void trace(def_ent_t *de)
    {
        if (tracing(TRACE_EXPRESSIONS))
            print_ent(de);
    }

    void check_depth(int depth, const char *at)
    {
        if (depth > JSON_MAX_DEPTH)
            fail_at(aprf_str("objects and arrays nested more than %d deep", JSON_MAX_DEPTH), at);
    }

    void open_block(def_ent_t *de)
    {
        de->de_type = VALTYP_BLOCK;
        de->de_val.dvu_entry = nullptr;
        trace(de);
        push_open_block(de);
    }

    const char *token_start(od::value &val) { return val.raw_json_token().data(); }

    void add_members(od::object obj, int depth, bool top)
    {
        for (auto member : obj) {
            od::field field;
            if (auto err = std::move(member).get(field))
                fail(err);
            od::raw_json_string raw = field.key();
            const char *quote = raw.raw() - 1;
            char *key = take_string(raw);
            if (top && std::strcmp(key, json_template_member) == 0)
                take_template(field.value(), quote);
            else
                add_value(name_of_key(key, quote), quote, field.value(), depth, 0, false);
        }
    }

    void take_template(od::value val, const char *quote)
    {
        od::raw_json_string raw;
        if (val.get_raw_json_string().get(raw) != simdjson::SUCCESS)
            fail_at(aprf_str("the \"%s\" member is not a string", json_template_member), quote);
        char *name = take_string(raw);
        if (!template_seen_ && !opt_override_tpl_given())
            tpl_fname = name;
        template_seen_ = true;
    }

    void add_elements(char *name, od::array arr, int depth)
    {
        int skipped = 0;
        for (auto element : arr) {
            od::value val;
            if (auto err = std::move(element).get(val))
                fail(err);
            skipped = add_value(name, token_start(val), val, depth, skipped, true) ? 0 : skipped + 1;
        }
    }

    // The entry (or twins) for one value of a member or, `in_array`, an
    // array element after `skipped` nulls; false when it defines nothing.
    bool add_value(char *name, const char *at, od::value val, int depth, int skipped, bool in_array)
    {
        od::json_type type;
        if (auto err = val.type().get(type))
            fail(err);
        switch (type) {
        case od::json_type::object: {
            check_depth(depth + 1, at);
            od::object obj;
            if (auto err = val.get_object().get(obj))
                fail(err);
            open_block(new_entry(name, at, skipped));
            add_members(obj, depth + 1, false);
            close_open_block();
            return true;
        }
        case od::json_type::array: {
            check_depth(depth + 1, at);
            od::array arr;
            if (auto err = val.get_array().get(arr))
                fail(err);
            if (!in_array) {
                add_elements(name, arr, depth + 1);
                return true;
            }
            // An array in an array: a block holding its elements as twins
            // of the same name.
            open_block(new_entry(name, at, skipped));
            add_elements(name, arr, depth + 1);
            close_open_block();
            return true;
        }
        case od::json_type::string: {
            od::raw_json_string raw;
            if (auto err = val.get_raw_json_string().get(raw))
                fail(err);
            set_text(new_entry(name, at, skipped), take_string(raw));
            return true;
        }
        case od::json_type::number:
            set_text(new_entry(name, at, skipped), take_number(val));
            return true;
        case od::json_type::boolean: {
            bool truth = false;
            if (auto err = val.get_bool().get(truth))
                fail(err);
            set_text(new_entry(name, at, skipped), truth ? true_text : false_text);
            return true;
        }
        case od::json_type::null: {
            bool null = false;
            if (auto err = val.is_null().get(null))
                fail(err);
            if (!null)
                fail_at("an invalid literal", at);
            return false;
        }
        }
        fail_at("an invalid value", at);
    }

    scan_ctx_t *ctx_;
    char *text_;
    char *end_;
    od::parser parser_;
    od::document doc_;
    std::string scratch_;  // escaped strings are decoded here first
    const char *line_mark_;
    int line_ = 1;
    bool template_seen_ = false;
};

}  // namespace

bool json_input_wanted(const char *name)
{
    static const char suffix[] = ".json";
    size_t len = std::strlen(name);
    size_t suffix_len = sizeof suffix - 1;
    return opt_json() || (len >= suffix_len && strcasecmp(name + len - suffix_len, suffix) == 0);
}

void load_json_defs(scan_ctx_t *ctx, size_t len)
{
    json_reader reader(ctx, len);
    reader.read();
    if (tpl_fname == nullptr)
        tb_abend_at(aprf_str("%s Error:  no template for %s: name one with -T or a top-level \"%s\" member\n",
                             tb_prog_name(), ctx->scx_fname, json_template_member));
}
