#pragma once
// The system's words for an errno value, as the detail of a message.
#include <QString>

QString systemReason(int error);

// The catalogue key of a common errno value's words in a language ("SYSTEM_ECONNREFUSED"), or
// "" for a value no language words. A language that has the key shows its text in place of the
// system's.
QString systemReasonKey(int error);
