#pragma once
// Helpers of the text-formatting tests: a current locale for the length of a test, and readable
// QString values in failure messages.

#include <QLocale>
#include <QString>
#include <ostream>

class TScopedDefaultLocale {
public:
    explicit TScopedDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~TScopedDefaultLocale() { QLocale::setDefault(FSaved); }
    TScopedDefaultLocale(const TScopedDefaultLocale&) = delete;
    TScopedDefaultLocale& operator=(const TScopedDefaultLocale&) = delete;

private:
    QLocale FSaved;
};

inline QLocale GermanLocale() {
    return QLocale(QLocale::German, QLocale::Germany);
}

// Internal linkage, so that no other test file's printer can clash with it.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
