#pragma once

#include "OwnedDescriptor.h"

#include <QByteArray>
#include <QtGlobal>

#include <memory>

// Where a document's bytes are read from: the open file itself, so that no copy of the text is
// kept, or bytes in memory for tests and fuzzing. Reads are positioned and never move a shared
// offset, so any thread may read at any time.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads up to count bytes at offset into into. Returns the bytes read (fewer at the end of
    // the source), or -1 with errno set. Never interrupted by a signal.
    virtual qint64 ReadAt(qint64 offset, char* into, qint64 count) const = 0;
};

// An open file. Owns the descriptor: a file removed or renamed over stays readable through it.
class FileSource final : public ByteSource {
public:
    // Takes fd (open for reading).
    explicit FileSource(OwnedDescriptor fd) : fd_(std::move(fd)) {}

    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override;

private:
    OwnedDescriptor fd_;
};

// Bytes held in memory.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override;

private:
    QByteArray bytes_;
};
