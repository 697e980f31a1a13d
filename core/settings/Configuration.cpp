/*
 * Builds a Configuration from the settings file: integers go through a table that pairs each key
 * with its default and a store function, while texts are read one by one. A new integer key needs
 * a member in the struct and a row in the table; the loop in read() stays as it is.
 */
#include "core/settings/Configuration.h"

#include "core/settings/IniFile.h"
#include "core/settings/SettingsPath.h"

namespace {

// The integer keys of the section with their defaults, and where each value goes.
struct IntegerKey {
    const char* name;
    // Used when the key is missing or empty; other text that does not start with a number reads as
    // 0. read() overwrites the member's initializer with this value, so the two must agree.
    int defaultValue;
    void (*store)(Configuration&, std::uint32_t);
};

const IntegerKey kIntegerKeys[] = {
    {"BAUDRATE", 9600, [](Configuration& c, std::uint32_t v) { c.baudRate = v; }},
    {"TIMEOUT", 100, [](Configuration& c, std::uint32_t v) { c.timeoutMs = v; }},
    {"BUFFER_LIMIT", 8192, [](Configuration& c, std::uint32_t v) { c.bufferLimit = v; }},
    {"ITEM_LIMIT", 2048, [](Configuration& c, std::uint32_t v) { c.itemLimit = v; }},
    // A configured 0 means attempts without limit.
    {"RETRY_TIMES", 3, [](Configuration& c, std::uint32_t v) { c.retryTimes = v == 0 ? 0xFFFFFFFFu : v; }},
    // Only the low 8 bits count.
    {"BRIGHTNESS_THRESHOLD", 128, [](Configuration& c, std::uint32_t v) { c.brightnessThreshold = std::uint8_t(v); }},
    {"COMPATIBLE_MODE", 1, [](Configuration& c, std::uint32_t v) { c.compatibleMode = v; }},
    {"BK_COLOR", 0x101010, [](Configuration& c, std::uint32_t v) { c.backgroundColor = v; }},
    {"DARK_COLOR", 0x004000, [](Configuration& c, std::uint32_t v) { c.darkColor = v; }},
    {"HILIGHT_COLOR", 0x00FF00, [](Configuration& c, std::uint32_t v) { c.hilightColor = v; }},
};

}  // namespace

Configuration Configuration::read()
{
    Configuration c;
    const IniFile ini(settingsPath());
    const QString section = QString::fromLatin1(kConfigurationSection);
    // readInt returns a signed int, so the cast turns -1 into 4294967295. A store function may
    // narrow further: a brightness of 300 becomes 44.
    for (const IntegerKey& key : kIntegerKeys)
        key.store(c, std::uint32_t(ini.readInt(section, QLatin1String(key.name), key.defaultValue)));
    const QString port = ini.readString(section, QLatin1String(kSerialPortKey));
    c.serialPort = port == QLatin1String(kNoPort) ? QString() : port;
    // Runs of spaces give empty pieces, dropped below; repeats are dropped too, so "a  b a" yields
    // a, b in file order.
    for (const QString& address : ini.readString(section, QLatin1String(kNetworkSignsKey)).split(u' ')) {
        const QString a = address.trimmed();
        if (!a.isEmpty() && !c.networkSigns.contains(a)) c.networkSigns << a;
    }
    c.broker = ini.readString(section, QLatin1String(kBrokerKey));
    c.brokerUser = ini.readString(section, QLatin1String(kBrokerUserKey));
    c.brokerCaFile = ini.readString(section, QLatin1String(kBrokerCaFileKey));
    return c;
}
