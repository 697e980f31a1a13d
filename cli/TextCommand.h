#pragma once
// lucebox-cli text: publishes a text for a sign or a group (retained), or with --notify a
// notification, for lucebox-agent to draw; with --wait, how each sign took it.
#include <QStringList>

int runText(const QStringList& args);
