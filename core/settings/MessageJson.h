#pragma once
// A message as JSON, for what one program tells another (the agent's renderer its refusals): the
// key by its catalogue name, the values, the detail with its key, and the notes.
#include "core/settings/Catalogue.h"

#include <QJsonObject>

#include <optional>

QJsonObject messageToJson(const UserMessage& message);
// The message; none when the JSON names no key this program knows.
std::optional<UserMessage> messageFromJson(const QJsonObject& json);
