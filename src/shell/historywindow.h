#pragma once

#include "data/history.h"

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

// The catalogue's history, newest first: the whole catalogue's, filtered by person, dates and
// kind of change, or one record's (from its window's History button). Exported as a workbook
// or CSV; an owner may prune what is older than a day.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    explicit HistoryWindow(AppValues &values, QWidget *parent = nullptr);
    ~HistoryWindow() override;

    // One record's history only (call before load()).
    void showRecord(const QString &table, qint64 key, const QString &name);
    // Opens the catalogue and shows its history; false (the reason in the status line) when
    // it cannot be read.
    bool load();
    void showHistory();
    void exportHistory();
    void pruneHistory();
    const QList<History::Entry> &shown() const { return m_entries; }
    QSize sizeHint() const override { return QSize(1000, 560); }

    QComboBox *cboWho = nullptr, *cboKind = nullptr;
    QLineEdit *txtFrom = nullptr, *txtTo = nullptr;
    QTableWidget *grdHistory = nullptr;
    QPushButton *cmdShow = nullptr, *cmdExport = nullptr, *cmdPrune = nullptr, *cmdClose = nullptr;
    QLabel *lblStatus = nullptr;

private:
    // The filter the boxes hold; false (said in the status line) when a date does not read.
    bool readFilter(History::Filter &filter);

    AppValues &m_values;
    std::unique_ptr<Connection> m_connection;
    History::Filter m_record;   // table and key when one record's history is shown
    QString m_recordName;
    QList<History::Entry> m_entries;
};

} // namespace tavro
