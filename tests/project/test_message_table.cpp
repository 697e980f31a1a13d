/*
 * Checks a CMessageTable when newly constructed, after ReadConfiguration has filled it, and when
 * CapacityColumns is asked for its width limit. ReadConfiguration takes no argument, so
 * useSettings has to put the settings in place before each call. The last test runs a table of
 * cases through NormalizeDisplayOptions, which corrects a ProjectState in place.
 */
#include "core/project/MessageTable.h"
#include "tests/TestSupport.h"

namespace {

class MessageTableTest : public TempDirTest {};

TEST_F(MessageTableTest, ANewRecordHasTheDefaults)
{
    CMessageTable t;
    for (int i = 0; i < kRowCount; ++i) {
        EXPECT_EQ(t.m_bRowEnabled[i], 0);
        EXPECT_EQ(t.m_nContentType[i], 0);
        EXPECT_EQ(t.m_nSpeed[i], 0);
        EXPECT_EQ(t.m_nEffect[i], 0);
        EXPECT_EQ(t.m_nOverlay[i], 0);
        EXPECT_EQ(t.m_bAttrFlag1[i], 0);
        EXPECT_EQ(t.m_bAttrFlag2[i], 0);
        EXPECT_TRUE(t.m_strContent[i].isEmpty());
        EXPECT_TRUE(t.m_strFontFace[i].isEmpty());
        EXPECT_EQ(t.m_wFontWeight[i], 0);
    }
    EXPECT_EQ(t.m_nPixelHeight, 16);
    EXPECT_EQ(t.m_nRotation, 0);
    EXPECT_EQ(t.m_nBrightness, 3);
}

TEST_F(MessageTableTest, NoConfigurationSectionGivesAllDefaults)
{
    useSettings("[LANGUAGE]\nLANGUAGE_COUNT=1\n");
    CMessageTable t;
    t.ReadConfiguration();
    EXPECT_TRUE(t.m_strSerialPort.isEmpty());
    EXPECT_EQ(t.m_nBaudRate, 9600u);
    EXPECT_EQ(t.m_nTimeout, 100u);
    EXPECT_EQ(t.m_nBufferLimit, 8192u);
    EXPECT_EQ(t.m_nBufferBits, 65536u);
    EXPECT_EQ(t.m_nItemLimit, 2048u);
    EXPECT_EQ(t.m_nRetryTimes, 3u);
    EXPECT_EQ(t.m_byBrightnessThreshold, 128);
    EXPECT_EQ(t.m_nCompatibleMode, 1u);
    // Capacity is the buffer's bits divided by the pixel height, rounded down: 65536 / 16 = 4096,
    // and 65536 / 12 = 5461.33 gives 5461.
    EXPECT_EQ(t.CapacityColumns(), 4096u);
    t.m_nPixelHeight = 12;
    EXPECT_EQ(t.CapacityColumns(), 5461u);
}

TEST_F(MessageTableTest, ConfiguredValuesAndTheirRules)
{
    useSettings(
        "[CONFIGURATION]\nSERIAL_PORT=/dev/ttyUSB1\nRETRY_TIMES=0\nBRIGHTNESS_THRESHOLD=300\nBUFFER_LIMIT=1000\n"
        "BAUDRATE=115200\nCOMPATIBLE_MODE=0\n");
    CMessageTable t;
    t.ReadConfiguration();
    EXPECT_EQ(t.m_strSerialPort, "/dev/ttyUSB1");
    // A configured 0 is stored as the largest 32-bit value, while 5 further down stays 5.
    EXPECT_EQ(t.m_nRetryTimes, 0xFFFFFFFFu);
    // Only the low byte of the threshold survives: 300 - 256 = 44.
    EXPECT_EQ(t.m_byBrightnessThreshold, 44);
    // The limit is in bytes: 1000 * 8 = 8000 bits, so 500 columns at height 16 and 666 at height
    // 12.
    EXPECT_EQ(t.m_nBufferBits, 8000u);
    EXPECT_EQ(t.CapacityColumns(), 500u);
    t.m_nPixelHeight = 12;
    EXPECT_EQ(t.CapacityColumns(), 666u);
    EXPECT_EQ(t.m_nBaudRate, 115200u);
    EXPECT_EQ(t.m_nCompatibleMode, 0u);

    // The same table is read again, so a port of 0 must also clear the /dev/ttyUSB1 left by the
    // first read.
    useSettings("[CONFIGURATION]\nSERIAL_PORT=0\nRETRY_TIMES=5\n");
    t.ReadConfiguration();
    EXPECT_TRUE(t.m_strSerialPort.isEmpty());
    EXPECT_EQ(t.m_nRetryTimes, 5u);
}

TEST(DisplayOptions, OutOfRangeValuesBecomeUsableOnes)
{
    // Heights 12 and 16 stay and the others here become 16; rotations 45, -90 and 360 become 0;
    // brightness is clamped to 1..5, so 9 gives 5 and -7 gives 1.
    const struct {
        int height, rotation, brightness;
        int wantHeight, wantRotation, wantBrightness;
    } cases[] = {
        {16, 0, 3, 16, 0, 3},  {12, 270, 5, 12, 270, 5}, {-1, 45, 0, 16, 0, 1},
        {0, -90, 9, 16, 0, 5}, {13, 360, -7, 16, 0, 1},  {12, 180, 1, 12, 180, 1},
    };
    for (const auto& c : cases) {
        ProjectState s;
        s.m_nPixelHeight = c.height;
        s.m_nRotation = c.rotation;
        s.m_nBrightness = c.brightness;
        NormalizeDisplayOptions(s);
        EXPECT_EQ(s.m_nPixelHeight, c.wantHeight);
        EXPECT_EQ(s.m_nRotation, c.wantRotation);
        EXPECT_EQ(s.m_nBrightness, c.wantBrightness);
    }
}

}  // namespace
