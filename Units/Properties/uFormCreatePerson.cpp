/*
 * Creates or edits a person in one dialog. Typing a name starts a timer, the timer starts a check
 * thread, and the check's result sets the status line, the suggestions and the Ok button. In
 * create mode, Ok or a chosen suggestion leads to AssignPersonToFace, which ties the person to the
 * photo; a photo without an ID is first added to the collection, and the dialog waits for the
 * database event that brings its ID. Edit mode updates the person and announces the change. A
 * second thread may meanwhile narrow a new person's picture to head and shoulders.
 */
#include "uFormCreatePerson.h"

#include "uRelatedGroupsList.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.WebLinkList.h"
#include "Zarvik.PathProviders.h"
#include "u2DUtils.h"
#include "uBitmap.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uControlHelpers.h"
#include "uCurrentImagePicture.h"
#include "uDBContext.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDBQueryParams.h"
#include "uDateTime.h"
#include "uDateTimeSections.h"
#include "uExplorerPersonsProvider.h"
#include "uFaceDetection.h"
#include "uFaceDetectionThread.h"
#include "uFormInterfaces.h"
#include "uFormPersonSuggest.h"
#include "uGroups.h"
#include "uGroupsRepository.h"
#include "uImageEditorManager.h"
#include "uImageListUtils.h"
#include "uJPEGImage.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uPictureSelect.h"
#include "uProgramStatistics.h"
#include "uSQLiteFunctions.h"
#include "uSqlCommands.h"
#include "uSqlParameters.h"
#include "uThreadEx.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

using namespace Zarvik;

namespace {

constexpr int ClientWidth = 554;
constexpr int ClientHeight = 322;
constexpr int MinWidth = 570;
constexpr int MinHeight = 360;
constexpr int PhotoWidth = 254;
constexpr int PhotoHeight = 284;
constexpr int Margin = 8;
constexpr int Gap = 6;
constexpr int CheckDelayMs = 500;
// Bounds of the picture saved with a person, also passed on when the user picks another picture or
// the current image.
constexpr int StoredWidth = 250;
constexpr int StoredHeight = 300;
constexpr int SuggestionLimit = 5;
constexpr int SuggestionIconSize = 16;
constexpr int SameHeadPercent = 80;
const QString HeadAndShouldersCascade = QStringLiteral("haarcascade_head_and_shoulders.xml");
// opencv-data has no head-and-shoulders cascade; its upper-body one finds the same region.
const QString UpperBodyCascade = QStringLiteral("haarcascade_upperbody.xml");
const QString ObjectsTable = QStringLiteral("Objects");
// A subquery takes the place of the table, so that NameCheck can be sorted by like a stored
// column. It is true for names equal to the typed one apart from letter case; %1 becomes the table
// name.
const QString NameCheckTable =
    QStringLiteral("(SELECT *, (UCase(ObjectName) = UCase(:ObjectNameCheck)) AS NameCheck FROM %1)");
const QString NameLikeCondition = QStringLiteral("[ObjectName] LIKE :ObjectNamePattern") + LikeEscapeClause;
const QString NotCurrentCondition = QStringLiteral("[ObjectName] <> :CurrentObjectName");
const QString PersonsPathPrefixText = QStringLiteral("Persons\\");

QImage IconImage(int index) {
    return Icons().GetIconByIndex(index);
}

// Checks a typed name on a thread of its own; the list reaches the dialog while its state stands.
class TCheckNameThread : public TThreadEx {
public:
    // The thread gets its own copies of the names and shares the context, so it reads no widget
    // while it runs. It carries the dialog's state as of now, which is why CheckName renews that
    // state before it makes the thread.
    TCheckNameThread(TFormCreatePerson* owner, bool editMode, QString name, QString currentName,
                     std::shared_ptr<IDBContext> context)
        : TThreadEx(owner, owner->GetStateID()), FOwner(owner), FEditMode(editMode), FName(std::move(name)),
          FCurrentName(std::move(currentName)), FContext(std::move(context)) {}
    QString GetThreadID() const override { return QStringLiteral("TCheckNameThread"); }

protected:
    void Execute() override {
        try {
            FindSimilarPersons(*FContext, FName, FEditMode, FCurrentName, FPersons);
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        SynchronizeEx([this] { FOwner->ShowNameCheckResult(FPersons); });
    }

private:
    // A plain pointer: after the constructor it is used only inside SynchronizeEx.
    TFormCreatePerson* FOwner;
    bool FEditMode;
    QString FName;
    QString FCurrentName;
    std::shared_ptr<IDBContext> FContext;
    TPathItemCollection FPersons;
};

// Narrows the picture down to head and shoulders (create mode); delivers to a living dialog.
class TPersonExtractor : public TDBThread {
public:
    TPersonExtractor(TFormCreatePerson* owner, QImage picture)
        : TDBThread(owner), FOwner(owner), FPicture(std::move(picture)) {}
    QString GetThreadID() const override { return QStringLiteral("TPersonExtractor"); }

protected:
    // Detects on a reduced copy and scales the results back to the full picture. Both corners are
    // scaled, and the size is their difference. With a copy of half size, a find at (50, 40) of 30
    // x 20 has the corners (50, 40) and (80, 60), which become (100, 80) and (160, 120), so 60 x
    // 40. A failed detection delivers an empty list, which still ends the loading sign.
    void Execute() override {
        std::vector<QRect> found;
        try {
            QImage reduced = FPicture;
            ReduceForFaceDetection(reduced, FaceDetectionPixelLimit());
            TFaceDetectionResult result;
            TFaceDetectionManager& manager = FaceDetectionManager();
            // The path is made by plain concatenation, so the directory has to end in a separator.
            const QString cascade = QFileInfo::exists(manager.CascadesDirectory() + HeadAndShouldersCascade)
                                        ? HeadAndShouldersCascade
                                        : UpperBodyCascade;
            manager.FacesDetection(reduced, 0, result, cascade);
            for (int i = 0; i < result.GetCount(); ++i) {
                const TFaceDetectionResultItem& face = result[i];
                const QPoint topLeft =
                    ScalePointFromBitmap({face.X, face.Y}, reduced.size(), FPicture.size());
                const QPoint bottomRight = ScalePointFromBitmap({face.X + face.Width, face.Y + face.Height},
                                                                reduced.size(), FPicture.size());
                found.push_back(
                    QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y())));
            }
        } catch (const std::exception& e) {
            EventLogException(e);
            found.clear();
        }
        SynchronizeEx([this, &found] { FOwner->UpdateFromExtractor(found); });
    }

private:
    TFormCreatePerson* FOwner;
    QImage FPicture;
};

// Adds width and height to the origin, because QRect::right() and bottom() name the last pixel
// inside: 20 pixels from x = 10 must end at 30, not at 29.
TRect ToRect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

} // namespace

// --- pure rules ---

TNameCheckStatus NameCheckStatus(const QString& typedName, const QStringList& foundNames) {
    // Relies on the order of FindSimilarPersons, which puts an equal name first, so comparing the
    // first name is enough. For a typed "anna", a found "anna" is invalid and blocks Ok, "Anna"
    // shows as invalid but leaves Ok on, and "Annabel" gives a warning with Ok on.
    TNameCheckStatus status;
    status.Count = static_cast<int>(foundNames.size());
    if (foundNames.isEmpty()) {
        status.Icon = TNameStatusIcon::Ok;
        status.Text = QStringLiteral("Person name is unique!");
        status.OkEnabled = true;
        return status;
    }
    const QString& first = foundNames.first();
    if (first.compare(typedName, Qt::CaseInsensitive) == 0) {
        status.Icon = TNameStatusIcon::Invalid;
        status.Text = QStringLiteral("Person name already in use!");
    } else {
        status.Icon = TNameStatusIcon::Warning;
        status.Text = QStringLiteral("{0} person(s) are found with similar name!");
    }
    // A name differing only in letter case may still be taken.
    status.OkEnabled = first != typedName;
    return status;
}

QString NameCheckPattern(const QString& name) {
    // Escaping lets a typed % or _ stand for itself; it works together with the escape clause in
    // NameLikeCondition. "ann" becomes "%ann%" and so also finds "Joanna".
    return u'%' + EscapeLikePattern(name) + u'%';
}

void FindSimilarPersons(IDBContext& context, const QString& name, bool editMode, const QString& currentName,
                        TPathItemCollection& persons) {
    // The typed text reaches the statement only as bound values; the SQL itself is put together
    // from constants.
    const std::unique_ptr<TSelectCommand> command =
        context.NewSelectCommand(NameCheckTable.arg(ObjectsTable));
    command->AddValue(std::make_unique<TAllParameter>());
    command->AddBinding(std::make_unique<TStringParameter>(QStringLiteral("ObjectNameCheck"), name));
    command->AddCondition(std::make_unique<TCustomConditionParameter>(NameLikeCondition));
    command->AddBinding(
        std::make_unique<TStringParameter>(QStringLiteral("ObjectNamePattern"), NameCheckPattern(name)));
    // Without this condition the person being edited would turn up as a match for their own name.
    if (editMode) {
        command->AddCondition(std::make_unique<TCustomConditionParameter>(NotCurrentCondition));
        command->AddBinding(
            std::make_unique<TStringParameter>(QStringLiteral("CurrentObjectName"), currentName));
    }
    // SQLite's true is 1: descending puts an equal name first.
    command->OrderByDesc(QStringLiteral("NameCheck"));
    // Names sort as the user reads them: letter case does not count.
    command->OrderBy(QStringLiteral("[ObjectName] COLLATE ") + QLatin1String(CollationUnicodeNoCase));
    // The limit applies to the sorted rows, so an equal name, if there is one, is among the five.
    command->TopRecords = SuggestionLimit;
    command->Execute();
    TDataSet& data = command->DataSet();
    while (!data.Eof()) {
        TPerson person;
        person.LoadFromDataSet(data);
        auto item = std::make_unique<TPersonItem>(PersonsPathPrefixText + person.Name, PATH_LOAD_NO_IMAGE, 0);
        item->ReadFromPerson(person, 0, SuggestionIconSize);
        persons.Add(std::move(item));
        data.Next();
    }
}

QRect HeadAndShouldersRect(const std::vector<QRect>& found, const QRect& face) {
    // The first rectangle over the limit wins, in the order of detection, even if a later one fits
    // better. Exactly 80 is not enough. The null rectangle tells the caller to keep the picture it
    // has.
    for (const QRect& rect : found)
        if (RectIntersectWithRectPercent(ToRect(rect), ToRect(face)) > SameHeadPercent)
            return rect;
    return QRect();
}

// --- the dialog ---

TFormCreatePerson::TFormCreatePerson() {
    SetPosition(TPosition::poScreenCenter);
}

TFormCreatePerson::~TFormCreatePerson() {
    // Ends the subscription made in FormCreate, whose handler points at this dialog.
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TFormCreatePerson::ChangedDBDataByID));
}

void TFormCreatePerson::FormCreate() {
    // Without a context both repositories stay null; PrepareEdit then returns false and Ok does
    // nothing.
    FContext = DBManagerInstance().DBContext();
    if (FContext) {
        FGroups = FContext->GroupsRepository();
        FPeople = FContext->PeopleRepository();
    }
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TFormCreatePerson::ChangedDBDataByID));

    FPbPhoto = new QWidget(this);
    FPbPhoto->setObjectName(QStringLiteral("PbPhoto"));
    FPbPhoto->setGeometry(Margin, Margin, PhotoWidth, PhotoHeight);
    // The photo is a plain widget without painting of its own: eventFilter catches its paint event
    // and calls PaintPhoto.
    FPbPhoto->installEventFilter(this);
    FPbPhoto->setContextMenuPolicy(Qt::CustomContextMenu);

    FPmImageOptions = new QMenu(this);
    FPmImageOptions->setObjectName(QStringLiteral("PmImageOptions"));
    QAction* loadOther = FPmImageOptions->addAction(QIcon(QPixmap::fromImage(IconImage(DB_IC_LOADFROMFILE))),
                                                    L(QStringLiteral("Load other image")));
    loadOther->setObjectName(QStringLiteral("MiLoadOtherImage"));
    connect(loadOther, &QAction::triggered, this, [this] { LoadOtherImage(); });
    // "Use current image" and "Edit image" need the image editor: hidden while none is installed.
    const bool hasEditor = ImageEditorManager() != nullptr;
    QAction* useCurrent = FPmImageOptions->addAction(QIcon(QPixmap::fromImage(IconImage(DB_IC_SLIDE_SHOW))),
                                                     L(QStringLiteral("Use current image")));
    useCurrent->setObjectName(QStringLiteral("MiUseCurrentImage"));
    useCurrent->setVisible(hasEditor);
    connect(useCurrent, &QAction::triggered, this, [this] { UseCurrentImage(); });
    QAction* editImage = FPmImageOptions->addAction(QIcon(QPixmap::fromImage(IconImage(DB_IC_IMEDITOR))),
                                                    L(QStringLiteral("Edit image")));
    editImage->setObjectName(QStringLiteral("MiEditImage"));
    editImage->setVisible(hasEditor);
    connect(editImage, &QAction::triggered, this, [this] { EditImage(); });
    connect(FPbPhoto, &QWidget::customContextMenuRequested, this, [this](const QPoint& point) {
        HideSuggestions();
        FPmImageOptions->popup(FPbPhoto->mapToGlobal(point));
    });

    FWlEditImage = new TWebLink(this);
    FWlEditImage->setObjectName(QStringLiteral("WlEditImage"));
    FWlEditImage->SetText(L(QStringLiteral("Change picture")));
    FWlEditImage->LoadFromResource(QStringLiteral("IMEDITOR"));
    connect(FWlEditImage, &TWebLink::OnClick, this, [this] {
        HideSuggestions();
        FPmImageOptions->popup(FWlEditImage->mapToGlobal(QPoint(0, FWlEditImage->height())));
    });

    FLbName = new QLabel(L(QStringLiteral("Name")) + u':', this);
    FLbName->setObjectName(QStringLiteral("LbName"));
    FWedName = new TWatermarkedEdit(this);
    FWedName->setObjectName(QStringLiteral("WedName"));
    FWedName->SetWatermarkText(L(QStringLiteral("Name of person")));
    FWedName->installEventFilter(this);
    // textEdited is sent for the user's typing but not for setText, so filling in the name in
    // PrepareEdit starts no check.
    connect(FWedName, &QLineEdit::textEdited, this, [this] { NameChanged(); });
    FLsNameCheck = new TLoadingSign(this);
    FLsNameCheck->setObjectName(QStringLiteral("LsNameCheck"));
    FLsNameCheck->setFixedSize(16, 16);
    FLsNameCheck->hide();
    FWlPersonNameStatus = new TWebLink(this);
    FWlPersonNameStatus->setObjectName(QStringLiteral("WlPersonNameStatus"));
    FWlPersonNameStatus->hide();
    connect(FWlPersonNameStatus, &TWebLink::OnClick, this, [this] { CheckName(); });

    FLbBirthDate = new QLabel(L(QStringLiteral("Birthday")) + u':', this);
    FLbBirthDate->setObjectName(QStringLiteral("LbBirthDate"));
    FCbBirthDay = new QCheckBox(this);
    FCbBirthDay->setObjectName(QStringLiteral("CbBirthDay"));
    FDtpBirthDay = new QDateEdit(this);
    FDtpBirthDay->setObjectName(QStringLiteral("DtpBirthDay"));
    FDtpBirthDay->setCalendarPopup(true);
    SelectSectionOnClick(*FDtpBirthDay);
    // Ticking the box starts the birthday from today.
    FDtpBirthDay->setDate(QDate::currentDate());
    // Must follow setDate, because it makes the field's present date the minimum, and the blank
    // text shows only at the minimum.
    SetBirthDayKnown(false);
    connect(FCbBirthDay, &QCheckBox::toggled, this, [this](bool known) { SetBirthDayKnown(known); });
    FLbGroups = new QLabel(L(QStringLiteral("Related groups")) + u':', this);
    FLbGroups->setObjectName(QStringLiteral("LbGroups"));
    FWllGroups = new TWebLinkList(this);
    FWllGroups->setObjectName(QStringLiteral("WllGroups"));
    FWllGroups->installEventFilter(this);
    FLbComments = new QLabel(L(QStringLiteral("Comment")) + u':', this);
    FLbComments->setObjectName(QStringLiteral("LbComments"));
    FWmComments = new TWatermarkedMemo(this);
    FWmComments->setObjectName(QStringLiteral("WmComments"));
    FWmComments->SetWatermarkText(L(QStringLiteral("Comment")));

    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    connect(FBtnCancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        close();
    });
    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnOk->setEnabled(false);
    connect(FBtnOk, &QPushButton::clicked, this, [this] { Ok(); });
    FLsAdding = new TLoadingSign(this);
    FLsAdding->setObjectName(QStringLiteral("LsAdding"));
    FLsAdding->setFixedSize(20, 20);
    FLsAdding->hide();
    FLsExtracting = new TLoadingSign(this);
    FLsExtracting->setObjectName(QStringLiteral("LsExtracting"));
    FLsExtracting->setFixedSize(20, 20);
    FLsExtracting->hide();

    // The application losing activation closes the pop-up.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive)
            HideSuggestions();
    });

    FTmrCkeckName = new QTimer(this);
    FTmrCkeckName->setSingleShot(true);
    FTmrCkeckName->setInterval(CheckDelayMs);
    connect(FTmrCkeckName, &QTimer::timeout, this, [this] { CheckName(); });

    FImOK = IconImage(DB_IC_DELETE_INFO);
    FImInvalid = IconImage(DB_IC_DELETE_FILE);
    FImWarning = IconImage(DB_IC_HELP);

    setMinimumSize(MinWidth, MinHeight);
    // Both minimums exceed the client sizes, so the dialog opens at 570 x 360.
    resize(std::max(ClientWidth, MinWidth), std::max(ClientHeight, MinHeight));
    FixFormPosition();
}

bool TFormCreatePerson::IsChecking() const {
    // Counts check threads that have not finished, including those whose result will be dropped
    // because a newer check has replaced them.
    return FCheckCount > 0;
}

std::unique_ptr<TPerson> TFormCreatePerson::TakePerson() {
    // Hands over ownership, so FPerson is null afterwards. In create mode it is also null if the
    // dialog closed before a person was created or chosen.
    return std::move(FPerson);
}

void TFormCreatePerson::ExecuteCreate(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                                      const TFaceDetectionResultItem* faceInPicture, const QImage& picture) {
    // Prepares the dialog without showing it; CreatePerson runs it afterwards. The media item is
    // copied, but faceItem remains the caller's and must outlive the dialog, since
    // AddPersonToImage writes the new link into it.
    FIsEditMode = false;
    FPicture = picture;
    FCutOut = picture;
    FFaceItem = faceItem;
    if (item)
        FMediaItem = item->Copy();
    if (!picture.isNull() && faceInPicture) {
        // The face is given in pixels of the passed picture and may reach over its edge. In a 200
        // x 200 picture, a face of 80 x 80 at (150, 150) is cut to 50 x 50. If nothing is left,
        // the whole picture stays.
        FFaceInPicture =
            QRect(faceInPicture->X, faceInPicture->Y, faceInPicture->Width, faceInPicture->Height);
        // The person's picture is the marked face; the cut-out around it is for finding head and
        // shoulders.
        if (const QRect zone = FFaceInPicture.intersected(picture.rect()); !zone.isEmpty())
            FPicture = picture.copy(zone);
        // The thread gets the whole picture, not the face. Its rectangles therefore refer to
        // FCutOut, and UpdateFromExtractor has to cut from that.
        auto extractor = CreateSuspendedThread<TPersonExtractor>(this, picture);
        FLsExtracting->show();
        FLsExtracting->SetActive(true);
        StartFreeOnTerminate(std::move(extractor));
    }
    RecreateDisplayImage();
    ReloadRelatedGroups();
    Reallign();
    setWindowTitle(L(QStringLiteral("Create new person")));
}

bool TFormCreatePerson::PrepareEdit(qint32 personID, const QImage* picture) {
    // Loads into a local person first, so an unknown ID returns false with the dialog unchanged.
    auto person = std::make_unique<TPerson>();
    if (!FPeople || !FPeople->FindPersonByIDInCache(personID, *person))
        return false;
    FPerson = std::move(person);
    FRelatedGroups = FPerson->RelatedGroups;
    FOriginalName = FPerson->Name;
    FWedName->setText(FPerson->Name);
    if (FPerson->BirthDate > 0) {
        // The box is ticked first because its signal lifts the minimum date. Until then the
        // minimum is the date set in FormCreate, which would hold back an earlier birthday.
        // BirthDate counts days from 30 December 1899 and its fraction is dropped: 25569 is 1
        // January 1970.
        FCbBirthDay->setChecked(true);
        FDtpBirthDay->setDate(QDate(1899, 12, 30).addDays(static_cast<qint64>(FPerson->BirthDate)));
    }
    FWmComments->setPlainText(FPerson->Comment);
    FIsEditMode = true;
    // A picture passed in takes precedence over the stored one and counts as changed, so that Ok
    // saves it.
    if (picture && !picture->isNull()) {
        FPicture = *picture;
        FImageChanged = true;
    } else if (FPerson->Image && !FPerson->Image->Empty()) {
        TJPEGImage jpeg(*FPerson->Image);
        AssignJpeg(FPicture, jpeg);
    }
    // The person's present name needs no check, so Ok is available at once.
    FBtnOk->setEnabled(true);
    RecreateDisplayImage();
    ReloadRelatedGroups();
    Reallign();
    setWindowTitle(LF(QStringLiteral("Edit person: {0}"), {FPerson->Name}));
    return true;
}

bool TFormCreatePerson::ExecuteEdit(qint32 personID, const QImage* picture) {
    if (!PrepareEdit(personID, picture))
        return false;
    ShowModal();
    return FSaved;
}

void TFormCreatePerson::CreatePerson(const TMediaItem* item, TFaceDetectionResultItem* faceItem,
                                     const TFaceDetectionResultItem* faceInPicture, const QImage& picture,
                                     std::unique_ptr<TPerson>& person) {
    // Cleared first, so the caller gets null when the user cancels without a person. The person is
    // moved out before the form is destroyed at the end of this method.
    person.reset();
    std::unique_ptr<TFormCreatePerson> form(CreateForm<TFormCreatePerson>());
    form->ExecuteCreate(item, faceItem, faceInPicture, picture);
    form->ShowModal();
    person = form->TakePerson();
}

bool TFormCreatePerson::EditPerson(qint32 personID, const QImage* picture) {
    std::unique_ptr<TFormCreatePerson> form(CreateForm<TFormCreatePerson>());
    return form->ExecuteEdit(personID, picture);
}

// --- name check ---

void TFormCreatePerson::NameChanged() {
    if (FIsEditMode && FWedName->text() == FOriginalName)
        return;
    // Starting a running timer restarts it, so the check begins 500 ms after the last keystroke.
    // Ok stays off until ShowNameCheckResult turns it on again.
    FTmrCkeckName->start();
    FBtnOk->setEnabled(false);
}

void TFormCreatePerson::CheckName() {
    // A click on the status line comes here directly; a timer still running would start a second
    // check of the same name.
    FTmrCkeckName->stop();
    // Retires the state that earlier checks carry, so their late results no longer reach the
    // dialog. This comes before the test for an empty name, because an emptied field must drop
    // them too.
    NewFormState();
    Reallign();
    const QString name = FWedName->text().trimmed();
    if (name.isEmpty()) {
        ShowStatus(TNameStatusIcon::Warning, L(NameRequiredText));
        if (FSuggest)
            FSuggest->CloseSuggestions();
        FBtnOk->setEnabled(false);
        return;
    }
    ++FCheckCount;
    auto thread = CreateSuspendedThread<TCheckNameThread>(this, FIsEditMode, name, FOriginalName, FContext);
    // A check that delivers nothing (its state replaced) still ends the count.
    connect(thread.get(), &QThread::finished, this, [this] { --FCheckCount; });
    thread->RegisterWithForm();
    StartFreeOnTerminate(std::move(thread));
    FLsNameCheck->show();
    FLsNameCheck->SetActive(true);
    FWlPersonNameStatus->SetIcon(QImage());
    // Makes room for the loading sign, which stands in the status line's usual place until the
    // result arrives.
    FWlPersonNameStatus->move(FLsNameCheck->x() + FLsNameCheck->width() + 3, FWlPersonNameStatus->y());
}

void TFormCreatePerson::ShowStatus(TNameStatusIcon icon, const QString& text) {
    FStatusIcon = icon;
    const QImage& image = icon == TNameStatusIcon::Ok        ? FImOK
                          : icon == TNameStatusIcon::Invalid ? FImInvalid
                                                             : FImWarning;
    FWlPersonNameStatus->SetIcon(image);
    FWlPersonNameStatus->SetText(text);
    FWlPersonNameStatus->show();
    // Needed after show(), because the layout reserves a row for the status only while it is
    // visible.
    Reallign();
}

void TFormCreatePerson::ShowNameCheckResult(TPathItemCollection& persons) {
    FLsNameCheck->SetActive(false);
    FLsNameCheck->hide();
    FWlPersonNameStatus->move(FLsNameCheck->pos());
    QStringList names;
    // Keeps the order of the query, as NameCheckStatus judges by the first name.
    for (int i = 0; i < persons.Count(); ++i)
        if (auto* person = dynamic_cast<TPersonItem*>(persons[i]))
            names.append(person->PersonName());
    const TNameCheckStatus status = NameCheckStatus(FWedName->text().trimmed(), names);
    ShowStatus(status.Icon, LF(status.Text, {QString::number(status.Count)}));
    // The pop-up is made at the first result and reused for later ones. Its callback passes on the
    // ID of the chosen person.
    if (!FSuggest) {
        FSuggest = CreateForm<TFormPersonSuggest>(this, [this](qint32 id) { SelectSuggestedPerson(id); });
    }
    FSuggest->resize(FWedName->width(), FSuggest->height());
    FSuggest->ShowSuggestions(SuggestionsPoint(), persons);
    FBtnOk->setEnabled(status.OkEnabled);
    Reallign();
}

QPoint TFormCreatePerson::SuggestionsPoint() const {
    return FWedName->mapToGlobal(QPoint(0, FWedName->height()));
}

void TFormCreatePerson::HideSuggestions() {
    if (FSuggest)
        FSuggest->CloseSuggestions();
}

void TFormCreatePerson::SelectSuggestedPerson(qint32 personID) {
    // In create mode the chosen person takes the place of the one being typed: nothing entered is
    // saved, and the face is tied to the existing person. In edit mode a further dialog opens for
    // the chosen person, and this one stays as it is.
    if (!FIsEditMode) {
        EnableControls(false);
        if (FPeople)
            FPerson = FPeople->GetPersonByID(personID, true);
        AssignPersonToFace();
        return;
    }
    TFormCreatePerson::EditPerson(personID, nullptr);
}

// --- saving ---

void TFormCreatePerson::EnableControls(bool enabled) {
    FBtnOk->setEnabled(enabled);
    FBtnCancel->setEnabled(enabled);
    FWedName->setEnabled(enabled);
    FCbBirthDay->setEnabled(enabled);
    // Switching the inputs on again must not open the date field while the birthday is unknown.
    FDtpBirthDay->setEnabled(enabled && FCbBirthDay->isChecked());
    FWmComments->setEnabled(enabled);
    FWlPersonNameStatus->setEnabled(enabled);
    FLsAdding->setVisible(!enabled);
    FLsAdding->SetActive(!enabled);
}

void TFormCreatePerson::Ok() {
    // Enter in the name field calls this without going through the button, so the button's state
    // has to be tested here as well.
    if (!FBtnOk->isEnabled() || !FPeople)
        return;
    HideSuggestions();
    // Blocks a second Ok while the person is saved and, for a new photo, until the collection has
    // answered.
    EnableControls(false);
    TProgramStatInfo::PersonCreatedUsed();

    // Used for both modes, so a new field of the dialog needs to be added only once. The birthday
    // is stored as whole days from 30 December 1899, the reverse of what PrepareEdit reads.
    auto fill = [this](TPerson& person) {
        person.Name = FWedName->text();
        // Zero is the unknown birthday.
        person.BirthDate = FCbBirthDay->isChecked()
                               ? static_cast<double>(QDate(1899, 12, 30).daysTo(FDtpBirthDay->date()))
                               : 0.0;
        person.RelatedGroups = FRelatedGroups;
        person.Comment = FWmComments->toPlainText();
    };
    auto storePicture = [this](TPerson& person) {
        if (FPicture.isNull())
            return;
        // Scales a copy, so the dialog keeps its full picture. 1000 x 600 is limited by the width
        // and becomes 250 x 150.
        QImage fitted = FPicture;
        KeepProportions(fitted, StoredWidth, StoredHeight);
        TJPEGImage jpeg;
        if (jpeg.Assign(TBitmap(fitted)))
            person.SetImage(&jpeg);
    };

    if (FIsEditMode) {
        // Read before fill overwrites it, to tell below whether the name has changed.
        const QString oldName = FPerson->Name;
        fill(*FPerson);
        // An untouched picture is not encoded again, as each pass through JPEG costs quality.
        if (FImageChanged)
            storePicture(*FPerson);
        FPeople->UpdatePerson(*FPerson, FImageChanged);
        TEventValues values;
        values.ID = FPerson->ID;
        values.FileName = FPerson->Name;
        values.NewName = FPerson->Name;
        // Sent after the update, so that listeners who read the person again find the new data.
        CollectionEvents().DoIDEvent(this, FPerson->ID, TChangedFields{cfPersonChanged}, values);
        // The photos carry the name in their own list of people.
        if (const auto context = CurrentCollectionContext(); context && oldName != FPerson->Name) {
            AnnouncePeopleOfPhotos(PhotosOfPerson(*context, FPerson->ID));
            AnnouncePersonsOfTheTree(this);
        }
        FSaved = true;
        SetModalResult(mrOk);
        close();
        return;
    }

    TPerson person;
    fill(person);
    storePicture(person);
    const qint32 id = FPeople->CreatePerson(person);
    // The new person is read back by ID, because AssignPersonToFace accepts only a stored person
    // with a valid ID.
    auto created = std::make_unique<TPerson>();
    if (id <= 0 || !FPeople->FindPersonByIDInCache(id, *created))
        return; // the inputs stay disabled; Esc or the close button still close the dialog
    FPerson = std::move(created);
    AssignPersonToFace();
    // The call above may already have closed the dialog, but FPerson is still here: CreatePerson
    // takes it after ShowModal has returned. The event also goes out while the photo is still
    // waiting to be added.
    TEventValues values;
    values.ID = FPerson->ID;
    values.FileName = FPerson->Name;
    values.NewName = FPerson->Name;
    CollectionEvents().DoIDEvent(this, FPerson->ID, TChangedFields{cfPersonAdded}, values);
}

void TFormCreatePerson::AssignPersonToFace() {
    if (!FPerson || FPerson->ID <= 0 || FPerson->IsNew)
        return;
    if (!FMediaItem) {
        // No picture to map: the person alone was asked for.
        SetModalResult(mrOk);
        close();
        return;
    }
    // Without an ID the photo is not yet in the collection. It is handed over for adding, along
    // with the person's groups, and ChangedDBDataByID carries on when the answer comes.
    if (FMediaItem->ID <= 0) {
        TMediaItem item;
        item.FileName = FMediaItem->FileName;
        item.Include = true;
        item.Groups = FPerson->RelatedGroups;
        // Set before the file is handed over, so that an answer arriving at once is not ignored.
        FWaitingForImage = true;
        GetUpdaterStorage().AddFile(&item, 2);
        return;
    }
    AddPersonToImage();
}

void TFormCreatePerson::AddPersonToImage() {
    // Cleared first, so that a further event for the same file does not add the person twice. From
    // here on FMediaItem must have a valid ID.
    FWaitingForImage = false;
    std::unique_ptr<TPersonArea> area = TPersonArea::CreateFromFace(FMediaItem->ID, FFaceItem, FPerson->ID);
    // The face learns of the person only when the link has been stored. It gets a clone, since the
    // area itself ends with this method.
    if (FPeople->AddPersonToPhoto(this, *area) && FFaceItem) {
        std::unique_ptr<TClonableObject> clone = area->Clone();
        // Clone returns the base type. The cast holds because the source is a TPersonArea, and
        // release passes the ownership on to the new pointer.
        FFaceItem->SetData(std::unique_ptr<TPersonArea>(static_cast<TPersonArea*>(clone.release())));
    }
    SetModalResult(mrOk);
    close();
}

void TFormCreatePerson::ChangedDBDataByID(QObject*, int, const TChangedFields& params,
                                          const TEventValues& value) {
    // Events arrive for any file, so those without a pending photo are skipped at once. Three
    // answers count: the file was added and has an ID; an add result names it in NewName with an
    // ID of at least 1; or an add result for the file brings no such ID. The first two go on to
    // the face, the last gives the controls back so the user can try again.
    if (!FWaitingForImage || !FMediaItem)
        return;
    // Paths compare exactly here: two files may differ only in letter case.
    const bool sameFile = value.FileName == FMediaItem->FileName;
    if (params.Contains(cfAdded) && sameFile && value.ID > 0) {
        FMediaItem->ID = value.ID;
        AddPersonToImage();
    } else if (params.Contains(cfAddResult)) {
        if (value.NewName == FMediaItem->FileName && value.ID >= 1) {
            FMediaItem->ID = value.ID;
            AddPersonToImage();
        } else if (sameFile) {
            FWaitingForImage = false;
            EnableControls(true);
        }
    }
}

// --- the picture ---

void TFormCreatePerson::SetPicture(const QImage& picture) {
    FPicture = picture;
    // Marks the picture as the user's choice: the extractor will not replace it, and edit mode
    // saves it.
    FImageChanged = true;
    RecreateDisplayImage();
}

void TFormCreatePerson::LoadOtherImage() {
    const QImage picture = SelectPictureThumbnail(StoredWidth, StoredHeight, this);
    if (!picture.isNull())
        SetPicture(picture);
}

void TFormCreatePerson::UseCurrentImage() {
    const QImage picture = CurrentImagePicture(StoredWidth, StoredHeight);
    if (!picture.isNull())
        SetPicture(picture);
}

void TFormCreatePerson::EditImage() {
    const std::shared_ptr<IImageEditorManager> manager = ImageEditorManager();
    if (!manager || FPicture.isNull())
        return;
    IImageEditor* editor = manager->NewEditor();
    // The editor works on a copy, so FPicture stays as it was when the edit is not accepted.
    QImage bitmap = FPicture;
    if (editor && editor->EditImage(bitmap) && !bitmap.isNull())
        SetPicture(bitmap);
}

void TFormCreatePerson::UpdateFromExtractor(const std::vector<QRect>& found) {
    // The sign stops before the early returns, as it must end whatever was found.
    FLsExtracting->SetActive(false);
    FLsExtracting->hide();
    // A picture the user chose meanwhile stands.
    if (FImageChanged)
        return;
    // Clipped because a detected region may reach over the edge. The cut is made from FCutOut,
    // since FPicture holds just the face by now and would lack the shoulders.
    const QRect head = HeadAndShouldersRect(found, FFaceInPicture).intersected(FCutOut.rect());
    if (head.isEmpty())
        return;
    FPicture = FCutOut.copy(head);
    RecreateDisplayImage();
}

void TFormCreatePerson::SetBirthDayKnown(bool known) {
    // An unknown birthday shows blank: the field is held at its lowest date, which shows as a space.
    if (known) {
        FDtpBirthDay->setSpecialValueText(QString());
        FDtpBirthDay->clearMinimumDate();
    } else {
        // Qt shows the special text only while the date equals the minimum, so the minimum is
        // moved to the present date.
        FDtpBirthDay->setMinimumDate(FDtpBirthDay->date());
        FDtpBirthDay->setSpecialValueText(QStringLiteral(" "));
    }
    // Ticking the box while the controls are locked for saving must not open the field.
    FDtpBirthDay->setEnabled(known && FCbBirthDay->isEnabled());
}

void TFormCreatePerson::RecreateDisplayImage() {
    // Starts from a null image, so that without a picture nothing is painted. The shadow is added
    // before the picture is fitted, so both stay inside the photo box. The result is then laid on
    // the window colour, which leaves no transparency to paint.
    FDisplayImage = QImage();
    if (!FPicture.isNull()) {
        QImage source = FPicture.convertToFormat(QImage::Format_ARGB32);
        QImage shadowed;
        DrawShadowToImage(shadowed, source);
        QImage fitted = shadowed;
        KeepProportions(fitted, FPbPhoto->width(), FPbPhoto->height());
        Bitmap32To24OnColor(fitted, FDisplayImage, ToTColor(palette().color(QPalette::Window)));
    }
    FPbPhoto->update();
}

void TFormCreatePerson::PaintPhoto() {
    if (FDisplayImage.isNull())
        return;
    // A painter may work on a widget only during its paint event, so this method must be called
    // from there. The image is centred: 200 pixels in a box 254 wide start at 27.
    QPainter painter(FPbPhoto);
    painter.drawImage((FPbPhoto->width() - FDisplayImage.width()) / 2,
                      (FPbPhoto->height() - FDisplayImage.height()) / 2, FDisplayImage);
}

// --- related groups ---

void TFormCreatePerson::ReloadRelatedGroups() {
    // Made once and kept as a member, because the links go on using its images after this method
    // ends.
    if (!FGroupImages)
        FGroupImages = std::make_unique<TSIImageList>(16, 16);
    TRelatedGroupsActions actions;
    actions.EditRelatedGroups = [this] { EditRelatedGroups(false); };
    actions.GroupClick = [this](const QString& name) {
        // The card is told not to close its owner, so this dialog stays open when the user
        // searches for the group's photos.
        if (std::shared_ptr<IGroupInfoForm> card = FormInterfaces().CreateNewForm<IGroupInfoForm>())
            card->ExecuteByName(this, name, false);
    };
    ::ReloadRelatedGroups(*FWllGroups, *FGroupImages, FRelatedGroups, FGroups.get(), *this, actions);
}

void TFormCreatePerson::EditRelatedGroups(bool canNew) {
    HideSuggestions();
    if (!EditRelatedGroupsString(FRelatedGroups, canNew, QString()))
        return;
    // Rebuilt once the groups dialog has gone.
    QMetaObject::invokeMethod(
        this, [this] { ReloadRelatedGroups(); }, Qt::QueuedConnection);
}

// --- layout and events ---

void TFormCreatePerson::Reallign() {
    // A resize can arrive during FormCreate. FLsExtracting is the last of the controls placed here
    // to be made, so once it exists the others do too.
    if (!FLsExtracting) // still being made
        return;
    // The right column starts at 8 + 254 + 8 = 270 and is 570 - 270 - 8 = 292 wide at the smallest
    // window width.
    const int left = Margin + PhotoWidth + Margin;
    const int width = this->width() - left - Margin;
    FWlEditImage->move(Margin + (PhotoWidth - FWlEditImage->width()) / 2, Margin + PhotoHeight + 2);
    FLbName->setGeometry(left, Margin, width, 16);
    FWedName->setGeometry(left, FLbName->y() + FLbName->height() + 2, width, 22);
    int top = FWedName->y() + FWedName->height() + Gap;
    // The status row takes its 18 pixels and the gap only while it shows something; the fields
    // below move up when it is hidden.
    if (FWlPersonNameStatus->isVisible() || FLsNameCheck->isVisible()) {
        FLsNameCheck->move(left, top);
        // While the sign is turning, the status line keeps the place beside it that CheckName gave
        // it.
        if (!FLsNameCheck->isVisible())
            FWlPersonNameStatus->move(left, top);
        FWlPersonNameStatus->resize(width - (FWlPersonNameStatus->x() - left), 18);
        top += FWlPersonNameStatus->height() + Gap;
    }
    FLbBirthDate->setGeometry(left, top, width, 16);
    const int birthDayTop = FLbBirthDate->y() + FLbBirthDate->height() + Gap;
    const QSize box = FCbBirthDay->sizeHint();
    FCbBirthDay->setGeometry(left, birthDayTop + (22 - box.height()) / 2, box.width(), box.height());
    FDtpBirthDay->setGeometry(left + box.width() + 4, birthDayTop, width - box.width() - 4, 22);
    FLbGroups->setGeometry(left, FDtpBirthDay->y() + FDtpBirthDay->height() + Gap, width, 16);
    FWllGroups->setGeometry(left, FLbGroups->y() + FLbGroups->height() + Gap, width, 54);
    FLbComments->setGeometry(left, FWllGroups->y() + FWllGroups->height() + Gap, width, 16);
    const int buttonTop = height() - Margin - 25;
    FBtnOk->setGeometry(this->width() - Margin - 75, buttonTop, 75, 25);
    FBtnCancel->setGeometry(FBtnOk->x() - Gap - 75, buttonTop, 75, 25);
    FLsAdding->move(FBtnCancel->x() - Gap - FLsAdding->width(), buttonTop + 2);
    FLsExtracting->move(Margin, buttonTop + 2);
    const int memoTop = FLbComments->y() + FLbComments->height() + Gap;
    // The memo takes the height left over above the buttons, but at least 20. In a window 360 high
    // without the status row it starts at 208 and ends at 327 - 6 = 321, so it is 113 high.
    FWmComments->setGeometry(left, memoTop, width, std::max(20, buttonTop - Gap - memoTop));
}

void TFormCreatePerson::resizeEvent(QResizeEvent* event) {
    TThreadForm::resizeEvent(event);
    Reallign();
}

void TFormCreatePerson::moveEvent(QMoveEvent* event) {
    TThreadForm::moveEvent(event);
    // The pop-up is a window of its own and would stay behind when the dialog is moved.
    if (FSuggest && FSuggest->isVisible())
        FSuggest->MoveTo(SuggestionsPoint());
}

bool TFormCreatePerson::event(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress)
        HideSuggestions();
    // The pop-up taking the activation must not close itself. With no active window at all the
    // application has lost it, which the handler in FormCreate deals with.
    if (event->type() == QEvent::WindowDeactivate && FSuggest && QApplication::activeWindow() &&
        QApplication::activeWindow() != FSuggest)
        HideSuggestions();
    return TThreadForm::event(event);
}

bool TFormCreatePerson::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FPbPhoto) {
        if (event->type() == QEvent::Paint) {
            PaintPhoto();
            // Stops the widget's own paint handling, which has nothing to add to the photo.
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress)
            HideSuggestions();
    } else if (watched == FWedName) {
        // Leaving the box hides the pop-up; a window system that activates the pop-up on showing it
        // takes the focus away only by activation, and the pop-up itself is no other window.
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason)
            HideSuggestions();
        // Leaving the field has hidden the suggestions, so coming back checks the name again and
        // brings them up. In edit mode the original name starts no check.
        if (event->type() == QEvent::FocusIn)
            NameChanged();
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                Ok();
                // Keeps Enter from going on to the dialog, which could act on it a second time.
                return true;
            }
        }
    } else if (watched == FWllGroups) {
        if (event->type() == QEvent::MouseButtonDblClick) {
            // A double click on the list passes true for canNew, while the edit action of the
            // links passes false.
            EditRelatedGroups(true);
            return true;
        }
    }
    return TThreadForm::eventFilter(watched, event);
}

void TFormCreatePerson::keyPressEvent(QKeyEvent* event) {
    // Works even while the Cancel button is locked during saving. A person already stored is not
    // taken back: FPerson stays set, and CreatePerson still returns it.
    if (event->key() == Qt::Key_Escape) {
        HideSuggestions();
        SetModalResult(mrCancel);
        close();
        return;
    }
    TThreadForm::keyPressEvent(event);
}
