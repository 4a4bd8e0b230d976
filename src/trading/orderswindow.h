#pragma once

#include "forms/recordform.h"
#include "trading/ordering.h"
#include "trading/receiving.h"

#include <QDate>
#include <QHash>
#include <memory>
#include <optional>

class QLineEdit;

namespace tavro {

// A new order line as the catalogue hands it to the Orders window.
struct NewOrderLine
{
    QString orderId;
    qint64 productKey = 0;
    QString stockNo;
    QString description;
    QString packing;
    QDate dateOrdered;
    OrderLine line;
    double taxRate = 0;   // the supplier's, kept with the line for the invoice
};

// Purchase order lines: one product of an order per record, with its costs and the line's
// computed net cost; the lines of one order share their Order ID.
class OrdersWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit OrdersWindow(AppValues &values, QWidget *parent = nullptr);
    ~OrdersWindow() override;

    // The one Orders window of a catalogue that the trading windows share ("View Items" opens
    // it), made when first asked for, shown beside `owner` and activated.
    static OrdersWindow *showDefault(AppValues &values, QWidget *owner, const QString &catalogue);

    // The catalogue asks this window for a new line: its next activation checks the order
    // number and starts the line. `step` is shared with the asking window, which waits on it:
    // 1 asked, 7 started, 2 waiting for the user (or the number refused), 3 saved, 0 dropped.
    // Each asking window has its own, so two catalogue windows never end each other's wait.
    void askForCatalogueLine(std::shared_ptr<int> step);
    int catalogueLineStep() const { return m_lineStep ? *m_lineStep : -1; }

    // Fills the line the catalogue started here, as if typed. Whatever saves it (Update, a
    // move, a search, closing) writes with it the product's OnOrder and Notes, from the line
    // as saved; Cancel drops it.
    void fillNewLine(const NewOrderLine &line);

    void updateRecord() override;
    void deleteRecord() override;
    void refresh() override;
    void findOrder();
    void viewInvoice();   // View Invoice
    void receiveOrder();   // Receive, or R-Update while receiving by hand
    // While receiving by hand: a scanned product moves to its line of the order and counts one
    // more arrived there (in # Ordered, which R-Update receives).
    void receiveScanned(const QString &code);

    Recordset *adoprimaryrs2() const { return m_products.get(); }
    Recordset *adoprimaryrs3() const { return m_lots.get(); }

    QLineEdit *txtSrch = nullptr;
    QPushButton *cmdSearch = nullptr, *Command1 = nullptr, *Command2 = nullptr;

protected:
    bool openRecordsets(Trap &trap) override;
    void onActivate() override;
    void fieldChanged(int index) override;
    void setButtons(bool browse) override;
    void saveAlongside(const QList<Recordset::WrittenRow> &rows) override;
    void afterChangesSaved() override;
    void afterCancel() override;

private:
    void computeNetCost();
    void receiveAll();
    void receiveCurrentByHand();
    // The current line as the boxes show it, to be received with `date`.
    LineToReceive currentLine(const QDate &date) const;
    // Reads the lines again and shows the first one, the order's filter kept.
    void afterReceiving();
    // Says which stock numbers had no product (their lots were made all the same).
    void reportMissing(const QStringList &stockNumbers, int skipped);
    // Offers a label for each unit received, and shows them.
    void offerLabels(const QList<LineToReceive> &received);
    QList<LineToReceive> m_receivedByHand;   // this round of receiving by hand
    QHash<qint64, int> m_scanned;              // units scanned by line, not yet received
    // The line the catalogue started here and waits for, until it is saved or dropped.
    struct CatalogueLine
    {
        qint64 productKey = 0;
        double taxRate = 0;
        bool saved = false;
    };
    std::optional<CatalogueLine> m_catalogueLine;
    std::shared_ptr<int> m_lineStep;

    std::unique_ptr<Recordset> m_products;
    std::unique_ptr<Recordset> m_lots;
    bool m_computing = false;
};

} // namespace tavro
