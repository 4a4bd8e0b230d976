#pragma once

#include "forms/recordform.h"

namespace tavro {

// The company's own details.
class SetupWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit SetupWindow(AppValues &values, QWidget *parent = nullptr);
    void updateRecord() override;
};

} // namespace tavro
