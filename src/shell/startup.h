#pragma once

#include <memory>

class QWidget;

namespace tavro {

class AppValues;
class MainWindow;

// Sets the program and pictures folders and gives the form's controls the form's font.
void PrepareForm(QWidget *form, AppValues &values);

// The program's start: splash, frame, tip of the day. Returns the frame, shown.
std::unique_ptr<MainWindow> Main(AppValues &values);

// Gives the frame the windows its Forms commands open.
void registerChildWindows(MainWindow &frame);

} // namespace tavro
