#include "core/settings/IniFile.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/base/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

// The parsed file, named outside this file only so that a pinned IniFile can hold one.
namespace ini_detail {

enum class Encoding { Utf8, Utf8Bom, Utf16Le };

// One physical line of the file: its raw bytes (with the line end) and its decoded text.
struct Line {
    QByteArray raw;
    QString text;
};

struct ParsedFile {
    Encoding encoding = Encoding::Utf8;
    QByteArray eol = "\n";
    std::vector<Line> lines;
    bool existed = false;
    FileFault unreadable;  // why the file that exists was not read (too large): it is never rewritten
    // For lookups, by case-folded names: where each section's first occurrence lies (its
    // header line and the line after its last), and the values of its keys (the first key of a
    // name), gathered at the first lookup in the section: a process reads a few sections of many.
    struct Span {
        qsizetype header = 0, end = 0;
    };
    QHash<QString, Span> sections;
    struct GatheredValues {
        QMutex mutex;
        QHash<QString, QHash<QString, QString>> bySection;
        GatheredValues() = default;
        GatheredValues(const GatheredValues&) {}  // a copy (to be changed) gathers its own
        GatheredValues& operator=(const GatheredValues&) { return *this; }
    };
    mutable GatheredValues values;
};

}  // namespace ini_detail

using ini_detail::Encoding;
using ini_detail::Line;
using ini_detail::ParsedFile;

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f'; }

QStringView trimmed(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.mid(b, e - b);
}

// The text of one line, without its line end.
QString decodeLine(const char* raw, qsizetype size, Encoding enc)
{
    if (enc == Encoding::Utf16Le) {
        QString s(size / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(char16_t(uchar(raw[2 * i]) | (uchar(raw[2 * i + 1]) << 8)));
        while (!s.isEmpty() && (s.back() == u'\n' || s.back() == u'\r')) s.chop(1);
        return s;
    }
    while (size > 0 && (raw[size - 1] == '\n' || raw[size - 1] == '\r')) --size;
    return QString::fromUtf8(raw, size);
}

QByteArray encodeText(const QString& text, Encoding enc)
{
    if (enc == Encoding::Utf16Le) {
        QByteArray out;
        out.reserve(text.size() * 2);
        for (QChar c : text) {
            out.append(char(c.unicode() & 0xFF));
            out.append(char(c.unicode() >> 8));
        }
        return out;
    }
    return text.toUtf8();
}

// What tells one version of a file from another: a write by this program replaces the file (a
// new inode); an edit by another program changes its size or modification time.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
    struct timespec changed = {};

    bool operator==(const FileStamp& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

std::optional<FileStamp> stampOf(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

void indexValues(ParsedFile& f);

ParsedFile readAndParse(const QString& path)
{
    ParsedFile f;
    if (!QFileInfo::exists(path)) return f;
    QByteArray data;
    FileFault fault;
    if (!readBoundedFile(path, IniFile::kLargestFile, data, &fault)) {
        // Unreadable reads as missing; a file that is there but too large (or not a file) is also
        // never replaced.
        if (fault.kind == FileFault::TooLarge || fault.kind == FileFault::NotRegular) {
            f.existed = true;
            f.unreadable = fault;
        }
        return f;
    }
    f.existed = true;

    qsizetype pos = 0;
    QByteArray bom;
    if (data.startsWith("\xFF\xFE")) {
        f.encoding = Encoding::Utf16Le;
        bom = data.left(2);
        pos = 2;
    } else if (data.startsWith("\xEF\xBB\xBF")) {
        f.encoding = Encoding::Utf8Bom;
        bom = data.left(3);
        pos = 3;
    }

    // Split into lines at LF, keeping the terminators in the raw bytes. The byte-order mark
    // travels with the first line so that rewriting the lines rewrites the file exactly.
    const char* bytes = data.constData();
    const qsizetype size = data.size();
    const qsizetype unit = f.encoding == Encoding::Utf16Le ? 2 : 1;
    auto addLine = [&](qsizetype start, qsizetype end) {
        f.lines.push_back({QByteArray(bytes + start, end - start), decodeLine(bytes + start, end - start, f.encoding)});
    };
    bool eolKnown = false;
    qsizetype start = pos;
    for (qsizetype i = pos; i + unit <= size; i += unit) {
        if (unit == 1) {
            const void* lf = std::memchr(bytes + i, '\n', size_t(size - i));
            if (!lf) break;
            i = static_cast<const char*>(lf) - bytes;
        } else if (bytes[i] != '\n' || bytes[i + 1] != '\0') {
            continue;
        }
        const qsizetype end = i + unit;
        if (!eolKnown) {
            const bool cr = i - unit >= start &&
                            (unit == 1 ? bytes[i - 1] == '\r' : (bytes[i - 2] == '\r' && bytes[i - 1] == '\0'));
            f.eol = cr ? QByteArray("\r\n") : QByteArray("\n");
            eolKnown = true;
        }
        addLine(start, end);
        start = end;
    }
    if (start < size) addLine(start, size);
    if (!bom.isEmpty()) {
        if (f.lines.empty()) f.lines.push_back({QByteArray(), QString()});
        f.lines.front().raw.prepend(bom);
    }
    indexValues(f);
    return f;
}

// The parsed files, kept while they stay as they were: every lookup sees the file's current
// contents, but an unchanged file is not read and parsed again.
struct ParseCache {
    QMutex mutex;
    QHash<QString, std::pair<FileStamp, std::shared_ptr<const ParsedFile>>> files;
};

ParseCache& cache()
{
    static ParseCache cache;
    return cache;
}

void remember(const QString& path, const FileStamp& stamp, std::shared_ptr<const ParsedFile> parsed)
{
    QMutexLocker lock(&cache().mutex);
    cache().files.insert(path, {stamp, std::move(parsed)});
}

std::shared_ptr<const ParsedFile> parse(const QString& path)
{
    const std::optional<FileStamp> before = stampOf(path);
    if (!before) return std::make_shared<const ParsedFile>();
    {
        QMutexLocker lock(&cache().mutex);
        const auto it = cache().files.constFind(path);
        if (it != cache().files.constEnd() && it->first == *before) return it->second;
    }
    auto parsed = std::make_shared<const ParsedFile>(readAndParse(path));
    // A file that changed while it was read is not kept: the next lookup reads it again. Nor is
    // one another program changed a moment ago: file times are coarse, and a second change within
    // the same tick that keeps the size would not show in the stamp.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ageMs = (qint64(now.tv_sec) - before->modified.tv_sec) * 1000 +
                         (qint64(now.tv_nsec) - before->modified.tv_nsec) / 1000000;
    if (stampOf(path) == before && ageMs > 100) remember(path, *before, parsed);
    return parsed;
}

// What one line means for lookups: names and value are parts of the line's text.
struct LineMeaning {
    enum Kind { Other, Section, Entry } kind = Other;
    QStringView name;   // section or key name
    QStringView value;  // entry value, trimmed
};

LineMeaning classify(QStringView text)
{
    LineMeaning m;
    const QStringView t = trimmed(text);
    if (t.isEmpty() || t.front() == u';') return m;
    if (t.front() == u'[') {
        const qsizetype close = t.lastIndexOf(u']');
        if (close > 0) {
            m.kind = LineMeaning::Section;
            m.name = trimmed(t.mid(1, close - 1));
        }
        return m;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq < 0) return m;
    m.kind = LineMeaning::Entry;
    m.name = trimmed(t.left(eq));
    m.value = trimmed(t.mid(eq + 1));
    return m;
}

bool sameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

struct Location {
    qsizetype sectionLine = -1;  // the header of the first matching section
    qsizetype keyLine = -1;      // the first matching key inside it
    qsizetype lastContent = -1;  // the last non-blank line of that section
    QString keyAsWritten;
    QString value;
};

Location locate(const ParsedFile& f, const QString& section, const QString& key)
{
    Location loc;
    bool inSection = false;
    for (qsizetype i = 0; i < qsizetype(f.lines.size()); ++i) {
        const LineMeaning m = classify(f.lines[i].text);
        if (m.kind == LineMeaning::Section) {
            if (inSection) break;  // the first matching section ends here
            if (sameName(m.name, section)) {
                inSection = true;
                loc.sectionLine = i;
                loc.lastContent = i;
            }
            continue;
        }
        if (!inSection) continue;
        if (!trimmed(f.lines[i].text).isEmpty()) loc.lastContent = i;
        if (m.kind == LineMeaning::Entry && loc.keyLine < 0 && sameName(m.name, key)) {
            loc.keyLine = i;
            loc.keyAsWritten = m.name.toString();
            loc.value = m.value.toString();
        }
    }
    return loc;
}

void indexValues(ParsedFile& f)
{
    ParsedFile::Span* current = nullptr;
    for (qsizetype i = 0; i < qsizetype(f.lines.size()); ++i) {
        const LineMeaning m = classify(f.lines[i].text);
        if (m.kind != LineMeaning::Section) continue;
        if (current) current->end = i;
        const QString name = m.name.toString().toCaseFolded();
        current = f.sections.contains(name) ? nullptr : &f.sections[name];  // the first one counts
        if (current) current->header = current->end = i;
    }
    if (current) current->end = qsizetype(f.lines.size());
}

// The value of a key of a section, its keys' values gathered at the first lookup in it.
std::optional<QString> gatheredValue(const ParsedFile& f, const QString& section, const ParsedFile::Span& span,
                                     const QString& key)
{
    QMutexLocker lock(&f.values.mutex);
    auto it = f.values.bySection.find(section);
    if (it == f.values.bySection.end()) {
        QHash<QString, QString> values;
        for (qsizetype i = span.header + 1; i < span.end; ++i) {
            const LineMeaning m = classify(f.lines[i].text);
            if (m.kind != LineMeaning::Entry) continue;
            const QString name = m.name.toString().toCaseFolded();
            if (!values.contains(name)) values.insert(name, m.value.toString());  // the first one counts
        }
        it = f.values.bySection.insert(section, std::move(values));
    }
    const auto k = it->constFind(key);
    if (k == it->constEnd()) return std::nullopt;
    return *k;
}

std::optional<QString> lookup(const ParsedFile& f, const QString& section, const QString& key)
{
    if (!f.existed) return std::nullopt;
    const QString name = section.toCaseFolded();
    const auto s = f.sections.constFind(name);
    if (s == f.sections.constEnd()) return std::nullopt;
    std::optional<QString> found = gatheredValue(f, name, *s, key.toCaseFolded());
    if (!found) return std::nullopt;
    QString v = *found;
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) v = v.mid(1, v.size() - 2);
    return v;
}

QString cutText(const QString& text, int maxLength)
{
    if (text.size() <= maxLength) return text;
    QString cut = text.left(maxLength);
    if (cut.back().isHighSurrogate()) cut.chop(1);  // never leave half a character
    return cut;
}

}  // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniFile IniFile::pinned() const
{
    IniFile file(m_path);
    file.m_pinned = parse(m_path);
    return file;
}

std::shared_ptr<const ParsedFile> IniFile::parsed() const { return m_pinned ? m_pinned : parse(m_path); }

void IniFile::load() const { parse(m_path); }

QString IniFile::readString(const QString& section, const QString& key) const
{
    return find(section, key).value_or(QString());
}

std::optional<QString> IniFile::find(const QString& section, const QString& key) const
{
    std::optional<QString> value = lookup(*parsed(), section, key);
    if (value) *value = cutText(*value, kMaxTextLength);
    return value;
}

int IniFile::readInt(const QString& section, const QString& key, int defaultValue) const
{
    // The platform reader fetches at most 29 characters before converting.
    const QString text = cutText(lookup(*parsed(), section, key).value_or(QString()), 29);
    if (text.isEmpty()) return defaultValue;
    return parseProfileInt(text);
}

int IniFile::parseProfileInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i].unicode() <= u' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == u'0') {
        const QChar p = text[i + 1].toLower();
        if (p == u'x') base = 16;
        else if (p == u'o') base = 8;
        else if (p == u'b') base = 2;
        if (base != 10) i += 2;
    }
    quint32 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        unsigned digit;
        if (c >= u'0' && c <= u'9') digit = c - u'0';
        else if (c >= u'a' && c <= u'z') digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z') digit = c - u'A' + 10;
        else break;
        if (digit >= base) break;
        value = value * base + digit;
    }
    if (negative) value = 0u - value;
    return int(value);
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value, FileFault* error) const
{
    // Read, change and replace under a lock: two programs storing different keys at once each
    // keep the other's.
    const FileLock lock(m_path);
    if (lock.failure()) {
        if (error) *error = lock.failure();
        return false;
    }
    ParsedFile f = *parse(m_path);
    if (f.unreadable) {
        if (error) *error = f.unreadable;
        return false;
    }
    QByteArray original;
    for (const Line& l : f.lines) original += l.raw;
    const Location loc = locate(f, section, key);
    auto makeLine = [&](const QString& text) {
        QByteArray raw = encodeText(text, f.encoding);
        raw += encodeText(QString::fromLatin1(f.eol), f.encoding);
        return Line{raw, text};
    };
    auto ensureTerminated = [&](qsizetype index) {
        Line& l = f.lines[index];
        // A damaged UTF-16 file may end in half a character; complete it so that what
        // follows stays aligned.
        if (f.encoding == Encoding::Utf16Le && l.raw.size() % 2) l.raw.append('\0');
        if (!l.raw.endsWith(encodeText(QStringLiteral("\n"), f.encoding)))
            l.raw += encodeText(QString::fromLatin1(f.eol), f.encoding);
    };

    if (loc.keyLine >= 0) {
        // Replace only the value of the existing key, keeping the key as it is written
        // and the line's own terminator.
        Line& l = f.lines[loc.keyLine];
        const QByteArray lf = encodeText(QStringLiteral("\n"), f.encoding);
        const QByteArray crlf = encodeText(QStringLiteral("\r\n"), f.encoding);
        QByteArray terminator;
        if (l.raw.endsWith(crlf)) terminator = crlf;
        else if (l.raw.endsWith(lf)) terminator = lf;
        QByteArray prefix;
        if (loc.keyLine == 0 && f.encoding == Encoding::Utf16Le && l.raw.startsWith("\xFF\xFE")) prefix = "\xFF\xFE";
        if (loc.keyLine == 0 && f.encoding == Encoding::Utf8Bom && l.raw.startsWith("\xEF\xBB\xBF"))
            prefix = "\xEF\xBB\xBF";
        const QString text = loc.keyAsWritten + u'=' + value;
        l = Line{prefix + encodeText(text, f.encoding) + terminator, text};
    } else if (loc.sectionLine >= 0) {
        ensureTerminated(loc.lastContent);
        f.lines.insert(f.lines.begin() + loc.lastContent + 1, makeLine(key + u'=' + value));
    } else {
        if (!f.lines.empty()) ensureTerminated(qsizetype(f.lines.size()) - 1);
        f.lines.push_back(makeLine(u'[' + section + u']'));
        f.lines.push_back(makeLine(key + u'=' + value));
    }

    QByteArray out;
    for (const Line& l : f.lines) out += l.raw;
    // A write that changes no byte (the value the file already holds) leaves the file alone.
    if (f.existed && loc.keyLine >= 0 && out == original) return true;

    // Never in place: a failure keeps the file as it was.
    if (!writeFileAtomically(m_path, out, error)) return false;
    // The file as just written is kept at once (a file changed a moment ago by another program is
    // not, see parse): the lookups that follow a write need not read it again.
    const std::optional<FileStamp> stamp = stampOf(m_path);
    auto written = std::make_shared<const ParsedFile>(readAndParse(m_path));
    if (stamp && stampOf(m_path) == stamp) remember(m_path, *stamp, std::move(written));
    return true;
}
