#pragma once
// The Info tab's editors below its header: rating, date, time, groups, keywords and comment of the
// selected images, saved with one button through the collection's save routines. The items follow
// the collection's change events, and the editors show them again unless the user has edits pending;
// a save writes only what was edited since the editors were filled. The group links get their
// pictures from a task that hands them over only while the group list it started for is still the
// one shown. GUI thread only (the picture loading aside).

#include "uDBInfoEditorUtils.h"
#include "uDateTime.h"
#include "uImageListUtils.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class IDBContext;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;
class QWidget;
class TExplorerFileInfos;
class TExplorerForm;
class TChangedFields;
class TFormInterfaces;
class TMediaItemCollection;
struct TEventValues;
namespace Zarvik {
class TRating;
class TWebLink;
class TWebLinkList;
} // namespace Zarvik

// A third of a second, in days.
constexpr TDateTime InfoTimeTolerance = 1.0 / 259200;

// The date counts as changed when its box is ticked and the shown date is not exactly the most
// frequent one or the dates differ; unticking a box that was ticked when filled removes the date.
bool InfoDateChanged(bool checked, bool checkedAtFill, TDateTime shown, TDateTime mostFrequent, bool differ);
// The time likewise, its day fractions compared within InfoTimeTolerance.
bool InfoTimeChanged(bool checked, bool checkedAtFill, TDateTime shown, TDateTime mostFrequent, bool differ);

// What the editors show when Save is pressed.
struct TInfoEditorValues {
    QString KeyWords;
    QString Groups;
    QString Comment;
    bool CommentReadOnly = false;
    bool RatingLayered = false;
    qint32 Rating = 0;
    bool DateChecked = false;
    TDateTime Date = 0; // the picker's date and time
    bool TimeChecked = false;
    TDateTime Time = 0;
};
// The fields edited since the editors were filled.
struct TInfoEdits {
    bool Rating = false;
    bool Date = false;
    bool Time = false;
    bool KeyWords = false;
    bool Comment = false;
    bool Groups = false;
    bool Any() const { return Rating || Date || Time || KeyWords || Comment || Groups; }
};
// The save routines' input: what the editors show now against what they showed when filled, the
// items as stored now. A field not edited is given as stored, so the saves find nothing to write
// there; edited keywords and groups move the stored ones by what the user took out and put in.
TUserDBInfoInput MakeUserDBInfoInput(const TInfoEditorValues& filled, const TInfoEditorValues& values,
                                     const TMediaItemCollection& items);

// The group-picture task's data: the editor of the window, the group string it started for, the
// window's collection.
struct TGroupLoadInfo {
    QPointer<QObject> Owner;
    QString Groups;
    std::shared_ptr<IDBContext> Context;
};

class TExplorerInfoEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int EditorWidth = 130;
    static constexpr int MemoHeight = 50;
    static constexpr int MemoFocusHeight = 100;
    static constexpr int GroupsMaxHeight = 200;
    static inline const QString NoGroupsText = QStringLiteral("There are no groups");
    static inline const QString EditGroupsText = QStringLiteral("Edit groups");

    TExplorerInfoEditor(TExplorerForm& form, TFormInterfaces& registry);
    ~TExplorerInfoEditor() override;

    void InstallHandlers();

    void FillInfoTab(bool rebuild);
    void HideInfoTab();
    void InitEditGroups();
    void LayoutInfoEditors();
    void InfoGroupLinkClick(Zarvik::TWebLink* link);
    void MiInfoGroupFindClick();
    void MiInfoGroupRemoveClick();
    void MiInfoGroupPropertiesClick();
    void BtnSaveInfoClick();
    // Edits not saved yet: the user says whether they are saved before the items they belong to go.
    // False when the user cancels (only offered where the leaving can be called off).
    bool OfferToSavePendingEdits(bool cancellable);
    // Before the window shows a new selection: edits of other pictures are offered for saving while the
    // pane still shows the pictures they belong to. False while such a question is open, so that the
    // selection is shown once it is answered.
    bool SelectionChanging();
    // The focus handlers: the memo in use grows.
    void MemKeyWordsEnter();
    void MemCommentsEnter();
    void DteTimeEnter();

    const TExplorerFileInfos* InfoItems() const { return FInfoItems.get(); }
    QString InfoGroups() const { return FInfoGroups; }
    QWidget* Container() const { return FContainer; }
    Zarvik::TRating* ReRating() const { return FRating; }
    QDateEdit* DteDate() const { return FDate; }
    QCheckBox* DteDateCheck() const { return FDateCheck; }
    QTimeEdit* DteTime() const { return FTime; }
    QCheckBox* DteTimeCheck() const { return FTimeCheck; }
    Zarvik::TWebLinkList* WllGroups() const { return FGroups; }
    QPlainTextEdit* MemKeyWords() const { return FKeyWords; }
    QPlainTextEdit* MemComments() const { return FComments; }
    QPushButton* BtnSaveInfo() const { return FSave; }
    const TSIImageList& ImGroups() const { return FGroupImages; }
    QMenu* PmInfoGroup() const;

    // Opening a menu (a test answers instead).
    std::function<void(QMenu* menu, const QPoint& global)> PopupMenu;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ticked or unticked; an unticked zero date shows blank.
    void EnableDateBox(bool on);
    void BuildControls();
    void EnableSave();
    // The editors from the items but the kept ones; Save enabled only for kept edits.
    void ShowInfoValues(const TInfoEdits& kept = {});
    TInfoEdits EditsSinceFill() const;
    // The pictures the list's selection holds now.
    std::unique_ptr<TExplorerFileInfos> SelectedItems() const;
    // A change of a shown item: its values taken, the editors shown again soon.
    void CollectionChanged(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    void QueueShowStored();
    void SetMemoHeights(int keyWords, int comments);
    // The task's hand-over: false when the group list changed meanwhile.
    bool GroupPictureLoaded(const QString& groups, const QString& name, const QImage& picture);
    TInfoEditorValues Values() const;
    // Every item shown is a file the collection refused for good: nothing given here can be kept.
    bool AllRefused() const;
    void SetEditorsEnabled(bool enabled);

    TExplorerForm& FForm;
    TFormInterfaces& FRegistry;
    std::unique_ptr<TExplorerFileInfos> FInfoItems;
    TExplorerFileInfos* FSavingItems = nullptr; // while a save holds them
    bool FAsking = false;                       // while the user is asked about pending edits
    TInfoEditorValues FFilled;                  // what the editors showed when filled
    bool FShowQueued = false;
    // Files the collection refused for good (unreadable, too small), by the time they were written
    // then: their editors stay disabled while the file is the same.
    QHash<QString, QDateTime> FRefused;
    QString FInfoGroups;
    bool FEverShown = false;
    TSIImageList FGroupImages{16, 16};
    QWidget* FContainer = nullptr;
    Zarvik::TWebLink* FHistogramLink = nullptr;
    QLabel* FHistogram = nullptr;
    Zarvik::TRating* FRating = nullptr;
    QDateEdit* FDate = nullptr;
    QCheckBox* FDateCheck = nullptr;
    QTimeEdit* FTime = nullptr;
    QCheckBox* FTimeCheck = nullptr;
    Zarvik::TWebLinkList* FGroups = nullptr;
    QLabel* FKeyWordsLabel = nullptr;
    QPlainTextEdit* FKeyWords = nullptr;
    QLabel* FCommentsLabel = nullptr;
    QPlainTextEdit* FComments = nullptr;
    QPushButton* FSave = nullptr;
    QPointer<Zarvik::TWebLink> FMenuLink; // the group link the menu was opened for
};
