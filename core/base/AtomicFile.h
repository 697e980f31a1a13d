#pragma once
// Writing a whole file so that a failure never destroys what was there: the bytes go to a
// temporary file beside the target, every write and the flush are checked, the data is synced to
// the disk, and only then is the temporary file renamed over the target. Any failure leaves the
// old file byte for byte as it was and says why, in the system's words.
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
#include <QByteArray>
#include <QString>

enum class LinkRule { Follow, Replace };

// Returns true when the file now holds exactly data; otherwise false with the system's reason.
bool writeFileAtomically(const QString& path, const QByteArray& data, QString* reason = nullptr,
                         LinkRule links = LinkRule::Follow);

// why following the link at path would be unsafe (the rule above), or "" when it is not a link or
// may be followed.
QString refuseUnsafeLink(const QString& path);
