#pragma once

#include "forms/recordform.h"

namespace tavro {

// Stock lots: one product's items bought at one cost, with how many are on hand. "Sales"
// sells from the current lot and hands the sale to the Sales window.
class InventoryWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit InventoryWindow(AppValues &values, QWidget *parent = nullptr);

    void sellFromLot();

    QPushButton *cmdSales = nullptr;
};

} // namespace tavro
