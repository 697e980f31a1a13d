/*
 * Builds the schedule editor's window and carries a schedule between its table, its JSON file and
 * the broker. The table is the working copy: addRow() turns one JSON entry into a row, toJson()
 * turns the rows back, and checking, preview, saving and publishing all start from toJson(), so
 * they see edits not yet saved. The folder in m_folder is what project paths are resolved against,
 * and it follows the file last opened or saved. The JSON kept by markSaved() is what reject()
 * compares with to tell whether there is something to save.
 */
#include "desktop/ScheduleDialog.h"

#include "core/base/AtomicFile.h"
#include "core/base/BoundedRead.h"
#include "core/fleet/FleetTopics.h"
#include "core/fleet/ImagePayload.h"
#include "core/fleet/SchedulePayload.h"
#include "core/project/ProjectFile.h"
#include "core/project/ProjectRecord.h"
#include "core/render/DotPicture.h"
#include "core/render/LogoDataBuilder.h"
#include "core/render/SignImageBuilder.h"
#include "core/schedule/ScheduleTimeline.h"
#include "core/settings/Catalogue.h"
#include "core/settings/FileMessages.h"
#include "core/sign/ExportFile.h"
#include "desktop/FileChooser.h"
#include "desktop/SpokenName.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The order is that of the titles in SCHEDULE_COLUMNS, which are split at "|" and also picked by
// index for the project field's spoken name. A column added or moved here needs the same change in
// that text; kColumns stays last, as it is the count.
enum Column { kName, kProject, kDays, kFrom, kTo, kDates, kPriority, kUrgent, kMinutes, kDefault, kColumns };

QTableWidgetItem* cell(const QString& text) { return new QTableWidgetItem(text); }

// The schedule file's names of the days, Monday first.
const char* const kDayKeys[7] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

// The sign image an entry shows, or why not.
bool imageOf(const ScheduleEntry& e, const Configuration& configuration, SignImage& image, UserMessage* why)
{
    // Two kinds of content: a finished sign image is only read and parsed, while a project has to
    // be drawn first. Both end in the same SignImage, so preview and publication need not tell
    // them apart.
    if (e.isImage) {
        QByteArray bytes;
        FileFault fault;
        // The read is bounded by kLargestExportFile, so a wrongly chosen huge file ends as a
        // message instead of filling the memory.
        if (!readBoundedFile(e.content, kLargestExportFile, bytes, &fault)) {
            *why = fileMessage(MessageKey::FileNotRead, {e.content}, fault);
            return false;
        }
        UserMessage reason;
        if (parseExportFile(bytes, image, &reason)) return true;
        *why = UserMessage(MessageKey::NotASignImage);
        // The parser's own reason goes along as a note below the general message, so the user
        // learns both that it is no sign image and why.
        why->notes.push_back(reason);
        return false;
    }
    Project project;
    LogoSettings logo;
    if (!readProjectFile(e.content, project, logo, why)) return false;
    // The record is made with the project's own path, and the logo below is rebuilt from the
    // record's picture folder, not from the schedule's folder.
    const ProjectRecord record = recordFromProject(project, e.content, configuration);
    // Its logo as a download draws it (in the default face when it names none).
    fillDefaultLogoFace(logo);
    // Logo pictures are rebuilt only when a row shows the logo; otherwise an empty set is passed
    // and the logo's files play no part in the result.
    const LogoImages logoImages =
        anyRowShowsLogo(project) ? rebuildLogoImages(logo, record.pictureFolder) : LogoImages();
    return buildSignImage(record, logoImages, image, why);
}

}  // namespace

// Creates the widgets from top to bottom, then fills the std::function members with real dialogs
// that a caller may replace afterwards. The last steps size the window by means of a passing row
// and take the empty table as the saved state, so a dialog closed untouched asks nothing.
ScheduleDialog::ScheduleDialog(const QString& language, const QString& folder, const Configuration& configuration,
                               QWidget* parent)
    : QDialog(parent), m_language(language), m_folder(folder), m_configuration(configuration)
{
    setWindowTitle(text("SCHEDULE_TITLE"));
    auto* layout = new QVBoxLayout(this);

    auto* zoneRow = new QFormLayout;
    m_zone = new QLineEdit(this);
    m_zone->setPlaceholderText(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    zoneRow->addRow(text("SCHEDULE_ZONE"), m_zone);
    layout->addLayout(zoneRow);

    m_table = new QTableWidget(0, kColumns, this);
    m_table->setHorizontalHeaderLabels(text("SCHEDULE_COLUMNS").split(u'|'));
    m_table->horizontalHeader()->setSectionResizeMode(kProject, QHeaderView::Stretch);
    m_table->setAccessibleName(text("SCHEDULE_TITLE"));
    layout->addWidget(m_table, 1);

    auto* buttons = new QHBoxLayout;
    // Makes one button of the row, wires it to its action and gives it a spoken name made from its
    // label. The slot is a generic parameter, so each lambda below is passed on as it is.
    const auto button = [&](const char* key, auto slot) {
        auto* b = new QPushButton(text(key), this);
        b->setAccessibleName(spokenName(text(key)));
        // Enter in a field is no press of a button (three Enters made three entries).
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    // "all" is a string and not an array, which addRow() takes as every day: a new entry starts
    // with its seven toggles on.
    button("SCHEDULE_ADD", [this] { addRow(QJsonObject{{QStringLiteral("days"), QStringLiteral("all")}}); });
    button("SCHEDULE_REMOVE", [this] {
        // With no current cell the row is -1, and nothing is removed.
        if (m_table->currentRow() >= 0) m_table->removeRow(m_table->currentRow());
    });
    button("SCHEDULE_OPEN", [this] {
        const QString path = chooseFileToOpen(this, text("SCHEDULE_TITLE"), m_folder, QStringLiteral("JSON (*.json)"));
        if (!path.isEmpty()) load(path);
    });
    button("SCHEDULE_SAVE", [this] {
        const QString path = chooseFileToSave(this, text("SCHEDULE_TITLE"), m_folder, QStringLiteral("JSON (*.json)"));
        if (!path.isEmpty()) save(path);
    });
    button("SCHEDULE_CHECK", [this] { check(); });
    button("SCHEDULE_PUBLISH", [this] {
        // An emptied askTarget counts as a cancelled question: the target is "" and nothing is
        // published.
        const QString target = askTarget ? askTarget() : QString();
        if (!target.isEmpty()) publish(target);
    });
    buttons->addStretch();
    layout->addLayout(buttons);

    m_faults = new QListWidget(this);
    m_faults->setAccessibleName(spokenName(text("SCHEDULE_CHECK")));
    m_faults->setMaximumHeight(110);
    layout->addWidget(m_faults);

    auto* showRow = new QHBoxLayout;
    auto* showLabel = new QLabel(text("SCHEDULE_SHOW_AT"), this);
    m_moment = new QDateTimeEdit(QDateTime::currentDateTime(), this);
    m_moment->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    m_moment->setCalendarPopup(true);
    m_moment->setAccessibleName(text("SCHEDULE_SHOW_AT"));
    showLabel->setBuddy(m_moment);
    m_caption = new QLabel(this);
    showRow->addWidget(showLabel);
    showRow->addWidget(m_moment);
    showRow->addWidget(m_caption, 1);
    layout->addLayout(showRow);
    m_preview = new QLabel(this);
    m_preview->setMinimumHeight(40);
    m_preview->setAccessibleName(text("SCHEDULE_SHOW_AT"));
    layout->addWidget(m_preview);
    // Connected only now that the caption and the preview exist, since showAt() writes to both.
    connect(m_moment, &QDateTimeEdit::dateTimeChanged, this, [this] { showAt(); });

    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    close->button(QDialogButtonBox::Close)->setText(text("SCHEDULE_CLOSE"));
    close->button(QDialogButtonBox::Close)->setAutoDefault(false);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(close);

    // The questions are held in replaceable functions, so the methods using them can run without a
    // window waiting for an answer.
    askToSave = [this] {
        return QMessageBox::question(this, text("SCHEDULE_TITLE"), text("SCHEDULE_UNSAVED"),
                                     QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    };
    askPassword = passwordPrompt(this, m_language);
    askTarget = [this] { return QInputDialog::getText(this, text("SCHEDULE_TITLE"), text("SCHEDULE_PUBLISH_TO")); };
    chooseProject = [this] {
        return chooseFileToOpen(this, text("SCHEDULE_CHOOSE_PROJECT"), m_folder,
                                QStringLiteral("Lucebox (*.zt4);;code.bin (*.bin)"));
    };
    // Every column in sight at the size the dialog opens at (the screen's room allowing).
    for (int c = 0; c < kColumns; ++c)
        if (c != kProject && c != kName)
            m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    m_table->setColumnWidth(kName, fontMetrics().horizontalAdvance(QLatin1Char('x')) * 14);
    // A passing row gives the columns sized to their contents something to measure, above all the
    // seven day toggles. A header length of 700 gives a width of 960; one of 500 would give 760,
    // so the minimum of 900 holds.
    addRow(QJsonObject{{QStringLiteral("days"), QStringLiteral("all")}});
    const int wanted = m_table->horizontalHeader()->length() + 260;
    m_table->setRowCount(0);
    resize(std::max(900, wanted), 560);
    // Has to follow the removal of the passing row; otherwise that row would belong to the saved
    // state and an empty table would count as changed.
    markSaved();
}

// Only stores the values; publish() reads them when it is called, so a change counts from the next
// publication on.
void ScheduleDialog::setBroker(const QString& url, const QString& user, const QString& caFile)
{
    m_brokerUrl = url;
    m_brokerUser = user;
    m_brokerCaFile = caFile;
}

// Works through its preconditions first (broker, target, a schedule that parses, an image for each
// entry, password) and connects only when all hold. It returns before the outcome is known: the
// handlers connected at the end write that into the fault list later.
void ScheduleDialog::publish(const QString& target)
{
    // Replaces the list by this one message. It returns nothing, which lets the checks below leave
    // the method with "return fault(...)".
    auto fault = [this](const UserMessage& why) {
        m_faults->clear();
        m_faults->addItem(messageText(m_language, why, Fallback::Always));
    };
    if (m_brokerUrl.isEmpty()) return fault(UserMessage(MessageKey::FleetNoBroker));
    // SITE/SIGN or group/GROUP, each a topic's name.
    const QStringList to = target.trimmed().split(u'/');
    // "hall/door" splits into two parts and goes on to the name test; "hall" gives one part,
    // "a/b/c" three, and both are refused.
    if (to.size() != 2 || !isTopicName(to[0]) || !isTopicName(to[1]))
        return fault(UserMessage(MessageKey::FleetNothingSelected));
    QList<ScheduleFault> faults;
    const Schedule s = parsed(faults);
    // check() parses the table again and lists the faults with their entries' names, so they need
    // no wording of their own here.
    if (!faults.isEmpty()) return check();
    // The schedule as the file says it, each entry's project replaced by its image's SHA-256; the
    // images travel with it.
    auto codeOf = [&](int i, QByteArray& code, UserMessage* why) {
        // The index i counts the entries of the JSON, while s.entries was parsed from that same
        // table; the bounds test keeps an index without a parsed entry from being read.
        SignImage image;
        if (i >= s.entries.size() || !imageOf(s.entries[i], m_configuration, image, why)) return false;
        code = buildExportFile(image, QDateTime::currentDateTime());
        return true;
    };
    QByteArray payload;
    UserMessage entryFault;
    // The result is the index of the entry that failed, so 0 is a failure of the first one and
    // only a negative value means that the payload is complete.
    if (const int failed = schedulePayloadOf(QJsonDocument::fromJson(toJson()).object(), codeOf,
                                             QDateTime::currentDateTimeUtc(), payload, &entryFault);
        failed >= 0) {
        const QString name = failed < s.entries.size() ? s.entries[failed].name : QString();
        return fault(UserMessage(MessageKey::ScheduleEntryFault, {name, messageLine(m_language, entryFault)}));
    }
    // The editor only publishes: what comes back is the broker's acknowledgements.
    const DeskConnection c =
        deskConnection(m_brokerUrl, m_brokerUser, m_brokerCaFile, quint32(kPacketOverhead), askPassword);
    // Three outcomes: a fault to show, neither fault nor options when the user gave no password (a
    // silent end), or options to connect with.
    if (c.fault) return fault(*c.fault);
    if (!c.options) return;  // the password was not given
    const MqttClient::Options& o = *c.options;
    const FleetTopics topics;
    // "group/north" goes to the schedule topic of the group north, "hall/door" to that of the sign
    // door at the site hall. The word group in front is thereby reserved: a site of that name
    // cannot be reached as SITE/SIGN.
    const QString topic =
        to[0] == QLatin1String("group") ? topics.groupSchedule(to[1]) : topics.signSchedule(to[0], to[1]);
    // Takes the place of the client of an earlier publication, which is destroyed here, so at most
    // one is under way.
    m_mqtt = std::make_unique<MqttClient>(o);
    MqttClient* mqtt = m_mqtt.get();
    // Published once connected; said when the broker has taken it, or why not.
    connect(mqtt, &MqttClient::connected, this, [mqtt, topic, payload] { mqtt->publish(topic, payload, 1, true); });
    // The handlers are connected before start(), so that no signal is missed. This one stops the
    // client but leaves it in m_mqtt, because it runs on that client's own signal; the next
    // publication or the end of the dialog deletes it.
    connect(mqtt, &MqttClient::delivered, this, [this, target] {
        m_faults->clear();
        m_faults->addItem(
            messageText(m_language, UserMessage(MessageKey::SchedulePublished, {target}), Fallback::Always));
        m_mqtt->stop();
    });
    // A refused password is forgotten, so that the next try asks for it.
    connect(mqtt, &MqttClient::credentialsRefused, this,
            [this, user = o.user] { forgetBrokerPassword(m_brokerUrl, user); });
    // The message function and the broker's name are captured by value: this runs after publish()
    // has returned, when its local variables are gone.
    connect(mqtt, &MqttClient::connectionFailed, this,
            [this, fault, name = o.broker.toString()](const QString& reason) {
                fault(UserMessage(MessageKey::BrokerUnreachable, {name}, reason));
                m_mqtt->stop();
            });
    UserMessage why;
    // A start that fails at once is told here, through the same list as the later failures.
    if (!mqtt->start(&why)) fault(why);
}

// Compares the table's JSON with the saved one, so an edit that was taken back counts as no
// change. Cancel, a file chooser left without a name and a failed save all keep the dialog open;
// Discard goes straight on to closing.
void ScheduleDialog::reject()
{
    if (toJson() != m_saved && askToSave) {
        const QMessageBox::StandardButton answer = askToSave();
        if (answer == QMessageBox::Cancel) return;
        if (answer == QMessageBox::Save) {
            const QString path =
                chooseFileToSave(this, text("SCHEDULE_TITLE"), m_folder, QStringLiteral("JSON (*.json)"));
            if (path.isEmpty() || !save(path)) return;
        }
    }
    QDialog::reject();
}

// Finds the toggles by the object names addRow() gave them, in the order of kDayKeys. A row that
// does not exist has no days widget and gives an empty list.
QList<QAbstractButton*> ScheduleDialog::dayToggles(int row) const
{
    QList<QAbstractButton*> toggles;
    if (QWidget* days = m_table->cellWidget(row, kDays))
        for (int d = 0; d < 7; ++d) toggles << days->findChild<QAbstractButton*>(QString::fromLatin1(kDayKeys[d]));
    return toggles;
}

QAbstractButton* ScheduleDialog::projectButton(int row) const
{
    QWidget* project = m_table->cellWidget(row, kProject);
    return project ? project->findChild<QAbstractButton*>() : nullptr;
}

// Gives each kind of cell as trimmed text: first a line edit inside a widget (the project), then
// the day toggles, then a plain item. Monday and Wednesday pressed give "mon,wed", all seven give
// "all", none gives "". A cell without an item gives "" too.
QString ScheduleDialog::cellText(int row, int column) const
{
    if (QWidget* w = m_table->cellWidget(row, column)) {
        if (auto* edit = w->findChild<QLineEdit*>()) return edit->text().trimmed();
        if (column == kDays) {
            QStringList days;
            for (int d = 0; d < 7; ++d)
                if (w->findChild<QAbstractButton*>(QString::fromLatin1(kDayKeys[d]))->isChecked())
                    days << QString::fromLatin1(kDayKeys[d]);
            return days.size() == 7 ? QStringLiteral("all") : days.join(u',');
        }
    }
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text().trimmed() : QString();
}

QString ScheduleDialog::text(const char* key) const { return lookupText(m_language, QLatin1String(key)); }

// Appends one entry of the JSON as a row; toJson() is its counterpart. A key that is not read here
// is not written there either, so a new field of the schedule needs a change in both. An absent
// key leaves its cell blank, which toJson() in turn leaves out for the optional ones.
void ScheduleDialog::addRow(const QJsonObject& e)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    const QJsonValue days = e.value(QStringLiteral("days"));
    QStringList dayNames;
    for (const QJsonValue& d : days.toArray()) dayNames << d.toString();
    const QJsonArray dates = e.value(QStringLiteral("dates")).toArray();
    // When an entry has both keys, the image wins. One field shows either, and toJson() tells them
    // apart again by the file's ending.
    const QString project = e.contains(QStringLiteral("image")) ? e.value(QStringLiteral("image")).toString()
                                                                : e.value(QStringLiteral("project")).toString();
    m_table->setItem(row, kName, cell(e.value(QStringLiteral("name")).toString()));
    // The project: its path, and a button that chooses it (kept relative to the schedule's
    // folder when it lies there, as the schedule resolves it).
    auto* projectCell = new QWidget(m_table);
    auto* projectLayout = new QHBoxLayout(projectCell);
    projectLayout->setContentsMargins(0, 0, 0, 0);
    projectLayout->setSpacing(2);
    auto* path = new QLineEdit(project, projectCell);
    path->setFrame(false);
    path->setAccessibleName(text("SCHEDULE_COLUMNS").section(u'|', kProject, kProject));
    auto* choose = new QToolButton(projectCell);
    choose->setText(QStringLiteral("..."));
    choose->setAccessibleName(text("SCHEDULE_CHOOSE_PROJECT"));
    choose->setToolTip(text("SCHEDULE_CHOOSE_PROJECT"));
    projectLayout->addWidget(path, 1);
    projectLayout->addWidget(choose);
    // The captured field lives in the same cell as the button, so both go together when the row is
    // removed. The folder is read at the click, and so is that of the file opened or saved last.
    connect(choose, &QToolButton::clicked, this, [this, path] {
        const QString file = chooseProject ? chooseProject() : QString();
        if (!file.isEmpty()) path->setText(picturePathInProject(file, m_folder));
    });
    m_table->setCellWidget(row, kProject, projectCell);
    // The days: a toggle each, named in the language, Monday first.
    const QLocale locale(text("LOCALE"));
    auto* dayCell = new QWidget(m_table);
    auto* dayLayout = new QHBoxLayout(dayCell);
    dayLayout->setContentsMargins(0, 0, 0, 0);
    dayLayout->setSpacing(1);
    for (int d = 0; d < 7; ++d) {
        auto* day = new QToolButton(dayCell);
        // The object name is how cellText() and dayToggles() find the toggle again; the visible
        // text changes with the language and would not do.
        day->setObjectName(QString::fromLatin1(kDayKeys[d]));
        day->setCheckable(true);
        // QLocale counts the days from 1 for Monday to 7 for Sunday, hence d + 1. A narrow name
        // can be the same for two days, so the long one is given as tool tip and spoken name.
        day->setText(locale.dayName(d + 1, QLocale::NarrowFormat));
        day->setAccessibleName(locale.dayName(d + 1, QLocale::LongFormat));
        day->setToolTip(locale.dayName(d + 1, QLocale::LongFormat));
        // Without an array (the key absent, or "all") every day is on. An empty array turns all of
        // them off, and "Mon" is accepted like "mon".
        const bool on = !days.isArray() || dayNames.contains(QString::fromLatin1(kDayKeys[d]), Qt::CaseInsensitive);
        day->setChecked(on);
        dayLayout->addWidget(day);
    }
    m_table->setCellWidget(row, kDays, dayCell);
    m_table->setItem(row, kFrom, cell(e.value(QStringLiteral("from")).toString()));
    m_table->setItem(row, kTo, cell(e.value(QStringLiteral("to")).toString()));
    // A range of two dates is shown as "first..last", the form toJson() splits again; a single
    // date stands alone.
    m_table->setItem(row, kDates,
                     cell(dates.size() == 2 ? dates[0].toString() + QStringLiteral("..") + dates[1].toString()
                          : dates.isEmpty() ? QString()
                                            : dates[0].toString()));
    // The test is for the key and not for the value: a priority of 0 shows as "0", while an absent
    // one stays blank and is not written back.
    m_table->setItem(row, kPriority,
                     cell(e.contains(QStringLiteral("priority"))
                              ? QString::number(e.value(QStringLiteral("priority")).toInt())
                              : QString()));
    m_table->setItem(row, kUrgent, cell(e.value(QStringLiteral("urgent")).toString()));
    m_table->setItem(row, kMinutes,
                     cell(e.contains(QStringLiteral("minutes"))
                              ? QString::number(e.value(QStringLiteral("minutes")).toInt())
                              : QString()));
    auto* isDefault = cell(QString());
    // Without the editable flag the cell takes only its tick, and no text can be typed beside it.
    isDefault->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    isDefault->setCheckState(e.value(QStringLiteral("default")).toBool() ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, kDefault, isDefault);
}

// Writes the whole table, complete or not, without judging it; faults are found by those who parse
// the result. QJsonObject keeps its keys sorted, so the same table gives the same bytes, and
// reject() can compare them.
QByteArray ScheduleDialog::toJson() const
{
    QJsonObject root;
    if (!m_zone->text().trimmed().isEmpty()) root[QStringLiteral("zone")] = m_zone->text().trimmed();
    QJsonArray entries;
    const auto at = [this](int row, int column) { return cellText(row, column); };
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QJsonObject e;
        if (!at(row, kName).isEmpty()) e[QStringLiteral("name")] = at(row, kName);
        const QString content = at(row, kProject);
        // The ending decides the key, in either case: "welcome.BIN" becomes an image, anything
        // else a project, also an empty field.
        e[content.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ? QStringLiteral("image")
                                                                       : QStringLiteral("project")] = content;
        // Every day is "all" (left out); none is a list of none, which the check names.
        const QString days = at(row, kDays);
        if (days != QLatin1String("all"))
            e[QStringLiteral("days")] = QJsonArray::fromStringList(days.split(u',', Qt::SkipEmptyParts));
        // One filled end is enough to write both, so a window with only a start reaches the parser
        // as such, with an empty end, instead of being dropped.
        if (!at(row, kFrom).isEmpty() || !at(row, kTo).isEmpty()) {
            e[QStringLiteral("from")] = at(row, kFrom);
            e[QStringLiteral("to")] = at(row, kTo);
        }
        if (!at(row, kDates).isEmpty())
            e[QStringLiteral("dates")] = QJsonArray::fromStringList(at(row, kDates).split(QStringLiteral("..")));
        if (!at(row, kPriority).isEmpty()) e[QStringLiteral("priority")] = at(row, kPriority).toInt();
        // The minutes belong to the urgency: without an urgent text they are left out, whatever
        // their cell holds.
        if (!at(row, kUrgent).isEmpty()) {
            e[QStringLiteral("urgent")] = at(row, kUrgent);
            e[QStringLiteral("minutes")] = at(row, kMinutes).toInt();
        }
        if (const QTableWidgetItem* d = m_table->item(row, kDefault); d && d->checkState() == Qt::Checked)
            e[QStringLiteral("default")] = true;
        entries.append(e);
    }
    root[QStringLiteral("entries")] = entries;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Replaces the table only once the file proves to be a JSON object; before that the rows, the
// folder and the saved state stay as they were. A schedule with faults in its entries is still
// loaded and gives true, so that it can be put right in the table.
bool ScheduleDialog::load(const QString& path)
{
    QByteArray json;
    QList<ScheduleFault> faults;
    m_faults->clear();
    readScheduleFile(path, faults, &json);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) {
        // Not a schedule at all (its entries' faults are shown once it is in the table).
        for (const ScheduleFault& f : faults) m_faults->addItem(messageLine(m_language, f.message));
        return false;
    }
    // Set before check(), which resolves the entries' paths against this folder.
    m_folder = QFileInfo(path).absolutePath();
    m_table->setRowCount(0);
    m_zone->setText(document.object().value(QStringLiteral("zone")).toString());
    for (const QJsonValue& e : document.object().value(QStringLiteral("entries")).toArray()) addRow(e.toObject());
    // The saved state is the table's own JSON and not the file's bytes, so a file laid out
    // differently does not count as changed right after opening.
    markSaved();
    check();
    return true;
}

// The folder and the saved state move on only after a successful write. When it fails, the fault
// is listed and closing the dialog still asks about the changes.
bool ScheduleDialog::save(const QString& path)
{
    FileFault fault;
    if (writeFileAtomically(path, toJson(), &fault)) {
        m_folder = QFileInfo(path).absolutePath();
        markSaved();
        return true;
    }
    m_faults->clear();
    m_faults->addItem(messageLine(m_language, fileMessage(MessageKey::FileNotWritten, {path}, fault)));
    return false;
}

QString ScheduleDialog::faultLine(const Schedule& s, const ScheduleFault& f) const
{
    const QString fault = messageLine(m_language, f.message);
    // An index outside the entries means a fault of the schedule as a whole, which is shown
    // without an entry's name.
    if (f.entry < 0 || f.entry >= s.entries.size()) return fault;
    return messageLine(m_language, UserMessage(MessageKey::ScheduleEntryFault, {s.entries[f.entry].name, fault}));
}

// Goes through the JSON instead of reading the cells directly, so the table is judged by the same
// parser as a file would be.
Schedule ScheduleDialog::parsed(QList<ScheduleFault>& faults) const
{
    return parseSchedule(toJson(), m_folder, faults);
}

void ScheduleDialog::check()
{
    m_faults->clear();
    QList<ScheduleFault> faults;
    const Schedule s = parsed(faults);
    // The second check runs only on a schedule that parsed without fault, and takes the present
    // moment in UTC. Its findings take the place of the empty list, so the lines below serve both
    // stages.
    if (faults.isEmpty()) faults = checkSchedule(s, QDateTime::currentDateTimeUtc(), QLocale(text("LOCALE")));
    for (const ScheduleFault& f : faults) m_faults->addItem(faultLine(s, f));
    if (faults.isEmpty()) m_faults->addItem(text("SCHEDULE_NO_FAULT"));
    showAt();
}

void ScheduleDialog::showAt()
{
    QList<ScheduleFault> faults;
    const Schedule s = parsed(faults);
    // Cleared before anything can return, so that no earlier picture stays beside a caption that
    // tells of a fault or of nothing to show.
    m_preview->clear();
    if (!faults.isEmpty()) {
        m_caption->setText(faultLine(s, faults.first()));
        return;
    }
    // The picker's time is read on the schedule's wall clock.
    const QDateTime picked = m_moment->dateTime();
    // The date and time are taken over as they stand and only given the schedule's zone, not
    // converted: 08:00 picked for a schedule in Asia/Tokyo is 08:00 there, which is 23:00 UTC of
    // the day before, whatever the desktop's own zone.
    const QDateTime moment = QDateTime(picked.date(), picked.time(), s.zone).toUTC();
    const int entry = entryAt(s, moment);
    if (entry < 0) {
        m_caption->setText(text("SCHEDULE_NOTHING"));
        return;
    }
    SignImage image;
    UserMessage why;
    // The image is made afresh from the entry's file each time, so a project changed on disk shows
    // at the next call; a file that fails is named with its entry in the caption.
    if (!imageOf(s.entries[entry], m_configuration, image, &why)) {
        m_caption->setText(messageLine(m_language, UserMessage(MessageKey::ScheduleEntryFault,
                                                               {s.entries[entry].name, messageLine(m_language, why)})));
        return;
    }
    m_caption->setText(s.entries[entry].name);
    // Only 12 is taken as it is; any other height is drawn as 16 rows.
    const int height = image.pixelHeight == 12 ? 12 : 16;
    const QImage dots = paintDotGrid(unpackMessageData(image.message.bytes, image.message.rowLengths, height, -1, 480),
                                     dotStyleFor(m_configuration));
    m_preview->setPixmap(QPixmap::fromImage(dots));
    m_preview->setAccessibleDescription(s.entries[entry].name);
}
