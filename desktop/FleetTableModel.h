#pragma once
// The Fleet window's list: one row a sign, as the FleetModel says it stands, with the agent's
// preview picture where one came (else the image it holds, drawn here when it was published
// through the broker). Messages are taken as they arrive and shown in batches (a few
// times a second), rows changed in place, so that thousands of signs keep the window responsive.
#include "core/fleet/FleetModel.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QTimer>

class FleetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { kSign, kPicture, kSite, kState, kEntry, kClockSet, kGroups, kColumns };

    FleetTableModel(const QString& language, FleetTopics topics, QObject* parent = nullptr);

    // A message from the broker (any topic the model subscribes to, and the previews).
    void take(const QString& topic, const QByteArray& payload);
    // Shows what came since the last batch now (the timer does it otherwise).
    void flush();

    QStringList subscriptions() const;
    const FleetModel& fleet() const { return m_fleet; }
    // The row's sign as SITE/SIGN.
    QString keyAt(int row) const { return m_rows.value(row).key(); }
    std::optional<FleetModel::Row> rowOf(const QString& key) const;
    bool isProblem(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    // A batch was shown (the summary and the outcome of a publication follow it).
    void updated();

private:
    void drawImage(const QByteArray& payload, const QDateTime& now);
    QString text(const char* key) const;
    QString standingText(const FleetModel::Row& r) const;

    QString m_language;
    FleetTopics m_topics;
    FleetModel m_fleet;
    QList<FleetModel::Row> m_rows;
    QHash<QString, int> m_indexOf;       // SITE/SIGN to row
    QHash<QString, QPixmap> m_pictures;  // SITE/SIGN to its preview
    QHash<QString, QPixmap> m_drawn;     // an image's SHA-256 to its picture, drawn here
    QSet<QString> m_dirty;
    QTimer m_batch;
};
