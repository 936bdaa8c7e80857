#pragma once
// The dialog that edits a small ordered list of objects through the list's editor: one row per
// object (a link and a grey info label), rows reordered by dragging, a row opened into the editor
// panel, applied, cancelled or removed, rows added by the editor's action links (at most 20 rows).
// Every move is animated over 500 ms with a circular ease-out, read from an injectable clock.
// Made anew for every call through the registry; GUI thread only. The geometry rules are pure.

#include "uDBForm.h"
#include "uLinkEditorTypes.h"
#include "uWindowInterfaces.h"

#include <QPoint>
#include <QPointer>

#include <functional>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
namespace Zarvik {
class TWebLink;
}

// Rows the dialog takes before the action links go disabled.
constexpr int LinkListMaxRows = 20;
constexpr int LinkListAnimationMs = 500;
// A click on a row still opens it after the mouse moved this far.
constexpr int LinkListClickSlop = 3;

// sqrt(1 - (1 - p)^2) for p clamped to 0..1.
double CircularEaseOut(double p);
// The top of row `row` (from 0).
int LinkRowTop(int row, int rowHeight);
// Rows, the save button's and the remove link's heights.
int LinkListContentHeight(int rows, int rowHeight, int saveHeight, int removeHeight);
// Where a held row shows for the wanted top: at most 8 pixels past the first or last row, reached
// after 100 pixels of pull.
int RubberBandTop(int wantedTop, int rows, int rowHeight);
// The first other row whose band holds the held row's top; -1 when none.
int LinkOrderSwapRow(int heldTop, int heldRow, int rows, int rowHeight);
// The animated value at the time; p from the remaining time of 500 ms.
int AnimatedValue(int start, int target, qint64 nowMs, qint64 endMs);

// Milliseconds of a monotonic clock; tests put in their own. Empty restores the real one.
using TAnimationClock = std::function<qint64()>;
TAnimationClock SetLinkListAnimationClock(TAnimationClock clock);
qint64 LinkListAnimationNow();

// Kinds of an animation.
enum TAnimationKind { akVertical = 0, akHorizontal = 1 };

// One running animation: of a control, or of the dialog's client size (Control == the dialog).
struct TAnimationInfo {
    QPointer<QWidget> Control;
    int TargetValue = 0;
    int StartValue = 0;
    qint64 EndTime = 0;
    TAnimationKind Kind = akVertical;
    bool FreeControl = false;
};

class TFormLinkItemSelector : public TDBForm, public ILinkItemSelectForm, public IFormLinkItemEditorData {
    Q_OBJECT
public:
    // Object names the tests share.
    static inline const QString TopPanelName = QStringLiteral("PnTop");
    static inline const QString MainPanelName = QStringLiteral("PnMain");
    static inline const QString EditorPanelName = QStringLiteral("PnEditorPanel");
    static inline const QString SaveName = QStringLiteral("BtnSave");
    static inline const QString CloseName = QStringLiteral("BtnClose");
    static inline const QString ApplyName = QStringLiteral("WlApplyChanges");
    static inline const QString CancelName = QStringLiteral("WlCancelChanges");
    static inline const QString RemoveName = QStringLiteral("WlRemove");

    TFormLinkItemSelector();
    ~TFormLinkItemSelector() override;
    QString GetFormID() const override { return QStringLiteral("LinkListEditor"); }

    bool Execute(int listWidth, const QString& title, std::shared_ptr<ILinkEditor> editor,
                 TDataObjectList& data) override;
    TDataObjectList& GetDataList() override;

    void ApplyChanges() override;
    TDataObject* GetEditingData() override { return FEditingCopy.get(); }
    QWidget* GetEditorPanel() override;
    QWidget* GetTopPanel() override;

    // For tests and owners: the rows, the actions, the state.
    int RowCount() const { return int(FLinks.size()); }
    Zarvik::TWebLink* RowLink(int row) const;
    QLabel* RowLabel(int row) const;
    const std::vector<Zarvik::TWebLink*>& ActionLinks() const { return FActionLinks; }
    bool IsEditing() const { return FEditing; }
    int EditedRow() const { return FEditedRow; }
    int RowHeight() const { return FRowHeight; }
    int AnimationCount() const { return int(FAnimations.size()); }
    // One step of the animation timer (the tests drive it with their clock).
    void AnimationStep();
    // Completes every running animation now.
    void FinishAnimations();
    void RedrawArrivedLinks(const std::vector<QPointer<QWidget>>& controls);

    void InterfaceDestroyed() override;

protected:
    void FormCreate() override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TWidgets;
    int HeaderHeight() const;
    int ContentHeight() const;
    void LoadActionsList();
    void AddRow(TDataObject* data);
    void AddActionClick(int index);
    void LayoutList();
    void OpenRow(int row);
    // False when the editor refused the edit, which stays open.
    bool ApplyEdit();
    void CancelEdit();
    void RemoveRow();
    void SaveClick();
    void MouseDown(Zarvik::TWebLink* link, const QPoint& globalPos);
    void MouseMove(const QPoint& globalPos);
    void EndDrag();
    void MouseUpOnRow(Zarvik::TWebLink* link, const QPoint& globalPos);
    void CheckLinksOrder();
    void SortControls();
    // Animates the control's top (akVertical) or left; for the dialog its client height (the header
    // added) or width.
    void Animate(QWidget* control, int value, TAnimationKind kind, bool freeControl = false);
    void SetValue(QWidget* control, TAnimationKind kind, int value);
    int CurrentValue(QWidget* control, TAnimationKind kind) const;
    void PlaceButtons();

    std::unique_ptr<TWidgets> W;
    int FRowHeight = 0;
    std::vector<Zarvik::TWebLink*> FLinks;
    std::vector<QLabel*> FInfoLabels;
    TDataObjectList* FData = nullptr;
    std::unique_ptr<TDataObject> FEditingCopy;
    std::shared_ptr<ILinkEditor> FEditor;
    QStringList FActionNames;
    std::vector<Zarvik::TWebLink*> FActionLinks;
    int FListWidth = 0;
    std::vector<TAnimationInfo> FAnimations;
    Zarvik::TWebLink* FDragLink = nullptr;
    QLabel* FDragLabel = nullptr;
    QPoint FDragStartPoint;
    QPoint FStartLinkPos;
    QPoint FStartLabelPos;
    bool FEditing = false;
    bool FMoved = false;
    int FEditedRow = -1;
    bool FFilterInstalled = false;
};

// Start-up: the dialog under ILinkItemSelectForm.
void RegisterLinkItemSelectForm(TFormInterfaces& registry);
