#pragma once

#include "search/bulkedit.h"

#include <QMap>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QCheckBox;
class QPushButton;
class QPlainTextEdit;

namespace tavro {

class AppValues;
class Connection;

// Bulk edit: writes the fields the user fills into every product the last search found.
class BulkEditWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BulkEditWindow(AppValues &values, QWidget *parent = nullptr);
    ~BulkEditWindow() override;

    void load();
    void updateFoundProducts();   // Update Now
    void closeWindow();   // Close / Cancel
    void clearNotesToggled();     // Clear Notes
    void fieldLeft(int index);

    QWidget *txtFields(int index) const { return m_boxes.value(index); }
    QCheckBox *chkFields(int index) const;
    void typeInto(int index, const QString &text);  // as the user would
    int productCount() const { return int(m_keys.size()); }
    bool running() const { return m_running; }

    QCheckBox *Check1 = nullptr;  // include blank fields
    QCheckBox *Check2 = nullptr;  // clear notes
    QPushButton *Command1 = nullptr, *Command2 = nullptr;
    QLabel *Label1 = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    BulkEditInput input() const;
    bool checkSupplier(QString &name);
    void pictureFolderCheck();
    void readProducts();
    QString text(int index) const;

    AppValues &m_values;
    std::unique_ptr<Connection> m_connection;
    QMap<int, QWidget *> m_boxes;
    std::array<bool, 32> m_changed{};
    QVector<qint64> m_keys;
    QString m_pictureExtension;
    bool m_pictureNotReady = false;
    bool m_cancel = false;
    bool m_running = false;
    bool m_filling = false;
};

} // namespace tavro
