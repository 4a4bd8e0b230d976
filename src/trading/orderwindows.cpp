#include "trading/orderwindows.h"

#include "base/appvalues.h"
#include "data/criteria.h"
#include "forms/recordform.h"

#include <QLineEdit>
#include <QPushButton>

namespace tavro {

void addOrderSearch(RecordForm &form, QLineEdit *&txtSrch, QPushButton *&cmdSearch, const std::function<void()> &search)
{
    txtSrch = new QLineEdit(QStringLiteral("Order ID"), &form);
    txtSrch->setObjectName(QStringLiteral("txtSrch"));
    txtSrch->setAccessibleName(QStringLiteral("Order ID to search for"));
    cmdSearch = new QPushButton(QStringLiteral("Search"), &form);
    cmdSearch->setObjectName(QStringLiteral("cmdSearch"));
    QObject::connect(cmdSearch, &QPushButton::clicked, &form, search);
    QObject::connect(txtSrch, &QLineEdit::returnPressed, &form, search);
}

bool pendOrder(RecordForm &form, AppValues &values, const QString &orderId)
{
    if (!form.leaveRecord())
        return false;
    values.pendingCriterion = QStringLiteral("[order id] = ") + Criteria::quote(orderId);
    return true;
}

void searchOrderId(RecordForm &form, const QString &text)
{
    form.findFromFirst(QStringLiteral("[order id] like ") + Criteria::quote(QLatin1Char('*') + text + QLatin1Char('*')),
                       QStringLiteral("cmdsrch_click"));
}

} // namespace tavro
