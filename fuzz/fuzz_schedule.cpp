// libFuzzer target: schedules as a broker may deliver them to the agent, and as files. Whatever
// arrives is refused with a reason or read into a schedule that answers what holds at any moment,
// and its next changes, within bounded time.
#include "core/fleet/SchedulePayload.h"
#include "core/schedule/ScheduleTimeline.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(bytes), qsizetype(size));
    SchedulePayload payload;
    UserMessage why;
    if (!decodeSchedulePayload(input, payload, &why) && messageLine(QString(), why).isEmpty()) std::abort();
    QList<ScheduleFault> faults;
    const Schedule schedule = parseSchedule(input, QString(), faults);
    if (!faults.isEmpty()) return 0;
    const QDateTime moment(QDate(2026, 3, 29), QTime(0, 30), Qt::UTC);
    const int entry = entryAt(schedule, moment);
    if (entry < -1 || entry >= schedule.entries.size()) std::abort();
    for (const ScheduleChange& c : changesAfter(schedule, moment, 5))
        if (c.moment <= moment || c.entry < -1 || c.entry >= schedule.entries.size()) std::abort();
    return 0;
}
