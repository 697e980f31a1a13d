// The form's commands: the display options, the transfers and the clock sync, the export and the
// logo editor.
#include "desktop/MessageForm.h"

#include "core/render/PictureProblems.h"
#include "core/render/SignImageBuilder.h"
#include "core/settings/Catalogue.h"
#include "core/sign/ExportFile.h"
#include "desktop/DotMatrixPreview.h"
#include "desktop/FileChooser.h"
#include "desktop/LogoDialog.h"
#include "desktop/ProjectDocument.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

// Marks the project modified even when level equals the stored brightness, since nothing here
// compares the two.
void MessageForm::chooseBrightness(int level)
{
    writeControlsToRecord();  // the rows as they stand, with the new option, make the step
    record().brightness = level;
    markModified();
}

// The controls go into the record first, and markModified stays outside applyPixelHeight, whose
// early return for an unchanged height would otherwise skip it.
void MessageForm::choosePixelHeight(int h)
{
    writeControlsToRecord();
    applyPixelHeight(h);
    markModified();
}

void MessageForm::chooseRotation(int degrees)
{
    writeControlsToRecord();
    applyRotation(degrees);
    markModified();
}

void MessageForm::applyPixelHeight(int h, bool force)
{
    // The comparison needs the old height still in the record: with 16 stored, 16 returns here and
    // 12 goes on. A caller that set the record first would have to pass force, or the preview and
    // the usage counter would not follow.
    if (h == record().pixelHeight && !force) return;
    record().pixelHeight = h;
    m_preview->setPixelHeight(h, force);
    refreshPreviewAsSent();
    updateUsageCounter();
}

void MessageForm::applyRotation(int degrees, bool force)
{
    // As with the height: 90 on a stored 90 does nothing unless forced.
    if (degrees == record().rotation && !force) return;
    record().rotation = degrees;
    m_preview->setRotation(degrees, force);
    refreshPreviewAsSent();
    updateUsageCounter();
}

void MessageForm::startTransfer(TransferKind kind)
{
    if (isBusy()) return;
    // The last result goes: this transfer's comes when it ends.
    emit statusMessage(QString());
    // The image is built from the record, so edits still only in the controls must be written
    // there first.
    writeControlsToRecord();
    auto* pressed = static_cast<QPushButton*>(control(kind == TransferKind::Send ? kSendButton : kDownloadButton));
    m_transfers->start(kind, signImageOf(record(), m_logoImages), m_ports->target(), pressed, pictureProblemNotes());
}

void MessageForm::onTimeSync()
{
    if (isBusy()) return;
    emit statusMessage(QString());
    // A clock sync takes nothing from the record, hence the empty image source and no exchange
    // beforehand.
    m_transfers->start(TransferKind::ClockSync, SignImageSource(), m_ports->target(),
                       static_cast<QPushButton*>(control(kTimeSyncButton)));
}

void MessageForm::onExport()
{
    writeControlsToRecord();
    SignImage image;
    UserMessage error;
    // Collected before the build because both outcomes use them: the warning when it fails and the
    // status line after a successful export.
    const QStringList notes = pictureProblemNotes();
    if (!buildSignImage(record(), m_logoImages, image, &error)) {
        if (showWarning) showWarning(warningWithNotes(messageText(m_language, error), notes));
        return;
    }
    // The chooser starts beside the project.
    const QString folder = chooseFolder(this, text(MessageKey::ExportFolderTitle), m_doc->folder());
    // No folder chosen ends the export silently, with nothing written.
    if (folder.isEmpty()) return;
    if (!writeExportFile(folder, buildExportFile(image, QDateTime::currentDateTime()), &error)) {
        warn(error);
        return;
    }
    emit statusMessage(
        statusLineWithNotes(text(MessageKey::Exported, {QDir::toNativeSeparators(exportFilePath(folder))}), notes));
}

QStringList MessageForm::pictureProblemNotes() const
{
    // Reads the record, not the controls, so callers run writeControlsToRecord first.
    return pictureProblemTexts(m_language, findPictureProblems(record(), m_doc->logo()));
}

void MessageForm::onLogo()
{
    LogoDialog dialog(record().pixelHeight, m_language, logoAsDrawn(), configuration(), this);
    dialog.setPictureFolder(record().pictureFolder);
    if (dialog.exec() != QDialog::Accepted) return;
    // A logo change does not mark the project modified.
    m_doc->logo() = dialog.logo();
    // Transfers and exports take the logo from m_logoImages; without this rebuild they would still
    // use the previous one.
    m_logoImages = rebuildLogoImages(logoAsDrawn(), record().pictureFolder);
    m_preview->update();
}
