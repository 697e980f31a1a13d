#pragma once
// Lists that show the same entries in the same look (the eight rows' effect lists) are as wide
// as each other: the first of them to be laid out measures the entries, the others take its
// size. Measured list by list, the rows' entries were most of the work of laying out the form.
// Other words (a change of language) or another look (font, style, settings) are measured anew.
#include "desktop/NamedComboBox.h"

class MeasuredOnceComboBox : public NamedComboBox {
    Q_OBJECT
public:
    using NamedComboBox::NamedComboBox;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    struct Measured;
    const Measured& measured() const;
};
