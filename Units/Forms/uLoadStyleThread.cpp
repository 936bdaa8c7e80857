/*
 * Brings the text of a style sheet from disk, or from a portable copy's store, to the active style
 * in two steps. InstallStyleLoader hands the loader a factory for the worker thread and a closing
 * step for the GUI side, and both share one TStyleLoadResult. Execute fills that result under its
 * lock; ActivateLoadedStyle takes the text out, parses it and passes it to the style services. A
 * result without a sheet leaves the active style as it is, so a failed read needs no signal of its
 * own.
 */
#include "uLoadStyleThread.h"

#include "Zarvik.Controls.StyleServices.h"
#include "uLogger.h"
#include "uProgramInfo.h"
#include "uResources.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uSpecialFolders.h"
#include "uTimeTraces.h"
#include "uVistaFuncs.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString StylesFolder = QStringLiteral("Styles/");
const QString BuiltInStyles = QStringLiteral(":/Styles/");

// The text of a style file; nothing, logged, when it cannot be read or is too big.
std::optional<QString> ReadStyleFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        EventLog(QStringLiteral("Style file not found: ") + fileName);
        return std::nullopt;
    }
    // Asking for one byte more than the limit tells a file of exactly 1048576 bytes, which passes,
    // from a longer one, without loading the whole of a huge file.
    const QByteArray data = file.read(MaxStyleFileSize + 1);
    if (data.size() > MaxStyleFileSize) {
        EventLog(QStringLiteral("Style file too big: ") + fileName);
        return std::nullopt;
    }
    return QString::fromUtf8(data);
}

// A stored empty name means the system look; only a missing one takes the default (the settings'
// reading gives the default for both).
QString ReadStyleFileNameSetting() {
    if (!AppSettings().ReadValues(StyleSection).contains(StyleFileNameKey, Qt::CaseInsensitive))
        return DefaultStyleFileName;
    return AppSettings().ReadString(StyleSection, StyleFileNameKey);
}

} // namespace

TStyleSources RunningProgramStyleSources() {
    return {FolderView(), GetProgramFilePath(), GetProgramDataDirectory()};
}

QString ResolveStyleFileName(const QString& name, const QString& dataDirectory) {
    if (QDir::isAbsolutePath(name))
        return name;
    // With the data folder "D:/Data/" and the name "Blue.qss" the candidate is
    // "D:/Data/Styles/Blue.qss"; when no such file exists the result is ":/Styles/Blue.qss", which
    // is not checked for existence here.
    const QString beside = dataDirectory + StylesFolder + name;
    // Without a data folder the candidate would be a path relative to the current directory, so
    // the built-in style is taken instead.
    if (!dataDirectory.isEmpty() && QFileInfo(beside).isFile())
        return beside;
    return BuiltInStyles + name;
}

QString CurrentStyleFileName() {
    if (FolderView())
        return QString();
    const QString name = ReadStyleFileNameSetting();
    return name.isEmpty() ? QString() : ResolveStyleFileName(name, GetProgramDataDirectory());
}

TLoadStyleThread::TLoadStyleThread(TStyleSources sources, std::shared_ptr<TStyleLoadResult> result)
    : TDBThread(nullptr), FSources(std::move(sources)), FResult(std::move(result)) {}

void TLoadStyleThread::Execute() {
    try {
        TW::Current().Mark(QStringLiteral("TLoadStyleThread - START"));
        std::optional<QString> sheet;
        QString source;
        if (FSources.Portable) {
            // Only a label for the log; the store is read by type and name below.
            source = PortableStyleType + u'/' + PortableStyleName;
            if (const auto data = ReadStoreResourceFromFile(FSources.ProgramFile, PortableStyleType,
                                                            PortableStyleName, MaxStyleFileSize))
                sheet = QString::fromUtf8(*data);
        } else {
            const QString name = ReadStyleFileNameSetting();
            if (!name.isEmpty()) {
                source = ResolveStyleFileName(name, FSources.DataDirectory);
                sheet = ReadStyleFile(source);
            }
        }
        {
            // The lock covers the hand-over alone; the slow reading is already done, so the GUI
            // step does not wait on it for the disk.
            std::lock_guard guard(FResult->Lock);
            FResult->Sheet = std::move(sheet);
            FResult->Source = source;
        }
        TW::Current().Mark(QStringLiteral("TLoadStyleThread - END"));
    } catch (const std::exception& e) {
        // An exception before the hand-over leaves the shared result untouched.
        EventLogException(e);
    }
}

void ActivateLoadedStyle(TStyleLoadResult& result) {
    std::optional<QString> sheet;
    QString source;
    {
        std::lock_guard guard(result.Lock);
        // Taking the sheet out empties the result, so a second call does not parse and set the
        // same style again.
        sheet = std::exchange(result.Sheet, std::nullopt);
        source = result.Source;
    }
    if (!sheet)
        return;
    // The cast gives null both when there is no application object and when there is one without
    // widgets.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        EventLog(QStringLiteral("Style not applied before the windows exist: ") + source);
        return;
    }
    auto style = Zarvik::ParseStyleSheet(*sheet);
    if (!style) {
        EventLog(QStringLiteral("Not a valid style: ") + source);
        return;
    }
    Zarvik::StyleServices().SetActiveStyle(
        std::make_shared<const Zarvik::TStyleDefinition>(std::move(*style)));
}

void InstallStyleLoader(TLoad& load, TStyleSources sources) {
    // The two lambdas and the thread each hold a share of the result, so it lives until the last
    // of them is gone.
    const auto result = std::make_shared<TStyleLoadResult>();
    load.SetStyleFactory(
        [sources, result]() -> TThreadPtr<TDBThread> {
            return CreateSuspendedThread<TLoadStyleThread>(sources, result);
        },
        [result] { ActivateLoadedStyle(*result); });
    // Enabled is read at each question, so the answer follows a later change of style.
    SetCustomStyleQuery([] { return Zarvik::StyleServices().Enabled(); });
}
