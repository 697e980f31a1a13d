#pragma once
// lucebox-cli download, send, timesync and ports: talking to the sign over a serial line.
#include <QStringList>

int RunDownload(const QStringList& args);
int RunSend(const QStringList& args);
int RunTimeSync(const QStringList& args);
int RunPorts(const QStringList& args);
