#pragma once
// The properties window's part for several items at once (mode several): loading them by IDs or as
// given items, showing what they share and marking what differs (the comment read-only until "Set
// comment", the rating faded, the include box grayed, the date and time unticked), the comment and
// rating menus, and the window's reactions to collection changes while it shows them. GUI thread only.

#include "UnitLinksSupport.h"
#include "uCollectionEvents.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class IDBContext;
class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class TDBForm;
class TMediaItem;
class TMediaItemCollection;
namespace Zarvik {
class TDBLoading;
class TRating;
} // namespace Zarvik

// Object names of the part's menus and commands, shared with the tests.
namespace PropertiesSeveralNames {
inline const QString ImgReloadInfo = QStringLiteral("ImgReloadInfo");
inline const QString PmComment = QStringLiteral("PmComment");
inline const QString SetComent1 = QStringLiteral("SetComent1");
inline const QString Comentnotsets1 = QStringLiteral("Comentnotsets1");
inline const QString PmRatingNotAvaliable = QStringLiteral("PmRatingNotAvaliable");
inline const QString Ratingnotsets1 = QStringLiteral("Ratingnotsets1");
} // namespace PropertiesSeveralNames

// The window's controls the part shows and edits; the window owns them.
struct TSeveralItemsControls {
    QLabel* ImMain = nullptr;
    QLabel* ImgReloadInfo = nullptr;
    QPlainTextEdit* CommentMemo = nullptr;
    QTabWidget* PcMain = nullptr;
    QLineEdit* LabelName = nullptr;
    QLineEdit* LabelPath = nullptr;
    QLineEdit* SizeLabel = nullptr;
    QLineEdit* WidthMemo = nullptr;
    QLineEdit* HeightMemo = nullptr;
    QLineEdit* IDLabel = nullptr;
    Zarvik::TRating* RatingEdit = nullptr;
    QDateEdit* DateEdit = nullptr;
    QCheckBox* DateCheck = nullptr;
    QTimeEdit* TimeEdit = nullptr;
    QCheckBox* TimeCheck = nullptr;
    QLabel* LbColors = nullptr;
    QLabel* LbViewCount = nullptr;
    QPlainTextEdit* KeyWordsMemo = nullptr;
    QCheckBox* CbInclude = nullptr;
    QPushButton* BtnFind = nullptr;
    Zarvik::TDBLoading* ImageLoadingFile = nullptr;
    QAction* DBItem1 = nullptr;
};

// What the part asks of its window.
class IPropertiesSeveralItemsHost {
public:
    virtual ~IPropertiesSeveralItemsHost() = default;
    // For captions, translations and message boxes.
    virtual TDBForm& HostForm() = 0;
    virtual std::shared_ptr<IDBContext> HostContext() = 0;
    virtual bool HostBusy() const = 0;
    // Edits the user made and has not saved yet.
    virtual bool HostUnsavedChanges() const = 0;
    // The window shows several items now.
    virtual bool HostSeveral() const = 0;
    // The window's items: the part replaces them on a load.
    virtual TMediaItemCollection& HostItems() = 0;
    // One item: the window's own load of a record or a file.
    virtual void ExecuteSingle(const TMediaItem& item) = 0;
    // Mode several, histogram reset, captions plain, EXIF and Histogram pages hidden, subscribed to
    // every record's changes, change tracking off.
    virtual void BeginSeveralLoad() = 0;
    virtual void SetSharedValues(const QString& groups, const TLinksInfo& links) = 0;
    virtual void SetSeveralPicture(const QImage& picture) = 0;
    // Shown, a new state GUID, the editing controls enabled, change tracking on.
    virtual void EndSeveralLoad() = 0;
    virtual void SetTracking(bool on) = 0;
    // Runs the change tests (bold captions, Save).
    virtual void TrackChanges() = 0;
};

// The statements that read the records of the IDs: one per block of at most 1000 IDs, in order.
QStringList SeveralItemsQueries(const QList<qint32>& ids);

class TPropertiesSeveralItems : public QObject {
    Q_OBJECT
public:
    TPropertiesSeveralItems(IPropertiesSeveralItemsHost& host, const TSeveralItemsControls& controls);
    ~TPropertiesSeveralItems() override;

    // Blocking on the collection: the records of the IDs, shown together. A failing read says so and
    // shows nothing.
    void ExecuteIDs(const QList<qint32>& ids);
    // The items (copied), shown together; one item goes to the window's own load; none says so.
    void ExecuteItems(const TMediaItemCollection& items, const QImage& picture);
    // A collection change while the window shows several items.
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);

    // The comment and rating commands, public for the tests.
    void PmCommentPopup();
    void CommentMemoDblClick();
    void Comentnotsets1Click();
    void PasteClick();
    void PmRatingNotAvaliablePopup();
    void Ratingnotsets1Click();
    // A press on the rating (every mode) ends its faded state.
    void RatingEditMouseDown();
    // The 100 x 100 picture of several items without a picture of their own.
    static QImage ManyFilesPicture();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadLanguage();
    // The changes that came since the last show, taken into the items and shown, unless the user
    // started editing meanwhile.
    void ShowChangedItems();
    // The records deleted since: named to the user, and left out of the window unless the user
    // is editing it.
    void TellDeletedItems();

    IPropertiesSeveralItemsHost& FHost;
    TSeveralItemsControls C;
    QWidget* FCommentViewport = nullptr;
    QMenu* PmComment = nullptr;
    QAction* SetComent1 = nullptr;
    QAction* Comentnotsets1 = nullptr;
    QAction* SelectAll1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy2 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Undo1 = nullptr;
    QMenu* PmRatingNotAvaliable = nullptr;
    QAction* Ratingnotsets1 = nullptr;
    QImage FPicture;
    struct TChange {
        int ID;
        TChangedFields Params;
        TEventValues Value;
    };
    QList<TChange> FChanges;
    QList<qint32> FDeleted;
};
