#pragma once
// The application object of the main program: an exception that escapes an event handler goes to
// the form manager's handler (a box; the program goes on) instead of ending the program.

#include <QApplication>

class TLumoriaApplication : public QApplication {
    Q_OBJECT
public:
    TLumoriaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // Delivers event through application's own notify under the handler; what notify uses.
    static bool NotifyGuarded(QApplication* application, QObject* receiver, QEvent* event);
};
