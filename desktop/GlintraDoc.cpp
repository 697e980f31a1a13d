/*
 * Moves a project between its .zt4 file, the view's record and g_logo, and emits titleChanged when
 * the name or the modified flag changes. Opening runs from file to local copies to record to
 * controls; saving runs from controls to record to file, so both need SetView first. Before
 * dropping the project a caller asks SaveModified and goes on only when it returns true.
 */
#include "desktop/GlintraDoc.h"

#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"
#include "desktop/GlintraView.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

void CGlintraDoc::SetModifiedFlag(bool modified)
{
    // An unchanged flag emits nothing, so repeated edits do not refresh the title each time.
    if (m_modified == modified) return;
    m_modified = modified;
    emit titleChanged();
}

QString CGlintraDoc::Title(const QString& language) const
{
    return m_path.isEmpty() ? MessageText(language, UserMessage(MessageKey::Untitled)) : QFileInfo(m_path).fileName();
}

QString CGlintraDoc::FileFilter(const QString& language) const
{
    return MessageText(language, UserMessage(MessageKey::ProjectFilter)) + QStringLiteral(" (*.zt4)");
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
    // The project is read whole into fresh values; only a complete file reaches the form.
    ProjectState state = record;
    LogoSettings logo = g_logo;
    UserMessage error;
    if (!ReadProjectFile(path, state, logo, &error)) {
        if (m_view->showWarning) m_view->showWarning(MessageText(record.m_strLanguage, error));
        return false;
    }
    // The same record the command line makes of this file: the exchange rules, usable display
    // options, and the project's folder for its relative picture paths (the file keeps them so).
    CMessageTable loaded = RecordFromProject(state, path, m_view->configuration(), record.m_strLanguage);
    // The chosen port and the used columns are carried over from the running record, so opening a
    // project does not switch the port.
    loaded.m_strSerialPort = record.m_strSerialPort;
    loaded.m_nUsedColumns = record.m_nUsedColumns;
    record = loaded;
    g_logo = logo;
    m_path = QFileInfo(path).absoluteFilePath();
    m_view->UpdateData(false);
    m_view->OnInitialUpdate();
    // Cleared only after the controls are filled, so a change signalled while filling them cannot
    // leave the fresh project marked.
    m_modified = false;
    emit titleChanged();
    emit pathUsed(m_path);
    return true;
}

bool CGlintraDoc::OnSaveDocument(const QString& path)
{
    // Edits still in the controls must reach the record before it is written.
    m_view->UpdateData(true);
    UserMessage error;
    if (!WriteProjectFile(path, m_view->record(), g_logo, &error)) {
        if (m_view->showWarning) m_view->showWarning(MessageText(m_view->language(), error));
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
    const QString language = m_view->language();
    const auto answer =
        QMessageBox::question(m_view->window(), QStringLiteral("Lucebox 4.0"),
                              MessageText(language, UserMessage(MessageKey::SaveChanges, {Title(language)})),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) return false;
    if (answer == QMessageBox::No) return true;
    QString path = m_path;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(m_view->window(), QString(), Title(language), FileFilter(language));
        if (path.isEmpty()) return false;
        // "shop" becomes "shop.zt4", while "shop.ZT4" stays as typed.
        if (!path.endsWith(QLatin1String(".zt4"), Qt::CaseInsensitive)) path += QStringLiteral(".zt4");
    }
    return OnSaveDocument(path);
}
