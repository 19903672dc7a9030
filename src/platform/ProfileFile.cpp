#include "ProfileFile.h"

#include "Codecs.h"
#include "IntegerText.h"
#include "OwnedDescriptor.h"
#include "PathCodec.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr char Utf8Bom[] = "\xEF\xBB\xBF";

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin])) ++begin;
    while (end > begin && IsBlank(s[end - 1])) --end;
    return s.mid(begin, end - begin);
}

QString FoldName(QStringView name) {
    return TrimBlanks(name).toString().toCaseFolded();
}

enum class LineKind { Nothing, Header, Key };

// What a line is, and the name it carries (section or key, blanks trimmed) when it has one.
LineKind Classify(QStringView text, QStringView* name) {
    const QStringView t = TrimBlanks(text);
    if (t.isEmpty() || t[0] == u';') return LineKind::Nothing;
    if (t[0] == u'[') {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            *name = TrimBlanks(t.mid(1, close - 1));
            return LineKind::Header;
        }
    }
    const qsizetype equals = t.indexOf(u'=');
    if (equals <= 0) return LineKind::Nothing;
    *name = TrimBlanks(t.left(equals));
    return name->isEmpty() ? LineKind::Nothing : LineKind::Key;
}

// One pair of equal enclosing quotes off, as the profile functions drop them.
QStringView DropQuotes(QStringView value) {
    if (value.size() >= 2 && (value[0] == u'"' || value[0] == u'\'') && value.back() == value[0])
        return value.mid(1, value.size() - 2);
    return value;
}

QStringView CutToLength(QStringView value, qsizetype limit) {
    if (value.size() <= limit) return value;
    qsizetype length = limit;
    if (value[length - 1].isHighSurrogate()) --length;
    return value.left(length);
}

// Line breaks inside a written name or value would split its line and could open a section.
QString WithoutBreaks(const QString& text) {
    QString clean = text;
    clean.replace(u'\r', u' ');
    clean.replace(u'\n', u' ');
    return clean;
}

QString DecodeProfileBytes(const QByteArray& bytes) {
    // Only the first mark is dropped, so a text that itself begins with U+FEFF keeps it.
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // After the mark the bytes are UTF-8 in which a path's bytes that are not UTF-8 are kept as
    // they are (see ToBytes); PathFromBytes reads both without loss.
    if (bytes.startsWith(Utf8Bom)) return PathFromBytes(bytes.sliced(3));
    QString text = utf8(bytes);
    if (!utf8.hasError()) return text;
    // Without a CP932 converter the UTF-8 reading with replacement characters is the best left.
    QStringDecoder cp932 = Cp932Decoder();
    return cp932.isValid() ? cp932(bytes) : text;
}

QByteArray ReadCapped(const QByteArray& path, qsizetype cap) {
    // O_NONBLOCK keeps a FIFO from holding the open until a writer comes; fstat then refuses it.
    const OwnedDescriptor fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.IsOpen()) return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(qsizetype(std::min<off_t>(std::max<off_t>(st.st_size, 0), cap)));
        qsizetype filled = 0;
        for (;;) {
            if (filled == bytes.size()) {
                if (bytes.size() >= cap) break;
                // The file grew, or its size was not told: read on in steps.
                bytes.resize(std::min<qsizetype>(cap, bytes.size() + 64 * 1024));
            }
            const ssize_t got = RetryOnInterrupt(
                [&] { return ::read(fd.Get(), bytes.data() + filled, size_t(bytes.size() - filled)); });
            if (got <= 0) break;
            filled += got;
        }
        bytes.truncate(filled);
    }
    return bytes;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put =
            RetryOnInterrupt([&] { return ::write(fd, bytes.constData() + done, size_t(bytes.size() - done)); });
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) return QByteArrayLiteral(".");
    if (slash == 0) return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray NameOf(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

// Whether name is one of the temporary files ReplaceFile writes beside a file named base:
// base, ".", one to eight lowercase hexadecimal digits, "~".
bool IsTemporaryName(const QByteArray& name, const QByteArray& base) {
    if (!name.startsWith(base + '.') || !name.endsWith('~')) return false;
    const QByteArray digits = name.mid(base.size() + 1, name.size() - base.size() - 2);
    if (digits.isEmpty() || digits.size() > 8) return false;
    for (const char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// Removes the temporary files that saves of target killed between writing and renaming have left
// in its folder. A save in progress holds a lock on its file, and one that has not taken it yet
// has just created the file, so only a file unlocked and untouched for StaleTemporaryAge goes.
// Nothing else of the folder is touched, and a failure leaves the file where it is.
void RemoveStaleTemporaries(const QByteArray& target) {
    const OwnedDescriptor folder(::open(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.IsOpen()) return;
    // The stream owns a descriptor of its own, so the folder's stays valid for the calls below.
    DIR* stream = ::fdopendir(::dup(folder.Get()));
    if (!stream) return;
    const QByteArray base = NameOf(target);
    QList<QByteArray> candidates;
    while (const dirent* entry = ::readdir(stream)) {
        const QByteArray name(entry->d_name);
        if (IsTemporaryName(name, base)) candidates.append(name);
    }
    ::closedir(stream);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    for (const QByteArray& name : candidates) {
        // O_NOFOLLOW: a link of that name is no file of ours; O_NONBLOCK: nor is a FIFO, never
        // waited on.
        const OwnedDescriptor fd(
            ::openat(folder.Get(), name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd.IsOpen()) continue;
        struct stat st {};
        if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtim.tv_sec < ProfileFile::StaleTemporaryAge) continue;
        // Shared, so an open for reading can take it where locks go through the server (NFS).
        if (::flock(fd.Get(), LOCK_SH | LOCK_NB) != 0) continue;
        // The name may have been renamed over since it was opened; only the file locked goes.
        struct stat named {};
        if (::fstatat(folder.Get(), name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
            named.st_ino != st.st_ino) {
            continue;
        }
        ::unlinkat(folder.Get(), name.constData(), 0);
    }
}

// Writes bytes to a fresh file beside target and renames it over target; false on any failure,
// with nothing left behind but the untouched target.
bool ReplaceFile(QByteArray target, const QByteArray& bytes) {
    struct stat old {};
    if (::lstat(target.constData(), &old) == 0 && S_ISLNK(old.st_mode)) {
        if (char* resolved = ::realpath(target.constData(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    const bool existed = ::stat(target.constData(), &old) == 0;
    // A read-only file refuses the write, as the original platform's did, even though the rename
    // below would get past it.
    if (existed && ::access(target.constData(), W_OK) != 0) return false;
    // First, so the space they hold is free for this save.
    RemoveStaleTemporaries(target);

    QByteArray temporary;
    OwnedDescriptor fd;
    for (int attempt = 0; attempt < 100 && !fd.IsOpen(); ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 16) + '~';
        fd = OwnedDescriptor(::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.IsOpen() && errno != EEXIST) return false;
    }
    if (!fd.IsOpen()) return false;
    // Held until the file is closed: another window's save leaves a file in progress alone. A
    // file system without locks leaves it to the file's age.
    (void)::flock(fd.Get(), LOCK_EX | LOCK_NB);

    bool ok = WriteAll(fd.Get(), bytes);
    if (ok && existed) {
        ok = ::fchmod(fd.Get(), old.st_mode & 07777) == 0;
        // Only root can give the file back to its owner; for anyone else it is theirs already.
        if (ok) (void)!::fchown(fd.Get(), old.st_uid, old.st_gid);
    }
    ok = ok && ::fsync(fd.Get()) == 0;
    ok = fd.Close() && ok;
    ok = ok && ::rename(temporary.constData(), target.constData()) == 0;
    if (!ok) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself is durable only once the folder is flushed; the file is whole either way.
    const OwnedDescriptor folder(::open(FolderOf(target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.IsOpen()) ::fsync(folder.Get());
    return true;
}

}  // namespace

ProfileFile ProfileFile::FromBytes(const QByteArray& bytes) {
    ProfileFile document;
    document.source_ = DecodeProfileBytes(bytes);
    const QChar* text = document.source_.constData();
    const qsizetype size = document.source_.size();
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        document.AddParsedLine(lineStart, i - lineStart);
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n') ++i;
        lineStart = i + 1;
    }
    if (lineStart < size) document.AddParsedLine(lineStart, size - lineStart);
    return document;
}

ProfileFile ProfileFile::Load(const QString& path) {
    return FromBytes(ReadCapped(PathToBytes(path), MaxFileBytes));
}

void ProfileFile::AddParsedLine(qsizetype start, qsizetype length) {
    const Line line{start, length};
    QStringView name;
    const LineKind kind = Classify(LineText(line), &name);
    if (kind == LineKind::Header) {
        const QString folded = FoldName(name);
        if (!sectionIndex_.contains(folded)) sectionIndex_.insert(folded, qsizetype(sections_.size()));
        sections_.push_back(Section{line, {}, {}, -1});
        return;
    }
    if (sections_.empty()) {
        preamble_.push_back(line);
        return;
    }
    Section& section = sections_.back();
    section.lines.push_back(line);
    if (kind == LineKind::Key) {
        const qsizetype index = qsizetype(section.lines.size()) - 1;
        const QString folded = FoldName(name);
        if (!section.keys.contains(folded)) section.keys.insert(folded, index);
        section.lastKey = index;
    }
}

QStringView ProfileFile::LineText(const Line& line) const {
    if (line.start < 0) return rewritten_.at(-line.start - 1);
    return QStringView(source_).mid(line.start, line.length);
}

ProfileFile::Line ProfileFile::NewLine(const QString& text) {
    rewritten_.append(text);
    return Line{-rewritten_.size(), text.size()};
}

void ProfileFile::RewriteLine(Line& line, const QString& text) {
    if (line.start < 0) {
        rewritten_[-line.start - 1] = text;
        line.length = text.size();
    } else {
        line = NewLine(text);
    }
}

QString ProfileFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const {
    const auto found = sectionIndex_.constFind(FoldName(section));
    if (found == sectionIndex_.constEnd()) return defaultValue;
    const Section& s = sections_[size_t(*found)];
    const auto keyLine = s.keys.constFind(FoldName(key));
    if (keyLine == s.keys.constEnd()) return defaultValue;
    const QStringView text = LineText(s.lines[size_t(*keyLine)]);
    const QStringView value = DropQuotes(TrimBlanks(text.mid(text.indexOf(u'=') + 1)));
    return CutToLength(value, MaxValueLength).toString();
}

int ProfileFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    return ProfileTextToInt(ReadString(section, key, QString()), defaultValue);
}

bool ProfileFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ProfileFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QString cleanSection = WithoutBreaks(section);
    const QString cleanKey = WithoutBreaks(key);
    const QString cleanValue = WithoutBreaks(value);
    const QString foldedKey = FoldName(cleanKey);
    if (foldedKey.isEmpty()) return;

    const QString foldedSection = FoldName(cleanSection);
    const auto found = sectionIndex_.constFind(foldedSection);
    if (found == sectionIndex_.constEnd()) {
        Section added{NewLine(u'[' + cleanSection + u']'), {}, {}, 0};
        added.lines.push_back(NewLine(cleanKey + u'=' + cleanValue));
        added.keys.insert(foldedKey, 0);
        sectionIndex_.insert(foldedSection, qsizetype(sections_.size()));
        sections_.push_back(std::move(added));
        return;
    }
    Section& s = sections_[size_t(*found)];
    const auto keyLine = s.keys.constFind(foldedKey);
    if (keyLine != s.keys.constEnd()) {
        Line& line = s.lines[size_t(*keyLine)];
        const QStringView text = LineText(line);
        const QString storedName = TrimBlanks(text.left(text.indexOf(u'='))).toString();
        RewriteLine(line, storedName + u'=' + cleanValue);
        return;
    }
    // No key line lies after lastKey, so inserting there moves no index the key table holds.
    const qsizetype at = s.lastKey + 1;
    s.lines.insert(s.lines.begin() + at, NewLine(cleanKey + u'=' + cleanValue));
    s.keys.insert(foldedKey, at);
    s.lastKey = at;
}

void ProfileFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

void ProfileFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteInteger(section, key, value ? 1 : 0);
}

QByteArray ProfileFile::ToBytes() const {
    qsizetype lineCount = qsizetype(preamble_.size() + sections_.size());
    for (const Section& s : sections_) lineCount += qsizetype(s.lines.size());
    QString text;
    text.reserve(source_.size() + lineCount * 2 + 256);
    const auto put = [&](const Line& line) {
        text.append(LineText(line));
        text.append(u"\r\n");
    };
    for (const Line& line : preamble_) put(line);
    for (const Section& s : sections_) {
        put(s.header);
        for (const Line& line : s.lines) put(line);
    }
    // A path's bytes that are not UTF-8 are written as they are, and the mark tells the reader
    // that the file is UTF-8 all the same, not CP932. A first line beginning with U+FEFF needs
    // the mark too, or the reader would take it for one.
    const QByteArray utf8 = text.toUtf8();
    QByteArray raw = PathToBytes(text);
    if (raw != utf8 || text.startsWith(QChar(0xFEFF))) return Utf8Bom + raw;
    return utf8;
}

bool ProfileFile::Save(const QString& path) const {
    return !path.isEmpty() && ReplaceFile(PathToBytes(path), ToBytes());
}
