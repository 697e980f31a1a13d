#pragma once
// lucebox-cli download and send: the project's image to one sign or to many.
#include <QStringList>

int RunDownload(const QStringList& args);
int RunSend(const QStringList& args);
