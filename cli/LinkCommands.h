#pragma once
// lucebox-cli timesync and ports: the sign's clock, and the ports there are to choose from.
#include <QStringList>

int RunTimeSync(const QStringList& args);
int RunPorts(const QStringList& args);
