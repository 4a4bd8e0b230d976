#pragma once

#include "forms/fieldrestorer.h"
#include "forms/recordform.h"

class QLineEdit;
class QTableView;

namespace tavro {

class RecordsetModel;
struct OrderLine;
struct SupplierTerms;

// The catalogue window: one product at a time with its picture, and a grid of them all.
class ProductsWindow : public RecordForm, public FieldRestorer
{
    Q_OBJECT
public:
    explicit ProductsWindow(AppValues &values, QWidget *parent = nullptr);
    ~ProductsWindow() override;

    // The statements of the window's two recordsets: the form's and the grid's.
    static QString formStatement();
    static QString gridStatement();

    void load() override;
    void showRecordPicture();
    void reloadProducts();

    void addRecord() override;
    void refresh() override;
    void toggleGrid();
    void showPicturePath();
    void gridRowClicked(int row);
    void gridRowChanged();
    void pickSupplier();
    void quickSearch();
    // A scanned code: the product with exactly that stock number, or a plain word that there
    // is none (the window stays where it was).
    void findScanned(const QString &code);
    void resetSearch();
    void detailedSearch();
    void editAllItems();
    void openImportWizard();   // the import wizard
    void openDeleteAll();     // the wizard's delete-all screen
    void showSupplier(int index);   // 0 the supplier, 1 the supplier's web page
    void showPicture();
    void orderItem();   // Order Item
    void orderDone();   // Order Done
    void findProducts();

    // FieldRestorer: the Tools menu's commands.
    void restoreTextBoxes() override;
    void restoreLabelNames() override;

    Recordset *adoGridRS() const { return m_gridRS.get(); }
    RecordsetModel *gridModel() const { return m_gridModel; }
    QCheckBox *chkFields(int index) const;
    QString lastFoundPicture() const { return m_lastFound; }
    bool formReady() const { return m_formReady; }
    // What the picture area shows now: a file, a web address, or nothing.
    QString shownPicture() const { return m_shownPicture; }

    QTableView *grddatagrid = nullptr;
    QLabel *Image1 = nullptr;
    QPushButton *cmdShowPic = nullptr, *cmdShowPicPath = nullptr, *cmdGrid = nullptr, *cmdReset = nullptr;
    QPushButton *cmdEditRec = nullptr, *cmdSearch = nullptr, *cmdDetSearch = nullptr;
    QPushButton *Command1 = nullptr, *Command2 = nullptr, *cmdAddAll = nullptr, *cmdDAll = nullptr;
    QPushButton *cmdSup0 = nullptr, *cmdSup1 = nullptr;
    QLineEdit *txtSrch = nullptr;

protected:
    void setButtons(bool browse) override;
    bool openRecordsets(Trap &trap) override;
    void afterSave(Trap &trap, bool wasAdding) override;
    void onActivate() override;
    void afterMove() override;
    void denyWindowCommands(const Rights &rights) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildExtras();
    void setRecordCommandsEnabled(bool enabled);
    void openWizard(int mode);
    // The status line names the search the window holds.
    void showHeldSearch();
    // Reads the catalogue again with the window's search (the grid too when it shows).
    void readAgain(Trap &trap);
    void applyStoredLayout();
    void renameLabel(int index);
    void hideBox(int index);
    void placeGrid();
    void followInGrid();
    void showImage(const QString &file);
    void showWeb(const QString &address);
    void clearPicture();
    bool orderOpen() const;
    // While an order is open "Order Done" shows and the commands that change records hide.
    void showOrderOpen(bool open);

    std::unique_ptr<Recordset> m_gridRS;
    RecordsetModel *m_gridModel = nullptr;
    QWidget *Wb1 = nullptr;
    QLabel *m_webFallback = nullptr;
    bool m_formReady = false;
    qint64 m_seenVersion = -1;   // the catalogue's data version when this window last looked
    bool m_gridClicked = false;
    bool m_layoutApplied = false;
    bool m_picking = false;
    bool m_closed = false;
    bool m_ordering = false;   // Order Item is under way
    QString m_lastFound;
    QString m_shownPicture;
};

} // namespace tavro
