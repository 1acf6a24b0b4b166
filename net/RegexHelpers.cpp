/*
 * Prints a PCRE pattern from a printf-style format, compiles it for a single call and frees it, so
 * calls share no state. Split and replace use one loop that cuts the subject at its matches;
 * replacing joins the pieces again. Matching leaves offsets with the caller, who must pass the
 * same subject to read a group.
 */
#include "net/RegexHelpers.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <pcre.h>

namespace coreplayer {

namespace {

// Null options mean none; one unknown letter fails the call before anything is compiled.
bool optionBits(const char* options, int& bits) {
    bits = 0;
    for (const char* p = options ? options : ""; *p; ++p) {
        switch (*p) {
        case 'i': bits |= PCRE_CASELESS; break;
        case 'm': bits |= PCRE_MULTILINE; break;
        case 's': bits |= PCRE_DOTALL; break;
        case 'x': bits |= PCRE_EXTENDED; break;
        default: return false;
        }
    }
    return true;
}

// The pattern printed from the format, compiled afresh; null on any failure.
pcre* compile(const char* format, const char* options, va_list args) {
    int bits;
    if (!format || !*format || !optionBits(options, bits))
        return nullptr;
    // Measuring uses up an argument list, so it runs on a copy and args stays fresh for the real
    // print.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0)
        return nullptr;
    std::string source(size_t(n), '\0');
    std::vsnprintf(source.data(), source.size() + 1, format, args);
    const char* error = nullptr;
    int offset = 0;
    return pcre_compile(source.c_str(), bits, &error, &offset, nullptr);
}

// Frees the pattern on each way out of a call; a copied object would free it twice.
struct Compiled {
    pcre* re;
    ~Compiled() {
        if (re)
            pcre_free(re);
    }
};

// The pieces of the subject between the matches; false on an error.
bool split(pcre* re, const char* subject, size_t length, std::vector<std::string>& out) {
    size_t from = 0;
    for (;;) {
        int ov[30];
        // Passing the whole subject with a start offset lets lookbehind and anchors see the bytes
        // before it.
        int rc = pcre_exec(re, nullptr, subject, int(length), int(from), 0, ov, 30);
        if (rc == PCRE_ERROR_NOMATCH)
            break;
        if (rc < 0)
            return false;
        if (ov[1] <= int(from) && ov[0] == ov[1])
            return false; // an empty match would never move on
        // Splitting "a,b" at "," matches 1 to 2: "a" is added, the search goes on from 2, and "b"
        // follows after the loop.
        out.emplace_back(subject + from, size_t(ov[0]) - from);
        from = size_t(ov[1]);
    }
    out.emplace_back(subject + from, length - from);
    return true;
}

// The pattern printed from the format, and the subject split at its matches.
bool splitf(const char* subject, size_t length, const char* format, const char* options, va_list args,
            std::vector<std::string>& out) {
    Compiled c{compile(format, options, args)};
    return c.re && split(c.re, subject, length, out);
}

} // namespace

int regexMatchf(const char* subject, size_t length, const char* format, const char* options, RegexMatch* match, ...) {
    if (length == 0)
        return 0;
    if (!subject || !match)
        return -1;
    va_list args;
    va_start(args, match);
    Compiled c{compile(format, options, args)};
    va_end(args);
    if (!c.re)
        return -1;
    int ov[30];
    int rc = pcre_exec(c.re, nullptr, subject, int(length), 0, 0, ov, 30);
    if (rc == PCRE_ERROR_NOMATCH || rc == 0)
        return 0;
    if (rc < 0)
        return -1;
    // Written only on success: after 0 or -1, match keeps what it held before.
    std::copy(ov, ov + 30, match->offsets);
    match->count = rc;
    return rc;
}

int regexGetCapture(const char* subject, const RegexMatch* match, int index, std::string* out) {
    if (!subject || !match || !out || match->count <= 0 || index < 0 || index >= match->count || index >= 15)
        return -1;
    int start = match->offsets[2 * index], end = match->offsets[2 * index + 1];
    // An unused group has offsets of -1. With offsets 0, 7, 4, 7, group 1 runs from 4 to 7, a
    // length of 3.
    if (start < 0 || end <= start)
        return -1;
    out->assign(subject + start, size_t(end - start));
    return end - start;
}

int regexSplitf(const char* subject, size_t length, const char* format, const char* options,
                std::vector<std::string>* pieces, ...) {
    if (!pieces)
        return -1;
    if (length == 0) {
        pieces->emplace_back();
        return int(pieces->size());
    }
    if (!subject)
        return -1;
    // Collected apart so that an error leaves the caller's pieces untouched; the result also
    // counts pieces already there.
    std::vector<std::string> found;
    va_list args;
    va_start(args, pieces);
    bool ok = splitf(subject, length, format, options, args, found);
    va_end(args);
    if (!ok)
        return -1;
    pieces->insert(pieces->end(), found.begin(), found.end());
    return int(pieces->size());
}

int regexReplacef(const char* subject, size_t length, const char* format, const char* options,
                  const char* replacement, size_t replacementLength, std::string* out, ...) {
    if (!out)
        return -1;
    if (length == 0) {
        out->clear();
        return 0;
    }
    if (!subject || (!replacement && replacementLength))
        return -1;
    std::vector<std::string> pieces;
    va_list args;
    va_start(args, out);
    bool ok = splitf(subject, length, format, options, args, pieces);
    va_end(args);
    if (!ok)
        return -1;
    // The replacement goes in byte for byte, with no group references. Three pieces take it twice,
    // hence the result of pieces less one.
    std::string joined;
    for (size_t i = 0; i < pieces.size(); i++) {
        if (i)
            joined.append(replacement, replacementLength);
        joined += pieces[i];
    }
    *out = std::move(joined);
    return int(pieces.size()) - 1;
}

// Pass the result as a %s argument, not as the format, where a quoted percent sign would still
// start a conversion. text must not point into out, which is emptied first.
int regexEscape(const char* text, size_t length, std::string* out) {
    if (!out || (!text && length))
        return -1;
    out->clear();
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < length; i++) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        // A null byte becomes \x00, so it does not cut the pattern short when that is compiled as
        // a C string.
        if (b < 32 || b >= 127) {
            *out += "\\x";
            *out += hex[b >> 4];
            *out += hex[b & 15];
        } else if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_') {
            *out += char(b);
        } else {
            *out += '\\';
            *out += char(b);
        }
    }
    return 1;
}

} // namespace coreplayer
