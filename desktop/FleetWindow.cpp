#include "desktop/FleetWindow.h"

#include "core/fleet/BrokerAddress.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SchedulePayload.h"
#include "core/fleet/TextPayload.h"
#include "core/settings/SettingsStore.h"
#include "desktop/FleetTableModel.h"
#include "desktop/SpokenName.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The rows a filter lets through: every one, or those with a problem.
class ProblemFilter : public QSortFilterProxyModel {
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void setOnlyProblems(bool only)
    {
        m_only = only;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex&) const override
    {
        return !m_only || static_cast<FleetTableModel*>(sourceModel())->isProblem(row);
    }

private:
    bool m_only = false;
};

}  // namespace

FleetWindow::FleetWindow(const QString& language, const Configuration& configuration, const QString& brokerUrl,
                         ProjectCode projectCode, QWidget* parent)
    : QMainWindow(parent), m_language(language), m_configuration(configuration), m_brokerUrl(brokerUrl),
      m_projectCode(std::move(projectCode))
{
    // A main window of its own (a frame on the accessibility bus, as the program's window is).
    setWindowTitle(text("FLEET_TITLE"));
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* layout = new QVBoxLayout(central);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("fleetSummary"));
    layout->addWidget(m_summary);

    m_model = new FleetTableModel(language, m_topics, this);
    auto* filter = new ProblemFilter(this);
    filter->setSourceModel(m_model);
    m_filter = filter;
    m_table = new QTableView(this);
    m_table->setModel(m_filter);
    // By sign, whatever order the states came in (the user may sort by another column).
    m_filter->setSortRole(Qt::DisplayRole);
    m_table->setSortingEnabled(true);
    m_table->sortByColumn(FleetTableModel::kSign, Qt::AscendingOrder);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    // Columns of set widths (the user may drag them): measured to their contents, every row of
    // thousands would be measured again at each batch.
    const int em = fontMetrics().horizontalAdvance(u'M');
    const int widths[FleetTableModel::kColumns] = {12 * em, 330, 16 * em, 12 * em, 8 * em, 10 * em, 8 * em};
    for (int c = 0; c < FleetTableModel::kColumns; ++c) m_table->setColumnWidth(c, widths[c]);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(36);
    m_table->setAccessibleName(text("FLEET_TITLE"));
    layout->addWidget(m_table, 1);

    m_problemsOnly = new QCheckBox(text("FLEET_PROBLEMS"), this);
    connect(m_problemsOnly, &QCheckBox::toggled, this, [filter](bool on) { filter->setOnlyProblems(on); });
    layout->addWidget(m_problemsOnly);

    // A field with its label before it (the field named for screen readers by the label's words),
    // and a button, in a line.
    auto labelled = [this](QHBoxLayout* line, const char* key, QWidget* field, int stretch = 0) {
        auto* label = new QLabel(text(key), this);
        label->setBuddy(field);
        field->setAccessibleName(fieldName(text(key)));
        line->addWidget(label);
        line->addWidget(field, stretch);
    };
    auto button = [this](QHBoxLayout* line, const char* key, void (FleetWindow::*handler)()) {
        auto* b = new QPushButton(text(key), this);
        b->setAccessibleName(spokenName(text(key)));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, handler);
        line->addWidget(b);
        return b;
    };
    auto* publishRow = new QHBoxLayout;
    m_group = new QLineEdit(this);
    labelled(publishRow, "FLEET_GROUP", m_group, 1);
    m_publish = button(publishRow, "FLEET_PUBLISH", &FleetWindow::publish);
    layout->addLayout(publishRow);

    // A text for the same signs: kept as their content, or shown for some seconds.
    auto* textRow = new QHBoxLayout;
    m_text = new QLineEdit(this);
    labelled(textRow, "FLEET_TEXT", m_text, 1);
    m_seconds = new QSpinBox(this);
    m_seconds->setRange(0, 3600);
    labelled(textRow, "FLEET_NOTIFY_SECONDS", m_seconds);
    button(textRow, "FLEET_PUBLISH_TEXT", &FleetWindow::publishText);
    layout->addLayout(textRow);

    auto* statusRow = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("fleetStatus"));
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_status, 1);
    m_connect = button(statusRow, "FLEET_CONNECT", &FleetWindow::connectToBroker);
    layout->addLayout(statusRow);
    connect(m_model, &FleetTableModel::updated, this, &FleetWindow::onUpdated);

    askPassword = passwordPrompt(this, m_language);
    onUpdated();
    resize(1060, 420);
}

FleetWindow::~FleetWindow()
{
    if (m_mqtt) m_mqtt->stop();
}

QString FleetWindow::text(const char* key) const { return lookupText(m_language, QLatin1String(key)); }

void FleetWindow::say(const UserMessage& message)
{
    m_status->setText(messageText(m_language, message, Fallback::Always));
}

void FleetWindow::connectToBroker()
{
    if (m_mqtt) return;
    if (m_brokerUrl.isEmpty()) return say(UserMessage(MessageKey::FleetNoBroker));
    // The window takes states, previews, images and schedules, never more than the largest of
    // them: a larger message the broker holds is not sent to it.
    const DeskConnection c =
        deskConnection(m_brokerUrl, m_configuration.brokerUser, m_configuration.brokerCaFile,
                       quint32(std::max(kLargestSchedulePayload, kLargestImagePayload) + kPacketOverhead), askPassword);
    if (c.fault) return say(*c.fault);
    if (!c.options) return;  // the password was not given
    const MqttClient::Options& o = *c.options;
    const QString name = o.broker.toString();
    m_mqtt = std::make_unique<MqttClient>(o);
    m_connect->setEnabled(false);
    connect(m_mqtt.get(), &MqttClient::messageReceived, m_model,
            [this](const QString& topic, const QByteArray& payload, bool) { m_model->take(topic, payload); });
    connect(m_mqtt.get(), &MqttClient::connected, this, [this, name, notKept = c.notKept] {
        m_connected = true;
        UserMessage said(MessageKey::FleetConnected, {name});
        if (notKept) said.notes.push_back(*notKept);
        say(said);
    });
    // A refused password would be refused at every try: it is forgotten, and the client stops
    // (its failure, said next, stays in the status line).
    connect(m_mqtt.get(), &MqttClient::credentialsRefused, this, [this, user = o.user] {
        forgetBrokerPassword(m_brokerUrl, user);
        m_mqtt->stop();
        m_mqtt.release()->deleteLater();
        m_connected = false;
        m_connect->setEnabled(true);
    });
    // Refused, not reachable, a certificate not trusted, a wrong password: said with the
    // library's reason; the client tries again, waiting longer each time.
    auto failed = [this, name](const QString& reason) {
        m_connected = false;
        say(UserMessage(MessageKey::BrokerUnreachable, {name}, reason));
    };
    connect(m_mqtt.get(), &MqttClient::connectionFailed, this, failed);
    // A connection lost is said too; the end of one that was refused would only hide why.
    connect(m_mqtt.get(), &MqttClient::disconnected, this, [this, failed](const QString& reason) {
        if (m_connected) failed(reason);
    });
    for (const QString& pattern : m_model->subscriptions()) m_mqtt->subscribe(pattern);
    say(UserMessage(MessageKey::FleetConnecting, {name}));
    UserMessage why;
    if (!m_mqtt->start(&why)) say(why);
}

bool FleetWindow::targets(QStringList& keys, QString& group)
{
    group = m_group->text().trimmed();
    keys.clear();
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        keys << m_model->keyAt(m_filter->mapToSource(index).row());
    if ((group.isEmpty() && keys.isEmpty()) || (!group.isEmpty() && !isTopicName(group))) {
        say(UserMessage(MessageKey::FleetNothingSelected));
        return false;
    }
    if (!m_mqtt || !m_connected) {
        connectToBroker();
        if (!m_connected) return false;
    }
    return true;
}

void FleetWindow::publishText()
{
    QStringList keys;
    QString group;
    if (m_text->text().trimmed().isEmpty() || !targets(keys, group)) return;
    const int seconds = m_seconds->value();
    const QByteArray payload = encodeTextPayload(m_text->text(), QDateTime::currentDateTimeUtc(), seconds);
    // A notification is a moment's message (not kept); a text stays the signs' content.
    auto topic = [&](const QString& site, const QString& sign) {
        return seconds > 0 ? m_topics.signNotify(site, sign) : m_topics.signText(site, sign);
    };
    if (!group.isEmpty())
        m_mqtt->publish(seconds > 0 ? m_topics.groupNotify(group) : m_topics.groupText(group), payload, 1,
                        seconds == 0);
    for (const QString& key : group.isEmpty() ? keys : QStringList())
        m_mqtt->publish(topic(key.section(u'/', 0, 0), key.section(u'/', 1)), payload, 1, seconds == 0);
    m_publishedSha.clear();
    say(UserMessage(MessageKey::FleetPublished, {QString::number(group.isEmpty() ? keys.size() : 1)}));
}

void FleetWindow::publish()
{
    QString group;
    QStringList keys;
    if (!targets(keys, group)) return;
    QByteArray code;
    UserMessage why;
    if (!m_projectCode || !m_projectCode(code, &why)) return say(why);
    const QByteArray payload = encodeImagePayload(code, QDateTime::currentDateTimeUtc());
    m_publishedSha = QString::fromLatin1(sha256Hex(code));
    m_publishedTo.clear();
    m_publishedGroup = group;
    if (!group.isEmpty()) {
        m_mqtt->publish(m_topics.groupImage(group), payload, 1, true);
    } else {
        for (const QString& key : keys) {
            m_mqtt->publish(m_topics.signImage(key.section(u'/', 0, 0), key.section(u'/', 1)), payload, 1, true);
            m_publishedTo.insert(key);
        }
    }
    onUpdated();
}

void FleetWindow::onUpdated()
{
    const QList<FleetModel::Row> rows = m_model->fleet().rows(QDateTime::currentDateTimeUtc());
    const FleetModel::Summary s = FleetModel::summarize(rows);
    m_summary->setText(
        messageText(m_language,
                    UserMessage(MessageKey::FleetSummary,
                                {QString::number(s.sitesOnline), QString::number(s.sites), QString::number(s.signs),
                                 QString::number(s.same), QString::number(s.behind), QString::number(s.failed),
                                 QString::number(s.offline)}),
                    Fallback::Always));
    if (m_publishedSha.isEmpty()) return;
    // The outcome of the last publication, as the states come back: the signs that show it.
    // A sign that failed it (its state about this image, its result not ok) is counted apart, as
    // publish --wait reports it; the agent goes on trying.
    int to = 0, showing = 0, failed = 0;
    for (const FleetModel::Row& r : rows) {
        const bool ours = m_publishedGroup.isEmpty() ? m_publishedTo.contains(r.key())
                                                     : r.state && r.state->groups.contains(m_publishedGroup);
        if (!ours) continue;
        ++to;
        showing += r.state && r.state->appliedSha256 == m_publishedSha;
        failed += r.state && r.state->appliedSha256 != m_publishedSha && r.state->sha256 == m_publishedSha &&
                  r.standing == FleetModel::Standing::Failed;
    }
    if (to == 0) to = int(m_publishedTo.size());
    if (failed > 0)
        return say(UserMessage(MessageKey::FleetShowItFailed,
                               {QString::number(showing), QString::number(to), QString::number(failed)}));
    say(showing == 0 ? UserMessage(MessageKey::FleetPublished, {QString::number(to)})
                     : UserMessage(MessageKey::FleetShowIt, {QString::number(showing), QString::number(to)}));
}

bool editBrokerSettings(QWidget* parent, const QString& language, SettingsStore& settings)
{
    auto text = [&language](const char* key) { return lookupText(language, QLatin1String(key)); };
    const Configuration& now = settings.configuration();
    QDialog dialog(parent);
    dialog.setWindowTitle(text("BROKER_TITLE"));
    auto* form = new QFormLayout(&dialog);
    auto* url = new QLineEdit(now.broker, &dialog);
    url->setPlaceholderText(QStringLiteral("mqtts://broker.example.net"));
    auto* user = new QLineEdit(now.brokerUser, &dialog);
    auto* password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    auto* ca = new QLineEdit(now.brokerCaFile, &dialog);
    // Room for a whole address or path beside the longest label.
    const int fieldWidth = dialog.fontMetrics().horizontalAdvance(QLatin1Char('x')) * 44;
    auto field = [&](const char* key, QLineEdit* edit) {
        edit->setMinimumWidth(fieldWidth);
        form->addRow(text(key), edit);
        edit->setAccessibleName(fieldName(text(key)));
    };
    field("BROKER_URL", url);
    field("BROKER_USER_NAME", user);
    field("BROKER_PASSWORD", password);
    field("BROKER_CA", ca);
    auto* why = new QLabel(&dialog);
    why->setWordWrap(true);
    form->addRow(why);
    // Without a keyring the password cannot be kept: the field is off and the reason said.
    const KeyringAnswer kept = readBrokerPassword(now.broker, now.brokerUser);
    if (kept.status == KeyringAnswer::Unavailable) {
        password->setEnabled(false);
        why->setText(messageText(language, UserMessage(MessageKey::KeyringNone, {}, kept.reason), Fallback::Always));
    } else if (kept.status == KeyringAnswer::Found) {
        password->setPlaceholderText(QString(8, QChar(0x2022)));
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        UserMessage fault;
        // An address that is no broker's is said, and the dialog stays; so does a password the
        // keyring did not take, or settings not written.
        if (!url->text().trimmed().isEmpty() && !parseBrokerAddress(url->text().trimmed(), &fault))
            return why->setText(messageText(language, fault, Fallback::Always));
        if (password->isEnabled() && !password->text().isEmpty() && !user->text().trimmed().isEmpty()) {
            const KeyringAnswer stored =
                storeBrokerPassword(url->text().trimmed(), user->text().trimmed(), password->text());
            if (stored.status != KeyringAnswer::Stored)
                return why->setText(messageText(language, UserMessage(MessageKey::KeyringNotStored, {}, stored.reason),
                                                Fallback::Always));
        }
        if (!settings.storeBroker(url->text().trimmed(), user->text().trimmed(), ca->text().trimmed(), &fault))
            return why->setText(messageText(language, fault, Fallback::Always));
        dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}
