/*
 * Keeps the open project's path and modified flag, and moves projects between disk and the form.
 * Loading parses into copies first, then assigns them to the view's record and to g_logo, and only
 * then refreshes the controls. Saving goes the other way: the controls are taken into the record
 * before it is written. A failed read or write is reported through the view's showWarning.
 * SaveModified is the question to ask before a project is dropped; its result says whether the
 * caller may go on.
 */
#include "table/GlintraDoc.h"

#include "table/GlintraView.h"
#include "table/ProjectFile.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void CGlintraDoc::SetModifiedFlag(bool modified)
{
    if (m_modified == modified) return;
    m_modified = modified;
    emit titleChanged();
}

QString CGlintraDoc::Title() const
{
    return m_path.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_path).fileName();
}

void CGlintraDoc::OnNewDocument()
{
    m_path.clear();
    m_modified = false;
    emit titleChanged();
}

bool CGlintraDoc::OnOpenDocument(const QString& path)
{
    CMessageTable& record = m_view->record();
    QString error;
    // The project is read whole into fresh values; only a complete file reaches the form.
    ProjectState state = record;
    LogoSettings logo = g_logo;
    if (!ReadProjectFile(path, state, logo, &error)) {
        if (m_view->showWarning) m_view->showWarning(error);
        OnNewDocument();
        return false;
    }
    // Relative picture paths are relative to the project's folder; the file keeps them so.
    QDir::setCurrent(QFileInfo(path).absolutePath());
    // Only the ProjectState part is assigned, so whatever CMessageTable adds to it keeps its value
    // across a load.
    static_cast<ProjectState&>(record) = state;
    g_logo = logo;
    m_path = QFileInfo(path).absoluteFilePath();
    m_view->UpdateData(false);
    m_view->OnInitialUpdate();
    // Cleared after the two refresh calls, so a mark set while the controls are filled does not
    // survive the load.
    m_modified = false;
    emit titleChanged();
    emit pathUsed(m_path);
    return true;
}

bool CGlintraDoc::OnSaveDocument(const QString& path)
{
    m_view->UpdateData(true);
    QString error;
    if (!WriteProjectFile(path, m_view->record(), g_logo, &error)) {
        if (m_view->showWarning) m_view->showWarning(error);
        return false;
    }
    m_path = QFileInfo(path).absoluteFilePath();
    m_modified = false;
    emit titleChanged();
    emit pathUsed(m_path);
    return true;
}

bool CGlintraDoc::SaveModified()
{
    if (!m_modified) return true;
    const auto answer = QMessageBox::question(
        m_view->window(), QStringLiteral("Lucebox 4.0"), QStringLiteral("Save changes to %1?").arg(Title()),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    // No also returns true: the caller goes on and the changes are dropped.
    if (answer == QMessageBox::No) return true;
    QString path = m_path;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(m_view->window(), QString(), Title(), QStringLiteral("ZT4 Files (*.zt4)"));
        if (path.isEmpty()) return false;
        if (!path.endsWith(QLatin1String(".zt4"), Qt::CaseInsensitive)) path += QStringLiteral(".zt4");
    }
    return OnSaveDocument(path);
}
