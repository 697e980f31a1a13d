#pragma once
// The little-endian binary archive of project files: DWORDs, WORDs and counted strings.
// Strings are written wide, with the marker and the shortest of the three length forms;
// reading also accepts narrow strings (8-bit characters in the narrow code page).
#include <QByteArray>
#include <QString>

#include <cstdint>

class ArchiveWriter {
public:
    void writeDword(std::uint32_t value);
    void writeWord(std::uint16_t value);
    void writeString(const QString& text);
    const QByteArray& bytes() const { return m_bytes; }

private:
    void writeByte(std::uint8_t value) { m_bytes.append(char(value)); }
    QByteArray m_bytes;
};

// Reads from a byte block. The first read that runs past the end (or meets a malformed string)
// marks the reader failed; later reads then give 0 or an empty string and change nothing.
class ArchiveReader {
public:
    explicit ArchiveReader(QByteArrayView data) : m_data(data) {}

    std::uint32_t readDword();
    std::uint16_t readWord();
    QString readString();

    bool ok() const { return m_ok; }
    qsizetype position() const { return m_pos; }

    // The code page of narrow strings: GBK (code page 936), the narrow code page of the
    // Windows systems the project files come from.
    static QString decodeNarrow(QByteArrayView bytes);

private:
    bool need(qsizetype count);
    std::uint8_t readByte();

    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_ok = true;
};
