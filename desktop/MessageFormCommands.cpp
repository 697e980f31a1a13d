// The form's commands: the display options, the transfers and the clock sync, the export and the
// logo editor.
#include "desktop/MessageForm.h"

#include "core/render/SignImageBuilder.h"
#include "core/settings/Catalogue.h"
#include "core/sign/ExportFile.h"
#include "desktop/DotMatrixPreview.h"
#include "desktop/LogoDialog.h"
#include "desktop/ProjectDocument.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

void MessageForm::OnOptionCommand(int id)
{
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) record().brightness = id - ID_BRIGHTNESS_1 + 1;
    else if (id == ID_PIXEL_12) ApplyPixelHeight(12);
    else if (id == ID_PIXEL_16) ApplyPixelHeight(16);
    else if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) ApplyRotation((id - ID_ROTATE_0) * 90);
    else return;
    // Every option command marks the project, also when it changes nothing.
    m_doc->setModified(true);
}

bool MessageForm::IsCommandChecked(int id) const
{
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) return record().brightness == id - ID_BRIGHTNESS_1 + 1;
    if (id == ID_PIXEL_12) return record().pixelHeight == 12;
    if (id == ID_PIXEL_16) return record().pixelHeight == 16;
    if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) return record().rotation == (id - ID_ROTATE_0) * 90;
    return false;
}

bool MessageForm::IsCommandEnabled(int id) const
{
    // The pixel height in force is checked and greyed; everything else stays available.
    if (id == ID_PIXEL_12 || id == ID_PIXEL_16) return !IsCommandChecked(id);
    return true;
}

void MessageForm::ApplyPixelHeight(int h, bool force)
{
    if (h == record().pixelHeight && !force) return;
    record().pixelHeight = h;
    m_preview->SetPixelHeight(h, force);
    UpdateUsageCounter();
}

void MessageForm::ApplyRotation(int degrees, bool force)
{
    if (degrees == record().rotation && !force) return;
    record().rotation = degrees;
    m_preview->SetRotation(degrees, force);
    UpdateUsageCounter();
}

void MessageForm::StartTransfer(TransferKind kind)
{
    if (IsBusy()) return;
    UpdateData(true);
    auto* pressed = static_cast<QPushButton*>(control(kind == TransferKind::Send ? IDC_SEND : IDC_DOWNLOAD));
    m_transfers->start(kind, SignImageOf(record(), m_logoImages), m_ports->target(), pressed);
}

void MessageForm::OnTimeSync()
{
    if (IsBusy()) return;
    m_transfers->start(TransferKind::ClockSync, SignImageSource(), m_ports->target(),
                       static_cast<QPushButton*>(control(IDC_TIME_SYNC)));
}

void MessageForm::OnExport()
{
    UpdateData(true);
    SignImage image;
    UserMessage error;
    if (!BuildSignImage(record(), m_logoImages, image, &error)) {
        warn(error);
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, text(MessageKey::ExportFolderTitle));
    if (folder.isEmpty()) return;
    if (!WriteExportFile(folder, BuildExportFile(image, QDateTime::currentDateTime()), &error)) {
        warn(error);
        return;
    }
    emit statusMessage(text(MessageKey::Exported, {QDir::toNativeSeparators(ExportFilePath(folder))}));
}

void MessageForm::OnLogo()
{
    LogoDialog dialog(record().pixelHeight, m_language, m_doc->logo(), configuration(), this);
    dialog.setPictureFolder(record().pictureFolder);
    if (dialog.exec() != QDialog::Accepted) return;
    // A logo change does not mark the project modified.
    m_doc->logo() = dialog.logo();
    m_logoImages = RebuildLogoImages(m_doc->logo(), record().pictureFolder);
    m_preview->update();
}
