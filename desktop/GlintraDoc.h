#pragma once
// CGlintraDoc: the project as a document: its path, title and modified flag, opening and
// saving through the view's record and g_logo, and the save prompt. The framework's texts
// ("Untitled", "Save changes to ...?", "Unexpected file format.") come from the catalogue of the
// language in force.
#include <QObject>
#include <QString>

class CGlintraView;

class CGlintraDoc : public QObject {
    Q_OBJECT
public:
    explicit CGlintraDoc(QObject* parent = nullptr) : QObject(parent) {}

    void SetView(CGlintraView* view) { m_view = view; }
    CGlintraView* view() const { return m_view; }

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true);
    const QString& PathName() const { return m_path; }
    // The document's name in the title: the file's name, or "Untitled" in the language.
    QString Title(const QString& language) const;
    // The file dialogs' filter for projects ("ZT4 Files (*.zt4)" in the language).
    QString FileFilter(const QString& language) const;

    // A new, untitled document (the view is not reset, as with the framework).
    void OnNewDocument();
    // Opens a project; on failure shows why and leaves the open project, its name and its path
    // as they were.
    bool OnOpenDocument(const QString& path);
    // Saves to path; on failure shows why and keeps the old file.
    bool OnSaveDocument(const QString& path);
    // Asks "Save changes to ...?" when modified; false when the user cancels or the save fails.
    bool SaveModified();

signals:
    void titleChanged();
    // A project was opened or saved under this path (for the recent-file list).
    void pathUsed(const QString& path);

private:
    CGlintraView* m_view = nullptr;
    QString m_path;
    bool m_modified = false;
};
