/*
 * Runs one translation on its own thread for the side effect of loading the language, with time
 * marks around it.
 */
#include "uLanguageThread.h"

#include "uLogger.h"
#include "uTimeTraces.h"
#include "uTranslate.h"

TLanguageThread::TLanguageThread() {
    setObjectName(QStringLiteral("TLanguageThread"));
}

TLanguageThread::~TLanguageThread() {
    wait();
}

void TLanguageThread::run() {
    try {
        TW::Current().Mark(QStringLiteral("TLanguageThread.Execute - Lumoria"));
        TranslateTextAnyScope(QStringLiteral("Lumoria"));
        TW::Current().Mark(QStringLiteral("TLanguageThread.Execute - END"));
    } catch (const std::exception& e) {
        // An exception that left run() would end the whole program.
        EventLogException(e);
    } catch (...) {
        EventLog(QStringLiteral(":TLanguageThread::run() ended by an exception of unknown type"));
    }
}
