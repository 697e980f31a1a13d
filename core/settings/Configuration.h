#pragma once
// The CONFIGURATION section of Settings.ini as one typed object. Every key, its default and its
// meaning are listed once, in the table of Configuration.cpp. A front end reads the object at the
// moments the values are fixed (the form and its preview when they are made, the logo editor each
// time it opens, a command of the command line when it starts) and hands its values on; nothing
// else reads these keys.
#include <QString>
#include <QStringList>

#include <cstdint>

struct Configuration {
    QString serialPort;                        // SERIAL_PORT: the chosen port's path or address; "": none
    std::uint32_t baudRate = 9600;             // BAUDRATE
    std::uint32_t timeoutMs = 100;             // TIMEOUT: milliseconds the sign has to answer a frame
    std::uint32_t bufferLimit = 8192;          // BUFFER_LIMIT: bytes of message data in all
    std::uint32_t itemLimit = 2048;            // ITEM_LIMIT: columns of one row
    std::uint32_t retryTimes = 3;              // RETRY_TIMES: attempts per command; 0 in the file: no limit
    std::uint8_t brightnessThreshold = 128;    // BRIGHTNESS_THRESHOLD, low 8 bits
    std::uint32_t compatibleMode = 1;          // COMPATIBLE_MODE
    std::uint32_t backgroundColor = 0x101010;  // BK_COLOR (0x00BBGGRR)
    std::uint32_t darkColor = 0x004000;        // DARK_COLOR
    std::uint32_t hilightColor = 0x00FF00;     // HILIGHT_COLOR
    QStringList networkSigns;                  // NETWORK_SIGNS: addresses of signs on the network
    QString broker;                            // BROKER: the fleet's MQTT broker, mqtt:// or mqtts://; "": none
    QString brokerUser;                        // BROKER_USER: "" connects anonymously (the password is never kept here)
    QString brokerCaFile;                      // BROKER_CA_FILE: the authority of an mqtts:// broker; "": the system's

    // The values of the settings file in force, each with its default.
    static Configuration read();
};

inline constexpr const char* kConfigurationSection = "CONFIGURATION";
inline constexpr const char* kSerialPortKey = "SERIAL_PORT";
inline constexpr const char* kNetworkSignsKey = "NETWORK_SIGNS";
inline constexpr const char* kBrokerKey = "BROKER";
inline constexpr const char* kBrokerUserKey = "BROKER_USER";
inline constexpr const char* kBrokerCaFileKey = "BROKER_CA_FILE";

// The value stored for "no port".
inline constexpr const char* kNoPort = "0";
