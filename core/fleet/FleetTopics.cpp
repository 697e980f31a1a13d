/*
 * Admits 1 to 64 ASCII characters, so '/', '+' and '#' cannot add a topic level or a wildcard; a
 * site called "group" would collide with the group topics.
 */
#include "core/fleet/FleetTopics.h"

bool isTopicName(const QString& name)
{
    if (name.isEmpty() || name.size() > 64 || name == QLatin1String("group")) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'-' && c != u'_' && c != u'.') return false;
    return true;
}
