#pragma once

#include "forms/recordform.h"

#include <optional>

namespace tavro {

// Suppliers, with their web log-in and their terms.
class SupplierWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit SupplierWindow(AppValues &values, QWidget *parent = nullptr);
    void closeWindow() override;
    void cancelEdit() override;
    void fieldLeft(int index) override;
    // The company name now in the Co. Name box, for windows that wait for a pick.
    QString currentCompanyName() const;

    // Shows a supplier window beside `owner` (then the message `ask`, when given) and waits
    // until the user presses its Close or Cancel; returns the company name it was on then (or `current` when it never showed one).
    // Nothing when the window went away otherwise (its title bar's close, the program's end).
    // The owner may be gone when this returns: the caller checks before it goes on.
    static std::optional<QString> pick(AppValues &values, QWidget *owner, const QString &current,
                                       const QString &ask = QString());

protected:
    void afterLoad() override;

private:
    bool m_taxTyped = false;
};

} // namespace tavro
