#pragma once

#include "FindQuery.h"
#include "TextCodec.h"
#include "Utf8Regex.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// A match inside a chunk: a byte of the chunk (searched in bytes) or a position in its decoded
// text.
struct RawMatch {
    qint64 position;
    qint64 length;
};

// How one chunk of whole characters is searched: in its bytes where the encoding and the needle
// allow (the needle's bytes, sixteen places at a time, or a regular expression over UTF-8), else
// in its decoded text. One per thread: it keeps the last chunk's decoded text and matches.
class ChunkSearch {
public:
    // Decides how matcher's query is searched in text of encoding; decodedOnly always decodes.
    // matcher must outlive it. hidesEscapes: the text is searched as shown, without its escape
    // sequences (a chunk that holds any is searched in its decoded text).
    ChunkSearch(const LineMatcher& matcher, DocumentEncoding encoding, bool decodedOnly, bool hidesEscapes = false);
    ~ChunkSearch();

    // Whether the last Scan matched bytes (positions are bytes of the chunk) rather than the
    // decoded text (positions are code units of Text()).
    bool ByBytes() const { return lastByBytes_; }
    const QString& Text() const { return text_; }

    // The matches in data[0, size) (whole characters from a character boundary), appended to
    // *into when given; returns how many. Adds the lines a regular expression gave up on to
    // *gaveUp. atEnd: data ends where the document does.
    qint64 Scan(const char* data, qint64 size, bool atEnd, std::vector<RawMatch>* into, qint64* gaveUp);

private:
    // Whether the needle's bytes are at p (size bytes readable there), without case for ASCII
    // letters when folding (a CP932 double-byte character always exactly).
    bool Same(const unsigned char* p) const;
    // The first place at or after from where the needle's bytes are, or -1.
    qint64 NextCandidate(const char* data, qint64 size, qint64 from) const;
    // Whether position starts a CP932 character, walking from the last known boundary.
    static bool AtBoundary(const char* data, qint64 position, qint64* boundary);
    // Whether data holds an ESC code unit (a byte, or a UTF-16 unit of either order).
    bool HoldsEscUnit(const char* data, qint64 size) const;

    const LineMatcher& matcher_;
    DocumentEncoding encoding_;
    bool hidesEscapes_ = false;
    bool byBytes_ = false;
    bool lastByBytes_ = false;
    bool fold_ = false;
    bool cp932_ = false;
    QByteArray needle_;
    QString text_;
    std::vector<LineMatch> lineMatches_;
    std::unique_ptr<Utf8Regex> regex_;
    std::vector<ByteMatch> byteMatches_;
};

// Neither a CP932 lead byte nor a trail byte: a character on its own, after which a character
// always begins.
bool Cp932Resyncs(unsigned char b);
