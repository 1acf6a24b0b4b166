#pragma once
// Byte-string helpers over PCRE for code that checks and takes apart
// structured text: match a pattern printed from a format, take out a
// captured group, split at the matches, replace them, and quote a text so
// that it matches literally. Patterns use PCRE's extended syntax (blanks in
// them are ignored); options are letters: "i" caseless, "m" multi-line,
// "s" dot matches newline, "x" extended. Every failure is a negative result.
#include <cstddef>
#include <string>
#include <vector>

namespace coreplayer {

struct RegexMatch {
    int offsets[30] = {}; // 15 (start, end) pairs of the last match
    int count = 0;        // pairs the last successful match captured
};

// 0 for an empty subject or no match; -1 for a null subject, format or
// match, bad options, a pattern that does not compile or an engine error;
// else the number of captured pairs (also kept in `match`).
int regexMatchf(const char* subject, size_t length, const char* format, const char* options, RegexMatch* match, ...);
// Group `index` of the last match into `out` (its old bytes replaced): the
// length copied; -1 without a match or `out`, or for an empty group or one
// that took no part.
int regexGetCapture(const char* subject, const RegexMatch* match, int index, std::string* out);
// Appends the pieces between the matches (searching on from the end of the
// previous one) to `pieces`: the number of pieces in it, -1 on an error.
// An empty subject appends one empty piece. The pattern must not match the
// empty string.
int regexSplitf(const char* subject, size_t length, const char* format, const char* options,
                std::vector<std::string>* pieces, ...);
// The pieces joined by `replacement` into `out`: the number of
// replacements, -1 on an error. An empty subject empties `out` (0).
int regexReplacef(const char* subject, size_t length, const char* format, const char* options,
                  const char* replacement, size_t replacementLength, std::string* out, ...);
// A pattern matching `text` literally: control and high bytes as "\xHH",
// letters, digits and '_' as they are, anything else after a backslash.
// 1, or -1 for a null text or output.
int regexEscape(const char* text, size_t length, std::string* out);

} // namespace coreplayer
