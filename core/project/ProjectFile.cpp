#include "core/project/ProjectFile.h"

#include "core/base/AtomicFile.h"
#include "core/project/Archive.h"

#include <QFile>

QByteArray SaveProject(const ProjectState& s, const LogoSettings& logo)
{
    ArchiveWriter ar;
    ar.WriteDword(std::uint32_t(s.m_nBrightness));
    ar.WriteDword(std::uint32_t(s.m_nPixelHeight));
    ar.WriteDword(std::uint32_t(s.m_nRotation));
    ar.WriteDword(std::uint32_t(logo.isImage));
    ar.WriteDword(std::uint32_t(logo.bold));
    ar.WriteDword(std::uint32_t(logo.italic));
    ar.WriteString(logo.content);
    ar.WriteString(logo.faceName);
    for (const QString& face : s.m_strFontFace) ar.WriteString(face);
    for (std::uint16_t weight : s.m_wFontWeight) ar.WriteWord(weight);
    auto writeGroup = [&ar](const std::array<int, kRowCount>& values) {
        for (int v : values) ar.WriteDword(std::uint32_t(v));
    };
    writeGroup(s.m_bRowEnabled);
    writeGroup(s.m_nContentType);
    for (const QString& content : s.m_strContent) ar.WriteString(content);
    writeGroup(s.m_nSpeed);
    writeGroup(s.m_nEffect);
    writeGroup(s.m_nOverlay);
    writeGroup(s.m_bAttrFlag1);
    writeGroup(s.m_bAttrFlag2);
    return ar.bytes();
}

bool LoadProject(QByteArrayView bytes, ProjectState& state, LogoSettings& logo)
{
    if (bytes.isEmpty()) return true;

    ArchiveReader ar(bytes);
    ProjectState s = state;  // fields the file does not hold keep their values
    LogoSettings l;
    s.m_nBrightness = int(ar.ReadDword());
    s.m_nPixelHeight = int(ar.ReadDword());
    s.m_nRotation = int(ar.ReadDword());
    l.isImage = int(ar.ReadDword());
    l.bold = int(ar.ReadDword());
    l.italic = int(ar.ReadDword());
    l.content = ar.ReadString();
    l.faceName = ar.ReadString();
    for (QString& face : s.m_strFontFace) face = ar.ReadString();
    for (std::uint16_t& weight : s.m_wFontWeight) weight = ar.ReadWord();
    auto readGroup = [&ar](std::array<int, kRowCount>& values) {
        for (int& v : values) v = int(ar.ReadDword());
    };
    readGroup(s.m_bRowEnabled);
    readGroup(s.m_nContentType);
    for (QString& content : s.m_strContent) content = ar.ReadString();
    readGroup(s.m_nSpeed);
    readGroup(s.m_nEffect);
    readGroup(s.m_nOverlay);
    readGroup(s.m_bAttrFlag1);
    readGroup(s.m_bAttrFlag2);
    if (!ar.ok()) return false;

    state = std::move(s);
    logo = std::move(l);
    return true;
}

bool ReadProjectFile(const QString& path, ProjectState& state, LogoSettings& logo, UserMessage* error)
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

bool WriteProjectFile(const QString& path, const ProjectState& state, const LogoSettings& logo, UserMessage* error)
{
    QString reason;
    if (WriteFileAtomically(path, SaveProject(state, logo), &reason)) return true;
    if (error) *error = UserMessage(MessageKey::ProjectNotSaved, {}, QStringLiteral("%1: %2").arg(path, reason));
    return false;
}
