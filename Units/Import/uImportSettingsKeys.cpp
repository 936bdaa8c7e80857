/*
 * Turns the stored pattern text into a list, splitting at any style of line end and dropping blank
 * lines; the lines that stay keep their outer spaces.
 */
#include "uImportSettingsKeys.h"

#include "uSettings.h"

#include <QRegularExpression>

QStringList ReadImportPatternList() {
    const QString stored = AppSettings().ReadString(ImportSettingsSection, ImportPatternListKey,
                                                    ImportDefaultPatterns().join(u'\n'));
    return ImportPatternLines(stored);
}

QStringList ImportPatternLines(const QString& memoText) {
    QStringList lines;
    for (const QString& line : memoText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))))
        if (!line.trimmed().isEmpty())
            lines.append(line);
    return lines;
}
