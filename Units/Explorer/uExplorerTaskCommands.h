#pragma once
// The explorer window's commands on its items that hand them to other windows and tools: properties,
// the viewer, the image editor, batch processing (export, convert, resize, rotate), record refresh,
// printing, mapping an exported disc, the desktop wallpaper, passwords and encryption, data hiding, the
// photo shelf, import, the disc and options windows and new groups; also the refresh of the selection or
// place, whether the selection is of the file system, the forwarding of rename events and the answer to
// decryption errors. A command whose window is not registered is never hung on its entry, so the entry
// shows disabled. GUI thread.

#include "uCollectionEvents.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class TExplorerFileInfo;
class TExplorerFileInfos;
class TExplorerForm;
class TFormInterfaces;
enum class TExplorerCommand;
class IImageEditor;

class TExplorerTaskCommands : public QObject {
    Q_OBJECT
public:
    static inline const QString NoImagesText = QStringLiteral("There are no images to display!");
    static inline const QString InformationCaption = QStringLiteral("Information");
    static inline const QString ErrorCaption = QStringLiteral("Error");
    static inline const QString MapCDErrorText = QStringLiteral("Unable to find file %s by address \"%s\"");
    static inline const QString EncryptErrorText = QStringLiteral(
        "File processing could be failed. Please try internal video player or current programm isn't "
        "suported! Internal details: {0}");
    static inline const QString EncryptErrorHelpKey = QStringLiteral("velmarc-error");
    // Rotation codes of the batch window.
    static constexpr int RotateRight = 1;
    static constexpr int RotateHalf = 2;
    static constexpr int RotateLeft = 3;
    static constexpr int RotateByExif = 4;
    // The Tag of the bottom bar's Encrypt button in its encrypting mode (2: decrypting).
    static constexpr int EncryptButtonEncrypts = 1;

    TExplorerTaskCommands(TExplorerForm& form, TFormInterfaces& registry);

    // Hangs every command whose window or service is there on its entries and buttons, and answers the
    // window's keys Ctrl+P, Ctrl+Q, Ctrl+R, Ctrl+Shift+E and Ctrl+Shift+D.
    void InstallHandlers();

    // The row the item menu was opened for (its Tag), -1 for none.
    int MenuItemRow() const;
    void SetMenuItemRow(int row);

    void Properties1Click();
    void TbbPropertiesClick();
    void TbbPlayClick();
    void ImageEditorClick(bool focused);
    // A new editor window on the first selected item, its crop tool started.
    void CropClick();
    void ExportImagesClick();
    void ConvertClick();
    void ResizeClick();
    void RotateClick(int code);
    void RefreshIDClick();
    void SetAsWallpaperClick(int style);
    // The print window for the selected images.
    void PrintClick();
    // The share-link window for the selected images; nothing when none is selected.
    void ShareLinkClick();
    // Maps the disc named by the menu item's index file to the folder that holds the file.
    void MapCD1Click();
    void EnterPassword1Click();
    void CryptFile1Click();
    void ResetPassword1Click();
    // The bottom bar's button: encrypts the selection while its Tag says so, else decrypts it.
    void TbbEncryptClick();
    void AddHiddenInfoClick();
    void ExtractHiddenInfoClick();
    void MiShelfClick();
    void TbbClearClick();
    void MiImportImagesClick();
    void MiCDExportClick();
    void MiCDMappingClick();
    // The portable collection of the current folder and of the selected folders and images
    // (uExplorerPortableCommands.cpp).
    void MakePortableFolderClick();
    void MakePortableItemsClick();
    void TbOptionsClick();
    void TbbCreateObjectClick();
    void RefreshLinkClick();

    // Every selected item is a file, folder or share of the disk or a device (kinds 0, 1, 2, 8, 9,
    // 18-21); with nothing listed, whether the place is.
    bool SelectionIsFileSystem() const;
    void ForwardCollectionEvent(QObject* sender, qint32 id, const TChangedFields& fields,
                                const TEventValues& values);
    // A decryption error of a played file: the help bar shows it.
    void HandleEncryptError(const QString& fileName, const QString& errorText);

    // The window registry the other windows come from (tests give their own).
    TFormInterfaces* Registry;
    // Required operations of other parts, set where the window is assembled (uExplorerWiring); the
    // wiring guard names one left unset. Unset (a unit test's window): nothing happens, empty answers.
    std::function<int()> SelectionKind;
    std::function<bool()> ShowPrivate;
    std::function<void(const QString& text, const QString& helpKey)> ShowHelpBar;

private:
    // The keys of the window that run these commands.
    void RunKeyCommand(TExplorerCommand command);
    std::vector<int> SelectedRows() const;
    int FirstSelectedRow() const;
    // A new editor window, shown, with the row's file opened; nullptr when nothing opened.
    std::shared_ptr<IImageEditor> OpenInEditor(int row);
    const TExplorerFileInfo* InfoOfRow(int row) const;
    // The image set: copies of the visible images, each selected as in the list, the focused current.
    std::unique_ptr<TExplorerFileInfos> ImageSet() const;
    void ShowNoImages();
    void ShowViewer();
    void PropertiesOfRecordOrFile(const TExplorerFileInfo& info);
    // Copies of the visible images and accepted media files, each selected as in the list.
    std::unique_ptr<TExplorerFileInfos> CryptSet() const;
    QString CryptTarget() const;
    void StartCrypt(const TExplorerFileInfos& items, int action, const QString& password, int options);

    TExplorerForm& FForm;
};
