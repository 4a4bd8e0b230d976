#pragma once

#include "forms/recordform.h"
#include "trading/ordering.h"

class QLineEdit;

namespace tavro {

// One invoice per purchase order: the order's money totals under its Order ID. "Order Done"
// in the catalogue hands the totals of the order just built to this window.
class InvoiceWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit InvoiceWindow(AppValues &values, QWidget *parent = nullptr);

    // The one Invoice window of a catalogue that the trading windows share ("View Invoice" and
    // "Order Done" open it), made when first asked for, shown beside `owner` and activated.
    static InvoiceWindow *showDefault(AppValues &values, QWidget *owner, const QString &catalogue);

    // Starts a new invoice filled with an order's totals, for the user to check and save. What
    // was being typed here is saved first; when that or the new record cannot be, nothing is
    // changed and false is returned (the status line says why).
    bool startInvoice(const OrderTotals &totals);

    void findOrder();
    void viewItems();   // View Items

    QLineEdit *txtSrch = nullptr;
    QPushButton *cmdSearch = nullptr, *Command1 = nullptr;

protected:
    void onActivate() override;
    void setButtons(bool browse) override;
};

} // namespace tavro
