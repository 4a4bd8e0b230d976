#pragma once

#include "data/rights.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tavro {

class AppValues;
class Connection;

// Who may use a catalogue on a server, and as what kind of login: an owner adds logins, changes
// their kind, sets their passwords and removes them. The server itself checks that the login
// doing so is an owner.
class PeopleWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PeopleWindow(AppValues &values, QWidget *parent = nullptr);
    ~PeopleWindow() override;

    // False (the reason in the status line, every command off) when the catalogue has no
    // logins to manage or the login is not an owner.
    bool load();
    void fill();
    void addLogin();
    void changeKind();
    void resetPassword();
    void removeLogin();
    const QList<People::Person> &people() const { return m_people; }
    QSize sizeHint() const override { return QSize(560, 420); }

    QTableWidget *grdPeople = nullptr;
    QPushButton *cmdAdd = nullptr, *cmdKind = nullptr, *cmdPassword = nullptr, *cmdRemove = nullptr, *cmdClose = nullptr;
    QLabel *lblStatus = nullptr;

private:
    // The login of the chosen row; empty (said in the status line) when none is chosen.
    QString chosenLogin();
    // Asks for a kind; None when the user gave up or typed none.
    Rights::Kind askKind(const QString &login, Rights::Kind current);
    // Asks for a new password twice; empty when the user gave up or they differ.
    QString askPassword(const QString &login);
    // Runs an owner's command; the list is read again after it, and a refusal said.
    void run(const QString &procedure, const QString &done, const std::function<void()> &step);

    AppValues &m_values;
    std::unique_ptr<Connection> m_connection;
    QList<People::Person> m_people;
};

} // namespace tavro
