#pragma once
// The options window: seven pages of the user's settings (styles, picture associations, explorer,
// viewer, security, global, video players). A page is filled from the settings the first time it is
// shown and only such pages are written by "Ok"; the style, the associations and the caches act at
// once through their own buttons. One window for the program (opened through IOptionsForm); it frees
// itself when closed. GUI thread only, except the face cache thread.

#include "OptionsSettings.h"
#include "uCryptImageForm.h"
#include "uDBThread.h"
#include "uWindowInterfaces.h"

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
namespace Zarvik {
class TLoadingSign;
class TSaveWindowPos;
class TShellNotification;
class TWebLink;
} // namespace Zarvik

// Starts a program (never through a shell); true when it started. Tests install a recorder.
using TProgramStarter =
    std::function<bool(const QString& program, const QStringList& arguments, const QString& workingFolder)>;
// An empty starter restores the default (a detached process). Returns the one installed before.
TProgramStarter SetOptionsProgramStarter(TProgramStarter starter);

// Deletes every file below the face cache folder; hides the window's busy sign at the end.
class TFaceDetectionClearCacheThread : public TDBThread {
public:
    TFaceDetectionClearCacheThread(QObject* owner, QString folder, std::function<void()> done);
    QString GetThreadID() const override { return QStringLiteral("Options"); }

protected:
    void Execute() override;

private:
    QString FFolder;
    std::function<void()> FDone;
};

namespace OptionsNames {
inline const QString Pages = QStringLiteral("PcMain");
inline const QString Styles = QStringLiteral("LbStyles");
inline const QString StylePreview = QStringLiteral("ImStylePreview");
inline const QString ApplyStyle = QStringLiteral("BtnApplyTheme");
inline const QString UserStyles = QStringLiteral("WlOpenUserThemes");
inline const QString MoreStyles = QStringLiteral("WlGetMoreStyles");
inline const QString Extensions = QStringLiteral("CbExtensionList");
inline const QString InstallExtensions = QStringLiteral("BtnInstallExtensions");
inline const QString JpegOptions = QStringLiteral("WlDefaultJPEGOptions");
inline const QString ProxyGroup = QStringLiteral("GbProxySettings");
inline const QString SmallFiles = QStringLiteral("GbSmallFiles");
inline const QString SyncGroup = QStringLiteral("GbSynchronization");
inline const QString ExifGroup = QStringLiteral("GbExif");
inline const QString ClearFaceCache = QStringLiteral("BtnClearFaceDetectionCache");
inline const QString FaceCacheSign = QStringLiteral("LsFaceDetectionClearCache");
inline const QString Players = QStringLiteral("CblExtensions");
inline const QString DefaultPlayer = QStringLiteral("RbDefaultProgram");
inline const QString InternalPlayer = QStringLiteral("RbInternalPlayer");
inline const QString VlcPlayer = QStringLiteral("RbVlcPlayer");
inline const QString KMPlayer = QStringLiteral("RbKMPlayer");
inline const QString CodecPackPlayer = QStringLiteral("RbMediaPlayerClassic");
inline const QString WindowsMediaPlayer = QStringLiteral("RbWindowsMediaPlayer");
inline const QString OtherPlayer = QStringLiteral("RbOtherProgram");
inline const QString PlayerPath = QStringLiteral("EdPlayerExecutable");
inline const QString SelectPlayer = QStringLiteral("BtnSelectPlayerExecutable");
inline const QString SavePlayer = QStringLiteral("WlSavePlayerChanges");
inline const QString AddPlayer = QStringLiteral("WlAddPlayerExtension");
inline const QString RemovePlayer = QStringLiteral("WlRemovePlayerExtension");
inline const QString Ok = QStringLiteral("BtnOk");
inline const QString Cancel = QStringLiteral("BtnCancel");
} // namespace OptionsNames

class TOptionsForm : public TPasswordSettingsDBForm, public IOptionsForm {
    Q_OBJECT
public:
    TOptionsForm();
    ~TOptionsForm() override;
    QString GetFormID() const override { return QStringLiteral("Options"); }
    QMenu* GetPasswordSettingsPopupMenu() override;
    Zarvik::TWebLink* GetPaswordLink() override;

    // Fills the page unless it was filled before.
    void LoadPage(int page);
    bool PageLoaded(int page) const { return FPageLoaded[page]; }
    // "Ok": writes the filled pages, lets every window reread the settings and closes.
    void OkButtonClick();
    // The Programs page's steps, as their links and menu run them.
    // `takeIcon`: the player's icon at once instead of the plain one (the list's later icon pass).
    void AddMediaExtension(const QString& extension, const QString& player, bool takeIcon = false);
    // "Select file" and "Select extension" after their dialogs.
    void AddExtensionOfFile(const QString& fileName);
    void AddExtensionByName(const QString& typed);
    void RemoveSelectedExtension();
    const std::vector<TMediaAssociation>& MediaAssociations() const { return FMedia; }
    // "Apply style" for the selected style; `restart` answers the restart question.
    void ApplyStyle(bool restart);
    // "Set": applies the association states on a worker, then reloads them.
    void InstallExtensions();
    bool InstallingExtensions() const { return FInstalling; }
    void LoadDefaultExtStates();
    void ClearFaceDetectionCache();

protected:
    void PasswordSettingsFormCreate() override;
    bool StoresCipherAtOnce() const override { return false; }
    void AfterFramePainted() override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TControls;
    void CreateStylesPage();
    void CreateAssociationsPage();
    void CreateExplorerPage();
    void CreateViewerPage();
    void CreateSecurityPage();
    void CreateGlobalPage();
    void CreateProgramsPage();
    void ApplyPortableMode();
    void LoadTablePage(int page);
    void SaveTablePage(int page);
    void FillStylesList();
    void ShowStylePreview();
    void UpdateSliderLabels();
    void UpdateEnabling();
    void ShowSelectedPlayer();
    void ChoosePlayer(const QString& choice);
    void SavePlayerChanges(int row);
    // The executable box's edit becomes the player of the extension it was shown for.
    void CommitPlayerEdit();
    void StartPlayerIconsTask();
    void UpdateSaveLink();
    QString PlayerFor(const QString& extension) const;

    std::unique_ptr<TControls> F;
    bool FPageLoaded[OpCount] = {};
    bool FFilling = true;
    bool FInstalling = false;
    int FShownPlayerRow = -1; // the players list row the executable box shows

    std::vector<TStyleEntry> FStyles;
    std::vector<TMediaAssociation> FMedia;
};
