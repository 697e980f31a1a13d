#include "core/project/ProjectFile.h"

#include "core/base/AtomicFile.h"
#include "core/project/Archive.h"

#include <QFile>

QByteArray SaveProject(const Project& s, const LogoSettings& logo)
{
    ArchiveWriter ar;
    ar.WriteDword(std::uint32_t(s.brightness));
    ar.WriteDword(std::uint32_t(s.pixelHeight));
    ar.WriteDword(std::uint32_t(s.rotation));
    ar.WriteDword(std::uint32_t(logo.isImage));
    ar.WriteDword(std::uint32_t(logo.bold));
    ar.WriteDword(std::uint32_t(logo.italic));
    ar.WriteString(logo.content);
    ar.WriteString(logo.faceName);
    // The file keeps the rows field by field: each field of all eight rows, then the next.
    for (const MessageRow& row : s.rows) ar.WriteString(row.fontFace);
    for (const MessageRow& row : s.rows) ar.WriteWord(row.fontWeight);
    auto writeGroup = [&ar, &s](int MessageRow::*field) {
        for (const MessageRow& row : s.rows) ar.WriteDword(std::uint32_t(row.*field));
    };
    writeGroup(&MessageRow::enabled);
    writeGroup(&MessageRow::contentType);
    for (const MessageRow& row : s.rows) ar.WriteString(row.content);
    writeGroup(&MessageRow::speed);
    writeGroup(&MessageRow::effect);
    writeGroup(&MessageRow::overlay);
    writeGroup(&MessageRow::attrFlag1);
    writeGroup(&MessageRow::attrFlag2);
    return ar.bytes();
}

bool LoadProject(QByteArrayView bytes, Project& state, LogoSettings& logo)
{
    if (bytes.isEmpty()) return true;

    ArchiveReader ar(bytes);
    Project s = state;  // fields the file does not hold keep their values
    LogoSettings l;
    s.brightness = int(ar.ReadDword());
    s.pixelHeight = int(ar.ReadDword());
    s.rotation = int(ar.ReadDword());
    l.isImage = int(ar.ReadDword());
    l.bold = int(ar.ReadDword());
    l.italic = int(ar.ReadDword());
    l.content = ar.ReadString();
    l.faceName = ar.ReadString();
    for (MessageRow& row : s.rows) row.fontFace = ar.ReadString();
    for (MessageRow& row : s.rows) row.fontWeight = ar.ReadWord();
    auto readGroup = [&ar, &s](int MessageRow::*field) {
        for (MessageRow& row : s.rows) row.*field = int(ar.ReadDword());
    };
    readGroup(&MessageRow::enabled);
    readGroup(&MessageRow::contentType);
    for (MessageRow& row : s.rows) row.content = ar.ReadString();
    readGroup(&MessageRow::speed);
    readGroup(&MessageRow::effect);
    readGroup(&MessageRow::overlay);
    readGroup(&MessageRow::attrFlag1);
    readGroup(&MessageRow::attrFlag2);
    if (!ar.ok()) return false;

    state = std::move(s);
    logo = std::move(l);
    return true;
}

bool ReadProjectFile(const QString& path, Project& state, LogoSettings& logo, UserMessage* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = UserMessage(MessageKey::FileNotRead, {path}, file.errorString());
        return false;
    }
    const QByteArray bytes = file.read(kLargestProjectBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        if (error) *error = UserMessage(MessageKey::FileNotRead, {path}, file.errorString());
        return false;
    }
    if (bytes.size() > kLargestProjectBytes || !LoadProject(bytes, state, logo)) {
        if (error) *error = UserMessage(MessageKey::ProjectUnreadable, {}, path);
        return false;
    }
    return true;
}

bool WriteProjectFile(const QString& path, const Project& state, const LogoSettings& logo, UserMessage* error)
{
    QString reason;
    if (WriteFileAtomically(path, SaveProject(state, logo), &reason)) return true;
    if (error) *error = UserMessage(MessageKey::ProjectNotSaved, {}, QStringLiteral("%1: %2").arg(path, reason));
    return false;
}
