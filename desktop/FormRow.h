#pragma once
// One row of the message table: its nine controls, left to right, reached by name or by column.
// The row knows nothing of the record; MessageForm ties its controls to the record's row.
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The table's columns, in the order they stand.
enum class RowColumn { Enable, ContentType, Content, FontButton, Speed, Effect, Overlay, Flag1, Flag2 };
inline constexpr int kRowColumnCount = 9;

struct FormRow {
    QCheckBox* enable = nullptr;
    QComboBox* contentType = nullptr;
    QLineEdit* content = nullptr;
    QPushButton* fontButton = nullptr;  // "A" (the font) for a text row, "..." (the picture) otherwise
    QComboBox* speed = nullptr;
    QComboBox* effect = nullptr;
    QComboBox* overlay = nullptr;
    QCheckBox* flag1 = nullptr;  // blink
    QCheckBox* flag2 = nullptr;  // border
    // Under the row, shown once a lone "&" is typed (it underlines the next character on the
    // sign): what it does, and a button that doubles each.
    QWidget* ampersandHint = nullptr;
    QLabel* ampersandText = nullptr;
    QPushButton* ampersandFix = nullptr;

    QWidget* widget(RowColumn column) const;
    // The nine, left to right.
    std::array<QWidget*, kRowColumnCount> widgets() const;
    // The lists, in the order of their entries' table: content types, speeds, effects, overlays.
    std::array<QComboBox*, 4> lists() const { return {contentType, speed, effect, overlay}; }
    std::array<QCheckBox*, 3> checkBoxes() const { return {enable, flag1, flag2}; }
};

// Whether a text has an "&" that is not doubled (one the sign takes as an underline).
bool hasLoneAmpersand(const QString& text);
// The text with each lone "&" doubled, so that the sign shows it.
QString withAmpersandsShown(const QString& text);
