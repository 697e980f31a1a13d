#pragma once
// Lists that show one model of entries in one look (the eight rows' effect lists) are as wide
// as each other: the first of them to be laid out measures the entries, the others take its
// size. Measured list by list, the rows' entries were most of the work of laying out the form.
// The size is measured again when the model's entries change (a change of language re-words
// them); a list whose font, style or settings differ from the measured one measures itself.
#include "desktop/NamedComboBox.h"

class SharedModelComboBox : public NamedComboBox {
    Q_OBJECT
public:
    using NamedComboBox::NamedComboBox;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
