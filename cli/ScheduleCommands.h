#pragma once
// lucebox-cli schedule check|show|render|run: a schedule file checked, read at a moment, drawn at
// a moment, and run: one sign or many kept on what the schedule says holds.
#include <QStringList>

int runSchedule(const QStringList& args);
