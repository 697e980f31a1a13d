/*
 * Keeps key and value pairs in a text file that counts only while its second line equals a digest
 * of the drawing code, fonts and settings in use. The first find or add computes that digest and
 * reads the file; add changes memory only, and save writes everything back. One mutex guards the
 * loaded state, and the process-wide store stays null until it is enabled.
 */
#include "core/render/FittingStore.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/base/UserFolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <elf.h>
#include <link.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Compared exactly on loading, so changing this text makes existing files count as empty.
constexpr char kHeader[] = "lucebox fitting 1";

// A key or a value on one line: the characters that would end it (and the escape) escaped.
QByteArray encoded(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // The percent sign goes first; replaced later, it would escape the escapes again and turn a
    // tab's %09 into %2509.
    bytes.replace("%", "%25").replace("\t", "%09").replace("\n", "%0A").replace("\r", "%0D");
    return bytes;
}

QString decoded(const QByteArray& bytes) { return QUrl::fromPercentEncoding(bytes); }

void addFileStamp(QCryptographicHash& hash, const QByteArray& path)
{
    hash.addData(path);
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        // The length is given because the marker starts with a zero byte. A missing path still
        // counts, so the digest changes when the file appears.
        hash.addData(QByteArrayView("\0missing", 8));
        return;
    }
    // The contents are not read. Five values of one type leave no padding, so no undefined bytes
    // reach the hash.
    const qint64 stamp[] = {qint64(st.st_dev), qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec),
                            qint64(st.st_mtim.tv_nsec)};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(stamp), sizeof stamp));
}

// The GNU build identity of a loaded object, from its notes in memory; empty when it has none.
QByteArray buildIdOf(const dl_phdr_info* info)
{
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const auto* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
        const char* end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const char* name = at + sizeof(ElfW(Nhdr));
            // Name and descriptor are each padded to 4 bytes, so a length of 5 takes 8. A note
            // that would run past its segment ends the walk of that segment.
            const char* desc = name + ((note->n_namesz + 3) & ~3u);
            const char* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::equal(name, name + 4, "GNU"))
                return QByteArray(desc, note->n_descsz);
            at = next;
        }
    }
    return {};
}

bool containsAddress(const dl_phdr_info* info, const void* address)
{
    const auto a = reinterpret_cast<ElfW(Addr)>(address);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        const ElfW(Addr) start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && a >= start && a < start + segment.p_memsz) return true;
    }
    return false;
}

// The code that fits (the object holding this function) and the libraries that draw text.
int addDrawingCode(dl_phdr_info* info, size_t, void* data)
{
    // Called once for each loaded object; a result other than 0 would stop the iteration.
    auto& hash = *static_cast<QCryptographicHash*>(data);
    const QByteArray name(info->dlpi_name);
    // This function's own address finds the object it was linked into, whether that is the program
    // or a library.
    const bool ours = containsAddress(info, reinterpret_cast<const void*>(&addDrawingCode));
    const bool drawing = name.contains("libQt6Gui.so") || name.contains("libfreetype.so") ||
                         name.contains("libfontconfig.so") || name.contains("libharfbuzz.so");
    if (!ours && !drawing) return 0;
    const QByteArray id = buildIdOf(info);
    hash.addData(ours ? QByteArrayView("ours") : QByteArrayView(name));
    // With a build identity the file itself is not looked at. The main program is listed with an
    // empty name, so without an identity it is stamped through /proc/self/exe.
    if (!id.isEmpty()) hash.addData(id);
    else addFileStamp(hash, ours && name.isEmpty() ? QByteArray("/proc/self/exe") : name);
    return 0;
}

void addFontconfigPaths(QCryptographicHash& hash, FcStrList* list)
{
    // The list is used up and freed here; its paths belong to it and must not be kept.
    if (!list) return;
    while (const FcChar8* path = FcStrListNext(list)) addFileStamp(hash, reinterpret_cast<const char*>(path));
    FcStrListDone(list);
}

}  // namespace

QByteArray currentFittingFingerprint()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    dl_iterate_phdr(addDrawingCode, &hash);
    // A font added, removed or replaced changes its folder; a changed rule (hinting, a family's
    // substitute) changes a configuration file or folder.
    addFontconfigPaths(hash, FcConfigGetFontDirs(nullptr));
    addFontconfigPaths(hash, FcConfigGetConfigDirs(nullptr));
    addFontconfigPaths(hash, FcConfigGetConfigFiles(nullptr));
    hash.addData("FREETYPE_PROPERTIES=" + qgetenv("FREETYPE_PROPERTIES"));
    return hash.result().toHex();
}

FittingStore::FittingStore(QString path, std::function<QByteArray()> fingerprint)
    : m_path(std::move(path)), m_fingerprintOf(std::move(fingerprint))
{}

// The caller holds m_mutex.
void FittingStore::loadLocked()
{
    if (m_loaded) return;
    // Set before the early returns, so a missing or rejected file is not tried again at every
    // call.
    m_loaded = true;
    // Needed even when the file is rejected, since save writes it as the second line.
    m_fingerprint = m_fingerprintOf();
    QByteArray data;
    if (!readBoundedFile(m_path, kLargestFile, data)) return;
    const QList<QByteArray> lines = data.split('\n');
    if (lines.size() < 2 || lines[0] != kHeader || lines[1] != m_fingerprint) return;
    for (qsizetype i = 2; i < lines.size(); ++i) {
        const qsizetype tab = lines[i].indexOf('\t');
        // This also drops the empty piece after the final newline.
        if (tab <= 0) continue;  // a damaged line is left out
        m_values.insert(decoded(lines[i].left(tab)), decoded(lines[i].mid(tab + 1)));
    }
}

std::optional<QString> FittingStore::find(const QString& key)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) return std::nullopt;
    return *it;
}

void FittingStore::add(const QString& key, const QString& value)
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
    const auto kept = m_values.constFind(key);
    // Adding the same value again leaves m_changed alone, so a run that fits nothing new does not
    // rewrite the file.
    if (kept != m_values.constEnd() && *kept == value) return;
    m_values.insert(key, value);
    m_changed = true;
}

bool FittingStore::save()
{
    QMutexLocker lock(&m_mutex);
    // m_changed is set only by add, which loads first, so past this point m_fingerprint is filled
    // in.
    if (!m_changed) return true;
    // Sorted because a QHash has no fixed order; the same entries then give the same bytes.
    QStringList keys = m_values.keys();
    keys.sort();
    QByteArray data = QByteArray(kHeader) + '\n' + m_fingerprint + '\n';
    for (const QString& key : keys) data += encoded(key) + '\t' + encoded(m_values.value(key)) + '\n';
    // On failure m_changed stays true, so a later save tries again.
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()) || !writeFileAtomically(m_path, data)) return false;
    m_changed = false;
    return true;
}

namespace {

std::unique_ptr<FittingStore>& sharedStore()
{
    static std::unique_ptr<FittingStore> store;
    return store;
}

}  // namespace

void enableFittingStore(const QString& programName)
{
    // Only the path and the function are stored here; no file is read yet. A second call would
    // destroy the first store and leave pointers from fittingStore dangling.
    sharedStore() = std::make_unique<FittingStore>(
        QStringLiteral("%1/lucebox/fitting-%2").arg(userCacheFolder(), programName), currentFittingFingerprint);
}

FittingStore* fittingStore() { return sharedStore().get(); }

void saveFittingStore()
{
    // A cache that cannot be written is only slower next time: nothing to tell the user.
    if (FittingStore* store = fittingStore()) store->save();
}
