#pragma once
// The words of a file fault (core/base/FileFault.h) as part of a message: the system's reason as
// the message's detail (worded by a language that has words for it), or the rule that refused the
// file as a note below it.
#include "core/base/FileFault.h"
#include "core/settings/Catalogue.h"

// Adds fault to message: its detail for the system's errno, a note for the programs' own rules.
void addFileFault(UserMessage& message, const FileFault& fault);

// A message of key (FILE_NOT_READ, FILE_NOT_WRITTEN ...) with its arguments and the fault.
UserMessage fileMessage(MessageKey key, const QStringList& arguments, const FileFault& fault);
