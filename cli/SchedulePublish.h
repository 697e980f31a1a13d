#pragma once
// lucebox-cli schedule publish: a schedule and the images of its entries published (retained) for
// a sign or a group, for the agent to run.
#include <QStringList>

// args: the words after "schedule publish".
int runSchedulePublish(const QStringList& args);
