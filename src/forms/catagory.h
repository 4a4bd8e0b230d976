#pragma once

#include "forms/recordform.h"

namespace tavro {

// Product categories: the record window and nothing more.
class Catagory : public RecordForm
{
    Q_OBJECT
public:
    explicit Catagory(AppValues &values, QWidget *parent = nullptr);
};

} // namespace tavro
