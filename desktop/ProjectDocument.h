#pragma once
// ProjectDocument: the open project. It owns what the form edits (the record: eight rows, the
// display options, the sign's limits and the project's folder) and the logo, keeps the file's
// path and the modified flag, and opens and saves .zt4 files. The framework's texts ("Untitled",
// "Save changes to ...?") come from the catalogue of the language in force.
#include "core/project/LogoSettings.h"
#include "core/project/ProjectRecord.h"
#include "core/settings/Catalogue.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

class ProjectDocument : public QObject {
    Q_OBJECT
public:
    // A new, untitled project with the sign's limits of the configuration.
    explicit ProjectDocument(const Configuration& configuration, QObject* parent = nullptr);

    ProjectRecord& record() { return m_record; }
    const ProjectRecord& record() const { return m_record; }
    LogoSettings& logo() { return m_logo; }
    const LogoSettings& logo() const { return m_logo; }

    // The modified flag: set by the user's commands and edits in the form (also by one that
    // changes nothing, such as a click into a row's text), cleared by a load or a save.
    bool isModified() const { return m_modified; }
    void setModified(bool modified = true);
    // Whether the project differs from what was last opened, saved or started: modified, and
    // its bytes (the editors' values included) not those of that moment. Only this asks the
    // user to save and marks the title.
    bool hasUnsavedChanges();
    const QString& path() const { return m_path; }
    // The document's name in the title: the file's name, or "Untitled" in the language.
    QString title(const QString& language) const;
    // The file dialogs' filter for projects ("ZT4 Files (*.zt4)" in the language).
    QString fileFilter(const QString& language) const;

    // The project as it now stands is the one on record (after the editors showed an opened one,
    // which may make its values usable ones): unmodified, and compared with from now on.
    void markClean();

    // Untitled from now on (the project stays as it is, as with the framework).
    void setUntitled();
    // Starts over: an empty project (every row off, the display options as a new project has
    // them, no logo), untitled and unchanged.
    void startNew();
    // Where the file choosers start: the project's folder, or the working folder for a new one.
    QString folder() const;
    // Opens a project: read whole, then the same record the command line makes of it (the
    // exchange rules, usable display options, its folder for relative picture paths). On failure
    // says why and leaves the open project, its name and its path as they were.
    bool open(const QString& path, UserMessage* error);
    // Saves to path (the editors hand in their edits first, on aboutToSave); on failure says why
    // and keeps the old file.
    bool save(const QString& path, UserMessage* error);
    // Asks "Save changes to ...?" over parent when modified, and saves on Yes (asking for a name
    // when untitled); false when the user cancels or the save fails (said through warn).
    bool saveModified(QWidget* parent, const QString& language, const std::function<void(const QString&)>& warn);

signals:
    void titleChanged();
    // A project was opened or saved under this path (for the recent-file list).
    void pathUsed(const QString& path);
    // About to save: editors with edits of their own write them into the record now.
    void aboutToSave();
    // A project was opened: editors show it.
    void loaded();

private:
    // The project's bytes with the editors' values in the record.
    QByteArray currentBytes();

    Configuration m_configuration;
    ProjectRecord m_record;
    LogoSettings m_logo;
    QString m_path;
    bool m_modified = false;
    QByteArray m_cleanBytes;
};
