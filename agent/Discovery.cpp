/*
 * Builds the MQTT topics of one sign and the Home Assistant discovery messages that refer to them.
 * Nothing is sent from here: Agent::announce() publishes the messages, retained.
 * discoveryMessages() takes its topics from commandTopicsOf(), as does the agent when it reports
 * power and brightness, so what is announced and what is used stay the same. To withdraw a sign,
 * the same message topics are built with empty payloads.
 */
#include "agent/Discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// For prefix lucebox, site hall and sign door, power is lucebox/hall/door/power/set.
// Agent::onSignCommand() tells commands apart by the endings /power/set and /brightness/set and
// takes any other topic for the clock, so a changed ending must be changed there too.
SignCommandTopics commandTopicsOf(const FleetTopics& t, const QString& site, const QString& sign)
{
    const QString at = t.prefix + u'/' + site + u'/' + sign + u'/';
    SignCommandTopics c;
    c.text = t.signText(site, sign);
    c.notify = t.signNotify(site, sign);
    c.power = at + QStringLiteral("power/set");
    c.powerState = at + QStringLiteral("power/state");
    c.brightness = at + QStringLiteral("brightness/set");
    c.brightnessState = at + QStringLiteral("brightness/state");
    c.clock = at + QStringLiteral("clock/set");
    c.state = t.signState(site, sign);
    c.preview = t.signPreview(site, sign);
    c.status = t.siteStatus(site);
    return c;
}

QList<DiscoveryMessage> discoveryMessages(const QString& discoveryPrefix, const FleetTopics& topics,
                                          const DiscoverySign& s, bool remove)
{
    const SignCommandTopics c = commandTopicsOf(topics, s.site, s.sign);
    // Both the device's identifier and the start of each unique_id; Home Assistant knows the sign
    // by it, so a new form would make it a new device.
    const QString id = QStringLiteral("lucebox_%1_%2").arg(s.site, s.sign);
    QJsonObject device;
    device[QStringLiteral("identifiers")] = QJsonArray{id};
    device[QStringLiteral("name")] = QStringLiteral("%1 (%2)").arg(s.sign, s.site);
    device[QStringLiteral("manufacturer")] = QStringLiteral("Lucebox");
    device[QStringLiteral("model")] = QStringLiteral("LED sign, %1 dots high").arg(s.height);
    device[QStringLiteral("sw_version")] = QLatin1String(LUCEBOX_VERSION);
    QJsonObject origin;
    origin[QStringLiteral("name")] = QStringLiteral("lucebox-agent");
    origin[QStringLiteral("sw_version")] = QLatin1String(LUCEBOX_VERSION);
    // The status topic belongs to the site, so all its signs become available or unavailable
    // together.
    QJsonArray availability{QJsonObject{{QStringLiteral("topic"), c.status},
                                        {QStringLiteral("payload_available"), QStringLiteral("online")},
                                        {QStringLiteral("payload_not_available"), QStringLiteral("offline")}}};
    QList<DiscoveryMessage> messages;
    // config is taken by value, so the shared keys are added to each entity's own copy.
    auto entity = [&](const char* component, const char* object, const QString& name, QJsonObject config) {
        const QString objectId = s.sign + u'_' + QLatin1String(object);
        DiscoveryMessage m;
        // The topic must not depend on remove, or a withdrawal would miss the announcement. An
        // example is homeassistant/light/hall/door_light/config.
        m.topic = QStringLiteral("%1/%2/%3/%4/config").arg(discoveryPrefix, QLatin1String(component), s.site, objectId);
        if (!remove) {
            config[QStringLiteral("name")] = name;
            config[QStringLiteral("unique_id")] = id + u'_' + QLatin1String(object);
            config[QStringLiteral("device")] = device;
            config[QStringLiteral("origin")] = origin;
            config[QStringLiteral("availability")] = availability;
            m.payload = QJsonDocument(config).toJson(QJsonDocument::Compact);
        }
        messages << m;
    };
    // Retained, so the broker hands the text to the agent again after a restart.
    entity("text", "text", QStringLiteral("Text"),
           {{QStringLiteral("command_topic"), c.text},
            {QStringLiteral("retain"), true},
            {QStringLiteral("max"), 255},
            {QStringLiteral("icon"), QStringLiteral("mdi:message-text")}});
    // No retain here: a kept notification would be shown again at each new subscription.
    entity("notify", "notify", QStringLiteral("Notification"), {{QStringLiteral("command_topic"), c.notify}});
    // The scale makes Home Assistant's 255 a 5 and its 153 a 3, the range onSignCommand() accepts.
    // ON and OFF are also the words publishLight() reports.
    entity("light", "light", QStringLiteral("Sign"),
           {{QStringLiteral("command_topic"), c.power},
            {QStringLiteral("state_topic"), c.powerState},
            {QStringLiteral("payload_on"), QStringLiteral("ON")},
            {QStringLiteral("payload_off"), QStringLiteral("OFF")},
            {QStringLiteral("brightness_command_topic"), c.brightness},
            {QStringLiteral("brightness_state_topic"), c.brightnessState},
            {QStringLiteral("brightness_scale"), 5},
            {QStringLiteral("retain"), true}});
    // The agent takes any payload that is not blank as a press. Unretained, so that a reconnect
    // does not set the clock again.
    entity("button", "clock", QStringLiteral("Set clock"),
           {{QStringLiteral("command_topic"), c.clock},
            {QStringLiteral("payload_press"), QStringLiteral("PRESS")},
            {QStringLiteral("icon"), QStringLiteral("mdi:clock-check")}});
    // One JSON state serves twice: its result is the sensor's value, the whole of it the
    // attributes.
    entity("sensor", "result", QStringLiteral("Last result"),
           {{QStringLiteral("state_topic"), c.state},
            {QStringLiteral("value_template"), QStringLiteral("{{ value_json.result }}")},
            {QStringLiteral("json_attributes_topic"), c.state}});
    // The topic carries the PNG's bytes as publishPreview() sends them.
    entity("image", "preview", QStringLiteral("Preview"),
           {{QStringLiteral("image_topic"), c.preview}, {QStringLiteral("content_type"), QStringLiteral("image/png")}});
    return messages;
}
