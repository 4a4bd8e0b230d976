#pragma once

#include "data/values.h"
#include "forms/recordform.h"

#include <optional>

namespace tavro {

// Sales from stock: what was sold, how many, when, where, for how much and at what cost, and
// the profit made. A sale recorded in the Inventory window starts here pre-filled.
class SalesWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit SalesWindow(AppValues &values, QWidget *parent = nullptr);

    // The one Sales window of a catalogue that the Inventory window hands its sales to, made
    // when first asked for.
    static SalesWindow *showDefault(AppValues &values, QWidget *owner, const QString &catalogue);

    // A sale from a stock lot, as the Inventory window offers it.
    struct Offer
    {
        qint64 lotKey = 0;
        QString stockNo;
        int quantity = 0;
        Money costEach;
    };
    // Starts a new sale filled from the offer (what was being typed is saved first). When it
    // is saved, by Update or anything else that saves it, the lot, the product and the sale
    // change together in one transaction, by the Number Sold saved; Cancel changes nothing.
    // False, with the reason in the status line, when no sale could be started.
    bool offerSale(const Offer &offer);

protected:
    void onActivate() override;
    void fieldChanged(int index) override;
    void afterMove() override;
    void saveAlongside(const QList<Recordset::WrittenRow> &rows) override;
    void afterChangesSaved() override;
    void afterCancel() override;

private:
    void computeNetProfit();
    bool m_computing = false;
    std::optional<Offer> m_offer;   // the offered sale being added
    bool m_offerSaved = false;
    bool m_productFound = true;
};

} // namespace tavro
