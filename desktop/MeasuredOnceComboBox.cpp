/*
 * Gives combo boxes with equal entries and look one shared size, kept for the whole run. Both size
 * hints go through measured(), which builds a key from the list's present state and searches the
 * earlier results, measuring only when none matches.
 */
#include "desktop/MeasuredOnceComboBox.h"

#include <QFont>
#include <QStyle>

#include <vector>

namespace {

// What a list's size depends on: its entries' words, and its look.
struct Entries {
    QStringList words;
    QFont font;
    const QStyle* style = nullptr;
    QSize iconSize;
    int policy = 0;
    int minimumContentsLength = 0;
    bool editable = false;
    bool operator==(const Entries&) const = default;
};

Entries entriesOf(const QComboBox& list)
{
    Entries entries{{},
                    list.font(),
                    list.style(),
                    list.iconSize(),
                    int(list.sizeAdjustPolicy()),
                    list.minimumContentsLength(),
                    list.isEditable()};
    entries.words.reserve(list.count());
    for (int k = 0; k < list.count(); ++k) entries.words << list.itemText(k);
    return entries;
}

}  // namespace

struct MeasuredOnceComboBox::Measured {
    Entries entries;
    QSize hint;
    QSize minimum;
};

const MeasuredOnceComboBox::Measured& MeasuredOnceComboBox::measured() const
{
    // A handful: the kinds of list, in the languages used in this run.
    static std::vector<Measured> sizes;
    Entries mine = entriesOf(*this);
    for (const Measured& m : sizes)
        if (m.entries == mine) return m;
    // The base class's versions are named outright, as the overrides would call measured() again
    // without end. push_back may move the stored sizes, so a returned reference holds only until
    // the next new measurement; both callers copy from it at once.
    sizes.push_back({std::move(mine), NamedComboBox::sizeHint(), NamedComboBox::minimumSizeHint()});
    return sizes.back();
}

QSize MeasuredOnceComboBox::sizeHint() const { return measured().hint; }

QSize MeasuredOnceComboBox::minimumSizeHint() const { return measured().minimum; }
