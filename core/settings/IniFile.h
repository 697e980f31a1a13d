#pragma once
// An initialization file read and written with the rules of the Windows profile functions:
// section and key names match without regard to case, a text lookup gives at most 1023
// characters, an integer lookup parses like the platform reader, and a write changes only the
// one line it must (or adds a key or section), keeping every other byte of the file.
// Each call sees the file as it is at that moment (a pinned copy: as it was when pinned): a
// parsed file is kept only as long as its size, modification time and inode stay as they were.
#include "core/base/FileFault.h"

#include <QString>

#include <memory>
#include <optional>

namespace ini_detail {
struct ParsedFile;
}

class IniFile {
public:
    static constexpr int kMaxTextLength = 1023;
    // A larger file is not read (its keys read as missing) and never rewritten.
    static constexpr qint64 kLargestFile = 1024 * 1024;

    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // Reads and parses the file now, on any thread: the lookups that follow, on any thread, find
    // it parsed as long as it stays as it was.
    void load() const;

    // The same file, its lookups answered from it as it is now for as long as the copy lives:
    // several lookups that must agree with each other cost one look at the file. (Writes go to
    // the file; the copy does not see them.)
    IniFile pinned() const;

    // The value of [section] key, cut to kMaxTextLength characters; "" when the file,
    // section or key is missing. Surrounding blanks and one pair of matching quotes are removed.
    QString readString(const QString& section, const QString& key) const;
    // The value as readString gives it when the file has [section] key (an empty value counts);
    // nothing when the file, section or key is missing.
    std::optional<QString> find(const QString& section, const QString& key) const;

    // The integer value of [section] key; defaultValue when the file, section or key is
    // missing or the value is empty. A value that is not a plain decimal number reads as far
    // as it makes sense: leading blanks, a sign, a 0x/0o/0b prefix, then digits up to the first
    // character that is not one ("12abc" is 12, "abc" is 0). Wraps like a 32-bit register.
    int readInt(const QString& section, const QString& key, int defaultValue) const;

    // Sets [section] key=value, creating the file, the section or the key when missing. The file
    // is replaced whole, never changed in place. Returns false with the system's reason when it
    // could not be written; the file is then unchanged.
    bool writeString(const QString& section, const QString& key, const QString& value,
                     FileFault* error = nullptr) const;

    // Parses a profile integer text by the rules of readInt (exposed for tests and fuzzing).
    static int parseProfileInt(const QString& text);

private:
    std::shared_ptr<const ini_detail::ParsedFile> parsed() const;

    QString m_path;
    std::shared_ptr<const ini_detail::ParsedFile> m_pinned;
};
