#pragma once

class QApplication;

namespace tavro {

// With TAVRO_A11Y_IDS=1 every widget's objectName becomes its accessible description, so
// tools driving the program over the accessibility bus can find controls by name.
void installAccessibilityIds(QApplication &app);

} // namespace tavro
