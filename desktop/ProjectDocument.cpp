/*
 * Holds the open project's record, logo and path, and tells unsaved changes by comparing the bytes
 * a save would produce with those of the last clean state. Before bytes are made, aboutToSave lets
 * listeners bring the record up to date. After a new or opened project is in place, loaded goes
 * out first and the clean state is taken last.
 */
#include "desktop/ProjectDocument.h"

#include "core/project/ProjectFile.h"
#include "desktop/FileChooser.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

ProjectDocument::ProjectDocument(const Configuration& configuration, QObject* parent)
    : QObject(parent), m_configuration(configuration)
{
    m_record.applyLimits(configuration);
}

void ProjectDocument::setModified(bool modified)
{
    // Every edit may change whether there is something to save (typing and deleting again).
    if (m_modified == modified && !modified) return;
    m_modified = modified;
    emit titleChanged();
}

QByteArray ProjectDocument::currentBytes()
{
    emit aboutToSave();
    return saveProject(m_record, m_logo);
}

// The mark is tested first, so an unmarked project is not serialised and emits no aboutToSave. A
// letter typed and deleted again leaves the mark set but the bytes equal, which counts as nothing
// to save.
bool ProjectDocument::hasUnsavedChanges() { return m_modified && currentBytes() != m_cleanBytes; }

void ProjectDocument::markClean()
{
    m_modified = false;
    m_cleanBytes = currentBytes();
    emit titleChanged();
}

QString ProjectDocument::title(const QString& language) const
{
    return m_path.isEmpty() ? messageText(language, UserMessage(MessageKey::Untitled)) : QFileInfo(m_path).fileName();
}

QString ProjectDocument::fileFilter(const QString& language) const
{
    return messageText(language, UserMessage(MessageKey::ProjectFilter)) + QStringLiteral(" (*.zt4)");
}

void ProjectDocument::setUntitled()
{
    m_path.clear();
    markClean();
}

void ProjectDocument::startNew()
{
    m_record = recordFromProject(Project(), QString(), m_configuration);
    m_logo = LogoSettings();
    m_path.clear();
    // Must come before markClean, whose aboutToSave makes listeners write back: one still showing
    // the previous project would put it into the new record.
    emit loaded();
    markClean();
}

QString ProjectDocument::folder() const
{
    return m_path.isEmpty() ? QDir::currentPath() : QFileInfo(m_path).absolutePath();
}

bool ProjectDocument::open(const QString& path, UserMessage* error)
{
    // The project is read whole into fresh values; only a complete file reaches the record.
    Project project = m_record;
    LogoSettings logo = m_logo;
    // On failure the record, logo, path and clean state all stay as they were.
    if (!readProjectFile(path, project, logo, error)) return false;
    m_record = recordFromProject(project, path, m_configuration);
    m_logo = logo;
    m_path = QFileInfo(path).absoluteFilePath();
    emit loaded();
    markClean();
    emit pathUsed(m_path);
    return true;
}

bool ProjectDocument::save(const QString& path, UserMessage* error)
{
    emit aboutToSave();
    // A failed write leaves the mark and the clean bytes alone, so the changes still count as
    // unsaved.
    if (!writeProjectFile(path, m_record, m_logo, error)) return false;
    m_path = QFileInfo(path).absoluteFilePath();
    m_modified = false;
    // Serialised directly, since aboutToSave has already gone out for this save.
    m_cleanBytes = saveProject(m_record, m_logo);
    emit titleChanged();
    emit pathUsed(m_path);
    return true;
}

// True means the caller may go on: nothing to save, No answered, or the save succeeded. Cancel, an
// empty file choice and a failed save give false.
bool ProjectDocument::saveModified(QWidget* parent, const QString& language,
                                   const std::function<void(const QString&)>& warn)
{
    if (!hasUnsavedChanges()) return true;
    const auto answer =
        QMessageBox::question(parent, QStringLiteral("Lucebox 4.0"),
                              messageText(language, UserMessage(MessageKey::SaveChanges, {title(language)})),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    QString path = m_path;
    if (path.isEmpty()) {
        path = chooseFileToSave(parent, QString(), title(language), fileFilter(language));
        if (path.isEmpty()) return false;
        if (!path.endsWith(QLatin1String(".zt4"), Qt::CaseInsensitive)) path += QStringLiteral(".zt4");
    }
    UserMessage error;
    if (save(path, &error)) return true;
    if (warn) warn(messageText(language, error));
    return false;
}
