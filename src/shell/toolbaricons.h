#pragma once

#include <QIcon>

namespace tavro {

// The pictures of the frame's tool bar buttons.
enum class ToolbarPicture {
    Save, Open, Products, Supplier, Sales, Orders, Invoice, Inventory, Categories, Setup, Tips,
    RestoreText, RestoreLabels, Exit
};

QIcon toolbarIcon(ToolbarPicture picture);

} // namespace tavro
