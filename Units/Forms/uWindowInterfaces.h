#pragma once
// The interfaces by which windows are opened (TFormInterfaces), with their GUIDs and accessors.
// An interface declares the operations its callers use; the window that implements them comes with
// its own unit. A "single" accessor returns the one open window, made on first request; a "new"
// accessor makes a window every time.
// The accessors use the program's registry unless given another; see TFormInterfaces for threads.

#include "uCollectionUpgradeUI.h"
#include "uFormInterfaces.h"

#include <QStringList>

#include <memory>
#include <vector>

class QPainter;
class QWidget;
class TJPEGImage;
class TGroup;
class TGroups;
class TMediaItem;
class TPerson;
class TMediaItemCollection;
// The answer of the encrypt dialog (uCryptImageForm.h).
struct TEncryptImageOptions;
class TDataObject;
class TDBForm;
class TMediaItemCollection;
class ILinkEditor;
namespace Zarvik {
class TPathItem;
}

// The image editor window; every request makes a new one, not shown. GUI thread.
class IImageEditor : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{0C5858BC-AF84-4941-AE8A-B0DF594DA7BF}")};
    // Opens the file; with forced it does not ask to save changes first. False when it did not open.
    virtual bool OpenFileName(const QString& fileName, bool forced) = 0;
    // Whether a failed first open closes the window.
    virtual void SetCloseOnFailure(bool value) = 0;
    // Reads an action file and, when it was read, starts replaying it; false when it was not read.
    virtual bool ExecuteActionsFile(const QString& fileName) = 0;
    // Saves to that name; with afterActions once a running replay has ended.
    virtual void SaveImageToFile(const QString& fileName, bool afterActions) = 0;
    // Blocking, processing events: true when the replay ran to its end and the window is still shown.
    virtual bool WaitForActions() = 0;
    // Opens the crop tool on the loaded picture at once.
    virtual void StartCrop() = 0;
    // Blocking, modal: the file (or the picture) edited; true when saved back into the bitmap, which
    // is untouched otherwise. Nothing is written to disk.
    virtual bool EditFile(const QString& fileName, QImage& bitmap) = 0;
    virtual bool EditImage(QImage& bitmap) = 0;
    virtual void Close() = 0;
};

class IViewerForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{951665C9-EDA5-44BD-B833-B5543B58DF04}")};
    // Shows the file at once and reads the rest of its folder on a background thread. Windows
    // that only stand in for the viewer keep this default, which raises Exception.
    virtual void ExecuteDirectoryWithFileOnThread(const QString& /*fileName*/) {
        throw Exception(QStringLiteral("ExecuteDirectoryWithFileOnThread is not supported by this window"));
    }
    // The shown item's information from a newer record of its file; windows that only stand in for
    // the viewer ignore it.
    virtual void UpdateImageInfo(const TMediaItem& /*info*/) {}
    // Shows copies of the items, the current one first; the sender is the window or menu entry that
    // asked. True when shown.
    virtual bool ShowImages(QObject* /*sender*/, const TMediaItemCollection& /*items*/) {
        throw Exception(QStringLiteral("ShowImages is not supported by this window"));
    }
    // Shows the one file; the sender is the window that asked. True when shown.
    virtual bool ShowImage(QObject* /*sender*/, const QString& /*fileName*/) {
        throw Exception(QStringLiteral("ShowImage is not supported by this window"));
    }
    // Shows the pictures of the file's folder with the file current; false when there are none.
    virtual bool ShowImageInDirectory(const QString& /*fileName*/, bool /*showPrivate*/) {
        throw Exception(QStringLiteral("ShowImageInDirectory is not supported by this window"));
    }
    // Steps through the list (the full-screen view and the slide show step the viewer so).
    virtual bool NextImage() { throw Exception(QStringLiteral("NextImage is not supported by this window")); }
    virtual bool PreviousImage() {
        throw Exception(QStringLiteral("PreviousImage is not supported by this window"));
    }
    // Shows the first or the last picture of the list, as Home and End do.
    virtual bool FirstImage() {
        throw Exception(QStringLiteral("FirstImage is not supported by this window"));
    }
    virtual bool LastImage() { throw Exception(QStringLiteral("LastImage is not supported by this window")); }
    // The slide show's pause, its timer's start and stop, and leaving full screen or the slide show.
    virtual bool PauseShow() { throw Exception(QStringLiteral("PauseShow is not supported by this window")); }
    virtual bool PlayPause() { throw Exception(QStringLiteral("PlayPause is not supported by this window")); }
    virtual bool ExitView() { throw Exception(QStringLiteral("ExitView is not supported by this window")); }
    // The shown picture's bitmap (shared, not copied); null when none.
    virtual QImage GetCurrentImage() {
        throw Exception(QStringLiteral("GetCurrentImage is not supported by this window"));
    }
    // Draws the composed picture at (x, y).
    virtual void DrawTo(QPainter& /*painter*/, int /*x*/, int /*y*/) {
        throw Exception(QStringLiteral("DrawTo is not supported by this window"));
    }
    // Starts the slide show over the list, once its current picture is shown; false when there is
    // nothing to show.
    virtual bool StartSlideShow() {
        throw Exception(QStringLiteral("StartSlideShow is not supported by this window"));
    }
    // Pops the window's menu up at a screen point.
    virtual bool ShowPopupAt(int /*x*/, int /*y*/) {
        throw Exception(QStringLiteral("ShowPopupAt is not supported by this window"));
    }
    virtual int GetImagesCount() {
        throw Exception(QStringLiteral("GetImagesCount is not supported by this window"));
    }
    virtual bool GetIsFullScreenNow() {
        throw Exception(QStringLiteral("GetIsFullScreenNow is not supported by this window"));
    }
    virtual bool GetIsSlideShowNow() {
        throw Exception(QStringLiteral("GetIsSlideShowNow is not supported by this window"));
    }
    virtual int GetCurrentIndex() {
        throw Exception(QStringLiteral("GetCurrentIndex is not supported by this window"));
    }
    // Moves the position only: nothing is loaded.
    virtual void SetCurrentIndex(int /*value*/) {
        throw Exception(QStringLiteral("SetCurrentIndex is not supported by this window"));
    }
    // The list's item, not a copy; nullptr outside the list.
    virtual TMediaItem* GetImageByIndex(int /*index*/) {
        throw Exception(QStringLiteral("GetImageByIndex is not supported by this window"));
    }
};

class IAboutForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{319D1068-3734-4229-9264-8922123F31C0}")};
    // Blocking: shows the about box modally. Windows that only stand in for it keep this default,
    // which raises Exception.
    virtual void Execute() { throw Exception(QStringLiteral("Execute is not supported by this window")); }
};

class IOptionsForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{5B8A57BA-3FCB-489C-A849-753BDA0D1356}")};
};

// Each request shows the password window modally (GUI thread, blocking) and returns the password the
// window accepted, "" when the user cancelled.
class IRequestPasswordForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{7710EB12-321A-44B1-B72A-FD238C450ACD}")};
    // Checked against the encrypted file.
    virtual QString ForImage(const QString& fileName) = 0;
    // The same offering "Don't ask again": askAgain is false when the user ticked it.
    virtual QString ForImageEx(const QString& fileName, bool& askAgain) = 0;
    // Checked against the encrypted thumbnail; the file name only names it.
    virtual QString ForBlob(const QByteArray& blob, const QString& fileName) = 0;
    // Checked against a stored check value (the CRC-32 of the password's UTF-16 or ANSI text).
    virtual QString ForFileWithHash(const QString& fileName, quint32 checkValue) = 0;
    // One password for files sharing the check value; skip goes in and comes out true when the user
    // chose to skip them.
    virtual QString ForManyFiles(const QStringList& fileNames, quint32 checkValue, bool& skip) = 0;
};

class IBatchProcessingForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{DEF35564-F0E4-46DD-A323-8FC6ABF19E3D}")};
    // Each takes copies of the selected items (the owner's current one current), applies its preset
    // and shows the window; the owner is asked for thumbnails. RotateImages with runAtOnce processes
    // at once without showing the window, which closes itself when done; code is the rotation (1 right,
    // 2 half, 3 left, 4 by EXIF). RotateImages is false when nothing will be turned: the user chose, when
    // asked before a turn that would encode a JPEG again, to keep every picture as it is.
    virtual void ExportImages(TDBForm* owner, const TMediaItemCollection& items) = 0;
    virtual void ResizeImages(TDBForm* owner, const TMediaItemCollection& items) = 0;
    virtual void ConvertImages(TDBForm* owner, const TMediaItemCollection& items) = 0;
    virtual bool RotateImages(TDBForm* owner, const TMediaItemCollection& items, bool runAtOnce,
                              int code) = 0;
};

class IJpegOptionsForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{C1F4BB58-77A8-4AF0-A9FD-196470D5AD7D}")};
    // Blocking: shows the JPEG options of the settings section ("" the program's defaults) modally;
    // OK stores them there.
    virtual void Execute(const QString& section) = 0;
};

class ISelectSourceForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{1945B6CD-8BA1-4D0B-B4CE-F57291FA5419}")};
    // Blocking: looks for sources and shows the window modally until one is chosen or it is closed.
    // Windows that only stand in for it keep this default, which raises Exception.
    virtual void Execute() { throw Exception(QStringLiteral("Execute is not supported by this window")); }
};

class IImportForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{64D665EF-5407-410D-8B4B-E18CE9F35FC3}")};
    // Each opens the import for that source: a device by its name, a drive by its mount point.
    virtual void FromDevice(const QString& deviceName) = 0;
    virtual void FromDrive(const QString& mountPoint) = 0;
    // Opens any path (a folder, a mount point or "Devices\" + a device name). Windows that only stand in
    // for the import keep this default, which raises Exception.
    virtual void FromFolder(const QString& /*path*/) {
        throw Exception(QStringLiteral("FromFolder is not supported by this window"));
    }
};

class IStringPromtForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{190CD270-05BA-45D6-9013-079177BCC2D3}")};
    // Blocking: asks for one line of text under the caption and the info text. The value goes in as
    // the proposal and always comes out as the typed text, also after Cancel; true on OK.
    virtual bool Execute(const QString& caption, const QString& info, QString& value) = 0;
};

// GUI thread, blocking while the dialog is shown.
class IEncryptForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{FB0EA46F-E184-4E16-9F8A-0B4300ED1CFD}")};
    // Asks for a new password under the caption; the password is "" when the user cancelled.
    virtual TEncryptImageOptions QueryPassword(const QString& caption) = 0;
    // Asks for a password and encrypts the items in the background for the owner window.
    virtual void EncryptObjects(QObject* owner, const QString& caption,
                                const TMediaItemCollection& items) = 0;
    // Makes sure a password of the current item is known (asking when none is), then decrypts the items
    // in the background for the owner window.
    virtual void DecryptObjects(QObject* owner, const TMediaItemCollection& items) = 0;
};

class ISteganographyForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{617ABA0A-1313-4319-9F20-7C75737D49FE}")};
    // The wizard for the file, hiding data in it or extracting the data it hides.
    virtual void HideData(const QString& /*fileName*/) {
        throw Exception(QStringLiteral("HideData is not supported by this window"));
    }
    virtual void ExtractData(const QString& /*fileName*/) {
        throw Exception(QStringLiteral("ExtractData is not supported by this window"));
    }
};

class IShareForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{2DF99576-6806-4735-90C9-434F2248B1A9}")};
    // Shows the sharing of copies of the items for the owner. Windows that only stand in for it keep
    // this default, which raises Exception.
    virtual void Execute(TDBForm* /*owner*/, const TMediaItemCollection& /*items*/) {
        throw Exception(QStringLiteral("Execute is not supported by this window"));
    }
};

class IShareLinkForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{25917009-223C-4012-8443-79E14C52C290}")};
    // Blocking: the web link of the first item, uploaded when it has none yet; nothing for no items.
    // Windows that only stand in for it keep this default, which raises Exception.
    virtual void Execute(const TMediaItemCollection& /*items*/) {
        throw Exception(QStringLiteral("Execute is not supported by this window"));
    }
};

class IGroupsSelectForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{541139AB-E20A-41AA-A15A-A063A65C1328}")};
    // Blocking: edits a group string and keywords; on OK they hold the user's choice, else what was
    // given. With canNew false no group can be created.
    virtual void Execute(QString& groups, QString& keyWords, bool canNew) = 0;
    // Before Execute, where the chosen groups bring no keywords (a group's or a person's related
    // groups, a search's groups): nothing offers to remove keywords, and the group of `ownCode` (a
    // group is not related to itself) is not offered; an empty code leaves every group. Windows that
    // only stand in for the dialog keep this default, which does nothing.
    virtual void ChooseWithoutKeywords(const QString& /*ownCode*/) {}
    // The same on a list of groups, replaced by a new one. Windows that only stand in for the dialog
    // keep this default, which raises Exception.
    virtual void Execute(TGroups& /*groups*/, QString& /*keyWords*/, bool /*canNew*/) {
        throw Exception(QStringLiteral("Execute is not supported by this window"));
    }
};

class IFindPersonForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{6E1B2C47-93A5-4D0F-B8E2-5C7A1D3F9E64}")};
    static constexpr int ResultNone = 0;   // closed without a choice
    static constexpr int ResultChosen = 1; // `person` holds a copy of the chosen one
    static constexpr int ResultCreate = 2; // the user asked to create a new person
    // Blocking: picks a person, for the item when one is given (without one there is no create link).
    virtual int Execute(const TMediaItem* item, std::unique_ptr<TPerson>& person) = 0;
};

class IGroupInfoForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{F590F498-C6BB-4FB1-8571-5B9D21A63A6B}")};
    // Blocking: shows the card of the group with that code, read anew (the card tells when there is
    // none); the group stays the caller's. With closeOwner the owner window (nullptr for none) is
    // closed after the card opened an explorer on the group's photos. Windows that only stand in for
    // the card keep this default, which raises Exception.
    virtual void Execute(QWidget* /*owner*/, const TGroup& /*group*/, bool /*closeOwner*/) {
        throw Exception(QStringLiteral("Execute is not supported by this window"));
    }
    // The same for the group of that name.
    virtual void ExecuteByName(QWidget* owner, const QString& groupName, bool closeOwner) = 0;
};

class IGroupCreateForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{9F17471D-49EC-42B4-95B4-D09526D4B0AE}")};
    // Blocking: runs the new-group window modally with the name editable, the picture (when given)
    // in place of the default one; tells the new group's name and whether one was created.
    virtual void CreateGroupFromImage(const QString& groupCode, const TJPEGImage* picture,
                                      QString& newGroupName, bool& created) = 0;
    // Blocking: a new group with a generated code. Windows that only stand in for the dialog keep
    // these defaults, which raise Exception.
    virtual void CreateGroup() {
        throw Exception(QStringLiteral("CreateGroup is not supported by this window"));
    }
    // Blocking: a new group of exactly this code under the name, which cannot be edited.
    virtual void CreateFixedGroup(const QString& /*groupName*/, const QString& /*groupCode*/) {
        throw Exception(QStringLiteral("CreateFixedGroup is not supported by this window"));
    }
};

class ICollectionAddItemForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{29D8DB10-F2B2-4E1C-ABDA-BCAF9CAC5FDC}")};
    // Blocking: queues the item's file for adding and waits until it is in the collection (the item
    // then has its ID) or has left the queue without being added.
    virtual void Execute(TMediaItem& item) = 0;
};

class ICDExportForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{72359017-3ABA-4C8F-ACB0-FB2D37798CB4}")};
};

class ICDMapperForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{B45F759D-40DD-4BA5-BA24-950389A5CB3A}")};
};

class ISelectLocationForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{B3298299-4966-42ED-93F4-98C5790D1675}")};
    // Blocking: lets the user pick a place, starting at the initial path (home when no provider knows
    // it). flag: the tree lists the collection's places too. On OK the location is a copy the caller
    // owns; otherwise nullptr.
    virtual bool Execute(const QString& title, const QString& initialPath, bool flag,
                         std::unique_ptr<Zarvik::TPathItem>& location) = 0;
};

class ILinkItemSelectForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{92517237-BEFB-4033-BD56-3974E650E954}")};
    // Blocking: edits the list in place (reordered, added to, removed from) with the editor; true when
    // closed with Save. The caller stores the list only then.
    virtual bool Execute(int listWidth, const QString& title, std::shared_ptr<ILinkEditor> editor,
                         std::vector<std::unique_ptr<TDataObject>>& data) = 0;
    // The list being edited, in row order.
    virtual std::vector<std::unique_ptr<TDataObject>>& GetDataList() = 0;
};

// The status window of a long task; its operations are the data layer's IBackgroundTaskStatus.
class IBackgroundTaskStatusForm : public virtual IFormInterface, public IBackgroundTaskStatus {
public:
    static inline const TGUID IID{QStringLiteral("{22AFC874-9408-45C1-9F83-04F490B928F1}")};
};

class IFormCollectionPreviewSettings : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{AC28FCD4-E07B-4FC5-BB42-03E91989457B}")};
    // Blocking: edits the thumbnail settings of that collection file; false when it cannot be opened.
    virtual bool Execute(const QString& collectionFile) = 0;
};

class IFormLinkItemEditor : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{EBFFA2F7-FF90-4425-B217-916E70F8399C}")};
    // Blocking: edits the object itself with the editor, without a list; true when Save was pressed.
    virtual bool Execute(const QString& title, TDataObject& data, std::shared_ptr<ILinkEditor> editor) = 0;
};

class IFullScreenControl : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{09079B22-272B-4474-B5F1-8E6CACAD7AD8}")};
    virtual void Hide() = 0;
    virtual void Close() = 0;
    virtual void ShowPaused() = 0;
    virtual void ShowPlaying() = 0;
    // The pointer lies inside the panel.
    virtual bool HasMouse() = 0;
    // Top 0, the right edge at the form's right client edge.
    virtual void SetPosition(QWidget* form) = 0;
    // Previous, next, play and pause; close stays enabled.
    virtual void SetButtonsEnabled(bool value) = 0;
    virtual void SetPlaying(bool value) = 0;
};

class IFullScreenImageForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{531EDB91-3324-4982-86CC-F15840D3E3EE}")};
    // The viewer's new screen-sized picture, drawn at the top left corner.
    virtual void DrawImage(const QImage& bitmap) = 0;
    // The title naming what the picture shows.
    virtual void SetCaption(const QString& /*caption*/) {}
    virtual void ShowPaused() = 0;
    virtual void ShowPlaying() = 0;
    virtual void Close() = 0;
    virtual void DisableNavigation() = 0;
    virtual void EnableNavigation() = 0;
};

class ISlideShowForm : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{CFB4A1D1-08D4-4F16-9ACB-05BD2EBC0B29}")};
    virtual void Next() = 0;
    virtual void Previous() = 0;
    virtual void Pause() = 0;
    // Advances at once and goes on advancing.
    virtual void Play() = 0;
    // Begins with the viewer's current picture.
    virtual void Start() = 0;
    virtual void Close() = 0;
    virtual void DisableNavigation() = 0;
    virtual void EnableNavigation() = 0;
    // The viewer's list changed around the shown picture: the picture prepared next is made anew.
    virtual void ListChanged() {}
};

class IFormSelectDuplicateDirectories : public virtual IFormInterface {
public:
    static inline const TGUID IID{QStringLiteral("{80EA9FEA-2958-4CB4-84C9-7D729C054618}")};
    // Blocking: asks which folder holds the originals; selected is that folder, "" when cancelled.
    // An empty entry is appended to directories (the cancel button's place).
    virtual void Execute(QStringList& directories, QString& selected) = 0;
};

// Single windows.
inline std::shared_ptr<IViewerForm> ViewerForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<IViewerForm>(true);
}
// The open viewer only; makes none.
inline std::shared_ptr<IViewerForm> CurrentViewer(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<IViewerForm>(false);
}
inline std::shared_ptr<IAboutForm> AboutForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<IAboutForm>(true);
}
inline std::shared_ptr<IOptionsForm> OptionsForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<IOptionsForm>(true);
}
inline std::shared_ptr<IJpegOptionsForm> JpegOptionsForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<IJpegOptionsForm>(true);
}
// Shows the JPEG options window for the settings section; false when the user cancelled it. True
// without asking when the program has no such window.
bool JpegOptionsAccepted(const QString& section, TFormInterfaces& registry = FormInterfaces());
inline std::shared_ptr<ICDExportForm> CDExportForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<ICDExportForm>(true);
}
inline std::shared_ptr<ICDMapperForm> CDMapperForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.GetSingleForm<ICDMapperForm>(true);
}

// New windows.
inline std::shared_ptr<IRequestPasswordForm>
RequestPasswordForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IRequestPasswordForm>();
}
inline std::shared_ptr<IImageEditor> ImageEditorForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IImageEditor>();
}
inline std::shared_ptr<IBatchProcessingForm>
BatchProcessingForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IBatchProcessingForm>();
}
inline std::shared_ptr<ISelectSourceForm> SelectSourceForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ISelectSourceForm>();
}
inline std::shared_ptr<IImportForm> ImportForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IImportForm>();
}
inline std::shared_ptr<IStringPromtForm> StringPromtForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IStringPromtForm>();
}
inline std::shared_ptr<IEncryptForm> EncryptForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IEncryptForm>();
}
inline std::shared_ptr<ISteganographyForm> SteganographyForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ISteganographyForm>();
}
inline std::shared_ptr<IShareForm> ShareForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IShareForm>();
}
inline std::shared_ptr<IShareLinkForm> ShareLinkForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IShareLinkForm>();
}
inline std::shared_ptr<IGroupsSelectForm> GroupsSelectForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IGroupsSelectForm>();
}
inline std::shared_ptr<IGroupInfoForm> GroupInfoForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IGroupInfoForm>();
}
inline std::shared_ptr<IGroupCreateForm> GroupCreateForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IGroupCreateForm>();
}
inline std::shared_ptr<ICollectionAddItemForm>
CollectionAddItemForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ICollectionAddItemForm>();
}
inline std::shared_ptr<ISelectLocationForm> SelectLocationForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ISelectLocationForm>();
}
inline std::shared_ptr<ILinkItemSelectForm> LinkItemSelectForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ILinkItemSelectForm>();
}
inline std::shared_ptr<IBackgroundTaskStatusForm>
BackgroundTaskStatusForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IBackgroundTaskStatusForm>();
}
inline std::shared_ptr<IFormCollectionPreviewSettings>
CollectionPreviewSettingsForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IFormCollectionPreviewSettings>();
}
inline std::shared_ptr<IFormLinkItemEditor> LinkItemEditorForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IFormLinkItemEditor>();
}
inline std::shared_ptr<IFullScreenControl>
FullScreenControlForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IFullScreenControl>();
}
inline std::shared_ptr<IFullScreenImageForm>
FullScreenImageForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IFullScreenImageForm>();
}
inline std::shared_ptr<ISlideShowForm> SlideShowForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<ISlideShowForm>();
}
inline std::shared_ptr<IFormSelectDuplicateDirectories>
SelectDuplicateDirectoriesForm(TFormInterfaces& registry = FormInterfaces()) {
    return registry.CreateNewForm<IFormSelectDuplicateDirectories>();
}
