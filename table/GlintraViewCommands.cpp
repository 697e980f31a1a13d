// The form's commands: the display options, the transfers, the clock sync, the export, the
// logo editor and the port list.
#include "table/GlintraView.h"

#include "app/Catalogue.h"
#include "encode/LogoDlg.h"
#include "link/DownloadTransfer.h"
#include "link/ExportFile.h"
#include "preview/DotMatrixPreview.h"
#include "table/GlintraDoc.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

void CGlintraView::OnOptionCommand(int id)
{
    // The ids are consecutive, so the offset is the level: 32903 - 32901 + 1 = 3. Rotation works
    // the same way, 33002 giving 2 * 90 = 180 degrees.
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) m_table.m_nBrightness = id - ID_BRIGHTNESS_1 + 1;
    else if (id == ID_PIXEL_12) ApplyPixelHeight(12);
    else if (id == ID_PIXEL_16) ApplyPixelHeight(16);
    else if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) ApplyRotation((id - ID_ROTATE_0) * 90);
    else return;
    // Every option command marks the project, also when it changes nothing.
    if (m_doc) m_doc->SetModifiedFlag(true);
}

// Reverses the id arithmetic of OnOptionCommand against the record; ids that are not display
// options are never checked.
bool CGlintraView::IsCommandChecked(int id) const
{
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) return m_table.m_nBrightness == id - ID_BRIGHTNESS_1 + 1;
    if (id == ID_PIXEL_12) return m_table.m_nPixelHeight == 12;
    if (id == ID_PIXEL_16) return m_table.m_nPixelHeight == 16;
    if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) return m_table.m_nRotation == (id - ID_ROTATE_0) * 90;
    return false;
}

// A height that is neither 12 nor 16 checks neither command, so both stay available to pick one.
bool CGlintraView::IsCommandEnabled(int id) const
{
    // The pixel height in force is checked and greyed; everything else stays available.
    if (id == ID_PIXEL_12 || id == ID_PIXEL_16) return !IsCommandChecked(id);
    return true;
}

void CGlintraView::ApplyPixelHeight(int h)
{
    if (h == m_table.m_nPixelHeight) return;
    m_table.m_nPixelHeight = h;
    m_preview->SetPixelHeight(h);
    UpdateUsageCounter();
}

void CGlintraView::ApplyRotation(int degrees)
{
    if (degrees == m_table.m_nRotation) return;
    m_table.m_nRotation = degrees;
    m_preview->SetRotation(degrees);
    UpdateUsageCounter();
}

// Runs at both ends of a transfer or clock sync, through the busyChanged hook. It reads the busy
// mark instead of the hook's argument, so the mark must already be changed when the hook fires.
// Both calls need the same button id, because Stop sits in that button's place.
void CGlintraView::SetBusyUi(int buttonId)
{
    QWidget* pressed = control(buttonId);
    if (IsBusy()) {
        // Stop takes the pressed button's place.
        m_barLayout->replaceWidget(pressed, m_stop);
        pressed->hide();
        m_stop->show();
        m_stop->setFocus();
        m_progress->setEnabled(true);
    } else {
        m_barLayout->replaceWidget(m_stop, pressed);
        m_stop->hide();
        pressed->show();
        m_progress->setEnabled(false);
    }
    emit busyChanged(IsBusy());
}

namespace {

// With no port selected (index -1) the shown text is passed as an empty string.
LinkTarget TargetOf(const CMessageTable& t, const QComboBox* ports)
{
    return LinkTargetFor(t, t.m_strSerialPort, ports->currentIndex() >= 0 ? ports->currentText() : QString());
}

}  // namespace

void CGlintraView::StartTransfer(int mode)
{
    // The pump dispatches events, so a click can arrive here while a transfer is still on the
    // stack; the guard turns it away.
    if (IsBusy()) return;
    UpdateData(true);
    // The form stays live during the transfer and option commands write m_table directly, so the
    // transfer works from a fixed copy.
    const CMessageTable snapshot = m_table;
    // Mode 0 gives 1509 (Send) and mode 1 gives 1510 (Download); 2 would already be the Stop
    // button.
    const int buttonId = IDC_SEND + mode;
    LinkHooks hooks;
    // Events are dispatched between attempts: painting, the form and Stop stay live.
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.progress = [this](int position) { m_progress->setValue(position); };
    hooks.busyChanged = [this, buttonId](bool) { SetBusyUi(buttonId); };
    hooks.reportFailure = [this](const QString& text) {
        if (showWarning) showWarning(text);
    };
    // The busy mark comes from m_table, not from the snapshot, because OnStop clears the member's
    // mark.
    const TransferOutcome outcome =
        RunTransfer(snapshot, m_logoImages, TransferMode(mode), TargetOf(m_table, m_cbPort), hooks, m_table.m_nBusyMark,
                    [] { return QDateTime::currentDateTime(); });
    if (outcome.kind == TransferOutcome::Refused) warn(outcome.refusal);
}

void CGlintraView::OnTimeSync()
{
    // Same guard as in StartTransfer. There is no exchange with the controls here, since a clock
    // sync is handed only the target, neither the record nor the logo images.
    if (IsBusy()) return;
    LinkHooks hooks;
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
    hooks.busyChanged = [this](bool) { SetBusyUi(IDC_TIME_SYNC); };
    hooks.reportFailure = [this](const QString& text) {
        if (showWarning) showWarning(text);
    };
    const TransferOutcome outcome = RunClockSync(TargetOf(m_table, m_cbPort), hooks, m_table.m_nBusyMark,
                                                 [] { return QDateTime::currentDateTime(); });
    if (outcome.kind == TransferOutcome::Refused) warn(outcome.refusal);
}

void CGlintraView::OnExport()
{
    // The image is built before the folder is asked for, so a project that cannot be built is
    // refused without a dialog first. An empty folder means the dialog was cancelled.
    UpdateData(true);
    SignImage image;
    UserMessage error;
    if (!BuildSignImage(m_table, m_logoImages, image, &error)) {
        warn(error);
        return;
    }
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("选择导出文件夹"));
    if (folder.isEmpty()) return;
    if (!WriteExportFile(folder, BuildExportFile(image, QDateTime::currentDateTime()), &error)) warn(error);
}

void CGlintraView::OnLogo()
{
    CLogoDlg dialog(m_table.m_nPixelHeight, m_table.m_strLanguage, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // A logo change does not mark the project modified.
    m_logoImages = RebuildLogoImages(g_logo);
    m_preview->update();
}

void CGlintraView::RefreshPortList()
{
    m_cbPort->clear();
    CComPortList ports;
    ports.Enumerate();
    for (const ComPortEntry& e : ports.entries()) m_cbPort->addItem(e.displayName, e.path);
    m_cbPort->setCurrentIndex(SelectPortIndex(ports.entries(), m_table.m_strSerialPort));
    // Called directly, so the stored port follows the new list even where setting the index
    // changed nothing.
    OnPortSelChange();
}

void CGlintraView::OnPortSelChange()
{
    // Rebuilds the entries from the box's texts and data, in the order RefreshPortList added them,
    // so the current index means the same entry in both.
    QList<ComPortEntry> entries;
    for (int i = 0; i < m_cbPort->count(); ++i)
        entries.append({m_cbPort->itemText(i), m_cbPort->itemData(i).toString()});
    m_table.m_strSerialPort = StorePortChoice(entries, m_cbPort->currentIndex());
}
