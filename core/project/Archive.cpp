/*
 * Writes and reads an archive's little-endian numbers and length-prefixed strings. The writer
 * produces wide strings only, while the reader also takes narrow ones. A read past the end clears
 * m_ok for good, and from then on reads give 0 or an empty string, so a caller can read several
 * values and check once.
 */
#include "core/project/Archive.h"

#include <QStringDecoder>

void ArchiveWriter::writeDword(std::uint32_t value)
{
    // Lowest byte first: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) writeByte(std::uint8_t(value >> (8 * i)));
}

void ArchiveWriter::writeWord(std::uint16_t value)
{
    writeByte(std::uint8_t(value));
    writeByte(std::uint8_t(value >> 8));
}

void ArchiveWriter::writeString(const QString& text)
{
    // The wide-string marker: FF, then the WORD FFFE.
    writeByte(0xFF);
    writeWord(0xFFFE);
    const std::uint32_t n = std::uint32_t(text.size());
    // The length counts UTF-16 units and takes the shortest form: 5 is 05, 300 is FF 2C 01, 70000
    // is FF FF FF 70 11 01 00. 0xFFFE itself needs the DWORD form, as a WORD of that value would
    // read as the marker.
    if (n < 0xFF) {
        writeByte(std::uint8_t(n));
    } else if (n < 0xFFFE) {
        writeByte(0xFF);
        writeWord(std::uint16_t(n));
    } else {
        writeByte(0xFF);
        writeWord(0xFFFF);
        writeDword(n);
    }
    for (QChar c : text) writeWord(c.unicode());
}

bool ArchiveReader::need(qsizetype count)
{
    if (!m_ok) return false;
    // Compares with what is left instead of adding to m_pos, so a huge count cannot overflow. A
    // failed check leaves m_pos unmoved.
    if (count < 0 || count > m_data.size() - m_pos) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t ArchiveReader::readByte()
{
    if (!need(1)) return 0;
    return std::uint8_t(m_data[m_pos++]);
}

std::uint16_t ArchiveReader::readWord()
{
    if (!need(2)) return 0;
    const std::uint16_t v = std::uint16_t(std::uint8_t(m_data[m_pos]) | (std::uint8_t(m_data[m_pos + 1]) << 8));
    m_pos += 2;
    return v;
}

std::uint32_t ArchiveReader::readDword()
{
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(std::uint8_t(m_data[m_pos + i])) << (8 * i);
    m_pos += 4;
    return v;
}

QString ArchiveReader::readString()
{
    // A length: one byte below FF, else a WORD: FFFE is the wide marker, FFFF announces a
    // DWORD length, anything else is the length itself.
    enum { kMarker = -1 };
    auto readLength = [this]() -> qint64 {
        const std::uint8_t b = readByte();
        if (b < 0xFF) return b;
        const std::uint16_t w = readWord();
        if (w == 0xFFFE) return kMarker;
        if (w == 0xFFFF) return readDword();
        return w;
    };

    qint64 length = readLength();
    // A failed read also yields length 0, so m_ok has to be checked before the length is believed.
    if (!m_ok) return QString();
    const bool wide = length == kMarker;
    if (wide) {
        length = readLength();
        if (!m_ok) return QString();
        if (length == kMarker) {  // a second marker: not a string
            m_ok = false;
            return QString();
        }
    }
    if (length == 0) return QString();

    // Check the length against what the file still holds before allocating anything.
    const qint64 byteCount = wide ? length * 2 : length;
    // The doubling was done in 64 bits, so even the largest DWORD length does not wrap.
    if (!need(byteCount)) return QString();
    const QByteArrayView chars = m_data.sliced(m_pos, byteCount);
    m_pos += byteCount;
    if (!wide) return decodeNarrow(chars);
    QString s(qsizetype(length), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i)
        s[i] = QChar(char16_t(std::uint8_t(chars[2 * i]) | (std::uint8_t(chars[2 * i + 1]) << 8)));
    return s;
}

QString ArchiveReader::decodeNarrow(QByteArrayView bytes)
{
    QStringDecoder decoder("GBK");
    // Where Qt offers no GBK codec, each byte becomes one Latin-1 character instead.
    if (!decoder.isValid()) return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}
