/*
 * Gives a row's controls by column, and finds or doubles the lone ampersands of a text, pairing
 * them from the left.
 */
#include "desktop/FormRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

std::array<QWidget*, kRowColumnCount> FormRow::widgets() const
{
    // Must keep RowColumn's order: widget() takes the enumerator's value as the index.
    return {enable, contentType, content, fontButton, speed, effect, overlay, flag1, flag2};
}

QWidget* FormRow::widget(RowColumn column) const { return widgets()[std::size_t(column)]; }

bool hasLoneAmpersand(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') continue;
        if (i + 1 < text.size() && text[i + 1] == u'&') ++i;  // "&&" shows one "&"
        else return true;
    }
    return false;
}

QString withAmpersandsShown(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        shown += text[i];
        if (text[i] != u'&') continue;
        // A pair is copied whole, so "a&&b" stays as it is and "&&&" becomes "&&&&".
        if (i + 1 < text.size() && text[i + 1] == u'&') shown += text[++i];
        else shown += u'&';
    }
    return shown;
}
