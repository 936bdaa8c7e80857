#pragma once
// The about box: a frameless picture window with the logo, the licence text and the answer of a
// version check, with a link to the download or to the home page. A portable copy shows its store's
// licence and a note instead and checks nothing. One window for the program (opened through
// IAboutForm). What it shows and opens are plain routines below the window. GUI thread only.

#include "uDBForm.h"
#include "uUpdateCheck.h"
#include "uWindowInterfaces.h"

#include <QImage>

#include <functional>

class QTextEdit;
class QLabel;
namespace Zarvik {
class TImButton;
class TLoadingSign;
class TWebLink;
} // namespace Zarvik

// The licence text of the language: the data folder's "Licenses/License<code>.txt", else the built-in
// one, else the English one of either; "" when there is none at all.
QString LoadLicenseText(const QString& languageCode);
// The link's text for an answer; `translate` translates a text of the window.
QString AboutLinkText(const TUpdateInfo& info, const std::function<QString(const QString&)>& translate);
// What a click opens: an offered http(s) download, else the home page.
QString AboutLinkAddress(const TUpdateInfo& info);
// "Lumoria" and the first two numbers of the running version.
QString AboutProductName();

namespace AboutNames {
inline const QString Logo = QStringLiteral("ImageLogo");
inline const QString Close = QStringLiteral("ImbClose");
inline const QString Info = QStringLiteral("MemoInfo");
inline const QString Note = QStringLiteral("MemoRegistrationInfo");
inline const QString Updates = QStringLiteral("LsUpdates");
inline const QString Link = QStringLiteral("LnkGoToWebSite");
inline const QString Version = QStringLiteral("LbVersion");
} // namespace AboutNames

class TAboutForm : public TDBForm, public IAboutForm {
    Q_OBJECT
public:
    // A portable copy reads its licence from the store of that program file.
    explicit TAboutForm(QString programFile = QString());
    QString GetFormID() const override { return QStringLiteral("About"); }

    // Fills the note and shows the window modally.
    void Execute() override;
    // The note of a portable copy (empty outside portable mode).
    void FillNote();
    // The version check's answer.
    void UpdateCheckAnswer(const TUpdateInfo& info);
    // The link's click: opens the page and closes.
    void LinkClick();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void LogoBackground(int x, int y, int width, int height, QImage& bitmap) const;
    void PlaceLink();

    QString FProgramFile;
    QImage FLogo;
    TUpdateInfo FInfo;
    QLabel* FImageLogo = nullptr;
    Zarvik::TImButton* FImbClose = nullptr;
    QTextEdit* FMemoInfo = nullptr;
    QTextEdit* FMemoNote = nullptr;
    QLabel* FLbVersion = nullptr;
    Zarvik::TLoadingSign* FLsUpdates = nullptr;
    Zarvik::TWebLink* FLnkGoToWebSite = nullptr;
};
