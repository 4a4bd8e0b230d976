#pragma once

#include <QString>

namespace tavro {

// The detailed search's query builder without its window: fields, operators, And/Or chains
// and sort fields, composed into a filter text and a sort text.
class SearchBuilder
{
public:
    static constexpr int kFieldCount = 18;
    static constexpr int kOperatorCount = 9;
    static constexpr int kEmptyValues = 7;

    static QString fieldCaption(int index);
    static QString fieldColumn(int index);
    static QString operatorCaption(int index);
    static bool isYesNoField(int index) { return index >= 14 && index <= 17; }

    // Starts over; `reverse` is the remembered "Reverse Order" choice.
    void load(bool reverse);
    // A field picked for the condition. Returns the value box text it asks for (for yes/no
    // fields "True"), or a null text when the box keeps its text.
    QString clickField(int index);
    // An operator picked. Returns the value box text it asks for ("Null"), or a null text.
    QString clickOperator(int index);
    void clickSort(int index);
    void thenBy() { m_thenBy = true; }
    void setReverse(bool reverse) { m_reverse = reverse; }

    // The condition now in the boxes; "Whole Words ONLY" pads the value with blanks, which
    // the window writes back to its value box.
    QString term(QString &value, bool wholeWords) const;
    // "And" or "Or": the condition joins the pending ones.
    void andOr(bool isAnd, QString &value, bool wholeWords);
    // "Search": the finished filter text; sortText() is then final too.
    QString search(QString &value, bool wholeWords);

    QString sortText() const { return m_sortText; }
    bool reverse() const { return m_reverse; }
    bool yesNoField() const { return m_yesNo; }
    int field() const { return m_fieldIndex; }
    int currentOperator() const { return m_operatorIndex; }
    QString pending() const { return m_pending; }

private:
    QString quoted(const QString &value) const;
    QString m_field;
    int m_fieldIndex = 0;
    int m_operatorIndex = 0;
    QString m_operator;
    QString m_prefix;
    QString m_suffix;
    QString m_pending;
    QString m_sortList;
    QString m_sortText;
    bool m_thenBy = false;
    bool m_yesNo = false;
    bool m_reverse = false;
};

} // namespace tavro
