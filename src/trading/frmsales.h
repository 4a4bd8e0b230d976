#pragma once

#include "forms/recordform.h"

namespace tavro {

// Sales from stock: what was sold, how many, when, where, for how much and at what cost, and
// the profit made. A sale recorded in the Inventory window starts here pre-filled.
class frmSales : public RecordForm
{
    Q_OBJECT
public:
    explicit frmSales(AppValues &values, QWidget *parent = nullptr);

    // The one Sales window the Inventory window hands its sales to, made when first asked for.
    static frmSales *showDefault(AppValues &values, QWidget *owner);

    void cmdUpdate_Click() override;

protected:
    void onActivate() override;
    void txtFields_Change(int index) override;
    void afterMove() override;

private:
    void computeNetProfit();
    bool m_computing = false;
    bool m_offeringSale = false;   // the pre-filled sale of the pending sale is being added
};

} // namespace tavro
