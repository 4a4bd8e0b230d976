/*
 * A window where an owner manages who may use a server catalogue. load opens its own connection
 * and checks three things: that the catalogue is on a server, that it has kinds of login, and that
 * the login may manage people. If any check fails, it puts the reason in the status line and turns
 * the four change commands off; only after all three pass does it call fill. fill reads the people
 * into m_people and into the grid in the same order, so the grid's current row indexes m_people.
 * Each change command asks its questions through the shared prompts and then hands one step to
 * run, which does the step inside a trap, reads the list again and reports the outcome.
 */
#include "shell/peoplewindow.h"

#include "base/appvalues.h"
#include "base/errors.h"
#include "base/widgets/prompts.h"
#include "data/connection.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavro {

namespace {
// The form's procedure name, with %1 filled by the routine; each trap is labelled with the result
// for the error log. For example, fill's trap gets "(Form) frmPeople::Sub Fill".
const QString kProcedure = QStringLiteral("(Form) frmPeople::Sub %1");
const QString kTitle = QStringLiteral("People");
} // namespace

PeopleWindow::PeopleWindow(AppValues &values, QWidget *parent) : QWidget(parent), m_values(values)
{
    setObjectName(QStringLiteral("frmPeople"));
    setWindowTitle(QStringLiteral("People"));
    // Closing deletes the window, which is why every prompt below is followed by a check that the
    // window still exists.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *intro = new QLabel(QStringLiteral("An owner may do everything, including who may do what; a manager everything a shop does; a clerk "
                                            "finds products and their selling prices, sells, orders and receives, and never sees costs, "
                                            "supplier terms or web logins."),
                             this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    grdPeople = new QTableWidget(this);
    grdPeople->setObjectName(QStringLiteral("grdPeople"));
    grdPeople->setColumnCount(2);
    grdPeople->setHorizontalHeaderLabels({QStringLiteral("Login"), QStringLiteral("Kind")});
    // The grid is read-only and selects one whole row at a time: the commands act on the current
    // row's login, never on an edited cell.
    grdPeople->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPeople->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdPeople->setSelectionMode(QAbstractItemView::SingleSelection);
    grdPeople->verticalHeader()->hide();
    grdPeople->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(grdPeople, 1);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);
    auto *buttons = new QHBoxLayout;
    // Takes the member pointer by reference, so it fills cmdAdd and the others. A null slot
    // connects nothing; Close passes null because its slot is QWidget::close, not a PeopleWindow
    // member.
    auto button = [&](QPushButton *&b, const char *name, const QString &caption, void (PeopleWindow::*slot)()) {
        b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        if (slot)
            connect(b, &QPushButton::clicked, this, slot);
    };
    button(cmdAdd, "cmdAdd", QStringLiteral("&Add Login..."), &PeopleWindow::addLogin);
    button(cmdKind, "cmdKind", QStringLiteral("Change &Kind..."), &PeopleWindow::changeKind);
    button(cmdPassword, "cmdPassword", QStringLiteral("Set &Password..."), &PeopleWindow::resetPassword);
    button(cmdRemove, "cmdRemove", QStringLiteral("&Remove"), &PeopleWindow::removeLogin);
    buttons->addStretch(1);
    button(cmdClose, "cmdClose", QStringLiteral("&Close"), nullptr);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    layout->addLayout(buttons);
    resize(560, 420);
}

PeopleWindow::~PeopleWindow() = default;

bool PeopleWindow::load()
{
    Trap trap(kProcedure.arg(QStringLiteral("Form_Load")));
    const bool opened = trap([&] {
        // The connection is made here rather than in the constructor, so a refusal can be shown in
        // the status line of a window that is already built. The checks run from broadest to
        // narrowest: a file catalogue, then a server catalogue without kinds, then a login that is
        // not an owner.
        m_connection = std::make_unique<Connection>();
        m_connection->open(m_values.databasePath);
        const Rights &rights = m_connection->rights();
        if (!m_connection->isServer())
            throw Failure(ErrorNo::NotPermitted, QStringLiteral("A catalogue file has no logins: it is one person's, and its file's permissions "
                                                                "say who may read and change it."));
        if (!rights.hasKinds())
            throw Failure(ErrorNo::NotPermitted, QStringLiteral("This catalogue was made by a login that may not make roles on the server, so it "
                                                                "has no kinds of login: everyone who may open it may do everything. Open it once "
                                                                "with a login that may make roles (CREATEROLE) and held its tables, to give it kinds."));
        if (!rights.mayManagePeople())
            throw Failure(ErrorNo::NotPermitted, rights.mayNot(QStringLiteral("change who may use the catalogue: only an owner may")));
    });
    // Close stays on so the user can still leave, and fill is never reached, so the table stays
    // empty.
    if (!opened) {
        lblStatus->setText(trap.lastDescription());
        for (QPushButton *b : {cmdAdd, cmdKind, cmdPassword, cmdRemove})
            b->setEnabled(false);
        return false;
    }
    fill();
    return true;
}

void PeopleWindow::fill()
{
    Trap trap(kProcedure.arg(QStringLiteral("Fill")));
    // Before load there is no connection, so nothing is read and the grid is left as it is.
    if (!m_connection)
        return;
    // The list is read into a local first: when the read fails, m_people and the grid keep the
    // last list that was read and stay in step with each other.
    QList<People::Person> people;
    if (!trap([&] { people = People::list(*m_connection); })) {
        lblStatus->setText(trap.lastDescription());
        return;
    }
    m_people = people;
    // Rows follow m_people one to one, so chosenLogin and changeKind can index m_people by the
    // grid's current row.
    grdPeople->setRowCount(int(people.size()));
    for (int r = 0; r < people.size(); ++r) {
        const People::Person &p = people.at(r);
        grdPeople->setItem(r, 0, new QTableWidgetItem(p.login));
        QString kind = Rights::kindName(p.kind);
        if (p.madeCatalogue)
            kind += QStringLiteral(" (made the catalogue)");
        grdPeople->setItem(r, 1, new QTableWidgetItem(kind));
    }
    // Only the login column is fitted; the kind column stretches to the window's edge, as set in
    // the constructor.
    grdPeople->resizeColumnToContents(0);
}

QString PeopleWindow::chosenLogin()
{
    // currentRow is -1 when no row is chosen; the upper bound guards against a grid row with no
    // person behind it.
    const int row = grdPeople->currentRow();
    if (row < 0 || row >= m_people.size()) {
        lblStatus->setText(QStringLiteral("Choose a login in the list first."));
        return QString();
    }
    return m_people.at(row).login;
}

Rights::Kind PeopleWindow::askKind(const QString &login, Rights::Kind current)
{
    // The prompt may run its own event loop, during which the window can be closed and therefore
    // deleted; the guard turns that case into giving up.
    const QPointer<PeopleWindow> self(this);
    const QString typed = m_values.prompts->input(this, QStringLiteral("What kind of login is %1: owner, manager or clerk?").arg(login), kTitle,
                                                  Rights::kindName(current));
    // An empty or all-blank answer counts as giving up and leaves the status line as it was.
    if (!self || typed.trimmed().isEmpty())
        return Rights::Kind::None;
    const Rights::Kind kind = Rights::kindNamed(typed.trimmed());
    // An unknown word is echoed back, cut to its first 40 characters so a long paste cannot flood
    // the status line.
    if (kind == Rights::Kind::None)
        lblStatus->setText(QStringLiteral("\"%1\" is not a kind of login: type owner, manager or clerk. Nothing was changed.").arg(typed.trimmed().left(40)));
    return kind;
}

QString PeopleWindow::askPassword(const QString &login)
{
    const QPointer<PeopleWindow> self(this);
    // An empty first or second answer is taken as giving up, so an empty password can never be set
    // here.
    const QString first = m_values.prompts->password(this, QStringLiteral("The password for %1:").arg(login));
    if (!self || first.isEmpty())
        return QString();
    const QString again = m_values.prompts->password(this, QStringLiteral("The same password again:"));
    if (!self || again.isEmpty())
        return QString();
    // The two answers are compared exactly, with no trimming, since spaces may be part of a
    // password.
    if (first != again) {
        lblStatus->setText(QStringLiteral("The two passwords differ: nothing was changed."));
        return QString();
    }
    return first;
}

void PeopleWindow::run(const QString &procedure, const QString &done, const std::function<void()> &step)
{
    Trap trap(kProcedure.arg(procedure));
    if (!m_connection)
        return;
    const bool ok = trap([&] { step(); });
    // The list is read again whether or not the step succeeded, so the grid shows the server's
    // state even after a partial change. The status is set after fill, so the step's outcome
    // replaces anything fill wrote.
    fill();
    lblStatus->setText(ok ? done : trap.lastDescription());
}

void PeopleWindow::addLogin()
{
    const QPointer<PeopleWindow> self(this);
    // The name is trimmed before use, so padding around it never reaches the server.
    const QString login = m_values.prompts->input(this, QStringLiteral("The name of the new login (or of a login of the server to add):"), kTitle).trimmed();
    if (!self || login.isEmpty())
        return;
    // New logins are offered the clerk kind first, the one with the fewest rights among the three
    // the intro names.
    const Rights::Kind kind = askKind(login, Rights::Kind::Clerk);
    if (!self || kind == Rights::Kind::None)
        return;
    const QString password = askPassword(login);
    if (!self || password.isEmpty())
        return;
    // "an" goes before the owner kind's name and "a" before every other, so the message reads as a
    // sentence.
    run(QStringLiteral("cmdAdd_Click"), QStringLiteral("%1 may now use the catalogue as %2 %3.").arg(login, kind == Rights::Kind::Owner ? QStringLiteral("an") : QStringLiteral("a"), Rights::kindName(kind)),
        [&] { People::add(*m_connection, login, kind, password); });
}

void PeopleWindow::changeKind()
{
    const QString login = chosenLogin();
    if (login.isEmpty())
        return;
    const QPointer<PeopleWindow> self(this);
    // chosenLogin has already checked the row, so value finds that row's person here, and its kind
    // is offered as the starting answer.
    const Rights::Kind current = m_people.value(grdPeople->currentRow()).kind;
    const Rights::Kind kind = askKind(login, current);
    if (!self || kind == Rights::Kind::None)
        return;
    run(QStringLiteral("cmdKind_Click"), QStringLiteral("%1 is now %2 %3.").arg(login, kind == Rights::Kind::Owner ? QStringLiteral("an") : QStringLiteral("a"), Rights::kindName(kind)),
        [&] { People::setKind(*m_connection, login, kind); });
}

void PeopleWindow::resetPassword()
{
    const QString login = chosenLogin();
    if (login.isEmpty())
        return;
    const QPointer<PeopleWindow> self(this);
    const QString password = askPassword(login);
    if (!self || password.isEmpty())
        return;
    run(QStringLiteral("cmdPassword_Click"), QStringLiteral("The password of %1 is set.").arg(login),
        [&] { People::setPassword(*m_connection, login, password); });
}

void PeopleWindow::removeLogin()
{
    const QString login = chosenLogin();
    if (login.isEmpty())
        return;
    const QPointer<PeopleWindow> self(this);
    // Any answer but Yes, including closing the box, leaves the login in place.
    if (m_values.prompts->message(this, QStringLiteral("Remove %1 from the catalogue? The login can then no longer open it.").arg(login),
                                  Prompts::YesNo | Prompts::Question)
        != Prompts::Yes)
        return;
    if (!self)
        return;
    run(QStringLiteral("cmdRemove_Click"), QStringLiteral("%1 may no longer use the catalogue.").arg(login), [&] { People::remove(*m_connection, login); });
}

} // namespace tavro
