#pragma once
// Writing a whole file so that a failure never destroys what was there: the bytes go to a
// temporary file beside the target, every write and the flush are checked, the data is synced to
// the disk, and only then is the temporary file renamed over the target. Any failure leaves the
// old file byte for byte as it was and says why (the system's errno, or the rule below).
//
// A target that is a symbolic link is written through (the link stays, its file is replaced),
// except where following it would hand the write to another user: a link that is not this
// user's in a folder another user may have planted it in is refused, in a sticky,
// world-writable folder (/tmp) unless it is the folder owner's (as the kernel's
// protected_symlinks rule refuses it to other programs), and in any folder that belongs neither
// to this user nor to root; so is a folder that is such a link. A program that keeps its own
// files (the agent's state folder) may ask that links are never followed: the link itself is
// then replaced by the file. Temporary files that killed writes left beside the target (ours,
// older than a minute) are removed by the next write to it.
#include "core/base/FileFault.h"

#include <QByteArray>
#include <QString>

#include <vector>

enum class LinkRule { Follow, Replace };

// Returns true when the file now holds exactly data; otherwise false with fault.
bool writeFileAtomically(const QString& path, const QByteArray& data, FileFault* fault = nullptr,
                         LinkRule links = LinkRule::Follow);

// Several files written as above, for about the cost of one: the new files are written and
// synced several at once (syncs the filesystem commits together), renamed over their targets, and
// their folders synced once each, so a file said written is on the disk with its new name. A
// write may instead remove its file (a link itself, not its target; a file already missing is
// removed): once said done, the file is gone from the disk too. Each write says whether it was
// made, or its fault; one that fails leaves its old file as it was.
struct FileWrite {
    QString path;
    QByteArray data;
    bool written = false;
    FileFault fault;
    bool remove = false;  // the file is removed; data is not used
};
void writeFilesAtomically(std::vector<FileWrite>& writes, LinkRule links = LinkRule::Follow);

// Why following the link at path would be unsafe (the rule above: LinkInSharedFolder or
// LinkInOthersFolder), or no fault when it is not a link or may be followed.
FileFault unsafeLink(const QString& path);
