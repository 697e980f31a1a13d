#pragma once
// lucebox-cli timesync and ports: the sign's clock, and the ports there are to choose from.
#include <QStringList>

int runTimeSync(const QStringList& args);
int runPorts(const QStringList& args);
