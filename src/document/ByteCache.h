#pragma once

#include "ByteSource.h"
#include "Fingerprints.h"

#include <QByteArray>

#include <memory>
#include <vector>

// The few blocks of a document's file that the view reads now, each checked against the
// fingerprint it had when it was loaded, so the view never shows bytes that were not indexed.
// For one thread, the one that reads the document.
class ByteCache {
public:
    // Bytes [from, to) of the loaded part of source, or false when they cannot be read or no
    // longer match their fingerprints (the file changed under the document). into holds them
    // on success. Costs a read and a hash of each block not kept; 16 blocks are kept.
    bool Read(const ByteSource& source, const Fingerprints& fingerprints, const FingerprintTail& tail,
              qint64 loadedSize, qint64 from, qint64 to, QByteArray* into);
    // Forgets every block (the source or the tail changed).
    void Clear() { kept_.clear(); }

private:
    struct Kept {
        qint64 block;
        QByteArray bytes;
        quint64 used;
    };
    const QByteArray* Block(const ByteSource& source, const Fingerprints& fingerprints, const FingerprintTail& tail,
                            qint64 loadedSize, qint64 block);

    std::vector<Kept> kept_;
    quint64 clock_ = 0;
};
