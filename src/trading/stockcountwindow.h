#pragma once

#include "trading/stockcount.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tavro {

class AppValues;
class Connection;

// Stock Count: choose what to count, then scan (each scan of a code counts one more) or type
// counts (a number typed in Counted sets it). It lists counted against expected and the
// difference, and what is not yet counted; Apply puts the differences into the catalogue as
// one bulk change. Every count is written as it is made.
class StockCountWindow : public QWidget
{
    Q_OBJECT
public:
    explicit StockCountWindow(AppValues &values, QWidget *parent = nullptr);
    ~StockCountWindow() override;
    QSize sizeHint() const override { return QSize(900, 560); }

    QString countName() const;
    // One more of the product with that stock number (a scan, or a code typed with Enter).
    void countOne(const QString &stockNo);
    void showCount();
    void apply();

    QComboBox *cboCount = nullptr, *cboScope = nullptr;
    QLineEdit *txtCode = nullptr;
    QTableWidget *grdCount = nullptr;
    QLabel *lblNotCounted = nullptr, *lblStatus = nullptr;
    QPushButton *cmdApply = nullptr, *cmdRefresh = nullptr, *cmdClose = nullptr;

private:
    void countTyped(int row, int column);
    // The products chosen to count, as a condition on Products (empty: all of them).
    QString scopeCondition(QVariantList &binds) const;
    bool connected();

    AppValues &m_values;
    std::shared_ptr<Connection> m_connection;   // shared with an Apply that may outlive the window
    QList<StockCount::Row> m_rows;
    bool m_filling = false;
};

} // namespace tavro
