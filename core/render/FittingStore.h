#pragma once
// Fitting a face to the sign's cell (its size, the rows its ink takes) draws its glyphs: several
// milliseconds a face. A program that starts often keeps the results in a file between runs, so
// that its first drawing finds them fitted.
//
// The file carries a fingerprint of everything the results depend on: the code that fits and
// the libraries that draw (their build identities), fontconfig's font folders and configuration
// files (their times and sizes), FreeType's settings. A file with another fingerprint, or one
// that cannot be read, counts as empty and is replaced at the next save. The store is a cache:
// losing it only costs the fitting again. Only programs that turn it on use it; tests and tools
// fit afresh.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <functional>
#include <optional>

class FittingStore {
public:
    // A store in the file at path, valid for the fingerprint the function gives (asked once, when
    // the store is first used).
    FittingStore(QString path, std::function<QByteArray()> fingerprint);

    // The value kept under key; the file is read at the first call.
    std::optional<QString> find(const QString& key);
    // Keeps a value, written by the next save.
    void add(const QString& key, const QString& value);
    // Writes the file when something was added since it was read. False when that write failed
    // (the file is then as it was; the store is only a shortcut, and nobody is told).
    bool save();

    // The largest file read: a store holds a few lines a face.
    static constexpr qint64 kLargestFile = 256 * 1024;

private:
    void loadLocked();

    const QString m_path;
    const std::function<QByteArray()> m_fingerprintOf;
    QMutex m_mutex;
    bool m_loaded = false;
    bool m_changed = false;
    QByteArray m_fingerprint;
    QHash<QString, QString> m_values;
};

// What fitting depends on in this process, as a hex digest.
QByteArray currentFittingFingerprint();

// Turns the process's store on: XDG_CACHE_HOME/lucebox/fitting-NAME (~/.cache/lucebox/...).
// Call once, at start, before anything is drawn.
void enableFittingStore(const QString& programName);
// The process's store, or nullptr when it is off.
FittingStore* fittingStore();
// Saves the process's store when it is on and something new was fitted.
void saveFittingStore();
