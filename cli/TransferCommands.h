#pragma once
// lucebox-cli download and send: the project's image to one sign or to many.
#include <QStringList>

int runDownload(const QStringList& args);
int runSend(const QStringList& args);
