#pragma once
// What travels on a text topic (PREFIX/SITE/SIGN/text/set, PREFIX/group/GROUP/text/set, retained)
// and a notification topic (PREFIX/SITE/SIGN/notify, PREFIX/group/GROUP/notify): a plain UTF-8
// text, one row with the defaults of a new project's first row; or a JSON object
//   { "rows": [ { "text": "...", "effect": 0-7, "speed": 1-8, "face": "...", "overlay": 0-15,
//                 "blink": true, "border": false },
//               { "picture": "BASE64 of a BMP, PNG, JPEG or GIF" } ],
//     "brightness": 1-5, "rotation": 0|90|180|270,
//     "published": "2026-12-15T18:00:00.000Z",   (optional: its moment, else its arrival)
//     "seconds": 30, "priority": 0 }               (notifications)
// A text may name live fields, {topic:TOPIC}, each replaced by the last value retained on TOPIC.
// The agent draws the text with the core's renderer: the project it stands for is worked out
// here, as the project's JSON form (ProjectJson.h) at the sign's height.
#include "core/settings/Catalogue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

// The largest text payload taken (pictures included).
inline constexpr qsizetype kLargestTextPayload = 1024 * 1024;
// How long a notification shows unless it says.
inline constexpr int kDefaultNoticeSeconds = 30;

struct TextPayload {
    QJsonArray rows;     // each: "text" or "picture" (Base64), and the row's options
    int brightness = 0;  // 0: the project's default
    int rotation = 0;
    QDateTime published;  // invalid: the payload says none
    int seconds = kDefaultNoticeSeconds;
    int priority = 0;
    QStringList fields;  // the topics its texts name, each once
    QByteArray sha256;   // of the payload
};

// Reads a plain text or a JSON text; fails with why when it is neither (not UTF-8, empty, more
// than 8 rows, a value out of its range, a picture that is not Base64).
bool decodeTextPayload(const QByteArray& payload, TextPayload& out, UserMessage* why);

// The JSON text of rows (for lucebox-cli text), published at published.
QByteArray encodeTextPayload(const QString& plainText, const QDateTime& published, int seconds = 0);

// The project's JSON form the text stands for at height: rows with the live fields put in (a
// field without a value is empty and named in missing). A picture row keeps its Base64 in
// "picture", for the renderer to put in a file.
QJsonObject projectJsonOf(const TextPayload& text, int height, const QHash<QString, QString>& values,
                          QStringList* missing = nullptr);
