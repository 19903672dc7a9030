#pragma once

#include "ArchiveReader.h"
#include "ChunkPipeline.h"
#include "DocumentLimit.h"
#include "TextDocument.h"

#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

// How a file's bytes relate to the document loaded from it last.
enum class LoadKind {
    Unchanged,  // the same bytes: nothing to show anew
    Appended,   // the old bytes followed by new ones: the old document, grown
    Replaced,   // anything else, or nothing loaded before: a new document
    Missing,    // the file is not there (removed or renamed away before it was opened)
    Failed,     // the file could not be opened or read, or is too large: see the error
};

// What one read of a file found.
struct DocumentRead {
    LoadKind kind = LoadKind::Failed;
    // Unchanged, Appended: the base document; Replaced: a new one; Failed: null.
    std::shared_ptr<TextDocument> document;
    // Appended: the new part, to be made visible by document->CommitGrowth on the reading thread.
    std::optional<DocumentGrowth> growth;
    // Failed: the message for the user, and the errno behind it (0 when there is none); Missing:
    // the same for the log, as the caller decides whether a missing file is an error.
    QString error;
    int errorNumber = 0;
    // The read stopped because options.cancelled said so; nothing else is set.
    bool cancelled = false;
    // With options.tellArchives: the file's first bytes are an archive's, so nothing of it was
    // indexed (kind Unchanged, the base document as it was).
    ArchiveFormat archive = ArchiveFormat::None;
};

struct DocumentReadOptions {
    qint64 limit = DocumentLimit();
    // The encoding the user chose; nullopt detects it. A base read otherwise is read anew.
    std::optional<DocumentEncoding> encoding;
    // Escape sequences are hidden (TextDocument::HidesEscapes). A base read otherwise is read anew.
    bool hideEscapes = false;
    // Polled between chunks; true stops the read.
    std::function<bool()> cancelled;
    // Told the bytes read so far and the size the file had when opened, between chunks.
    std::function<void(qint64 done, qint64 total)> progress;
    // A same-size compare trusts the blocks before the one that holds this byte (the first block
    // is compared all the same): a second look after a load that read only from here on.
    qint64 compareFrom = 0;
    // How a large read is split to be indexed on several threads.
    IndexSplit split;
    // A file whose first bytes are an archive's (ArchiveFormatOf) is not indexed but told
    // (DocumentRead::archive), so that the one look at them is made on the reading thread.
    bool tellArchives = false;
};

// Reads the file at path (opened without blocking and without letting a descriptor leak to child
// processes; only regular files) and compares it with base, the document loaded from it last (may
// be null), keeping the file open as the new document's storage (a file that says it is empty,
// as procfs files do, is read to its end at once and its bytes are kept instead, up to 64 MiB):
// - a grown file whose first and last loaded blocks still match base's fingerprints is indexed
//   only past the old end, into base's own storage past what its readers see (Appended);
// - a file of the same size is compared block by block with base's fingerprints (Unchanged when
//   all match; otherwise only what follows the first changed block is indexed again);
// - anything else is indexed anew (Replaced).
// Bytes pass through one reused set of buffers; on a large file helper threads read and scan ranges
// of it while this one stitches them (options.split). Runs on any thread, but only one read at a
// time may be given the same base. Never throws, on any thread: failures come back as Failed with "<path>: <reason>" texts, "文字列の
// 大きさがメモの制限を越えました" for a file whose index passes options.limit or memory that could
// not be had. Costs a read of what is new (of the whole file for a same-size compare or a new
// index) and an index pass over what is new.
DocumentRead ReadDocumentFile(const QString& path, const std::shared_ptr<TextDocument>& base,
                              const DocumentReadOptions& options = {});

// ReadDocumentFile's compare and index of a file already open as source, size bytes long as its
// stat says (tests give sources of their own, one that fails, say). Never throws.
DocumentRead ReadDocumentSource(const QString& path, std::shared_ptr<const ByteSource> source, qint64 size,
                                const std::shared_ptr<TextDocument>& base, const DocumentReadOptions& options = {});

// ReadDocumentFile on the calling thread with the growth committed at once: for callers that
// read the document on the same thread.
DocumentRead LoadDocumentFileNow(const QString& path, const std::shared_ptr<TextDocument>& base,
                                 const DocumentReadOptions& options = {});

// The Failed read for error, thrown while path was read: its text for the user ("<path>: <what>",
// or the too-large text for memory that could not be had).
DocumentRead ReadFailure(const QString& path, const std::exception_ptr& error);

// The error text for a path that names no regular file.
QString NotRegularFileText(const QString& path);
