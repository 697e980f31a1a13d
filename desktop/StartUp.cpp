/*
 * Runs start-up steps in order, testing each one's needs against the facts earlier steps left in
 * m_facts, and stops at the first unmet need or non-zero status.
 */
#include "desktop/StartUp.h"

#include <QDir>

namespace {

// A fact's words for the message that a step came too early.
QString factName(unsigned fact)
{
    switch (fact) {
    case StartStep::OneThread: return QStringLiteral("the process to run one thread");
    case StartStep::Application: return QStringLiteral("the application object");
    case StartStep::BridgeConnected: return QStringLiteral("the accessibility bridge connected");
    case StartStep::EarlyReadingDone: return QStringLiteral("the early reading ended");
    case StartStep::SettingsChosen: return QStringLiteral("the settings file chosen");
    default: return QStringLiteral("fact %1").arg(fact);
    }
}

}  // namespace

int StartUp::threadCount()
{
    // The kernel lists one directory per thread here; an unreadable folder counts as 0, so a
    // OneThread need then fails.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

int StartUp::run(const std::vector<StartStep>& steps, QString* why)
{
    for (const StartStep& step : steps) {
        // Needs of 10 test bits 2 and 8 and end at 16; bit turns 0 once shifted past the top.
        for (unsigned bit = 1; bit != 0 && bit <= step.needs; bit <<= 1) {
            if (!(step.needs & bit)) continue;
            // Threads are counted afresh, since an earlier step may have started one.
            const bool holds = bit == StartStep::OneThread ? threadCount() == 1 : (m_facts & bit) != 0;
            if (holds) continue;
            if (why) {
                *why = QStringLiteral("the start-up step \"%1\" needs %2, which does not hold")
                           .arg(QLatin1String(step.name), factName(bit));
                if (bit == StartStep::OneThread) *why += QStringLiteral(" (%1 threads run)").arg(threadCount());
            }
            return kOrderBroken;
        }
        // A failing step records no facts and leaves why untouched.
        if (const int status = step.run(); status != 0) return status;
        m_facts |= step.gives;
    }
    return 0;
}
