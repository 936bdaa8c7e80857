#pragma once
// The commands of the item menu, the list menu and the bottom tool bar that act on the selected items
// or the current folder: open with the desktop, rename (in place or in the batch renamer), new folder,
// add to the collection, delete, share, import, about and the duplicate removal. They hang on the tool
// bars' entries by name. GUI thread only.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class IFileOperationUI;
class QWidget;
class TExplorerForm;
class TExplorerListMenus;
class TMediaItemCollection;

// "New directory", else "New directory (n)" from n = 2 on: the first name free in the folder (which ends
// with "/").
QString NewFolderPath(const QString& folder, const QString& name);
// Why a typed name cannot be a name in its folder (it would name nothing or leave the folder: empty, ".",
// "..", holding "/" or NUL); empty when it can. The reason is untranslated.
QString RefusedFileNameReason(const QString& name);
// Whether the extension changes (letters compared without case).
bool ExtensionChanges(const QString& oldName, const QString& newName);
// The LIKE pattern of the records below the folder: "%" + the stored folder + "/" + "%", the folder
// escaped (use with LikeEscapeClause).
QString FolderRecordsPattern(const QString& folder);
// An item that sharing takes: an image, a device image, or a device video or file that is a video.
bool IsShareableItem(int kind, const QString& fileName);

// In the duplicates place Delete runs the duplicate removal when all or none of the items are selected,
// or when some group of more than one copy (same hash) is selected whole; hashes are the list's items'
// in row order.
bool DuplicateRemovalWanted(const QStringList& hashes, const QList<int>& selectedRows);

class TExplorerListCommands : public QObject {
    Q_OBJECT
public:
    static inline const QString ExtensionWarning =
        QStringLiteral("Do you really want to replace extension to selected object?");
    static inline const QString RenameError = QStringLiteral("Error renaming file!");
    static inline const QString NameTakenReason = QStringLiteral("An item named \"%s\" already exists here.");
    static inline const QString DeleteRecordsQuestion =
        QStringLiteral("Do you really want to delete this information from collection?");

    TExplorerListCommands(TExplorerForm& form, TExplorerListMenus& menus);

    void Shell1Click();
    void SlideShow1Click();
    void Rename1Click();
    // The in-place edit of the row's caption ended with newCaption; false keeps the old caption (the
    // caption given back may have been replaced).
    bool ListView1Edited(int row, QString& newCaption);
    void MakeNewFolder1Click();
    void AddFile1Click();
    void Addfolder1Click();
    void Delete1Click() { DeleteSelected(true); }
    void DeleteSelected(bool toTrash);
    void SelectAll1Click();
    void WlShareClick();
    void TbImportClick();
    void MiAboutClick();
    void TbbDuplicatesClick();
    // Whether sharing has something: a selected graphic or video file.
    bool ShareAvailable() const;
    // "Rename" of the collection-item menu built for this window's list item.
    void RenameListItem(QWidget* owner, void* listItem);
    // Whether the last rename succeeded.
    bool RenameSucceeded() const { return FRenameSucceeded; }

    // Seams: the asking side of deletions (the program's file operation window by default) and the
    // opening of files with their default application.
    std::function<std::shared_ptr<IFileOperationUI>()> FileOperationUI;
    std::function<bool(const QStringList& files)> OpenFiles;

private:
    QList<int> SelectedRows() const;
    bool RenameFile(const QString& oldName, const QString& newName, qint32 id, bool folder);
    // After a name that is taken, the item's edit box opens again holding the typed name, for another try.
    void OfferNameAgain(const QString& fileName, const QString& name);
    void RemoveDuplicates(bool selectedOnly);
    bool DuplicatesWanted() const;

    TExplorerForm& FForm;
    TExplorerListMenus& FMenus;
    bool FRenameSucceeded = false;
};
