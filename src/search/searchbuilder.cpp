/*
 * Turns the detailed search's picks into a filter text and a sort text. Two fixed tables give each
 * field's caption and column, and each operator's caption, text and the quotes put around its
 * value. clickField, clickOperator and clickSort copy the picked entries into member state, andOr
 * appends finished conditions to a pending text, and search joins that text with the condition
 * picked now. load sets every piece of state to its starting picks, so it comes before any click.
 */
#include "search/searchbuilder.h"

namespace tavro {

namespace {
// One row per field button, in button order; rows 14 to 17 are the yes/no fields that isYesNoField
// names by index.
struct Field { const char *caption; const char *column; };
const Field kFields[SearchBuilder::kFieldCount] = {
    {"Stock Number", "StockNo"}, {"Name / Description", "ProdName"}, {"Page Number", "PageNo"},
    {"Catagory", "Catagory"}, {"Supplier", "Supplier"}, {"Cost 1", "Cost1"}, {"Cost 2", "Cost2"},
    {"Cost 3", "Cost3"}, {"Cost 4", "Cost4"}, {"Cost 5", "Cost5"}, {"Retail", "Retail"},
    {"Selling Price", "Price"}, {"Notes", "Notes"}, {"Stock Info", "OutStock"}, {"Discontinued", "Disco"},
    {"Orderable", "Orderable"}, {"On Special", "OnSpecial"}, {"Taxable", "Taxable"},
};
// prefix and suffix wrap the typed value: Like / Contains gives '*value*' and Starts With gives
// 'value*'. Empty Values has no text or quotes, so clickOperator builds its operator itself.
struct Operator { const char *caption; const char *text; const char *prefix; const char *suffix; };
const Operator kOperators[SearchBuilder::kOperatorCount] = {
    {"Like / Contains", " like ", "'*", "*'"}, {"Equals (=)", " = ", "'", "'"}, {"More Than (>)", " > ", "'", "'"},
    {"Less Than (<)", " < ", "'", "'"}, {"Equal Or Greater (=>)", " >= ", "'", "'"}, {"Equal Or Less (=<)", " <= ", "'", "'"},
    {"Does Not Equal (<>)", " <> ", "'", "'"}, {"Empty Values (NULL)", "", "", ""}, {"Starts With", " like ", "'", "*'"},
};
} // namespace

QString SearchBuilder::fieldCaption(int index) { return QString::fromLatin1(kFields[index].caption); }
QString SearchBuilder::fieldColumn(int index) { return QString::fromLatin1(kFields[index].column); }
QString SearchBuilder::operatorCaption(int index) { return QString::fromLatin1(kOperators[index].caption); }

void SearchBuilder::load(bool reverse)
{
    m_suffix.clear();
    m_prefix.clear();
    m_operator.clear();
    m_field.clear();
    m_sortList.clear();
    m_sortText.clear();
    // Cleared before clickSort(0) runs, so the sort list restarts as StockNo alone.
    m_thenBy = false;
    m_yesNo = false;
    m_reverse = reverse;
    clickField(0);
    clickOperator(0);
    clickSort(0);
    m_pending.clear();
}

QString SearchBuilder::clickField(int index)
{
    m_fieldIndex = index;
    m_field = fieldColumn(index);
    const bool wasYesNo = m_yesNo;
    m_yesNo = false;
    // A yes/no field compares with Equals and an unquoted True: clickOperator(1) sets " = " and
    // then drops its quotes because m_yesNo is already set, giving e.g. Disco = True.
    if (isYesNoField(index)) {
        m_prefix.clear();
        m_suffix.clear();
        m_yesNo = true;
        clickOperator(1);
        return QStringLiteral("True");
    }
    // Back from a yes/no field, the chosen operator quotes its value again.
    if (wasYesNo && m_operatorIndex != kEmptyValues) {
        // Empty Values keeps no quotes; any other operator gets its table quotes back, so Equals
        // after Taxable gives Price = '10' again.
        m_prefix = QString::fromLatin1(kOperators[m_operatorIndex].prefix);
        m_suffix = QString::fromLatin1(kOperators[m_operatorIndex].suffix);
    }
    // A null text, not an empty one: the window tests isNull to leave the value box alone.
    return QString();
}

QString SearchBuilder::clickOperator(int index)
{
    const Operator &op = kOperators[index];
    QString value;
    if (index == kEmptyValues) {
        // A comparison with Null is only sound as = or <>; after any other operator it
        // becomes "=" so the filter stays valid.
        value = QStringLiteral("Null");
        // For yes/no fields the Equals or Does Not Equal already chosen stays. Otherwise the
        // trailing blank is cut, so after Equals a term reads StockNo =Null.
        if (!m_yesNo) {
            const bool equality = m_operator == QLatin1String(" = ") || m_operator == QLatin1String(" <> ");
            m_operator = equality ? m_operator.chopped(1) : QStringLiteral(" =");
        }
        m_prefix.clear();
        m_suffix.clear();
    } else {
        m_operator = QString::fromLatin1(op.text);
        m_prefix = QString::fromLatin1(op.prefix);
        m_suffix = QString::fromLatin1(op.suffix);
    }
    m_operatorIndex = index;
    if (m_yesNo) {
        m_prefix.clear();
        m_suffix.clear();
    }
    return value;
}

void SearchBuilder::clickSort(int index)
{
    const QString column = fieldColumn(index);
    // The new column is compared with the whole list, so only a one-column list equal to it is not
    // repeated. m_thenBy stays set until load, so StockNo, Then By, Price gives StockNo,Price, and
    // every later pick appends.
    if (!m_sortList.isEmpty() && m_thenBy) {
        if (column != m_sortList)
            m_sortList += QLatin1Char(',') + column;
    } else {
        m_sortList = column;
    }
    m_sortText = column;
}

// The typed value between the operator's quotes, its own apostrophes doubled so that
// O'Brien is looked for as it is written instead of ending the text early.
QString SearchBuilder::quoted(const QString &value) const
{
    if (m_prefix.isEmpty() && m_suffix.isEmpty())
        return value;
    QString v = value;
    v.replace(QLatin1Char('\''), QStringLiteral("''"));
    return m_prefix + v + m_suffix;
}

QString SearchBuilder::term(QString &value, bool wholeWords) const
{
    // The padding changes the caller's value and comes before quoting, so Like with Whole Words
    // gives '* word *'.
    if (wholeWords)
        value = QLatin1Char(' ') + value + QLatin1Char(' ');
    const QString v = quoted(value);
    // In brackets, so that an And after it holds for the name and the description alike.
    if (m_field == QLatin1String("ProdName"))
        return QStringLiteral("(ProdName") + m_operator + v + QStringLiteral(" or ProdDesc") + m_operator + v + QLatin1Char(')');
    return m_field + m_operator + v;
}

void SearchBuilder::andOr(bool isAnd, QString &value, bool wholeWords)
{
    // Each condition is stored with its joining word after it, so the pending text always ends in
    // and/or and search supplies the last condition.
    m_pending += term(value, wholeWords) + (isAnd ? QStringLiteral(" and ") : QStringLiteral(" or "));
}

QString SearchBuilder::search(QString &value, bool wholeWords)
{
    QString filter;
    // A lone condition on any field but ProdName brackets the column: Price, More Than, 10 gives
    // [Price]  > '10'. Pending conditions or ProdName go through term.
    if (m_pending.isEmpty() && m_field != QLatin1String("ProdName")) {
        if (wholeWords)
            value = QLatin1Char(' ') + value + QLatin1Char(' ');
        filter = QLatin1Char('[') + m_field + QStringLiteral("] ") + m_operator + quoted(value);
    } else {
        filter = m_pending + term(value, wholeWords);
    }
    if (!m_sortList.isEmpty())
        m_sortText = m_sortList;
    // m_sortText was just rebuilt from the list, so a second search does not add Desc twice.
    if (m_reverse)
        m_sortText += QStringLiteral(" Desc");
    return filter;
}

} // namespace tavro
