#pragma once
// The broker's password as the agent and the command line read it from a file: its first line,
// trimmed. The file must be a regular file (a FIFO is refused, never waited on); one that other
// users may read is taken with a warning.
#include "core/settings/Catalogue.h"

#include <optional>

// The password; "" with why when the file cannot be read or holds none. warning receives
// PASSWORD_FILE_OPEN when others than the owner may read the file.
QString readPasswordFile(const QString& path, UserMessage* why, std::optional<UserMessage>* warning);
