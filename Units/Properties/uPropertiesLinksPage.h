#pragma once
// The Additional page's links: a column of link controls for the edited links, opening what a link
// points to, the link menu, the link editor for adding and changing, and connecting the image with
// a processed version of it or with its original when that one file is dropped on the list. The
// window's Save stores the edited links; only the back links of the connecting commands are written
// at once. GUI thread only, except the pure rules.

#include "UnitEditLinkForm.h"
#include "UnitLinksSupport.h"
#include "uPropertyChanges.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

class IPropertiesPagesHost;
class QAction;
class QMenu;
class QScrollArea;
class QVBoxLayout;
class QWidget;
namespace Zarvik {
class TWebLink;
}

// Object names of the page's controls and menus, shared with the tests.
namespace PropertiesLinksNames {
inline const QString LinksScrollBox = QStringLiteral("LinksScrollBox");
inline const QString WlAddLink = QStringLiteral("WlAddLink");
inline const QString PmLinks = QStringLiteral("PmLinks");
inline const QString PmAddLink = QStringLiteral("PmAddLink");
inline const QString PmImageConnect = QStringLiteral("PmImageConnect");
} // namespace PropertiesLinksNames

// The program icon of a link type.
int LinkTypeIcon(int type);

// What the link menu offers for one link.
struct TLinkMenuFacts {
    int Type = 0;
    quint8 Tag = 0;
    int Index = 0;
    int Count = 0;
    bool EditorOpen = false;
    bool Busy = false;
    bool ViewerRegistered = false;
};
struct TLinkMenuVisibility {
    bool Open = false, OpenFolder = false, IDMenu = false, Up = false, Down = false, Change = false,
         Delete = false;
};
TLinkMenuVisibility LinkMenuVisibility(const TLinkMenuFacts& facts);

// A web link's value as an address to open: http, https and mailto only; false for anything else
// (a program or a script would run).
bool AllowedWebLink(const QString& value, QUrl& url);
// A drop the page takes: exactly one file, in the modes item and several.
bool AcceptsLinkDrop(TPropertyMode mode, const QStringList& files);
// The edited links with a link of the name appended, unless one has that name already (exactly).
bool AppendLinkOnce(TLinksInfo& links, const TLinkInfo& link);

// How file links and web links leave the program: by default the desktop's application for the
// file's type (never a program or a desktop entry) and the desktop's handler of the address. Tests
// put recorders in; each returns the one before.
using TLinkFileOpener = std::function<bool(const QString& fileName)>;
using TLinkUrlOpener = std::function<bool(const QUrl& url)>;
TLinkFileOpener SetLinkFileOpener(TLinkFileOpener opener);
TLinkUrlOpener SetLinkUrlOpener(TLinkUrlOpener opener);

class TPropertiesLinksPage : public QObject {
    Q_OBJECT
public:
    TPropertiesLinksPage(IPropertiesPagesHost& host, QWidget* page, QVBoxLayout* layout);
    ~TPropertiesLinksPage() override;

    void LoadLanguage();
    // Rebuilds the link controls from the edited links, then the change tracking.
    void ShowLinks();
    const QList<Zarvik::TWebLink*>& LinkControls() const { return FLinks; }

    // Commands on the link of that index, public for the tests.
    void LinkClick(int index);
    void OpenFolderClick(int index);
    void UpClick(int index);
    void DownClick(int index);
    void ChangeClick(int index);
    void DeleteClick(int index);
    void AddNewLinkClick();
    // Fills the link menu for the link; returns it.
    QMenu* PmLinksPopup(int index);
    void PmAddLinkPopup();
    QMenu* LinksMenu() const { return FPmLinks; }
    QMenu* AddLinkMenu() const { return FPmAddLink; }
    QMenu* ImageConnectMenu() const { return FPmImageConnect; }
    QMenu* IDMenu() const { return FIDMenu; }

    // The link editor's callbacks.
    void LinkEditorDone(const TLinkInfo& link, int index, int action);
    void LinkEditorClosed();
    TFormEditLink* Editor() const { return FEditor; }
    // Closes an open editor: on load, save and close of the window.
    void ReleaseEditor();

    // A drop of files on the link box; true when taken (the connect menu then opens).
    bool DropFiles(const QStringList& files, const QPoint& globalPosition);
    const QStringList& DroppedFiles() const { return FDroppedFiles; }
    void PmImageConnectPopup();
    void AddImThLink1Click();
    void AddOriginalImTh1Click();
    void AddImThProcessingImageAndAddOriginalToProcessingPhoto1Click();
    void AddOriginalImThAndAddProcessngToOriginalImTh1Click();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls(QWidget* page, QVBoxLayout* layout);
    void ShowInViewer(const QString& fileName);
    void OpenExplorer(const QString& folder, const QString& fileToSelect);
    void WarnFolderMissing(const QString& folder);
    // True when the file exists; otherwise says so, naming it.
    bool FileThere(const QString& fileName);
    QString RecordFileOfLink(const TLinkInfo& link);
    // The dropped file's link of the name (type 1, its coded image hash).
    TLinkInfo DroppedLink(const QString& name);
    void ConnectDropped(const QString& name, const QString& backName);
    void WriteBackLink(const QString& name);
    void Refocus();

    IPropertiesPagesHost& FHost;
    QScrollArea* FLinksScrollBox = nullptr;
    QWidget* FLinksContent = nullptr;
    Zarvik::TWebLink* FWlAddLink = nullptr;
    QList<Zarvik::TWebLink*> FLinks;
    QMenu* FPmLinks = nullptr;
    QAction* FOpen1 = nullptr;
    QAction* FOpenFolder1 = nullptr;
    QMenu* FIDMenu = nullptr;
    QAction* FIDMenu1 = nullptr;
    QAction* FUp1 = nullptr;
    QAction* FDown1 = nullptr;
    QAction* FChange1 = nullptr;
    QAction* FDelete1 = nullptr;
    QMenu* FPmAddLink = nullptr;
    QAction* FAddnewlink1 = nullptr;
    QMenu* FPmImageConnect = nullptr;
    QAction* FAddImThLink1 = nullptr;
    QAction* FAddOriginalImTh1 = nullptr;
    QAction* FAddImThProcessing1 = nullptr;
    QAction* FAddOriginalImThAndProcessing1 = nullptr;
    QAction* FCancel1 = nullptr;
    QPointer<TFormEditLink> FEditor;
    QStringList FDroppedFiles;
    int FMenuIndex = -1;
};
