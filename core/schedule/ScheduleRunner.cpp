#include "core/schedule/ScheduleRunner.h"

#include "core/schedule/ScheduleTimeline.h"

#include <algorithm>

namespace {

// A change of the entry in force is looked for this far ahead; without one the timer looks
// again a day later.
constexpr int kLookAheadDays = 2;

}  // namespace

ScheduleRunner::ScheduleRunner(Clock clock, QObject* parent)
    : QObject(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); }))
{
    m_timer.setSingleShot(true);
    // At the minute: a coarse timer may fire a little early.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // A retry that is due ends its wait; the owner serves the sign now.
        if (m_retryAt.isValid() && m_retryAt <= now()) m_retryAt = QDateTime();
        arm();
        emit due();
    });
}

void ScheduleRunner::setSchedule(std::optional<Schedule> schedule)
{
    m_schedule = std::move(schedule);
    arm();
}

int ScheduleRunner::entryNow() const { return m_schedule ? entryAt(*m_schedule, now()) : -1; }

bool ScheduleRunner::clockDue() const { return !m_clockSet.isValid() || m_clockSet.msecsTo(now()) >= kClockPeriodMs; }

bool ScheduleRunner::waiting() const { return m_retryAt.isValid() && now() < m_retryAt; }

void ScheduleRunner::served(bool ok, bool clockSet)
{
    if (ok) {
        m_retryMs = 0;
        m_retryAt = QDateTime();
        if (clockSet) m_clockSet = now();
    } else {
        m_retryMs = m_retryMs == 0 ? kFirstRetryMs : std::min(m_retryMs * 2, kLongestRetryMs);
        m_retryAt = now().addMSecs(m_retryMs);
    }
    arm();
}

void ScheduleRunner::portBack()
{
    if (!m_retryAt.isValid()) return;
    m_retryAt = QDateTime();
    m_retryMs = 0;
    m_clockSet = QDateTime();  // a sign that was away may have lost its clock
    arm();
    emit due();
}

void ScheduleRunner::arm()
{
    const QDateTime t = now();
    QDateTime next;
    auto consider = [&next](const QDateTime& m) {
        if (m.isValid() && (!next.isValid() || m < next)) next = m;
    };
    if (m_schedule) {
        const QList<ScheduleChange> changes = changesAfter(*m_schedule, t, 1, kLookAheadDays);
        consider(changes.isEmpty() ? t.addDays(1) : changes.first().moment);
    }
    consider(m_retryAt);
    if (m_clockSet.isValid()) consider(m_clockSet.addMSecs(kClockPeriodMs));
    m_nextDue = next;
    if (!next.isValid()) {
        m_timer.stop();
        return;
    }
    // A millisecond past the moment: the entry that begins then holds when the timer fires.
    m_timer.start(int(std::clamp<qint64>(t.msecsTo(next) + 1, 0, kClockPeriodMs)));
}
