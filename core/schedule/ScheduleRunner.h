#pragma once
// ScheduleRunner: when one sign is owed something, for the programs that serve signs (the agent,
// lucebox-cli schedule run). It keeps the sign's schedule (or none), what the sign confirmed last
// and its clock, and says due() when the sign must be served: at once when the schedule changes,
// at the minute the entry in force changes, when a sign that failed is to be tried again (after
// 2 s, doubling to 5 minutes, or at once when its port comes back), and once a day for its clock.
// It moves no bytes itself: its owner serves the sign on due() and reports how that went. One
// precise timer, armed at the next of those moments; the clock can be moved for trying schedules.
#include "core/schedule/Schedule.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class ScheduleRunner : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;  // UTC
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLongestRetryMs = 5 * 60 * 1000;
    static constexpr qint64 kClockPeriodMs = 24 * 60 * 60 * 1000;

    explicit ScheduleRunner(Clock clock = {}, QObject* parent = nullptr);

    // The schedule that drives the sign, or none (then no change of an entry is due).
    void setSchedule(std::optional<Schedule> schedule);
    const std::optional<Schedule>& schedule() const { return m_schedule; }
    // The entry in force now (-1: none holds, or no schedule).
    int entryNow() const;

    // Whether the sign's clock is owed (never set, or set a day ago).
    bool clockDue() const;
    // Whether a failed sign waits for its next try (serving it now would go against the back-off).
    bool waiting() const;

    // How serving the sign went: a success (the sign holds what was sent; its clock was set too
    // when clockSet), or a failure, which is tried again after the back-off.
    void served(bool ok, bool clockSet);
    // The sign's port came back: a failed sign is due at once, its clock with it.
    void portBack();

    QDateTime now() const { return m_clock(); }
    // When the next due() comes (invalid: none is armed).
    QDateTime nextDue() const { return m_nextDue; }

signals:
    void due();

private:
    void arm();

    Clock m_clock;
    std::optional<Schedule> m_schedule;
    QTimer m_timer;
    QDateTime m_nextDue;
    QDateTime m_retryAt;  // invalid: not failing
    int m_retryMs = 0;
    QDateTime m_clockSet;  // invalid: never
};
