/*
 * Opens one modal file dialog for all three choosers, which differ only in the file mode, accept
 * mode and filter they hand to choose(). A proxy model sits between the dialog and its file system
 * model and rewrites the text of two columns, passing everything else through.
 */
#include "desktop/FileChooser.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// Qt's file list writes sizes and dates in the system's locale; this writes them in the
// default one.
class LocalisedFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the displayed text is replaced; other roles, such as icons and alignment, come from the
    // source model unchanged.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files) return QIdentityProxyModel::data(index, role);
        // The index belongs to the proxy, while QFileSystemModel answers only for its own indexes,
        // so it is mapped first.
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case kSizeColumn:
            // A folder has no file size to format, so its cell keeps the source model's text.
            if (files->isDir(source)) break;
            return QLocale().formattedDataSize(files->size(source));
        case kDateColumn: return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default: break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // Column positions as QFileSystemModel lays them out: name, size, type, date modified.
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

QString choose(QWidget* parent, const QString& caption, const QString& start, const QString& filter,
               QFileDialog::FileMode mode, QFileDialog::AcceptMode accept)
{
    QFileDialog dialog(parent, caption, start, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory) dialog.setOption(QFileDialog::ShowDirsOnly);
    // The dialog is the proxy's parent, so the proxy is deleted with it on return.
    dialog.setProxyModel(new LocalisedFileList(&dialog));
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}

}  // namespace

QString chooseFileToOpen(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    return choose(parent, caption, folder, filter, QFileDialog::ExistingFile, QFileDialog::AcceptOpen);
}

QString chooseFileToSave(QWidget* parent, const QString& caption, const QString& path, const QString& filter)
{
    return choose(parent, caption, path, filter, QFileDialog::AnyFile, QFileDialog::AcceptSave);
}

QString chooseFolder(QWidget* parent, const QString& caption, const QString& folder)
{
    return choose(parent, caption, folder, QString(), QFileDialog::Directory, QFileDialog::AcceptOpen);
}
