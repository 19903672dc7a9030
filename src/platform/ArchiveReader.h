#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// The compressed formats a file may hold, told by their magic bytes, never by the file's name.
enum class ArchiveFormat { None, Gzip, Xz, Bzip2, Zstd };

// How many bytes of a file's start ArchiveFormatOf needs to tell every format.
inline constexpr qint64 kArchiveMagicBytes = 10;

// The format whose magic bytes begin head (the first size bytes of a file), or None: gzip's
// 1F 8B 08, xz's FD 37 7A 58 5A 00, zstd's 28 B5 2F FD, and bzip2's "BZh1" to "BZh9" followed by
// a block's or the stream end's own magic (text may well start with "BZh"). Costs nothing.
ArchiveFormat ArchiveFormatOf(const char* head, qint64 size);

// The format's usual name ("gzip", "xz", "bzip2", "zstd"); empty for None.
const char* ArchiveFormatName(ArchiveFormat format);

// How an archive's stream ended.
enum class ArchiveEnd {
    Complete,      // every member ended where it should, followed by nothing (or by zeros)
    Truncated,     // the input ended inside a member
    Corrupt,       // bytes no decoder of the format accepts, a failed check, or other data after the end
    TooDemanding,  // a member asks for more memory than the decoder is allowed (a crafted header)
    ReadFailed,    // the input could not be read: see ErrorNumber
};

// Decompresses one archive, read from input, as a stream of plain bytes. Members that follow one
// another (gzip -c a >x; gzip -c b >>x, pigz, pbzip2, zstd frames, xz streams) are one text. Uses
// zlib, liblzma, libbz2 and libzstd; a decoder's memory is bounded (256 MiB for xz, zstd's
// default window limit), whatever the header asks for. Not thread-safe; any one thread.
class ArchiveReader {
public:
    // Reads up to count bytes into into: the count read, 0 at the input's end, or -1 with errno set.
    using Input = std::function<qint64(char* into, qint64 count)>;

    // format: anything but None.
    ArchiveReader(ArchiveFormat format, Input input);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Decompresses up to count bytes into into. Returns the bytes made (fewer than count only at
    // the end), or 0 once the stream has ended; End() then tells how. What was decoded before a
    // fault is returned first, so a damaged archive gives all that could be had.
    qint64 Read(char* into, qint64 count);
    // Complete until Read has returned 0 on a stream that ended otherwise.
    ArchiveEnd End() const { return end_; }
    // The errno of a failed read (ReadFailed), else 0.
    int ErrorNumber() const { return errorNumber_; }
    // Compressed bytes taken from the input so far, for progress.
    qint64 Consumed() const { return consumed_; }

    class Decoder;

private:
    // Refills the input buffer when it is used up; false at the input's end or on a read error.
    bool Refill();
    // After a member's end: another member follows (true), or the stream is over (false, end_ set).
    bool NextMember();
    void Fail(ArchiveEnd end, int errorNumber = 0);

    ArchiveFormat format_;
    Input input_;
    std::unique_ptr<Decoder> decoder_;
    std::unique_ptr<unsigned char[]> buffer_;
    qint64 bufferSize_;
    qint64 at_ = 0;    // the next unread byte of the buffer
    qint64 held_ = 0;  // bytes in the buffer
    bool inputEnded_ = false;
    bool finished_ = false;
    ArchiveEnd end_ = ArchiveEnd::Complete;
    int errorNumber_ = 0;
    qint64 consumed_ = 0;
};
