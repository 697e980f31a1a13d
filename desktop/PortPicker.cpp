#include "desktop/PortPicker.h"

#include "core/link/NetworkAddress.h"
#include "core/link/PortDiscovery.h"
#include "core/link/PortWatcher.h"

#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>

namespace {

// What an entry of the list is.
enum PortItem { kPortPresent = 0, kPortAbsent = 1, kPortAddNetwork = 2 };
constexpr int kPortItemRole = Qt::UserRole + 1;

}  // namespace

PortPicker::PortPicker(QComboBox* list, SettingsStore& settings, QWidget* dialogParent)
    : QObject(list), m_list(list), m_settings(settings), m_dialogParent(dialogParent),
      m_chosen(settings.configuration().serialPort)
{
    connect(m_list, &QComboBox::activated, this, &PortPicker::choose);
    // The list's own menu: an added network sign is removed there.
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_list, &QWidget::customContextMenuRequested, this, &PortPicker::showMenu);
    // And from the keyboard, as a screen reader's user opens a context menu: the Menu key (Qt
    // sends it as a context menu request) and Shift+F10 while the list has the focus.
    auto* shiftF10 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), m_list, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shiftF10, &QShortcut::activated, this, [this] { showMenu(m_list->rect().center()); });
    // New network signs are listed at once, whoever added them.
    connect(&m_settings, &SettingsStore::changed, this, [this](const QString& key) {
        if (key == QLatin1String(kNetworkSignsKey) && m_watcher) refresh();
    });
}

QString PortPicker::text(MessageKey key, const QStringList& arguments) const
{
    return messageText(m_language, UserMessage(key, arguments));
}

void PortPicker::refresh()
{
    if (!m_watcher) {
        // The list grows with its longest entry from its first filling on (following an empty
        // list's contents earlier would only make its popup before the window is drawn).
        m_list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_watcher = new PortWatcher(this);
        connect(m_watcher, &PortWatcher::portsChanged, this, &PortPicker::refresh);
    }
    PortList ports;
    ports.setNetworkSigns(m_settings.configuration().networkSigns);
    ports.enumerate();
    m_list->clear();
    for (const PortEntry& e : ports.entries()) {
        m_list->addItem(e.displayName, e.path);
        m_list->setItemData(m_list->count() - 1, kPortPresent, kPortItemRole);
    }
    // The remembered sign stays chosen while it is away: shown as absent, selected again the
    // moment it is back. Nothing is written here; only the user's choice writes SERIAL_PORT.
    int index = selectPortIndex(ports.entries(), m_chosen);
    if (index < 0 && !m_chosen.isEmpty()) {
        m_list->addItem(QString(), m_chosen);
        index = m_list->count() - 1;
        m_list->setItemData(index, kPortAbsent, kPortItemRole);
    }
    m_list->addItem(QString());
    m_list->setItemData(m_list->count() - 1, kPortAddNetwork, kPortItemRole);
    relabel();
    m_list->setCurrentIndex(index);
}

void PortPicker::setLanguage(const QString& section)
{
    m_language = section;
    relabel();
}

void PortPicker::relabel()
{
    for (int i = 0; i < m_list->count(); ++i) {
        const int kind = m_list->itemData(i, kPortItemRole).toInt();
        if (kind == kPortAbsent)
            m_list->setItemText(i, text(MessageKey::PortAbsent, {portNameWithoutScan(m_list->itemData(i).toString())}));
        else if (kind == kPortAddNetwork) m_list->setItemText(i, text(MessageKey::AddNetworkSign));
    }
}

void PortPicker::choose(int index)
{
    if (index < 0 || index >= m_list->count()) return;
    if (m_list->itemData(index, kPortItemRole).toInt() == kPortAddNetwork) {
        addNetworkSign();
        return;
    }
    // The user's choice: remembered at once.
    m_chosen = m_list->itemData(index).toString();
    UserMessage reason;
    if (!m_settings.storePortChoice(m_chosen, &reason)) emit settingNotStored(reason);
}

void PortPicker::addNetworkSign()
{
    // A refused address brings the prompt back with what was typed, to be mended.
    QString typed;
    std::optional<NetworkAddress> parsed;
    for (;;) {
        typed = askNetworkAddress ? askNetworkAddress(typed)
                                  : QInputDialog::getText(m_dialogParent, text(MessageKey::NetworkSignTitle),
                                                          text(MessageKey::NetworkSignPrompt), QLineEdit::Normal, typed)
                                        .trimmed();
        if (typed.isEmpty()) {
            refresh();  // cancelled: back to the port chosen before
            return;
        }
        UserMessage refusal;
        parsed = parseNetworkAddress(typed, &refusal);
        if (parsed) break;
        // The address as typed, and why, in the language's words where it has them.
        emit warning(refusal);
    }
    // Adding a sign is choosing it.
    const QString canonical = parsed->toString();
    m_chosen = canonical;
    UserMessage reason;
    if (!m_settings.storePortChoice(canonical, &reason)) emit settingNotStored(reason);
    QStringList signs = m_settings.configuration().networkSigns;
    if (signs.contains(canonical)) {
        refresh();
        return;
    }
    signs << canonical;
    if (!m_settings.storeNetworkSigns(signs, &reason)) emit settingNotStored(reason);  // listed then
}

void PortPicker::removeNetworkSign(const QString& address)
{
    QStringList signs = m_settings.configuration().networkSigns;
    if (!signs.removeAll(address)) return;
    UserMessage reason;
    if (m_chosen == address) {
        m_chosen.clear();
        if (!m_settings.storePortChoice(QString(), &reason)) emit settingNotStored(reason);
    }
    if (!m_settings.storeNetworkSigns(signs, &reason)) emit settingNotStored(reason);
    refresh();
}

void PortPicker::showMenu(const QPoint& at)
{
    const QString address = m_list->currentData().toString();
    QMenu menu(m_list);
    menu.setAccessibleName(m_list->accessibleName());  // the port list's menu
    QAction* remove = menu.addAction(text(MessageKey::RemoveNetworkSign));
    remove->setEnabled(m_settings.configuration().networkSigns.contains(address));
    if (menu.exec(m_list->mapToGlobal(at)) == remove) removeNetworkSign(address);
}

LinkTarget PortPicker::target() const
{
    const int index = m_list->currentIndex();
    const int kind = index >= 0 ? m_list->itemData(index, kPortItemRole).toInt() : kPortAddNetwork;
    const QString path = index >= 0 && kind != kPortAddNetwork ? m_list->itemData(index).toString() : QString();
    const QString name = kind == kPortPresent ? m_list->itemText(index) : portNameWithoutScan(path);
    return linkTargetFor(m_settings.configuration(), path, path.isEmpty() ? QString() : name);
}
