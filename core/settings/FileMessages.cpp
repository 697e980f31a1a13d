/*
 * Puts a FileFault into words on a UserMessage, either one being built by fileMessage or one the
 * caller already has.
 */
#include "core/settings/FileMessages.h"

#include "core/base/BoundedRead.h"
#include "core/base/SystemReason.h"

// A system error overwrites the message's detail and its key, while the other kinds append a note
// and keep earlier ones. None leaves the message unchanged, so callers need not test for a fault
// first.
void addFileFault(UserMessage& message, const FileFault& f)
{
    switch (f.kind) {
    case FileFault::None: return;
    case FileFault::System:
        message.detail = systemReason(f.error);
        message.detailKey = systemReasonKey(f.error);
        return;
    case FileFault::TooLarge: message.notes.push_back({MessageKey::FileTooLarge, {sizeLimitText(f.limit)}}); return;
    case FileFault::NotRegular: message.notes.push_back({MessageKey::FileNotRegular}); return;
    case FileFault::IsLink: message.notes.push_back({MessageKey::FileIsLink}); return;
    case FileFault::LinkInSharedFolder:
        message.notes.push_back({MessageKey::LinkInSharedFolder, {f.path, f.folder}});
        return;
    case FileFault::LinkInOthersFolder:
        message.notes.push_back({MessageKey::LinkInOthersFolder, {f.path, f.folder}});
        return;
    case FileFault::LockHeld:
        // The limit field holds a size for TooLarge but is divided by 1000 here: 1500 is shown as
        // 1.5.
        message.notes.push_back({MessageKey::LockHeld, {f.path, QString::number(double(f.limit) / 1000.0)}});
        return;
    case FileFault::LockNotOurs: message.notes.push_back({MessageKey::LockNotOurs, {f.path}}); return;
    }
}

UserMessage fileMessage(MessageKey key, const QStringList& arguments, const FileFault& fault)
{
    UserMessage m(key, arguments);
    addFileFault(m, fault);
    return m;
}
