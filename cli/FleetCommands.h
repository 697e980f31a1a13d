#pragma once
// The command line's commands for signs served through an MQTT broker: publish a project's image
// to a sign or a group (retained), and wait for the signs' states.
#include <QStringList>

int runPublish(const QStringList& args);
