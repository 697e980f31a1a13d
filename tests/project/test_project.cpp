/*
 * Settings text placed by useSettings is parsed by Configuration::read() and handed on by
 * applyLimits, and the tests follow each value along that path, since a record's capacity comes
 * from its buffer limit and its current pixel height. Two table tests need no settings: one feeds
 * display options through normalizeDisplayOptions, the other shortens picture paths against a
 * project folder and resolves them back.
 */
#include "core/project/ProjectRecord.h"
#include "tests/TestSupport.h"

namespace {

class ProjectTest : public TempDirTest {};

TEST_F(ProjectTest, ANewRecordHasTheDefaults)
{
    ProjectRecord record;
    for (int i = 0; i < kRowCount; ++i) {
        EXPECT_EQ(record.rows[i].enabled, 0);
        EXPECT_EQ(record.rows[i].contentType, 0);
        EXPECT_EQ(record.rows[i].speed, 0);
        EXPECT_EQ(record.rows[i].effect, 0);
        EXPECT_EQ(record.rows[i].overlay, 0);
        EXPECT_EQ(record.rows[i].blink, 0);
        EXPECT_EQ(record.rows[i].border, 0);
        EXPECT_TRUE(record.rows[i].content.isEmpty());
        EXPECT_TRUE(record.rows[i].fontFace.isEmpty());
        EXPECT_EQ(record.rows[i].fontWeight, 0);
    }
    EXPECT_EQ(record.pixelHeight, 16);
    EXPECT_EQ(record.rotation, 0);
    EXPECT_EQ(record.brightness, 3);
}

TEST_F(ProjectTest, NoConfigurationSectionGivesAllDefaults)
{
    useSettings("[LANGUAGE]\nLANGUAGE_COUNT=1\n");
    const Configuration c = Configuration::read();
    ProjectRecord record;
    // The buffer figures below are read from the record, not from c, so the limits must be applied
    // before them.
    record.applyLimits(c);
    EXPECT_TRUE(c.serialPort.isEmpty());
    EXPECT_EQ(c.baudRate, 9600u);
    EXPECT_EQ(c.timeoutMs, 100u);
    EXPECT_EQ(record.bufferLimit, 8192u);
    EXPECT_EQ(record.bufferBits(), 65536u);
    EXPECT_EQ(record.itemLimit, 2048u);
    EXPECT_EQ(c.retryTimes, 3u);
    EXPECT_EQ(record.brightnessThreshold, 128);
    EXPECT_EQ(c.compatibleMode, 1u);
    // 8192 bytes are 65536 bits, and a column takes one bit per pixel of height: 65536 / 16 =
    // 4096.
    EXPECT_EQ(record.capacityColumns(), 4096u);
    record.pixelHeight = 12;
    // Capacity follows the height at the time of the call, with no second applyLimits. 65536 / 12
    // is 5461.33, and the part column is dropped.
    EXPECT_EQ(record.capacityColumns(), 5461u);
}

TEST_F(ProjectTest, ConfiguredValuesAndTheirRules)
{
    useSettings(
        "[CONFIGURATION]\nSERIAL_PORT=/dev/ttyUSB1\nRETRY_TIMES=0\nBRIGHTNESS_THRESHOLD=300\nBUFFER_LIMIT=1000\n"
        "BAUDRATE=115200\nCOMPATIBLE_MODE=0\n");
    Configuration c = Configuration::read();
    ProjectRecord record;
    record.applyLimits(c);
    EXPECT_EQ(c.serialPort, "/dev/ttyUSB1");
    // A setting of 0 becomes the largest 32-bit count, while 5 further down stays 5.
    EXPECT_EQ(c.retryTimes, 0xFFFFFFFFu);
    // The threshold keeps only the low eight bits instead of being clamped: 300 - 256 = 44.
    EXPECT_EQ(record.brightnessThreshold, 44);
    EXPECT_EQ(record.bufferBits(), 8000u);
    EXPECT_EQ(record.capacityColumns(), 500u);
    record.pixelHeight = 12;
    // 1000 bytes give 8000 bits, and 8000 / 12 = 666.67 is cut to 666.
    EXPECT_EQ(record.capacityColumns(), 666u);
    EXPECT_EQ(c.baudRate, 115200u);
    EXPECT_EQ(c.compatibleMode, 0u);

    useSettings("[CONFIGURATION]\nSERIAL_PORT=0\nRETRY_TIMES=5\n");
    c = Configuration::read();
    // The text "0" stands for no port and reads as an empty name.
    EXPECT_TRUE(c.serialPort.isEmpty());
    EXPECT_EQ(c.retryTimes, 5u);
}

TEST(DisplayOptions, OutOfRangeValuesBecomeUsableOnes)
{
    // A height other than 12 or 16 becomes 16, and the rotations 45, -90 and 360 become 0 rather
    // than being wrapped. Brightness is clamped to 1..5, so 9 gives 5 and -7 gives 1.
    const struct {
        int height, rotation, brightness;
        int wantHeight, wantRotation, wantBrightness;
    } cases[] = {
        {16, 0, 3, 16, 0, 3},  {12, 270, 5, 12, 270, 5}, {-1, 45, 0, 16, 0, 1},
        {0, -90, 9, 16, 0, 5}, {13, 360, -7, 16, 0, 1},  {12, 180, 1, 12, 180, 1},
    };
    for (const auto& c : cases) {
        Project s;
        s.pixelHeight = c.height;
        s.rotation = c.rotation;
        s.brightness = c.brightness;
        normalizeDisplayOptions(s);
        EXPECT_EQ(s.pixelHeight, c.wantHeight);
        EXPECT_EQ(s.rotation, c.wantRotation);
        EXPECT_EQ(s.brightness, c.wantBrightness);
    }
}

}  // namespace

namespace {

TEST(PicturePaths, AChosenPictureInsideTheProjectsFolderIsWrittenRelativeToIt)
{
    const struct {
        const char* chosen;
        const char* folder;
        const char* written;
    } cases[] = {
        {"/shop/signs/logo.bmp", "/shop/signs", "logo.bmp"},
        {"/shop/signs/pictures/sale.bmp", "/shop/signs/", "pictures/sale.bmp"},
        {"/shop/other/sale.bmp", "/shop/signs", "/shop/other/sale.bmp"},          // beside it: kept
        {"/shop/signs-old/sale.bmp", "/shop/signs", "/shop/signs-old/sale.bmp"},  // a name that only starts alike
        {"/shop/signs/sale.bmp", "", "/shop/signs/sale.bmp"},                     // an untitled project
        {"pictures/sale.bmp", "/shop/signs", "pictures/sale.bmp"},                // already relative
    };
    for (const auto& c : cases) {
        EXPECT_EQ(picturePathInProject(c.chosen, c.folder), QString::fromUtf8(c.written)) << c.chosen;
        // Resolved as loading resolves it, the written path is the chosen file again.
        if (*c.folder) {
            // Both sides are resolved because a chosen path may itself be relative, as in the last
            // case.
            EXPECT_EQ(resolvePicturePath(picturePathInProject(c.chosen, c.folder), c.folder),
                      resolvePicturePath(c.chosen, c.folder))
                << c.chosen;
        }
    }
}

}  // namespace
