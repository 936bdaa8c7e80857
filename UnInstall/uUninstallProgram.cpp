/*
 * Starts the uninstaller and picks one of two ways to run. RunUninstaller stores the parameters
 * first; with the admin switch it returns what RunAdminMode gives, otherwise it makes the
 * application object and RunUninstallWindow checks the installation, asks the user and shows the
 * main window. The admin way ends before a QApplication exists, so nothing on it may use a widget.
 */
#include "uUninstallProgram.h"

#include "uCommandLineParams.h"
#include "uElevation.h"
#include "uFrmMain.h"
#include "uInstallManifest.h"
#include "uMessageBoxDB.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QApplication>

#include <cstdio>
#include <memory>

namespace {

const QString SystemScope = QStringLiteral("System");
const QString SetupScope = QStringLiteral("Setup");
const QString WarningCaption = QStringLiteral("Warning");
const QString ErrorCaption = QStringLiteral("Error");

void WriteLine(FILE* stream, const QString& text) {
    std::fputs((text + u'\n').toLocal8Bit().constData(), stream);
    // Output to a pipe is buffered in blocks, so without the flush a reader would get the lines
    // late.
    std::fflush(stream);
}

const QString NamedVersion = QStringLiteral("Lumoria 4.5");

} // namespace

QString WithProgramVersion(QString text) {
    return text.replace(NamedVersion, QStringLiteral("Lumoria ") + GetProgramVersionString());
}

int RunUninstallWindow() {
    const TInstallation installation = CurrentInstallation();
    if (installation.Prefix.isEmpty()) {
        // A build tree or a damaged install: nothing here may be deleted.
        TMessageBoxRequest request;
        request.Content = installation.Error;
        request.Title = TranslateTextAnyScope(ErrorCaption);
        request.Icon = TD_ICON_ERROR;
        AskMessageBox(request);
        return 1;
    }
    TMessageBoxRequest question;
    // Translation comes first, as the lookup key is the fixed text with 4.5 in it; the version is
    // put in afterwards.
    question.Content = WithProgramVersion(TranslateText(UninstallQuestion, SystemScope));
    question.Title = TranslateTextAnyScope(WarningCaption);
    question.Icon = TD_ICON_WARNING;
    question.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    if (AskMessageBox(question) != ID_YES)
        return 0;
    const std::unique_ptr<TFrmMain> window(CreateForm<TFrmMain>());
    window->show();
    return QApplication::exec();
}

int RunUninstaller(int& argc, char** argv) {
    QStringList params;
    // The arguments are copied before QApplication is made, because it removes those it knows from
    // argv.
    for (int i = 0; i < argc; ++i)
        params << QString::fromLocal8Bit(argv[i]);
    SetProcessParams(params);
    if (IsParamPresent(SwitchAdmin)) {
        // No window and no application object: the elevated copy only deletes and reports.
        return RunAdminMode([](const QString& line) { WriteLine(stdout, line); },
                            [](const QString& line) { WriteLine(stderr, line); });
    }
    QApplication application(argc, argv);
    InstallMessageBoxService();
    return RunUninstallWindow();
}
