#pragma once

#include "ByteSource.h"
#include "DocumentBuilder.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

// Bytes made as they are read, never stored: zeros of NUL bytes, then tail, as `truncate -s`
// and an append make of a file. A document of gigabytes costs no disk and no memory, only the
// scan. Counts the bytes read, so a test can tell what a move in a long line cost without timing
// it.
class SyntheticSource final : public ByteSource {
public:
    SyntheticSource(qint64 zeros, QByteArray tail) : zeros_(zeros), tail_(std::move(tail)) {}

    qint64 Size() const { return zeros_ + tail_.size(); }
    qint64 BytesRead() const { return read_.load(); }
    void ResetCount() { read_ = 0; }

    qint64 ReadAt(qint64 offset, char* into, qint64 count) const override {
        const qint64 n = std::clamp<qint64>(Size() - offset, 0, count);
        const qint64 nul = std::clamp<qint64>(zeros_ - offset, 0, n);
        std::memset(into, 0, size_t(nul));
        if (n > nul) std::memcpy(into + nul, tail_.constData() + (offset + nul - zeros_), size_t(n - nul));
        read_ += n;
        return n;
    }

private:
    qint64 zeros_;
    QByteArray tail_;
    mutable std::atomic<qint64> read_{0};
};

// The document of source's bytes, indexed as a load indexes a file (a megabyte at a time).
inline std::shared_ptr<TextDocument> SyntheticDocument(const std::shared_ptr<SyntheticSource>& source) {
    DocumentBuilder builder(qint64(1) << 30, source);
    DocumentBuilder::Status status = builder.FeedFrom(*source, 0, source->Size());
    std::shared_ptr<TextDocument> document;
    if (status == DocumentBuilder::Status::Ok) document = builder.Finish(&status);
    source->ResetCount();
    return status == DocumentBuilder::Status::Ok ? document : nullptr;
}
