/*
 * Asks the update site for the newest release and brings the answer to the user or a callback. A
 * TInternetUpdateCheck start method creates a TInternetUpdate thread, which builds the request
 * address, downloads the reply and parses it into a TUpdateInfo. Report then passes that to
 * DeliverAnswer on the GUI thread, which picks callback, dialog, message or silence. Background
 * checks are also held back by the last-check time in the settings, which they renew after
 * reporting. InstallInternet hooks all this into the program.
 */
#include "UnitInternetUpdate.h"

#include "UnitFormInternetUpdating.h"
#include "uDownloadText.h"
#include "uInternetUtils.h"
#include "uLogger.h"
#include "uMessageBoxDB.h"
#include "uProgramStatistics.h"
#include "uSettings.h"
#include "uSiteLinks.h"
#include "uTranslate.h"
#include "uVersionUtils.h"

#include <QDomDocument>
#include <QDomElement>

namespace {

constexpr double CheckEveryDays = 7;
// Assumed age of the last check when none is stored; being more than CheckEveryDays, it makes a
// first background check due at once.
constexpr double DefaultLastTimeDays = 365;
const QString InformationCaption = QStringLiteral("Information");
const QString NoUpdateSiteText =
    QStringLiteral("No update site is configured for this copy of Lumoria, so it cannot check for updates.");

// Text is taken only from an element with exactly one child node. An empty element, or text mixed
// with nested elements, gives an empty string.
QString ElementText(const QDomElement& element) {
    const QDomNodeList children = element.childNodes();
    return children.size() == 1 ? children.at(0).nodeValue() : QString();
}

// Missing or non-numeric text counts as 0, so callers cannot tell it from a real 0.
int ElementNumber(const QDomElement& element) {
    bool ok = false;
    const int value = ElementText(element).toInt(&ok);
    return ok ? value : 0;
}

QString BaseOrSiteRoot(const QString& base) {
    return base.isEmpty() ? GetSiteRootAddress() : base;
}

// The one place the answer meets the user or the caller; GUI thread.
void DeliverAnswer(const QPointer<QObject>& owner, const TUpdateCheckCallback& callback, bool isBackground,
                   const TUpdateInfo& info) {
    // A callback replaces all windows. If its owner has been destroyed meanwhile, or was null from
    // the start, the answer is dropped silently, so the callback never runs for a dead owner.
    if (callback) {
        if (owner)
            callback(info);
        return;
    }
    // Tested before isBackground, so a background check still opens the dialog for a new version
    // and keeps quiet only about the other outcomes.
    if (info.HasNewVersion) {
        ShowUpdateDialog(info);
        return;
    }
    if (isBackground)
        return;
    // IsValid separates a readable reply without news from a failed download or an unreadable
    // reply.
    const QString text = info.IsValid ? NoNewUpdatesText : UpdateFailedText;
    MessageBoxDB(nullptr, TranslateText(text, UpdatesScope), TranslateText(InformationCaption, UpdatesScope),
                 TD_ICON_INFORMATION, TD_BUTTON_OK);
}

// Translates the three kinds of check into StartInternetUpdate arguments. Without a callback the
// answer goes to dialogs, and the background flag adds the weekly limit and the silence.
class TInternetUpdateCheck : public IUpdateCheck {
public:
    explicit TInternetUpdateCheck(QString baseAddress) : FBaseAddress(std::move(baseAddress)) {}
    void StartBackgroundCheck() override { StartInternetUpdate(nullptr, {}, true, FBaseAddress); }
    void StartForegroundCheck() override {
        // Nothing would be asked, so nothing could fail: the user is told what is missing instead.
        if (IsPlaceholderSite(BaseOrSiteRoot(FBaseAddress))) {
            MessageBoxDB(nullptr, TranslateText(NoUpdateSiteText, UpdatesScope),
                         TranslateText(InformationCaption, UpdatesScope), TD_ICON_INFORMATION, TD_BUTTON_OK);
            return;
        }
        StartInternetUpdate(nullptr, {}, false, FBaseAddress);
    }
    void StartCheck(QObject* owner, TUpdateCheckCallback callback) override {
        // Nothing would be asked: the answer is known at once.
        if (IsPlaceholderSite(BaseOrSiteRoot(FBaseAddress))) {
            // The callback runs inside this call, before it returns, so a caller must be ready for
            // the answer before starting the check.
            if (owner && callback)
                callback(TUpdateInfo());
            return;
        }
        StartInternetUpdate(owner, std::move(callback), false, FBaseAddress);
    }

private:
    QString FBaseAddress;
};

} // namespace

QString UpdateRequestUrl(const QString& baseAddress, const QString& languageCode, const QString& version,
                         qint64 upTime, const QString& usage) {
    // The base may come with or without its final slash; exactly one is wanted before the language
    // code.
    QString base = baseAddress;
    if (!base.endsWith(u'/'))
        base += u'/';
    // The text values are encoded so that a character such as & in them cannot start another
    // parameter; the up time is digits and needs none.
    return base + UrlEncode(languageCode.toLower()) + QStringLiteral("/update?v=") + UrlEncode(version) +
           QStringLiteral("&ut=") + QString::number(upTime) + QStringLiteral("&f=") + UrlEncode(usage);
}

// Turns the reply into an answer. An empty reply, broken XML or a root other than "update" returns
// the default info with IsValid not set, which DeliverAnswer reports as a failed check.
TUpdateInfo ParseUpdateInfo(const QString& reply, const TVersionNumber& running) {
    TUpdateInfo info;
    QDomDocument document;
    if (reply.isEmpty() || !document.setContent(reply, false))
        return info;
    const QDomElement root = document.documentElement();
    if (root.tagName() != u"update")
        return info;
    try {
        // Unknown elements are skipped and their order is free; if one is repeated, the last wins.
        for (QDomElement e = root.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            const QString name = e.tagName();
            if (name == u"version")
                info.Version = ElementNumber(e);
            else if (name == u"build")
                info.Build = ElementNumber(e);
            else if (name == u"release")
                info.Release = StringToVersionNumber(ElementText(e));
            else if (name == u"release_date")
                info.ReleaseDate = ParseCompactDateTime(ElementText(e));
            else if (name == u"release_notes")
                info.ReleaseNotes = ElementText(e);
            else if (name == u"release_text")
                info.ReleaseText = ElementText(e);
            else if (name == u"download_url")
                info.DownloadUrl = ElementText(e);
        }
    } catch (const Exception& e) {
        // One field that cannot be converted discards the whole answer: a fresh object is returned
        // because info may be half filled.
        EventLog(QStringLiteral(":ParseUpdateInfo() %1").arg(e.Message()));
        return TUpdateInfo();
    }
    info.IsValid = true;
    // Only the release element decides whether there is news; version and build are read but not
    // compared.
    info.HasNewVersion = IsOlderVersion(running, info.Release);
    return info;
}

// Times are counted in days and the limit is strict: exactly 7 days is not yet due, 7.5 is. A
// stored time in the future is not due either.
bool IsUpdateCheckDue(TDateTime lastTime, TDateTime now) {
    return now - lastTime > CheckEveryDays;
}

TInternetUpdate::TInternetUpdate(QObject* callbackOwner, TUpdateCheckCallback callback, bool isBackground,
                                 QString baseAddress)
    : TDBThread(nullptr), FCallbackOwner(callbackOwner), FCallback(std::move(callback)),
      FIsBackground(isBackground), FBaseAddress(BaseOrSiteRoot(baseAddress)) {}

void TInternetUpdate::Execute() {
    // A background check that is not due ends here without a report and without renewing the
    // stored time.
    if (FIsBackground &&
        !IsUpdateCheckDue(
            AppSettings().ReadDateTime(UpdaterSection, LastTimeKey, Now() - DefaultLastTimeDays), Now()))
        return;
    QString reply;
    // The placeholder site is nobody's: nothing is sent there.
    if (!IsPlaceholderSite(FBaseAddress)) {
        try {
            const QString url =
                UpdateRequestUrl(FBaseAddress, TTranslateManager::Instance().GetLanguage(),
                                 GetProgramVersionString(), GetTotalUpTime(), TProgramStatInfo::ToString());
            reply = DownloadText(url, QStringConverter::Utf8);
        } catch (const std::exception& e) {
            // Failures stop here, so the thread goes on to report. The empty reply then parses as
            // an invalid answer, the same path the placeholder site takes.
            EventLog(QStringLiteral(":TInternetUpdate::Execute() throw exception: ") + ExceptionMessage(e));
            reply.clear();
        }
    }
    Report(ParseUpdateInfo(reply, StringToVersionNumber(GetProgramVersionString())));
    // Stored whatever the answer was, so a failed background check also waits out the interval. A
    // thread told to terminate stores nothing, leaving the check due.
    if (FIsBackground && !Terminated())
        AppSettings().WriteDateTime(UpdaterSection, LastTimeKey, Now());
}

void TInternetUpdate::Report(const TUpdateInfo& info) {
    // Local copies are captured by value, so the lambda does not reach into this thread object
    // when it runs on the GUI thread.
    const QPointer<QObject> owner = FCallbackOwner;
    const TUpdateCheckCallback callback = FCallback;
    const bool isBackground = FIsBackground;
    SynchronizeEx(
        [owner, callback, isBackground, info] { DeliverAnswer(owner, callback, isBackground, info); });
}

// Does not wait for the answer, which arrives later through DeliverAnswer; the returned id
// identifies the thread.
TGUID StartInternetUpdate(QObject* callbackOwner, TUpdateCheckCallback callback, bool isBackground,
                          const QString& baseAddress) {
    auto* thread = StartFreeOnTerminate(CreateSuspendedThread<TInternetUpdate>(
        callbackOwner, std::move(callback), isBackground, baseAddress));
    return thread->UniqID();
}

std::shared_ptr<IUpdateCheck> CreateInternetUpdateCheck(const QString& baseAddress) {
    return std::make_shared<TInternetUpdateCheck>(baseAddress);
}

// Registers the update check and the text downloader. The downloader fixes the encoding to UTF-8,
// so its callers pass only an address.
void InstallInternet() {
    SetUpdateCheck(CreateInternetUpdateCheck());
    SetTextDownloader([](const QString& address) { return DownloadText(address, QStringConverter::Utf8); });
}
