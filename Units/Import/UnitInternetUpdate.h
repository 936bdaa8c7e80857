#pragma once
// The check for a newer program version: a self-freeing worker asks the makers' update endpoint
// ("<site root><language>/update?v=…&ut=…&f=…") and reports on the GUI thread: to a callback while its
// owner lives, else a newer release opens the new-version dialog and a run the user asked for says
// what came. A background run asks at most once in 7 days ("Updater"/"LastTime"). While the site root
// is the build's placeholder nothing is sent: the answer is "not valid".

#include "uDBThread.h"
#include "uDateTimeValue.h"
#include "uUpdateCheck.h"

#include <QPointer>
#include <QString>

inline const QString UpdaterSection = QStringLiteral("Updater");
inline const QString LastTimeKey = QStringLiteral("LastTime");
inline const QString UpdatesScope = QStringLiteral("Updates");
inline const QString NoNewUpdatesText = QStringLiteral("No new updates are available");
inline const QString UpdateFailedText =
    QStringLiteral("Unable to check updates! Please, check internet settings in Internet Explorer!");

// Pure: the request's address: the base, the lower-cased language, "/update" and the query of "v",
// "ut" and "f" in this order, each value percent-encoded.
QString UpdateRequestUrl(const QString& baseAddress, const QString& languageCode, const QString& version,
                         qint64 upTime, const QString& usage);
// Pure: the reply read against the running version; not valid unless the root is "update" and the
// release date (when given) is a real date.
TUpdateInfo ParseUpdateInfo(const QString& reply, const TVersionNumber& running);
// Pure: whether a background run asks, more than 7 days after the last one.
bool IsUpdateCheckDue(TDateTime lastTime, TDateTime now);

class TInternetUpdate : public TDBThread {
public:
    // An empty base address stands for the site root.
    TInternetUpdate(QObject* callbackOwner, TUpdateCheckCallback callback, bool isBackground,
                    QString baseAddress = QString());
    QString GetThreadID() const override { return UpdatesScope; }

protected:
    void Execute() override;

private:
    void Report(const TUpdateInfo& info);

    QPointer<QObject> FCallbackOwner;
    TUpdateCheckCallback FCallback;
    bool FIsBackground;
    QString FBaseAddress;
};

// GUI thread: starts a self-freeing check; returns its UniqID (the thread registry lists it while
// it runs).
TGUID StartInternetUpdate(QObject* callbackOwner, TUpdateCheckCallback callback, bool isBackground,
                          const QString& baseAddress = QString());

// The program's IUpdateCheck over TInternetUpdate, asking the given base address (the site root when
// empty).
std::shared_ptr<IUpdateCheck> CreateInternetUpdateCheck(const QString& baseAddress = QString());

// Start-up: installs the update check and the core's text downloader.
void InstallInternet();
