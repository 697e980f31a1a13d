/*
 * Brings display options to supported values and reads the link settings from the CONFIGURATION
 * section of the settings file. The buffer size in bits is derived during that read, and
 * CapacityColumns divides it by the pixel height.
 */
#include "table/MessageTable.h"

#include "app/IniFile.h"
#include "app/SettingsPath.h"

#include <algorithm>

// Anything but 12 counts as 16, so the result can be used as a divisor.
int EffectivePixelHeight(int pixelHeight) { return pixelHeight == 12 ? 12 : 16; }

int EffectiveRotation(int rotation) { return (rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0; }

int EffectiveBrightness(int brightness) { return std::clamp(brightness, 1, 5); }

void NormalizeDisplayOptions(ProjectState& state)
{
    state.m_nPixelHeight = EffectivePixelHeight(state.m_nPixelHeight);
    state.m_nRotation = EffectiveRotation(state.m_nRotation);
    state.m_nBrightness = EffectiveBrightness(state.m_nBrightness);
}

void CMessageTable::ReadConfiguration()
{
    const IniFile ini(GetSettingsPath());
    const QString section = QStringLiteral("CONFIGURATION");
    auto readUnsigned = [&](const char* key, int def) {
        return std::uint32_t(ini.readInt(section, QLatin1String(key), def));
    };
    const QString port = ini.readString(section, QStringLiteral("SERIAL_PORT"));
    // A stored "0" stands for no port.
    m_strSerialPort = port == QLatin1String("0") ? QString() : port;
    m_nBaudRate = readUnsigned("BAUDRATE", 9600);
    m_nTimeout = readUnsigned("TIMEOUT", 100);
    m_nBufferLimit = readUnsigned("BUFFER_LIMIT", 8192);
    m_nItemLimit = readUnsigned("ITEM_LIMIT", 2048);
    m_nRetryTimes = readUnsigned("RETRY_TIMES", 3);
    // Zero retries in the file becomes the largest 32-bit count, in effect no limit.
    if (m_nRetryTimes == 0) m_nRetryTimes = 0xFFFFFFFFu;
    m_byBrightnessThreshold = std::uint8_t(readUnsigned("BRIGHTNESS_THRESHOLD", 128) & 0xFF);
    m_nCompatibleMode = readUnsigned("COMPATIBLE_MODE", 1);
    m_nBufferBits = m_nBufferLimit * 8u;
}

std::uint32_t CMessageTable::CapacityColumns() const
{
    // With the default limit, 8192 * 8 = 65536 bits give 4096 columns at height 16 and 5461 at
    // height 12.
    return m_nBufferBits / std::uint32_t(EffectivePixelHeight(m_nPixelHeight));
}
