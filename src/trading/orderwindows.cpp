/*
 * Helpers shared by the trading windows: the Order ID search box and button, passing an order to
 * another window through pendingCriterion, searching by part of an Order ID, and the status line
 * and buttons at a tool window's foot.
 */
#include "trading/orderwindows.h"
#include <QVBoxLayout>
#include <QLabel>
#include <QHBoxLayout>

#include "base/appvalues.h"
#include "data/criteria.h"
#include "forms/recordform.h"

#include <QLineEdit>
#include <QPushButton>

namespace tavro {

void addOrderSearch(RecordForm &form, QLineEdit *&txtSrch, QPushButton *&cmdSearch, const std::function<void()> &search)
{
    // The box starts holding the text "Order ID" itself, so searching without editing it looks for
    // that text.
    txtSrch = new QLineEdit(QStringLiteral("Order ID"), &form);
    txtSrch->setObjectName(QStringLiteral("txtSrch"));
    txtSrch->setAccessibleName(QStringLiteral("Order ID to search for"));
    cmdSearch = new QPushButton(QStringLiteral("Search"), &form);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    // Clicking Search and pressing Enter run the same function.
    QObject::connect(cmdSearch, &QPushButton::clicked, &form, search);
    QObject::connect(txtSrch, &QLineEdit::returnPressed, &form, search);
}

bool pendOrder(RecordForm &form, AppValues &values, const QString &orderId)
{
    if (!form.leaveRecord())
        return false;
    // The form is left first, so typing is saved before another window reads the criterion.
    values.pendingCriterion = QStringLiteral("[order id] = ") + Criteria::quote(orderId);
    return true;
}

void searchOrderId(RecordForm &form, const QString &text)
{
    // The stars go on both sides, so "12" matches any Order ID containing 12.
    form.findFromFirst(QStringLiteral("[order id] like ") + Criteria::quote(QLatin1Char('*') + text + QLatin1Char('*')),
                       QStringLiteral("cmdsrch_click"));
}

ToolWindowFoot addToolWindowFoot(QWidget *window, QVBoxLayout *layout, const QString &command, const QString &commandName)
{
    ToolWindowFoot foot;
    foot.status = new QLabel(window);
    foot.status->setObjectName(QStringLiteral("lblStatus"));
    foot.status->setWordWrap(true);
    layout->addWidget(foot.status);
    auto *buttons = new QHBoxLayout;
    const auto button = [window](const QString &caption, const QString &name) {
        auto *b = new QPushButton(caption, window);
        b->setObjectName(name);
        return b;
    };
    foot.refresh = button(QStringLiteral("&Read Again"), QStringLiteral("cmdRefresh"));
    foot.command = button(command, commandName);
    foot.close = button(QStringLiteral("&Close"), QStringLiteral("cmdClose"));
    buttons->addWidget(foot.refresh);
    buttons->addStretch(1);
    buttons->addWidget(foot.command);
    buttons->addWidget(foot.close);
    layout->addLayout(buttons);
    // Only Close is connected here. Read Again and the command are returned for the caller to
    // connect.
    QObject::connect(foot.close, &QPushButton::clicked, window, [window] { closeChildWindow(window); });
    return foot;
}

} // namespace tavro
