#pragma once
// The message table record: the eight rows, the three display options, the configuration
// values read once from Settings.ini and the working values of the form.
// ProjectState is the part a project file holds; CMessageTable adds the rest.
#include "core/settings/Configuration.h"
#include "core/sign/SignVocabulary.h"

#include <QString>

#include <array>
#include <cstdint>

// Control number bases of the per-row controls; the row of a control is its number mod 10.
enum RowControlBase {
    kIdRowEnable = 1010,
    kIdContentType = 1020,
    kIdContent = 1030,
    kIdFontButton = 1040,
    kIdSpeed = 1050,
    kIdEffect = 1060,
    kIdOverlay = 1070,
    kIdAttrFlag1 = 1080,
    kIdAttrFlag2 = 1090,
};

enum ContentType { kContentText = 0, kContentImage = 1 };

struct ProjectState {
    std::array<int, kRowCount> m_bAttrFlag2{};
    std::array<int, kRowCount> m_bRowEnabled{};
    std::array<int, kRowCount> m_bAttrFlag1{};
    std::array<int, kRowCount> m_nEffect{};
    std::array<int, kRowCount> m_nSpeed{};
    std::array<int, kRowCount> m_nContentType{};
    std::array<QString, kRowCount> m_strContent{};
    std::array<int, kRowCount> m_nOverlay{};
    std::array<QString, kRowCount> m_strFontFace{};
    std::array<std::uint16_t, kRowCount> m_wFontWeight{};
    int m_nPixelHeight = 16;
    int m_nRotation = 0;
    int m_nBrightness = 3;

    bool operator==(const ProjectState&) const = default;
};

// A loaded project may hold any value. These are the values the program works with: a pixel
// height of 12 or 16 (anything else is 16), a rotation of 0, 90, 180 or 270 (anything else
// is 0) and a brightness of 1 to 5 (clamped).
int EffectivePixelHeight(int pixelHeight);
int EffectiveRotation(int rotation);
int EffectiveBrightness(int brightness);
void NormalizeDisplayOptions(ProjectState& state);

struct CMessageTable : ProjectState {
    std::uint32_t m_nCompatibleMode = 1;
    std::uint32_t m_nRetryTimes = 3;
    QString m_strSerialPort;  // device path of the chosen port; empty: none
    std::uint32_t m_nBaudRate = 9600;
    std::uint32_t m_nTimeout = 100;
    std::uint8_t m_byBrightnessThreshold = 128;
    std::uint32_t m_nBufferLimit = 8192;
    std::uint32_t m_nBufferBits = 65536;
    std::uint32_t m_nItemLimit = 2048;
    int m_nUsedColumns = 0;
    QString m_strLanguage;
    // The folder relative picture paths are taken from: the project's own; "" for the current one.
    QString m_strPictureFolder;

    // Takes the configuration values (read once, when the record's owner is made).
    void ApplyConfiguration(const Configuration& configuration);
    // Reads the configuration of Settings.ini now and takes its values.
    void ReadConfiguration() { ApplyConfiguration(Configuration::Read()); }

    // Capacity in columns shown to the user: m_nBufferBits / pixel height.
    std::uint32_t CapacityColumns() const;
};
