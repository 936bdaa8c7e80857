#pragma once
// The new-version dialog: a small always-on-top window with the release text, a link that hands the
// offered download address to the desktop's browser (http(s) only; nothing is downloaded or run
// here), the home page link and "Remind me later". Frees itself when closed. GUI thread only.

#include "uDBForm.h"
#include "uUpdateCheck.h"

namespace InternetUpdatingNames {
inline const QString Info = QStringLiteral("RedInfo");
inline const QString Download = QStringLiteral("WlDownload");
inline const QString HomePage = QStringLiteral("WlHomePage");
inline const QString RemindMeLater = QStringLiteral("CbRemindMeLater");
inline const QString Ok = QStringLiteral("BtnOk");
} // namespace InternetUpdatingNames

// Pure: the caption: the release notes, else "New version is available - <release>" (translated by
// `translate` before the number is put in).
QString UpdateDialogCaption(const TUpdateInfo& info, const std::function<QString(const QString&)>& translate);
// Pure: whether the address is one the browser may be handed (http or https with a host).
bool IsBrowserAddress(const QString& address);

class TFormInternetUpdating : public TDBForm {
    Q_OBJECT
public:
    explicit TFormInternetUpdating(TUpdateInfo info);
    ~TFormInternetUpdating() override;
    QString GetFormID() const override { return QStringLiteral("Updates"); }

    void DownloadClick();
    void HomePageClick();
    void OkClick();

protected:
    void FormCreate() override;

private:
    struct TControls;
    std::unique_ptr<TControls> F;
    TUpdateInfo FInfo;
};

// GUI thread: makes the dialog, fills it and shows it (not modally); it frees itself when closed.
TFormInternetUpdating* ShowUpdateDialog(const TUpdateInfo& info);
