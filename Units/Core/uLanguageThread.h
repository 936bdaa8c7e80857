#pragma once
// Loads the language in the background while the program starts, so that the first window
// finds it ready. The start-up owns it and waits for it before the manager is freed.

#include <QThread>

class TLanguageThread : public QThread {
public:
    TLanguageThread();
    // Waits for the thread: it may not outlive what it uses.
    ~TLanguageThread() override;

protected:
    // Makes the translation manager, which loads the language. Logs whatever it raises.
    void run() override;
};
