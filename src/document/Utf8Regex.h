#pragma once

#include "BoundedRegex.h"
#include "FindQuery.h"

#include <memory>
#include <vector>

// A match found in UTF-8 bytes: where it begins, in bytes from the start of the text matched, and
// how long it is in UTF-16 code units (the unit of the view's offsets).
struct ByteMatch {
    qint64 byte = 0;
    qint64 units = 0;

    bool operator==(const ByteMatch&) const = default;
};

// A find query's regular expression matched on UTF-8 bytes as they are in the file, so that a
// large file is not decoded to UTF-16 only to be matched. It finds what LineMatcher::Scan finds in
// the same text decoded (the same PCRE2 options and rules: case-insensitive as asked, multiline,
// any of CR, LF and CR LF a line break, no match across one, empty matches not counted), in bytes
// that decode one to one: valid UTF-8 without NUL (which the view shows as U+2400), and under the
// same bounds (BoundedRegex.h), giving up on the same lines. For one thread at a time.
class Utf8Regex {
public:
    // The query's expression compiled for UTF-8 (with the JIT where the library has one), or none
    // when the query is no regular expression, does not compile, or could find otherwise in bytes
    // than in UTF-16: \C, which matches one code unit, is one byte here and half a character or a
    // whole one there.
    static std::unique_ptr<Utf8Regex> Compile(const FindQuery& query);
    ~Utf8Regex();
    Utf8Regex(const Utf8Regex&) = delete;
    Utf8Regex& operator=(const Utf8Regex&) = delete;

    // Whether size bytes at data may be matched as bytes: no NUL, and, when checkValid, valid
    // UTF-8 throughout (bytes known valid need not be looked at again). Costs a pass over the
    // bytes (a memchr alone without checkValid).
    static bool Matchable(const char* data, qint64 size, bool checkValid);

    // Appends every match in size bytes at data (whole lines or whole characters, Matchable) to
    // *into and returns how many there are (only the count when into is null). A line on which
    // the expression gave up keeps the matches found before it did and adds one to *gaveUp when
    // given. Costs the match itself and a count of the code units of each match.
    qint64 Scan(const char* data, qint64 size, std::vector<ByteMatch>* into, qint64* gaveUp = nullptr);

private:
    struct Compiled;
    explicit Utf8Regex(std::unique_ptr<Compiled> compiled);
    MatchEnd Match(const char* subject, qint64 size, qint64 from, qint64* start, qint64* end);

    std::unique_ptr<Compiled> compiled_;
};
