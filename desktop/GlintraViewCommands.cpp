// The form's commands: the display options, the transfers, the clock sync, the export, the
// logo editor and the port list.
#include "desktop/GlintraView.h"

#include "core/link/NetworkAddress.h"
#include "core/render/SignImageBuilder.h"
#include "core/settings/Catalogue.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"
#include "core/sign/ExportFile.h"
#include "desktop/DotMatrixPreview.h"
#include "desktop/GlintraDoc.h"
#include "desktop/LogoDlg.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QProgressBar>
#include <QPushButton>

namespace {

// What an entry of the port list is.
enum PortItem { kPortPresent = 0, kPortAbsent = 1, kPortAddNetwork = 2 };
// addItem stores the port's path under Qt::UserRole, so the kind of entry needs a role of its own.
constexpr int kPortItemRole = Qt::UserRole + 1;

}  // namespace

void CGlintraView::OnOptionCommand(int id)
{
    // The value comes from the distance between ids, so the brightness ids and the rotation ids
    // must each stay consecutive and in rising order: ID_BRIGHTNESS_1 + 2 gives brightness 3, and
    // ID_ROTATE_0 + 3 gives 270 degrees.
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) m_table.m_nBrightness = id - ID_BRIGHTNESS_1 + 1;
    else if (id == ID_PIXEL_12) ApplyPixelHeight(12);
    else if (id == ID_PIXEL_16) ApplyPixelHeight(16);
    else if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) ApplyRotation((id - ID_ROTATE_0) * 90);
    else return;
    // Every option command marks the project, also when it changes nothing.
    if (m_doc) m_doc->SetModifiedFlag(true);
}

bool CGlintraView::IsCommandChecked(int id) const
{
    // Uses the same arithmetic as OnOptionCommand; the two must change together, or the menu would
    // tick another entry than the one applied.
    if (id >= ID_BRIGHTNESS_1 && id <= ID_BRIGHTNESS_5) return m_table.m_nBrightness == id - ID_BRIGHTNESS_1 + 1;
    if (id == ID_PIXEL_12) return m_table.m_nPixelHeight == 12;
    if (id == ID_PIXEL_16) return m_table.m_nPixelHeight == 16;
    if (id >= ID_ROTATE_0 && id <= ID_ROTATE_270) return m_table.m_nRotation == (id - ID_ROTATE_0) * 90;
    return false;
}

bool CGlintraView::IsCommandEnabled(int id) const
{
    // The pixel height in force is checked and greyed; everything else stays available.
    if (id == ID_PIXEL_12 || id == ID_PIXEL_16) return !IsCommandChecked(id);
    return true;
}

void CGlintraView::ApplyPixelHeight(int h, bool force)
{
    // Without force an equal height stops here, before the preview and the usage count are
    // touched. The initial update passes force because a loaded record already holds the height
    // that the preview has yet to take.
    if (h == m_table.m_nPixelHeight && !force) return;
    m_table.m_nPixelHeight = h;
    m_preview->SetPixelHeight(h, force);
    UpdateUsageCounter();
}

void CGlintraView::ApplyRotation(int degrees, bool force)
{
    if (degrees == m_table.m_nRotation && !force) return;
    m_table.m_nRotation = degrees;
    m_preview->SetRotation(degrees, force);
    UpdateUsageCounter();
}

void CGlintraView::SetBusyUi(int buttonId)
{
    // m_sending decides the direction and must be set before this call: true puts Stop in the
    // place of buttonId, false puts the button back. Both calls of a pair need the same id,
    // because replaceWidget finds the widget to replace by looking it up in the layout.
    QWidget* pressed = control(buttonId);
    // Stop takes the pressed button's place (the layout item replaced is ours to delete).
    if (m_sending) {
        delete m_barLayout->replaceWidget(pressed, m_stop);
        pressed->hide();
        m_stop->show();
        m_stop->setFocus();
        m_progress->setEnabled(true);
    } else {
        delete m_barLayout->replaceWidget(m_stop, pressed);
        m_stop->hide();
        pressed->show();
        m_progress->setEnabled(false);
    }
    emit busyChanged(m_sending);
}

void CGlintraView::OnStop()
{
    // With m_sending cleared, a following SetBusyUi restores the pressed button. The worker is
    // only asked to stop here, and IsBusy follows the worker's own running state, so a new
    // transfer is still turned away until that has ended.
    m_sending = false;
    m_worker->stop();
}

LinkTarget CGlintraView::currentTarget() const
{
    // The port the list shows chosen; an absent remembered sign is tried all the same, and says so.
    const int index = m_cbPort->currentIndex();
    // With no selection, or with the "add" entry selected, path and name both stay empty, so the
    // text of that entry is never taken for a port.
    const bool chosen = index >= 0 && m_cbPort->itemData(index, kPortItemRole).toInt() != kPortAddNetwork;
    const QString path = chosen ? m_cbPort->itemData(index).toString() : QString();
    const QString name = chosen ? PortNameWithoutScan(path) : QString();
    // A present port is named by its list text. An absent one carries the "absent" wording in that
    // text, so its name is derived from the path instead.
    return LinkTargetFor(m_configuration, path,
                         index >= 0 && m_cbPort->itemData(index, kPortItemRole).toInt() == kPortPresent
                             ? m_cbPort->itemText(index)
                             : name);
}

void CGlintraView::StartTransfer(TransferKind kind)
{
    // The busy test comes first, so a second request changes neither the record nor m_busyButton,
    // which still names the button of the running transfer.
    if (IsBusy()) return;
    UpdateData(true);
    m_busyButton = kind == TransferKind::Send ? IDC_SEND : IDC_DOWNLOAD;
    // The image source is taken from the record, so the UpdateData above must come first or the
    // latest edits in the controls would not be sent.
    m_worker->start(kind, SignImageOf(m_table, m_logoImages), currentTarget());
}

void CGlintraView::OnTimeSync()
{
    if (IsBusy()) return;
    m_busyButton = IDC_TIME_SYNC;
    // Setting the clock needs no message content: the controls are not read and an empty image
    // source is passed.
    m_worker->start(TransferKind::ClockSync, SignImageSource(), currentTarget());
}

void CGlintraView::OnTransferFinished(const TransferOutcome& outcome)
{
    m_progress->setValue(0);
    // A refusal is shown in a warning box and returns early, so no status line about an ended
    // transfer follows it.
    if (outcome.kind == TransferOutcome::Refused) {
        warn(outcome.refusal);
        return;
    }
    // The status bar says how it ended.
    const TransferKind kind = m_worker->kind();
    MessageKey key;
    QStringList arguments;
    if (outcome.result == LINK_OK) {
        key = kind == TransferKind::ClockSync ? MessageKey::ClockSet
              : kind == TransferKind::Send    ? MessageKey::SendFinished
                                              : MessageKey::DownloadFinished;
        // Frames written come first and seconds second, with one decimal in the user's number
        // format: 2500 ms is shown as 2.5 or 2,5. The stopped and failed messages get no
        // arguments.
        arguments = {QString::number(outcome.framesWritten),
                     QLocale().toString(double(outcome.elapsedMs) / 1000.0, 'f', 1)};
    } else if (outcome.result == LINK_STOPPED) {
        key = MessageKey::TransferStopped;
    } else {
        key = MessageKey::TransferFailed;
    }
    emit statusMessage(text(key, arguments));
}

void CGlintraView::OnExport()
{
    UpdateData(true);
    SignImage image;
    UserMessage error;
    // The image is built before the folder is asked for, so a record that cannot be built is
    // reported without making the user pick a folder first.
    if (!BuildSignImage(m_table, m_logoImages, image, &error)) {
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

void CGlintraView::OnLogo()
{
    CLogoDlg dialog(m_table.m_nPixelHeight, m_table.m_strLanguage, this);
    dialog.setPictureFolder(m_table.m_strPictureFolder);
    // Cancel leaves the images as they are. After OK they are rebuilt from g_logo, since the
    // preview and later transfers and exports use m_logoImages and not the settings themselves.
    if (dialog.exec() != QDialog::Accepted) return;
    // A logo change does not mark the project modified.
    m_logoImages = RebuildLogoImages(g_logo, m_table.m_strPictureFolder);
    m_preview->update();
}

void CGlintraView::RefreshPortList()
{
    // From the first filling on, arrivals and removals of ports refresh the list.
    if (!m_portWatcher) {
        m_portWatcher = new CPortWatcher(this);
        connect(m_portWatcher, &CPortWatcher::portsChanged, this, &CGlintraView::RefreshPortList);
    }
    CComPortList ports;
    ports.SetNetworkSigns(m_configuration.networkSigns);
    ports.Enumerate();
    // The list is rebuilt from scratch on each call, so the selection has to be worked out again
    // below from the remembered path.
    m_cbPort->clear();
    for (const ComPortEntry& e : ports.entries()) {
        m_cbPort->addItem(e.displayName, e.path);
        m_cbPort->setItemData(m_cbPort->count() - 1, kPortPresent, kPortItemRole);
    }
    // The remembered sign stays chosen while it is away: shown as absent, selected again the
    // moment it is back. Nothing is written here; only the user's choice writes SERIAL_PORT.
    int index = SelectPortIndex(ports.entries(), m_table.m_strSerialPort);
    if (index < 0 && !m_table.m_strSerialPort.isEmpty()) {
        m_cbPort->addItem(QString(), m_table.m_strSerialPort);
        index = m_cbPort->count() - 1;
        m_cbPort->setItemData(index, kPortAbsent, kPortItemRole);
    }
    // The "add" entry comes last. With two ports present and the remembered one away, indices 0
    // and 1 are the ports, 2 is the absent sign and is selected, and 3 is "add". The empty texts
    // are filled in by relabelPortList.
    m_cbPort->addItem(QString());
    m_cbPort->setItemData(m_cbPort->count() - 1, kPortAddNetwork, kPortItemRole);
    relabelPortList();
    // This is needed even when index is -1: a combo box selects its first item when it is filled
    // from empty, which would show a port that nobody chose.
    m_cbPort->setCurrentIndex(index);
}

void CGlintraView::relabelPortList()
{
    for (int i = 0; i < m_cbPort->count(); ++i) {
        const int kind = m_cbPort->itemData(i, kPortItemRole).toInt();
        // Only these two kinds have texts that depend on the language. Present ports keep the
        // display name from the enumeration, so this can run again at any time without a new port
        // scan.
        if (kind == kPortAbsent)
            m_cbPort->setItemText(
                i, text(MessageKey::PortAbsent, {PortNameWithoutScan(m_cbPort->itemData(i).toString())}));
        else if (kind == kPortAddNetwork) m_cbPort->setItemText(i, text(MessageKey::AddNetworkSign));
    }
}

void CGlintraView::OnPortSelChange(int index)
{
    if (index < 0 || index >= m_cbPort->count()) return;
    const int kind = m_cbPort->itemData(index, kPortItemRole).toInt();
    // This entry stands for an action and carries no path, so it must not reach the code below,
    // which would remember an empty port.
    if (kind == kPortAddNetwork) {
        addNetworkSign();
        return;
    }
    // The user's choice: remembered at once.
    const QString path = m_cbPort->itemData(index).toString();
    m_table.m_strSerialPort = path;
    QString reason;
    storeSetting(StorePortChoice(path, &reason), reason);
}

void CGlintraView::addNetworkSign()
{
    const QString address = askNetworkAddress ? askNetworkAddress()
                                              : QInputDialog::getText(this, text(MessageKey::NetworkSignTitle),
                                                                      text(MessageKey::NetworkSignPrompt))
                                                    .trimmed();
    QString why;
    // An empty address means the user cancelled: it is not parsed and brings no warning. Text that
    // does not parse is reported with the parser's reason.
    const std::optional<NetworkAddress> parsed = address.isEmpty() ? std::nullopt : ParseNetworkAddress(address, &why);
    if (!parsed) {
        if (!address.isEmpty()) warn(UserMessage(MessageKey::NetworkAddressInvalid, {why}));
        RefreshPortList();  // back to the port chosen before
        return;
    }
    const QString canonical = parsed->toString();
    // The comparison uses the form toString gives, not the typed text, so adding a listed sign
    // again only selects it.
    if (!m_configuration.networkSigns.contains(canonical)) {
        m_configuration.networkSigns << canonical;
        QString reason;
        storeSetting(IniFile(GetSettingsPath())
                         .writeString(QString::fromLatin1(kConfigurationSection), QString::fromLatin1(kNetworkSignsKey),
                                      m_configuration.networkSigns.join(u' '), &reason),
                     reason);
    }
    // Adding a sign is choosing it.
    m_table.m_strSerialPort = canonical;
    QString reason;
    storeSetting(StorePortChoice(canonical, &reason), reason);
    // The refresh comes last because it reads both the sign list and the remembered port: the new
    // sign has to be in the first to be listed and in the second to be selected.
    RefreshPortList();
}
