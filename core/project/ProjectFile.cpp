/*
 * Turns a project and its logo into the flat byte sequence of a .zt4 file and back, and moves that
 * sequence to and from the disk. The bytes carry no tags, so an item is known only by its place:
 * loadProject must read in exactly the order in which saveProject writes. The two file functions
 * wrap this pair and describe a failure in error when the caller passes one.
 */
#include "core/project/ProjectFile.h"

#include "core/base/BoundedRead.h"

#include "core/base/AtomicFile.h"
#include "core/project/Archive.h"
#include "core/settings/FileMessages.h"

#include <QFile>

QByteArray saveProject(const Project& s, const LogoSettings& logo)
{
    ArchiveWriter ar;
    // The cast keeps the bit pattern: a field of -1 is written as 0xFFFFFFFF, and int(readDword())
    // makes it -1 again.
    ar.writeDword(std::uint32_t(s.brightness));
    ar.writeDword(std::uint32_t(s.pixelHeight));
    ar.writeDword(std::uint32_t(s.rotation));
    ar.writeDword(std::uint32_t(logo.isImage));
    ar.writeDword(std::uint32_t(logo.bold));
    ar.writeDword(std::uint32_t(logo.italic));
    ar.writeString(logo.content);
    ar.writeString(logo.faceName);
    // The file keeps the rows field by field: each field of all eight rows, then the next.
    for (const MessageRow& row : s.rows) ar.writeString(row.fontFace);
    for (const MessageRow& row : s.rows) ar.writeWord(row.fontWeight);
    // The pointer to member picks the field, so the calls below spell out the order of the groups
    // in the file.
    auto writeGroup = [&ar, &s](int MessageRow::*field) {
        for (const MessageRow& row : s.rows) ar.writeDword(std::uint32_t(row.*field));
    };
    writeGroup(&MessageRow::enabled);
    writeGroup(&MessageRow::contentType);
    for (const MessageRow& row : s.rows) ar.writeString(row.content);
    writeGroup(&MessageRow::speed);
    writeGroup(&MessageRow::effect);
    writeGroup(&MessageRow::overlay);
    writeGroup(&MessageRow::blink);
    writeGroup(&MessageRow::border);
    return ar.bytes();
}

bool loadProject(QByteArrayView bytes, Project& state, LogoSettings& logo)
{
    if (bytes.isEmpty()) return true;

    ArchiveReader ar(bytes);
    Project s = state;  // fields the file does not hold keep their values
    LogoSettings l;
    s.brightness = int(ar.readDword());
    s.pixelHeight = int(ar.readDword());
    s.rotation = int(ar.readDword());
    l.isImage = int(ar.readDword());
    l.bold = int(ar.readDword());
    l.italic = int(ar.readDword());
    l.content = ar.readString();
    l.faceName = ar.readString();
    for (MessageRow& row : s.rows) row.fontFace = ar.readString();
    for (MessageRow& row : s.rows) row.fontWeight = ar.readWord();
    auto readGroup = [&ar, &s](int MessageRow::*field) {
        for (MessageRow& row : s.rows) row.*field = int(ar.readDword());
    };
    readGroup(&MessageRow::enabled);
    readGroup(&MessageRow::contentType);
    for (MessageRow& row : s.rows) row.content = ar.readString();
    readGroup(&MessageRow::speed);
    readGroup(&MessageRow::effect);
    readGroup(&MessageRow::overlay);
    readGroup(&MessageRow::blink);
    readGroup(&MessageRow::border);
    // One check at the end is enough, because a failed reader stays failed and only the copies
    // were filled so far. With eight rows the DWORDs and WORDs alone take 62 * 4 + 8 * 2 = 264
    // bytes, so any shorter block that is not empty ends here.
    if (!ar.ok()) return false;

    state = std::move(s);
    logo = std::move(l);
    return true;
}

bool readProjectFile(const QString& path, Project& state, LogoSettings& logo, UserMessage* error)
{
    QByteArray bytes;
    FileFault fault;
    if (!readBoundedFile(path, kLargestProjectBytes, bytes, &fault)) {
        if (error) *error = fileMessage(MessageKey::FileNotRead, {path}, fault);
        return false;
    }
    // A file of length 0 gets through here as a success, with state and logo as the caller passed
    // them.
    if (!loadProject(bytes, state, logo)) {
        if (error) *error = UserMessage(MessageKey::ProjectUnreadable, {}, path);
        return false;
    }
    return true;
}

bool writeProjectFile(const QString& path, const Project& state, const LogoSettings& logo, UserMessage* error)
{
    FileFault fault;
    if (writeFileAtomically(path, saveProject(state, logo), &fault)) return true;
    if (error) {
        *error = UserMessage(MessageKey::ProjectNotSaved);
        // The message itself says only that the save failed; the path and the system's reason
        // travel in this note.
        error->notes.push_back(fileMessage(MessageKey::FileNotWritten, {path}, fault));
    }
    return false;
}
