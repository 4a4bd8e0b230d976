#pragma once

namespace tavro {

// A child window whose text boxes and labels carry their design state, so that the main
// frame's Tools commands can put them back. Windows without such state do not implement it.
class FieldRestorer
{
public:
    virtual ~FieldRestorer() = default;
    virtual void restoreTextBoxes() = 0;
    virtual void restoreLabelNames() = 0;
};

} // namespace tavro
