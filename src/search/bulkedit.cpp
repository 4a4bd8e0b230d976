#include "search/bulkedit.h"

#include "data/connection.h"
#include "base/errors.h"
#include "data/values.h"

namespace tavro::BulkEdit {

QString column(int index) { return Schema::productColumns().value(index); }

bool isYesNo(int index) { return index == 19 || index == 21 || index == 22 || index == 30; }

bool isNumeric(int index)
{
    return (index >= 7 && index <= 12) || index == 15 || index == 16 || index == 18 || (index >= 23 && index <= 26);
}

QList<ColumnChange> changes(const BulkEditInput &in, const BulkUpdate &update)
{
    QList<ColumnChange> out;
    auto set = [&](int index, const QVariant &value) {
        ColumnChange c;
        c.column = column(index);
        c.value = value;
        out << c;
    };
    // Cleared notes take the typed notes, written once.
    if (in.clearNotes)
        set(29, in.text[29]);
    for (int i = 1; i <= 30; ++i) {
        if (!in.changed[i] || i == 2)
            continue;
        if (i == 29 && in.clearNotes)
            continue;
        if (isYesNo(i)) {
            set(i, in.checked[i]);
            continue;
        }
        const QString text = in.text[i];
        // A box typed in and emptied again is an empty box: it changes nothing unless blanks
        // are to be written.
        if (i == 17 && text.isEmpty()) {
            if (in.includeBlank)
                set(i, QString());   // erased, not a path made of the stock number alone
            continue;
        }
        if (i == 17) {
            ColumnChange c;
            c.kind = ColumnChange::Kind::PicturePath;
            c.column = column(i);
            c.value = text;
            c.extension = in.pictureExtension;
            out << c;
            continue;
        }
        if (text.isEmpty() && (!in.includeBlank || i == 4))
            continue;
        if (i == 29) {
            ColumnChange c;
            c.kind = ColumnChange::Kind::AppendNote;
            c.column = column(i);
            c.value = text;
            out << c;
        } else if (isNumeric(i)) {
            set(i, Values::leadingNumber(text));
        } else if (i == 13 && text.contains(QLatin1Char('%'))) {
            ColumnChange c;
            c.kind = ColumnChange::Kind::PercentOffRetail;
            c.column = column(i);
            // The percentage is taken in single precision, as the old program did.
            c.fraction = double(float(Values::leadingNumber(text.chopped(1))) * 0.01f);
            out << c;
        } else {
            // Sales price, text fields and the shipping figures: the text itself, checked now
            // against what the column holds so a wrong entry stops the run before it starts.
            update.storageValue(column(i), text);
            set(i, text);
        }
    }
    return out;
}

} // namespace tavro::BulkEdit
