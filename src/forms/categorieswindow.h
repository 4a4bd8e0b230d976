#pragma once

#include "forms/recordform.h"

namespace tavro {

// Product categories: the record window and nothing more.
class CategoriesWindow : public RecordForm
{
    Q_OBJECT
public:
    explicit CategoriesWindow(AppValues &values, QWidget *parent = nullptr);
};

} // namespace tavro
