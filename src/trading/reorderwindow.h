#pragma once

#include "trading/reordering.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tavro {

class AppValues;
class Connection;

// Re-Order: what runs low, by supplier, each line with a suggested quantity the user can change
// or leave out, each supplier's order total worked out as Order Item works it out; Make Orders
// writes one purchase order per supplier.
class ReorderWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ReorderWindow(AppValues &values, QWidget *parent = nullptr);
    ~ReorderWindow() override;

    // Reads what runs low again.
    void fill();
    void makeOrders();
    // The lines as the window holds them now (quantities as changed, 0 for a line left out).
    QList<ReorderLine> chosenLines() const;
    ShippingChoice shipping() const;
    QSize sizeHint() const override { return QSize(1000, 560); }

    QTreeWidget *grdReorder = nullptr;
    QComboBox *cboShipping = nullptr;
    QPushButton *cmdRefresh = nullptr, *cmdMakeOrders = nullptr, *cmdClose = nullptr;
    QLabel *lblStatus = nullptr;

private:
    void showTotals(const QList<ReorderLine> &lines);
    void lineChanged(QTreeWidgetItem *item, int column);

    AppValues &m_values;
    std::unique_ptr<Connection> m_connection;
    QList<ReorderLine> m_lines;
    bool m_filling = false;
};

} // namespace tavro
