/*
 * Keeps one measurement per model, stored with the look it was made for, and hands it to each list
 * that asks with the same look. sizeHint fills the store for both sizes and minimumSizeHint reads
 * from it; signals of the model drop the entry, so the next call measures again.
 */
#include "desktop/SharedModelComboBox.h"

#include <QAbstractItemModel>
#include <QFont>
#include <QHash>
#include <QSet>
#include <QStyle>

namespace {

// What a list's size depends on besides its entries.
struct Look {
    QFont font;
    const QStyle* style = nullptr;
    QSize iconSize;
    int policy = 0;
    int minimumContentsLength = 0;
    int column = 0;
    bool editable = false;
    // Compares field by field, the style by its address. A further setting that affects the size
    // belongs here and, at the same position, in lookOf.
    bool operator==(const Look&) const = default;
};

Look lookOf(const QComboBox& list)
{
    return {list.font(),
            list.style(),
            list.iconSize(),
            int(list.sizeAdjustPolicy()),
            list.minimumContentsLength(),
            list.modelColumn(),
            list.isEditable()};
}

struct Measured {
    Look look;
    QSize hint;
    QSize minimum;
};

// The sizes measured per model; an entry goes when its model's entries change or it goes.
QHash<const QAbstractItemModel*, Measured>& measuredModels()
{
    static QHash<const QAbstractItemModel*, Measured> measured;
    return measured;
}

void watch(const QAbstractItemModel* model)
{
    static QSet<const QAbstractItemModel*> watched;
    // Layouts ask for sizes often; without this test each call would connect the signals once
    // more.
    if (watched.contains(model)) return;
    watched.insert(model);
    const auto forget = [model] { measuredModels().remove(model); };
    QObject::connect(model, &QAbstractItemModel::dataChanged, model, forget);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, model, forget);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, model, forget);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, model, forget);
    QObject::connect(model, &QAbstractItemModel::modelReset, model, forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, model, forget);
    // Both records must go with the model, since a later one could get the same address and would
    // inherit its size and go unwatched.
    QObject::connect(model, &QObject::destroyed, [model] {
        measuredModels().remove(model);
        watched.remove(model);
    });
}

}  // namespace

QSize SharedModelComboBox::sizeHint() const
{
    const QAbstractItemModel* entries = model();
    // With a root index the list shows only part of the model, so a size stored for the whole
    // would not fit.
    if (!entries || rootModelIndex().isValid()) return NamedComboBox::sizeHint();
    watch(entries);
    const Look mine = lookOf(*this);
    Measured& measured = measuredModels()[entries];
    // A newly made entry has an invalid hint and so is measured. A different look overwrites the
    // stored one, as there is one place per model.
    if (measured.look != mine || !measured.hint.isValid()) {
        measured.look = mine;
        measured.hint = NamedComboBox::sizeHint();
        measured.minimum = NamedComboBox::minimumSizeHint();
    }
    return measured.hint;
}

QSize SharedModelComboBox::minimumSizeHint() const
{
    const QAbstractItemModel* entries = model();
    if (!entries || rootModelIndex().isValid()) return NamedComboBox::minimumSizeHint();
    sizeHint();  // measures both when they are not measured for this look
    return measuredModels().value(entries).minimum;
}
