#pragma once

#include <QCoreApplication>

#include <memory>

// What both services do before anything else: answer --help, choose between the window and
// --headless, and create the application object that fits.
struct ServiceStart
{
    bool headless = false;
    std::unique_ptr<QCoreApplication> app; // empty: end the program with exitCode
    int exitCode = 0;
};

// name is the program's name ("gathren", "kestrom"); help the text of --help. Without a
// display and without --headless the program is told to end, with a hint on standard error:
// under systemd or over ssh there is no screen for the window.
ServiceStart StartServiceApplication(int &argc, char **argv, const char *name, const char *help);
