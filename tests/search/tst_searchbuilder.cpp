/*
 * Checks that SearchWindow turns a user's choices into the filter and sort text it writes to
 * AppValues. A data table of Steps is replayed through chooseField, chooseOperator, the value box,
 * Check1, addCondition and chooseSortField; runSearch must then leave the expected searchFilter
 * and sortText. Other tests check that a yes/no field locks the value box and hides the operators
 * it cannot use, and that cancelling clears the filter while the reverse choice persists into the
 * next window.
 */
#include "base/appvalues.h"
#include "search/searchwindow.h"
#include "search/searchbuilder.h"
#include "fixtures/testenv.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

using namespace tavro;

// One step of a user building a search: pick a field, an operator, type a value, press a button.
struct Step { char what; int index; QString value; };
// Lets QList<Step> be a QTest data column, since addColumn and QFETCH need a registered metatype.
Q_DECLARE_METATYPE(QList<Step>)

class TestSearchBuilder : public QObject
{
    Q_OBJECT
private slots:
    // When the filter has a single condition, the field is written as "[Field]" followed by two
    // spaces. Once conditions are joined, or for the name field, bare column names are used.
    void filterAndSortTexts_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sort");
        // f = field, o = operator, v = value, w = whole words, a = And, r = Or, t = Then By, s = sort field
        QTest::newRow("defaults") << QList<Step>{} << false << "[StockNo]  like '**'" << "StockNo";
        QTest::newRow("contains") << QList<Step>{{'v', 0, "AB12"}} << false << "[StockNo]  like '*AB12*'" << "StockNo";
        // Field 1 searches both ProdName and ProdDesc, in parentheses, and operator 8 puts the
        // wildcard only at the end.
        QTest::newRow("name starts with") << QList<Step>{{'f', 1, {}}, {'o', 8, {}}, {'v', 0, "Lamp"}} << false
                                          << "(ProdName like 'Lamp*' or ProdDesc like 'Lamp*')" << "StockNo";
        QTest::newRow("name and retail") << QList<Step>{{'f', 1, {}}, {'v', 0, "lamp"}, {'a', 0, {}}, {'f', 10, {}}, {'o', 2, {}}, {'v', 0, "30"}}
                                         << false << "(ProdName like '*lamp*' or ProdDesc like '*lamp*') and Retail > '30'" << "StockNo";
        // Choosing field 17 checks operator 1, and choosing field 0 afterwards keeps it, so the
        // typed "AB" is compared with '='.
        QTest::newRow("yes/no field then another") << QList<Step>{{'f', 17, {}}, {'f', 0, {}}, {'v', 0, "AB"}} << false
                                                   << "[StockNo]  = 'AB'" << "StockNo";
        QTest::newRow("retail and taxable") << QList<Step>{{'f', 10, {}}, {'o', 2, {}}, {'v', 0, "20"}, {'a', 0, {}}, {'f', 17, {}}}
                                            << false << "Retail > '20' and Taxable = True" << "StockNo";
        QTest::newRow("taxable alone") << QList<Step>{{'f', 17, {}}} << false << "[Taxable]  = True" << "StockNo";
        // Whole words puts spaces inside the wildcards, so "cap" matches only as a separate word.
        QTest::newRow("whole words") << QList<Step>{{'w', 0, {}}, {'v', 0, "cap"}} << false << "[StockNo]  like '* cap *'" << "StockNo";
        QTest::newRow("or") << QList<Step>{{'f', 4, {}}, {'o', 1, {}}, {'v', 0, "Acme"}, {'r', 0, {}}, {'v', 0, "Zed"}} << false
                            << "Supplier = 'Acme' or Supplier = 'Zed'" << "StockNo";
        QTest::newRow("then by") << QList<Step>{{'s', 10, {}}, {'t', 0, {}}, {'s', 0, {}}} << false << "[StockNo]  like '**'"
                                 << "Retail,StockNo";
        // Desc is added once, after the last sort field, not after each one.
        QTest::newRow("then by reversed") << QList<Step>{{'s', 10, {}}, {'t', 0, {}}, {'s', 0, {}}} << true
                                          << "[StockNo]  like '**'" << "Retail,StockNo Desc";
        // Without Then By, a second sort field replaces the first instead of being appended.
        QTest::newRow("sort replaced without then by") << QList<Step>{{'s', 10, {}}, {'s', 3, {}}} << false << "[StockNo]  like '**'"
                                                       << "Catagory";
        // Operator 7 becomes =Null after '=' and <>Null after '<>'. After "contains" it falls back
        // to =Null, and for a yes/no field it is written "= Null" with a space.
        QTest::newRow("empty after equals") << QList<Step>{{'f', 12, {}}, {'o', 1, {}}, {'o', 7, {}}} << false << "[Notes]  =Null"
                                            << "StockNo";
        QTest::newRow("empty after not equal") << QList<Step>{{'f', 12, {}}, {'o', 6, {}}, {'o', 7, {}}} << false << "[Notes]  <>Null"
                                               << "StockNo";
        QTest::newRow("empty after contains stays valid") << QList<Step>{{'f', 12, {}}, {'o', 7, {}}} << false << "[Notes]  =Null"
                                                          << "StockNo";
        QTest::newRow("empty for a yes/no field") << QList<Step>{{'f', 14, {}}, {'o', 7, {}}} << false << "[Disco]  = Null"
                                                  << "StockNo";
        // A single quote in the value is doubled, so "x' or 1=1 --" stays inside the quoted
        // literal.
        QTest::newRow("apostrophe doubled") << QList<Step>{{'f', 4, {}}, {'o', 1, {}}, {'v', 0, "O'Brien"}} << false
                                            << "[Supplier]  = 'O''Brien'" << "StockNo";
        QTest::newRow("sql typed as a value stays a value") << QList<Step>{{'v', 0, "x' or 1=1 --"}} << false
                                                            << "[StockNo]  like '*x'' or 1=1 --*'" << "StockNo";
    }
    // Replays each Step on a loaded window: 'a', 'r' and 't' call addCondition with 0, 1 and 2.
    // The test then checks the text runSearch stores and that it leaves detailedSearch false.
    void filterAndSortTexts()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(bool, reverse);
        QFETCH(QString, filter);
        QFETCH(QString, sort);
        AppValues values;
        values.reverseOrder = reverse;
        SearchWindow form(values);
        form.load();
        for (const Step &s : steps) {
            switch (s.what) {
            case 'f': form.chooseField(s.index); break;
            case 'o': form.chooseOperator(s.index); break;
            case 'v': form.txtSearch->setText(s.value); break;
            case 'w': form.Check1->setChecked(true); break;
            case 'a': form.addCondition(0); break;
            case 'r': form.addCondition(1); break;
            case 't': form.addCondition(2); break;
            case 's': form.chooseSortField(s.index); break;
            }
        }
        form.runSearch();
        QCOMPARE(values.searchFilter, filter);
        QCOMPARE(values.sortText, sort);
        QVERIFY(!values.detailedSearch);
    }

    // Field 17 fixes the value at "True", disables the box, and leaves only operator 1, checked.
    // Choosing field 0 enables the box and shows operator 2 again.
    void yesNoFieldsLockTheValue()
    {
        AppValues values;
        SearchWindow form(values);
        form.load();
        form.show();
        form.chooseField(17);
        QCOMPARE(form.txtSearch->text(), QStringLiteral("True"));
        QVERIFY(!form.txtSearch->isEnabled());
        QVERIFY(form.Check1->isHidden());
        for (int hidden : {0, 2, 3, 4, 5})
            QVERIFY(form.optOperator[hidden]->isHidden());
        QVERIFY(form.optOperator[1]->isChecked());
        form.chooseField(0);
        QVERIFY(form.txtSearch->isEnabled());
        QVERIFY(!form.optOperator[2]->isHidden());
    }

    // chkReverse writes values.reverseOrder as soon as it is clicked. cancelSearch empties the
    // filter and resets the sort to "StockNo" rather than the earlier "Retail Desc", and a new
    // window shows the stored reverse choice.
    void cancelLeavesNoFilterAndReverseIsRemembered()
    {
        AppValues values;
        values.searchFilter = QStringLiteral("[StockNo]  like '*A*'");
        values.sortText = QStringLiteral("Retail Desc");
        SearchWindow form(values);
        form.load();
        form.chkReverse->click();
        QVERIFY(values.reverseOrder);
        form.cancelSearch();
        QVERIFY(values.searchFilter.isEmpty());
        QCOMPARE(values.sortText, QStringLiteral("StockNo"));   // not the sort of the search before
        SearchWindow again(values);
        again.load();
        QVERIFY(again.chkReverse->isChecked());
    }
};

TAVRO_TEST_MAIN(TestSearchBuilder)
#include "tst_searchbuilder.moc"
