#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

// An INI-style settings document held in memory, with the reading and writing rules of the
// Windows profile functions the settings were designed around: sections in square brackets,
// "key=value" lines, names compared without regard to case, the first of two equal sections or
// keys being the one read and written. Every line that no write touches keeps its text and place,
// so comments, unknown keys and blank lines survive a save. Not safe for concurrent use; copies
// are independent.
//
// Line kinds: a line whose text (blanks at both ends ignored) begins with "[" and holds a "]"
// opens a section named by the text between them, blanks trimmed; a line beginning with ";" is a
// comment; any other line with an "=" and a non-empty name before it holds a value. Every other
// line holds nothing. Lines before the first section belong to none.
class ProfileFile {
public:
    // The most characters ReadString returns, as the profile functions' buffer allowed.
    static constexpr qsizetype MaxValueLength = 2047;
    // Load reads no more than this from a file; bytes past it are treated as absent.
    static constexpr qsizetype MaxFileBytes = 16 * 1024 * 1024;
    // Seconds since its last write after which Save takes a temporary file of its own that no
    // save holds for one a killed save left behind.
    static constexpr long StaleTemporaryAge = 60;

    // An empty document.
    ProfileFile() = default;

    // The document the bytes spell: UTF-8 after a UTF-8 byte order mark (with bytes that are not
    // UTF-8, a path's as ToBytes writes them, kept as PathFromBytes keeps them), else UTF-8 when
    // the bytes are valid UTF-8, else CP932. Lines end at CR LF, LF or CR. Never throws; touches no
    // global state. Linear in the size of bytes.
    static ProfileFile FromBytes(const QByteArray& bytes);

    // The document in the file at path; an empty document when the file is missing, unreadable
    // or not a regular file (a FIFO or a device is never waited on). Reads at most MaxFileBytes.
    // Never throws.
    static ProfileFile Load(const QString& path);

    // The value of key in section: the text after the first "=", blanks (spaces, tabs) at both
    // ends removed, then one pair of equal enclosing quotes (" or ') removed, then cut to
    // MaxValueLength characters (never inside a surrogate pair). defaultValue when the section or
    // key is missing. Constant time for the look-up, linear in the value's length.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // ReadString's value by ProfileTextToInt: "0x1F4" and "$1F4" are hexadecimal; a missing key
    // or a value that is not a number gives defaultValue.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;

    // ReadInteger with defaultValue as 1 or 0; any non-zero value is true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Sets key in section to value, written unchanged as "Key=value" ("Key=" when empty). An
    // existing key's line is rewritten in place, keeping the stored spelling of its name; a new
    // key goes right after the last key line of its section (right after the header when it has
    // none), so comments and blank lines that follow the section's keys stay after them; a new
    // section goes at the end of the document as "[section]" and the key line. CR and LF in
    // section, key or value are written as spaces, so no value can open a line of its own. An
    // empty key does nothing; names holding "=" (keys) or "]" (sections) are not supported.
    // Linear in the section's line count at worst.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // WriteString with value as signed decimal text.
    void WriteInteger(const QString& section, const QString& key, int value);

    // WriteString with "1" for true and "0" for false.
    void WriteBool(const QString& section, const QString& key, bool value);

    // The document as UTF-8, every line ended by CR LF. A path's bytes that are not UTF-8 are
    // written as they are, behind a UTF-8 byte order mark that tells FromBytes the file is UTF-8
    // all the same. Linear in the document's size.
    QByteArray ToBytes() const;

    // Replaces the file at path with ToBytes() atomically: the bytes go to a new file in the same
    // folder, are flushed to disk and renamed over path, so a failed save leaves the previous file
    // whole. A symbolic link at path is followed and its target replaced; an existing file keeps
    // its mode and owner. A read-only file is refused like a refused write. The folder is not
    // created (see EnsureFolderFor). Returns false on any failure (an empty path included).
    // The temporary file is named path.XXXXXXXX~ (hexadecimal digits) and locked while it is
    // written; the ones that earlier saves killed before their rename left beside path (unlocked
    // and unwritten for StaleTemporaryAge seconds) are removed first, and nothing else.
    [[nodiscard]] bool Save(const QString& path) const;

private:
    // A line's text: source_.mid(start, length) when start >= 0, else rewritten_[-start - 1].
    struct Line {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    struct Section {
        Line header;
        std::vector<Line> lines;
        // Case-folded key name to the index in lines of its first key line.
        QHash<QString, qsizetype> keys;
        // Index in lines of the last key line; -1 when there is none.
        qsizetype lastKey = -1;
    };

    QStringView LineText(const Line& line) const;
    Line NewLine(const QString& text);
    void RewriteLine(Line& line, const QString& text);
    void AddParsedLine(qsizetype start, qsizetype length);

    // The decoded file, never changed: lines that no write touched are views into it.
    QString source_;
    QStringList rewritten_;
    std::vector<Line> preamble_;
    std::vector<Section> sections_;
    // Case-folded section name to the index in sections_ of the first section of that name.
    QHash<QString, qsizetype> sectionIndex_;
};
