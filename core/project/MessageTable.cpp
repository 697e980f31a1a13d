/*
 * Reduces the display options to usable values and fills the table's working values from the
 * configuration. ApplyConfiguration derives the bit count that CapacityColumns divides, so the
 * byte limit and the bits must change together.
 */
#include "core/project/MessageTable.h"

#include <algorithm>

int EffectivePixelHeight(int pixelHeight) { return pixelHeight == 12 ? 12 : 16; }

int EffectiveRotation(int rotation) { return (rotation == 90 || rotation == 180 || rotation == 270) ? rotation : 0; }

int EffectiveBrightness(int brightness) { return std::clamp(brightness, 1, 5); }

void NormalizeDisplayOptions(ProjectState& state)
{
    state.m_nPixelHeight = EffectivePixelHeight(state.m_nPixelHeight);
    state.m_nRotation = EffectiveRotation(state.m_nRotation);
    state.m_nBrightness = EffectiveBrightness(state.m_nBrightness);
}

void CMessageTable::ApplyConfiguration(const Configuration& c)
{
    m_strSerialPort = c.serialPort;
    m_nBaudRate = c.baudRate;
    m_nTimeout = c.timeoutMs;
    m_nBufferLimit = c.bufferLimit;
    m_nItemLimit = c.itemLimit;
    m_nRetryTimes = c.retryTimes;
    m_byBrightnessThreshold = c.brightnessThreshold;
    m_nCompatibleMode = c.compatibleMode;
    m_nBufferBits = m_nBufferLimit * 8u;
}

// The effective height is 12 or 16, so the division never meets zero: 65536 bits give 4096 columns
// at height 16.
std::uint32_t CMessageTable::CapacityColumns() const
{
    return m_nBufferBits / std::uint32_t(EffectivePixelHeight(m_nPixelHeight));
}
