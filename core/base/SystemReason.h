#pragma once
// The system's words for an errno value, as the detail of a message.
#include <QString>

QString systemReason(int error);
