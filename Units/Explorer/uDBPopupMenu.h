#pragma once
// The one item menu every window that lists pictures shares. It takes a copy of the caller's items,
// builds the commands that fit them (uDBPopupMenuRules) and pops up; each command acts on the
// selected items of that copy and announces its changes with the owner as sender. Commands of windows
// that are not there yet show disabled. GUI thread only; commands block while they ask or work, and
// the long ones ("Edit groups", "Private"/"Public") keep events flowing and set Busy meanwhile.

#include "uCollectionEvents.h"
#include "uDBPopupMenuRules.h"
#include "uUserTools.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QWidget;
class IViewerForm;
class TMediaItemCollection;

inline const QString DBMenuScope = QStringLiteral("DBMenu");

class TDBPopupMenu : public QObject {
    Q_OBJECT
public:
    TDBPopupMenu();
    ~TDBPopupMenu() override;

    // Copies the items (unless Busy) and shows the menu at the screen point; nothing for no items.
    void Execute(QWidget* owner, int x, int y, const TMediaItemCollection& items);
    // The same with the caller's own entries appended after a separator.
    void ExecutePlus(QWidget* owner, int x, int y, const QList<QAction*>& extraItems,
                     const TMediaItemCollection& items);
    // Copies the items for a later FillMenu into the caller's own menu (not while Busy).
    void SetItems(QWidget* owner, const TMediaItemCollection& items);
    // Replaces the target's entries by the commands for the items.
    void FillMenu(QWidget* owner, QMenu* target, const TMediaItemCollection& items);

    bool Busy() const { return FBusy; }
    const TMediaItemCollection& Items() const { return *FItems; }
    QMenu* Menu() const { return FMenu.get(); }
    // Whether Shift is held while the menu is built; the keyboard's state unless a test sets another.
    void SetShiftQuery(std::function<bool()> query) { FShiftQuery = std::move(query); }

    // Object names of the entries, for the tests: the command's name ("Rotate", "Rating0" …).
    static QString CommandName(TDBMenuCommand command);

signals:
    // "Rename": the list that carried listItem starts editing it in place.
    void RenameRequested(QWidget* owner, void* listItem);

private:
    QAction* AddCommand(QMenu& menu, TDBMenuCommand command, bool enabled);
    void BuildSubMenu(QMenu& menu, TDBMenuCommand command, const TDBMenuFacts& facts,
                      const std::vector<TDBMenuRow>& rows);
    TDBMenuFacts GatherFacts() const;
    void Popup(int x, int y, const QList<QAction*>& extraItems);
    bool CopyItems(QWidget* owner, const TMediaItemCollection& items);

    // The commands.
    bool CheckWritable();
    QList<qint32> SelectedIDs() const;
    QStringList SelectedFiles() const;
    QStringList SelectedDeviceFiles() const; // "Devices\…" paths of the selected camera items
    void RaiseEach(const QList<qint32>& ids, const TChangedFields& fields, TEventValues values);
    void FindFileManually();
    void SlideShow(QObject* sender);
    // The list the slide show goes over, handed to the viewer.
    void ShowSlideShowList(IViewerForm& viewer, QObject* sender);
    void ApplyActions(const QString& actionFile);
    void SelectActions();
    void ShellOpen();
    void RunTool(int index);
    void EditTools();
    void Refresh();
    void Rotate(int rotation);
    void SetRating(int rating);
    void SetAccess(qint32 from, qint32 to);
    void ChangeDate();
    void OpenGroup(const QString& name);
    void EditGroups();
    void OpenKeyword(const QString& keyword);
    void Encrypt();
    void Decrypt();
    void EnterPassword();
    void Steganography(bool extract);
    void Wallpaper(int style);
    void ImageEditor();
    void ConvertImage();
    void UpdateInfo();
    void Print();
    void ShowDuplicates();
    void DeleteDuplicates();
    void DeleteItems(bool deleteFiles);
    void Copy();
    void Rename();
    void OpenInExplorer();
    void Shelve();
    void Properties();

    std::unique_ptr<TMediaItemCollection> FItems;
    std::unique_ptr<QMenu> FMenu;
    QPointer<QWidget> FOwner;
    int FX = 0;
    int FY = 0;
    TExecutableInfoList FUserTools;
    QStringList FActionFiles;
    bool FBusy = false;
    std::function<bool()> FShiftQuery;
};

// The process's menu, made on first use.
TDBPopupMenu& DBPopupMenu();
// Start-up: the hover preview's item menu is this menu.
void InstallDBPopupMenu();
// The "Actions" folder beside the program, where the listed action files lie.
QString ActionsFolder();
