#include "desktop/FormRow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

std::array<QWidget*, kRowColumnCount> FormRow::widgets() const
{
    return {enable, contentType, content, fontButton, speed, effect, overlay, flag1, flag2};
}

QWidget* FormRow::widget(RowColumn column) const { return widgets()[std::size_t(column)]; }
