#pragma once
// The check for a newer program version, installed by the internet code. Until one is installed the
// form manager's update step is skipped and a check with an answer answers "not valid" at once.

#include "uVersionUtils.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The answer of the makers' update endpoint.
struct TUpdateInfo {
    bool IsValid = false; // the reply was an update document
    QString DownloadUrl;
    TVersionNumber Release;
    int Version = 0;
    int Build = 0;
    double ReleaseDate = 0; // TDateTime
    QString ReleaseNotes;
    QString ReleaseText;
    bool HasNewVersion = false; // the running program is older than Release
};

// Runs on the GUI thread, and only while the owner lives.
using TUpdateCheckCallback = std::function<void(const TUpdateInfo& info)>;

class IUpdateCheck {
public:
    virtual ~IUpdateCheck() = default;
    // GUI thread, returns at once: checks without an owner window and tells the user only of a
    // newer version.
    virtual void StartBackgroundCheck() = 0;
    // GUI thread, returns at once: checks and hands the answer to the callback instead of telling
    // the user; nothing arrives once the owner is gone.
    virtual void StartCheck(QObject* owner, TUpdateCheckCallback callback) = 0;
    // GUI thread, returns at once: the check the user asked for from a menu: no owner window, no
    // callback, and the user is told the answer whatever it is.
    virtual void StartForegroundCheck() = 0;
};

void SetUpdateCheck(std::shared_ptr<IUpdateCheck> check);
std::shared_ptr<IUpdateCheck> UpdateCheck();
// StartCheck of the installed check; without one the callback gets an invalid answer at once.
void StartUpdateCheck(QObject* owner, const TUpdateCheckCallback& callback);
