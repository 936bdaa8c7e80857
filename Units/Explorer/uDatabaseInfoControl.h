#pragma once
// The panel at the right end of the explorer's tool bar that shows the current collection: its
// icon, its title as a link, the number of images, a spinning sign while the watched folders are
// synchronised and a drop-down arrow. It follows every change of the collection (the count, and the
// picture last added while a synchronisation runs) and a one-second status timer. GUI thread only;
// the image count is asked on a task thread, and again after every change of the records. The
// layout rules below are pure.

#include "uCollectionEvents.h"
#include "uDBClasses.h"

#include <QFrame>
#include <QImage>
#include <QRect>
#include <QSize>

#include <memory>

class IThreadStateOwner;
class QMenu;
class QTimer;

// What the layout takes: the panel's height, the natural sizes of the link, the sign and the count
// label, and the two switches.
struct TInfoControlSizes {
    int PanelHeight = 0;
    QSize Link;
    QSize Sign{16, 16};
    QSize Label;
    bool SmallMode = false; // "Options" \ "UseSmallToolBarButtons"
    bool ShowSign = false;  // the count is not loaded yet, or the synchronisation works
};

struct TInfoControlLayout {
    QRect Icon;
    QRect Sign;
    QRect Link;
    QRect Label;
    QRect Separator;
    QRect Arrow;
    bool SignVisible = false;
    bool LabelVisible = false;
    int Width = 0;
};

// Small mode: one row (icon, sign, title); normal mode: the title above the sign and the count.
TInfoControlLayout InfoControlLayout(const TInfoControlSizes& sizes);
// Whether a count change to `count` changes its number of digits (then the panel lays out again).
bool CountChangesWidth(int count);
// The location of the collection icon: the descriptor's Icon, else the program's own icon.
QString CollectionIconLocation(const QString& icon);

class TDatabaseInfoControl : public QFrame {
    Q_OBJECT
public:
    // Object names the tests share.
    static inline const QString IconName = QStringLiteral("ImDBIcon");
    static inline const QString TitleName = QStringLiteral("LnkDBTitle");
    static inline const QString SignName = QStringLiteral("LsUpdating");
    static inline const QString LabelName = QStringLiteral("LbCount");
    static inline const QString ArrowName = QStringLiteral("ImArrow");
    static inline const QString TimerName = QStringLiteral("TmrStatus");
    static constexpr int StatusIntervalMs = 1000;
    // From the last change of the records to the new count.
    static constexpr int RecountDelayMs = 300;

    // owner: the window the control serves; its count tasks work for it.
    TDatabaseInfoControl(QWidget* parent, IThreadStateOwner* owner);
    ~TDatabaseInfoControl() override;

    // Takes a copy of the descriptor, asks for the count again and lays the panel out.
    void LoadControl(const TDatabaseInfo& info);
    void Relayout();
    // Starts the count of the current collection's active records on a task thread.
    void LoadImagesCount();
    // GUI thread: the count arrived; the first lays the panel out, a later one only shows itself.
    void CountLoaded(int count);
    // The count is asked again shortly (changes coming in a burst are counted once).
    void ScheduleRecount();
    void UpdateCount();
    void SetCollectionIcon();
    void EditCollection();
    // Every change of the collection.
    void CollectionChanged(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    // The status timer's step.
    void StatusTimerTimer();
    // The icon image and title link menu, its "Rescan" entry set for the present synchronisation.
    QMenu* PopupMenu();
    void PreparePopupMenu();

    const TDatabaseInfo* Info() const { return FInfo.get(); }
    int ImagesCount() const { return FCount; }
    bool IsCountLoaded() const { return FCountLoaded; }
    bool IsUpdating() const { return FUpdating; }
    bool IsAddedImageShown() const { return FAddedImageShown; }
    const QImage& CollectionIcon() const { return FCollectionIcon; }
    // What the icon image shows now.
    QImage ShownIcon() const;
    int RelayoutCount() const { return FRelayoutCount; }

signals:
    // The drop-down arrow was clicked: the explorer shows its collection list here.
    void OnClick(QObject* sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TWidgets;
    void CreateChildren();
    void IconClick();
    void NavigateToCollectionFile();
    void Rescan();
    void ShowIcon(const QImage& image);
    QString CountText() const;
    bool SmallMode() const;

    IThreadStateOwner* FOwner;
    std::unique_ptr<TWidgets> W;
    std::unique_ptr<TDatabaseInfo> FInfo;
    int FCount = 0;
    quint64 FCountRequest = 0;
    bool FCountLoaded = false;
    bool FUpdating = true;
    QString FLastAddedPath;
    bool FAddedImageShown = false;
    QImage FCollectionIcon;
    int FRelayoutCount = 0;
};
