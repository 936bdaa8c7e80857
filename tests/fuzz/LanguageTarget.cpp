// A language file, read and asked for translations as the windows ask.

#include "FuzzSupport.h"

#include "uLanguage.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    const QByteArray bytes = FuzzBytes(data, size);
    // Both ways in: the text of a file, and a file the language reads itself (its own encoding).
    std::unique_ptr<TLanguage> fromText = TLanguage::CreateFromXML(QString::fromUtf8(bytes));
    static const QString path = FuzzHome() + QStringLiteral("/Language.xml");
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    std::unique_ptr<TLanguage> fromFile = TLanguage::Create(path);
    for (TLanguage* language : {fromText.get(), fromFile.get()}) {
        language->Translate(QStringLiteral("Open"), QStringLiteral("Main"));
        language->Translate(QStringLiteral("Open$nl$file"), QString());
        language->Translate(QStringLiteral("Close"), QStringLiteral("Main"));
    }
    return 0;
}
