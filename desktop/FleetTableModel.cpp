/*
 * Turns the broker's messages into table rows in two steps. take() stores what a message says and
 * marks the signs it touches in m_dirty; a short timer then runs flush(), which copies those
 * signs' rows from m_fleet into m_rows, and data() reads only these copies and the pictures. Rows
 * are appended and never removed or moved, so the row numbers in m_indexOf stay right. Pictures
 * lie in two maps, one by sign and one by image hash, filled as messages come but announced to the
 * view with the batch.
 */
#include "desktop/FleetTableModel.h"

#include "core/fleet/ImagePayload.h"
#include "core/settings/Catalogue.h"
#include "core/sign/SignPreview.h"

#include <QLocale>

#include <algorithm>

FleetTableModel::FleetTableModel(const QString& language, FleetTopics topics, QObject* parent)
    : QAbstractTableModel(parent), m_language(language), m_topics(topics), m_fleet(topics)
{
    // take() starts the timer only when it is idle, so the first message of a batch sets the
    // moment it is shown. Restarted at each message, a steady stream would put the batch off
    // without end.
    m_batch.setSingleShot(true);
    m_batch.setInterval(200);
    connect(&m_batch, &QTimer::timeout, this, &FleetTableModel::flush);
}

QString FleetTableModel::text(const char* key) const { return lookupText(m_language, QLatin1String(key)); }

QStringList FleetTableModel::subscriptions() const
{
    return m_fleet.subscriptions() << m_topics.prefix + QStringLiteral("/+/+/preview");
}

namespace {

// A PNG of what a sign got, shown small: half the agent's size, the start of the message (what
// fits a column). Null when it is no PNG.
QPixmap smallPicture(const QByteArray& png)
{
    // The size is checked before anything is decoded. A picture is scaled down but never up: 1000
    // x 64 becomes 500 x 32, of which the left 320 pixels are kept.
    QPixmap picture;
    if (png.size() > 4 * 1024 * 1024 || !picture.loadFromData(png, "PNG")) return QPixmap();
    picture = picture.scaledToHeight(std::min(picture.height(), 32), Qt::SmoothTransformation);
    return picture.copy(0, 0, std::min(picture.width(), 320), picture.height());
}

// The images drawn here at the most (the newest kept): a few for each group or sign published to.
constexpr qsizetype kMostDrawnImages = 256;

}  // namespace

void FleetTableModel::take(const QString& topic, const QByteArray& payload)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (topic.endsWith(QLatin1String("/preview"))) {
        const QStringList parts = topic.split(u'/');
        if (parts.size() < 4) return;
        // Site and sign are counted from the end, since the prefix may hold slashes of its own:
        // a/b/S1/N2/preview gives S1/N2.
        const QString key = parts[parts.size() - 3] + u'/' + parts[parts.size() - 2];
        // A preview is the agent's PNG; anything else leaves the row without a picture.
        if (const QPixmap picture = smallPicture(payload); !picture.isNull()) m_pictures[key] = picture;
        else m_pictures.remove(key);
        m_dirty.insert(key);
    } else {
        for (const QString& key : m_fleet.take(topic, payload, now)) m_dirty.insert(key);
        if (topic.endsWith(QLatin1String("/image/set"))) drawImage(payload, now);
    }
    if (!m_batch.isActive()) m_batch.start();
}

void FleetTableModel::drawImage(const QByteArray& payload, const QDateTime& now)
{
    // An image a sign or a group must show, drawn by our own renderer: the picture of the signs
    // that hold it and whose agent sent no preview.
    ImagePayload image;
    if (payload.isEmpty() || !decodeImagePayload(payload, now, image, nullptr)) return;
    const QString sha = QString::fromLatin1(image.sha256);
    // The hash stands for the image, so one published to many signs is drawn once.
    if (m_drawn.contains(sha)) return;
    if (m_drawn.size() >= kMostDrawnImages) m_drawn.clear();
    m_drawn.insert(sha, smallPicture(signPreviewPng(image.image, PreviewColours())));
    // Only rows already shown need marking here. A sign that applies the image later is marked by
    // its own state message, and data() then finds the picture by its hash.
    for (const FleetModel::Row& r : std::as_const(m_rows))
        if (r.state && r.state->appliedSha256 == sha && !m_pictures.contains(r.key())) m_dirty.insert(r.key());
}

void FleetTableModel::flush()
{
    m_batch.stop();
    if (m_dirty.isEmpty()) return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<FleetModel::Row> added;
    for (const QString& key : std::as_const(m_dirty)) {
        const std::optional<FleetModel::Row> row = m_fleet.row(key, now);
        // A key the fleet has no row for is dropped from the batch; a preview that came for it
        // stays in m_pictures and shows once its row exists.
        if (!row) continue;
        if (const auto at = m_indexOf.constFind(key); at != m_indexOf.constEnd()) {
            m_rows[*at] = *row;
            emit dataChanged(index(*at, 0), index(*at, kColumns - 1));
        } else {
            added << *row;
        }
    }
    m_dirty.clear();
    if (!added.isEmpty()) {
        // New rows wait until here because Qt must be told the range before m_rows grows. The
        // range includes its last row: 3 signs added to 10 rows are 10 to 12.
        beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size() + added.size() - 1));
        for (const FleetModel::Row& r : added) {
            // Taken before the append, the size is the number the new row will have.
            m_indexOf.insert(r.key(), int(m_rows.size()));
            m_rows << r;
        }
        endInsertRows();
    }
    emit updated();
}

// Gives the row as last shown; messages still waiting in m_dirty are not in it.
std::optional<FleetModel::Row> FleetTableModel::rowOf(const QString& key) const
{
    const auto at = m_indexOf.constFind(key);
    if (at == m_indexOf.constEnd()) return std::nullopt;
    return m_rows[*at];
}

// The row is this model's own, not a sorted or filtered view's. Unknown does not count as a
// problem.
bool FleetTableModel::isProblem(int row) const
{
    const FleetModel::Standing s = m_rows.value(row).standing;
    return s == FleetModel::Standing::Behind || s == FleetModel::Standing::Failed || s == FleetModel::Standing::Offline;
}

int FleetTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

int FleetTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QString FleetTableModel::standingText(const FleetModel::Row& r) const
{
    switch (r.standing) {
    case FleetModel::Standing::Same: return text("FLEET_SAME");
    case FleetModel::Standing::Behind: return text("FLEET_BEHIND");
    case FleetModel::Standing::Failed:
        // With the reason the agent gave.
        return r.state && !r.state->message.isEmpty()
                   ? text("FLEET_FAILED") + QStringLiteral(": ") + r.state->message.section(u'\n', 0, 0)
                   : text("FLEET_FAILED");
    case FleetModel::Standing::Offline: return text("FLEET_OFFLINE");
    case FleetModel::Standing::Unknown: return text("FLEET_UNKNOWN");
    }
    return QString();
}

QVariant FleetTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const FleetModel::Row& r = m_rows[index.row()];
    const QLocale locale(text("LOCALE"));
    if (role == Qt::DecorationRole && index.column() == kPicture) {
        QPixmap picture = m_pictures.value(r.key());
        // Looked up by the image the sign reports as applied, so one published but not yet applied
        // is not shown as its picture.
        if (picture.isNull() && r.state) picture = m_drawn.value(r.state->appliedSha256);
        return picture.isNull() ? QVariant() : QVariant(picture);
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case kSign: return r.key();
    case kPicture:
        // Said to a screen reader as what the sign got (its image's short hash); nothing to show.
        return role == Qt::DisplayRole ? QVariant() : QVariant(r.state ? r.state->appliedSha256.left(12) : QString());
    case kSite: {
        const QString status = r.siteStatus == QLatin1String("online")    ? text("FLEET_ONLINE")
                               : r.siteStatus == QLatin1String("offline") ? text("FLEET_OFFLINE")
                                                                          : text("FLEET_UNKNOWN");
        if (!r.siteStatusSince.isValid()) return status;
        return messageText(
            m_language, UserMessage(MessageKey::FleetSince,
                                    {status, locale.toString(r.siteStatusSince.toLocalTime(), QLocale::ShortFormat)}));
    }
    case kState: return standingText(r);
    case kEntry: return r.entry;
    case kClockSet:
        return r.state && r.state->clockSet.isValid()
                   ? locale.toString(r.state->clockSet.toLocalTime(), QLocale::ShortFormat)
                   : QString();
    case kGroups: return r.state ? r.state->groups.join(QStringLiteral(", ")) : QString();
    default: return {};
    }
}

QVariant FleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // All headings are one catalogue text parted by bars, in the order of Column: from A|B|C,
    // section 1 takes B. A heading missing at the end comes out empty.
    return text("FLEET_COLUMNS").section(u'|', section, section);
}
