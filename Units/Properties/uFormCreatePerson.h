#pragma once
// The person dialog: creates a person from a face found on a picture and maps the face to it, or
// edits an existing person. While the name is typed a background check compares it with the persons
// of the collection, shows the outcome under the name box, enables OK when the name may be used and
// offers up to five similar persons in a pop-up, one of which can be taken instead. In create mode a
// background extractor narrows the picture down to head and shoulders. Reached through uPersonEditor
// (CreatePerson, EditPerson), which the properties unit installs at start-up. GUI thread only.

#include "uCollectionEvents.h"
#include "uThreadForm.h"

#include <QImage>
#include <QPointer>
#include <QStringList>

#include <memory>

class IDBContext;
class IGroupsRepository;
class IPeopleRepository;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class TFaceDetectionResultItem;
class TFormPersonSuggest;
class TMediaItem;
class TPerson;
class TSIImageList;
namespace Zarvik {
class TLoadingSign;
class TPathItemCollection;
class TWatermarkedEdit;
class TWatermarkedMemo;
class TWebLink;
class TWebLinkList;
} // namespace Zarvik

// The status under the name box after a check. Pure.
enum class TNameStatusIcon { Ok, Invalid, Warning };
struct TNameCheckStatus {
    TNameStatusIcon Icon = TNameStatusIcon::Warning;
    QString Text;  // untranslated; "{0}" is Count
    int Count = 0; // persons found
    bool OkEnabled = false;
};
inline const QString NameRequiredText = QStringLiteral("Person name is required!");
// The persons found for the typed name, the closest first.
TNameCheckStatus NameCheckStatus(const QString& typedName, const QStringList& foundNames);
// "%" + the name with LIKE's special characters escaped + "%"; use with LikeEscapeClause.
QString NameCheckPattern(const QString& name);
// Blocking, any thread: at most five persons whose names hold the name (letters of any case), an
// equal name (ignoring case) first, then by name; in edit mode never the person named currentName.
// Each has its 16-pixel picture. Failures raise.
void FindSimilarPersons(IDBContext& context, const QString& name, bool editMode, const QString& currentName,
                        Zarvik::TPathItemCollection& persons);
// The first rectangle the face covers more than 80% of, in picture coordinates; null when none.
QRect HeadAndShouldersRect(const std::vector<QRect>& found, const QRect& face);

class TFormCreatePerson : public TThreadForm {
    Q_OBJECT
public:
    TFormCreatePerson();
    ~TFormCreatePerson() override;
    QString GetFormID() const override { return QStringLiteral("EditPerson"); }

    // Blocking: the dialog in create mode for the face; `person` receives the person created or
    // chosen (the caller's), or stays empty. faceItem (the face in picture coordinates) receives the
    // person area; faceInPicture is the same face in the coordinates of `picture`.
    static void CreatePerson(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                             const TFaceDetectionResultItem* faceInPicture, const QImage& picture,
                             std::unique_ptr<TPerson>& person);
    // Blocking: true when the person was saved; false when there is none of that ID (nothing shown) or
    // the user cancelled. A given picture replaces the stored one on OK.
    static bool EditPerson(qint32 personID, const QImage* picture);

    // The steps the static calls run; tests drive the dialog through them.
    void ExecuteCreate(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                       const TFaceDetectionResultItem* faceInPicture, const QImage& picture);
    bool PrepareEdit(qint32 personID, const QImage* picture);
    bool ExecuteEdit(qint32 personID, const QImage* picture);
    // Takes the person over from the dialog (null when none was created or chosen).
    std::unique_ptr<TPerson> TakePerson();

    void ShowNameCheckResult(Zarvik::TPathItemCollection& persons);
    void SelectSuggestedPerson(qint32 personID);
    // GUI thread, from the extractor: the rectangles it found on the picture, in its coordinates.
    void UpdateFromExtractor(const std::vector<QRect>& found);

    Zarvik::TWatermarkedEdit* WedName() const { return FWedName; }
    Zarvik::TWebLink* WlPersonNameStatus() const { return FWlPersonNameStatus; }
    Zarvik::TLoadingSign* LsNameCheck() const { return FLsNameCheck; }
    Zarvik::TLoadingSign* LsExtracting() const { return FLsExtracting; }
    QPushButton* BtnOk() const { return FBtnOk; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QTimer* TmrCkeckName() const { return FTmrCkeckName; }
    TFormPersonSuggest* Suggestions() const { return FSuggest; }
    Zarvik::TWebLinkList* WllGroups() const { return FWllGroups; }
    QMenu* PmImageOptions() const { return FPmImageOptions; }
    const QImage& Picture() const { return FPicture; }
    TNameStatusIcon StatusIcon() const { return FStatusIcon; }
    bool IsEditMode() const { return FIsEditMode; }
    // Whether a name check is running.
    bool IsChecking() const;
    void CheckName();

protected:
    void FormCreate() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void NameChanged();
    void ShowStatus(TNameStatusIcon icon, const QString& text);
    void Reallign();
    void RecreateDisplayImage();
    void SetPicture(const QImage& picture);
    // Ticked, the birthday is the field's date; unticked it is unknown and the field blank.
    void SetBirthDayKnown(bool known);
    void EnableControls(bool enabled);
    void Ok();
    void AssignPersonToFace();
    void AddPersonToImage();
    void ReloadRelatedGroups();
    void EditRelatedGroups(bool canNew);
    void LoadOtherImage();
    // The picture menu's editor commands: the picture of the file another window shows, edited and
    // fitted to the stored size; the picture itself edited. Modal; nothing changes when cancelled.
    void UseCurrentImage();
    void EditImage();
    QPoint SuggestionsPoint() const;
    void HideSuggestions();
    void ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params, const TEventValues& value);
    void PaintPhoto();

    std::shared_ptr<IDBContext> FContext;
    std::shared_ptr<IGroupsRepository> FGroups;
    std::shared_ptr<IPeopleRepository> FPeople;
    QImage FPicture;
    QImage FCutOut; // create mode: the picture given, around the face
    QImage FDisplayImage;
    TFaceDetectionResultItem* FFaceItem = nullptr;
    QRect FFaceInPicture;
    std::unique_ptr<TPerson> FPerson;
    std::unique_ptr<TMediaItem> FMediaItem;
    QString FRelatedGroups;
    QString FOriginalName;
    bool FImageChanged = false;
    bool FIsEditMode = false;
    bool FSaved = false;
    bool FWaitingForImage = false;
    int FCheckCount = 0;
    TNameStatusIcon FStatusIcon = TNameStatusIcon::Warning;
    TFormPersonSuggest* FSuggest = nullptr;
    std::unique_ptr<TSIImageList> FGroupImages;

    QWidget* FPbPhoto = nullptr;
    QMenu* FPmImageOptions = nullptr;
    Zarvik::TWebLink* FWlEditImage = nullptr;
    QLabel* FLbName = nullptr;
    Zarvik::TWatermarkedEdit* FWedName = nullptr;
    Zarvik::TLoadingSign* FLsNameCheck = nullptr;
    Zarvik::TWebLink* FWlPersonNameStatus = nullptr;
    QLabel* FLbBirthDate = nullptr;
    QCheckBox* FCbBirthDay = nullptr;
    QDateEdit* FDtpBirthDay = nullptr;
    QLabel* FLbGroups = nullptr;
    Zarvik::TWebLinkList* FWllGroups = nullptr;
    QLabel* FLbComments = nullptr;
    Zarvik::TWatermarkedMemo* FWmComments = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnOk = nullptr;
    Zarvik::TLoadingSign* FLsAdding = nullptr;
    Zarvik::TLoadingSign* FLsExtracting = nullptr;
    QTimer* FTmrCkeckName = nullptr;
    QImage FImOK;
    QImage FImInvalid;
    QImage FImWarning;
};
