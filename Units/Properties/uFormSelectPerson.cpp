/*
 * Runs a modal picker over persons that a background task reads. FormCreate builds the widgets and
 * starts LoadList, whose task prepares each avatar and hands it with its person to AddLoadedPerson
 * on the GUI thread. FPersons and FAvatars keep what was loaded, while the list shows the rows
 * that pass the filter, each carrying its index into both vectors. Double click, Ok and Enter meet
 * in SelectPerson; Finish stores the result and closes the window, after which Execute copies the
 * selected person for the caller.
 */
#include "uFormSelectPerson.h"

#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uFormInterfaces.h"
#include "uJpegUtils.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uPathUtils.h"
#include "uPeopleRepository.h"
#include "uPersons.h"
#include "uSettings.h"
#include "uThreadTask.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace Zarvik;

namespace {

constexpr int ClientWidth = 530;
constexpr int ClientHeight = 379;
constexpr int PictureColumnWidth = 105;
constexpr int NameColumnWidth = 350;
constexpr int AvatarSize = 100;
constexpr int SearchDelayMs = 100;
const QString PositionKey = QStringLiteral("SelectPerson");
constexpr int PersonRole = Qt::UserRole + 1; // index into the loaded persons

} // namespace

// "Ann" becomes "*ann*", "An*" becomes "an*" without further wrapping, and an empty text becomes
// "**".
QString PersonFilterMask(const QString& filterText) {
    const QString filter = filterText.toLower();
    return filter.contains(u'*') ? filter : u'*' + filter + u'*';
}

bool PersonMatchesFilter(const QString& name, const QString& comment, const QString& filterText) {
    return MatchMask((name + u' ' + comment).toLower(), PersonFilterMask(filterText), true);
}

QString PersonRowText(const QString& name, const QString& comment, const QString& photosLine) {
    QString text = name;
    // Trimming serves the test alone: a comment that is not blank is added with its own spaces,
    // and a blank one leaves no empty line.
    if (!comment.trimmed().isEmpty())
        text += u'\n' + comment;
    return text + u'\n' + photosLine;
}

// A person without a picture, or with one that does not decode, gets the empty transparent canvas,
// so the icon has the same size in every case and the rows line up.
QImage PreparePersonAvatar(const TPerson& person, QSize size, QColor background) {
    QImage canvas(size, QImage::Format_ARGB32);
    QColor clear = background;
    clear.setAlpha(0);
    canvas.fill(clear);
    if (!person.Image || person.Image->Empty())
        return canvas;
    TJPEGImage jpeg(*person.Image);
    QImage picture;
    AssignJpeg(picture, jpeg);
    if (picture.isNull())
        return canvas;
    QImage fitted = picture;
    // The four pixels leave room for the shadow: at a size of 100 x 100 the picture is fitted into
    // 96 x 96. The centring below uses the size of the shadowed image, not that of the fitted one.
    KeepProportions(fitted, size.width() - 4, size.height() - 4);
    QImage shadowed;
    DrawShadowToImage(shadowed, fitted);
    QPainter painter(&canvas);
    painter.drawImage((size.width() - shadowed.width()) / 2, (size.height() - shadowed.height()) / 2,
                      shadowed);
    return canvas;
}

TFormFindPerson::TFormFindPerson() {
    SetPosition(TPosition::poScreenCenter);
}

TFormFindPerson::~TFormFindPerson() {
    // An exception that left the destructor would end the program, so a failure to save the
    // position is just logged. The pointer is still null when FormCreate has not got as far as
    // making the object.
    try {
        if (FSaveWindowPos)
            FSaveWindowPos->SavePosition();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

void TFormFindPerson::FormCreate() {
    // Without a context FPeople stays null, and LoadList then finishes at once with an empty list.
    FContext = DBManagerInstance().DBContext();
    if (FContext)
        FPeople = FContext->PeopleRepository();

    FLbFindPerson = new QLabel(L(QStringLiteral("Find person")), this);
    FLbFindPerson->setObjectName(QStringLiteral("LbFindPerson"));
    FSearchIcon = new QLabel(this);
    FSearchIcon->setObjectName(QStringLiteral("ImSearch"));
    FSearchIcon->setPixmap(QPixmap::fromImage(Icons().GetIconByIndex(DB_IC_SEARCH)));
    FWedPersonFilter = new TWatermarkedEdit(this);
    FWedPersonFilter->setObjectName(QStringLiteral("WedPersonFilter"));
    FWedPersonFilter->SetWatermarkText(L(QStringLiteral("Filter persons")));
    // The filter sees key presses before the edit does, which lets eventFilter handle Enter there.
    FWedPersonFilter->installEventFilter(this);

    FLvPersons = new QTreeWidget(this);
    FLvPersons->setObjectName(QStringLiteral("LvPersons"));
    FLvPersons->setColumnCount(2);
    FLvPersons->setHeaderLabels({L(QStringLiteral("Photo")), L(QStringLiteral("Name"))});
    FLvPersons->setRootIsDecorated(false);
    FLvPersons->setSelectionMode(QAbstractItemView::SingleSelection);
    FLvPersons->setSelectionBehavior(QAbstractItemView::SelectRows);
    FLvPersons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FLvPersons->setIconSize(QSize(AvatarSize, AvatarSize));
    // Dragging a column border does nothing: the columns keep their widths.
    FLvPersons->header()->setSectionResizeMode(QHeaderView::Fixed);
    FLvPersons->header()->setStretchLastSection(false);
    FLvPersons->setColumnWidth(0, PictureColumnWidth);
    FLvPersons->setColumnWidth(1, NameColumnWidth);
    connect(FLvPersons, &QTreeWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(FLvPersons, &QTreeWidget::itemDoubleClicked, this, [this] { SelectPerson(); });

    FWlCreatePerson = new TWebLink(this);
    FWlCreatePerson->setObjectName(QStringLiteral("WlCreatePerson"));
    FWlCreatePerson->SetText(L(QStringLiteral("Close window and create new person")));
    connect(FWlCreatePerson, &TWebLink::OnClick, this, [this] { Finish(ResultCreate); });
    FLsMain = new TLoadingSign(this);
    FLsMain->setObjectName(QStringLiteral("LsMain"));
    FLsMain->setFixedSize(20, 20);
    FBtnCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    FBtnOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtnOk->setObjectName(QStringLiteral("BtnOk"));
    FBtnOk->setEnabled(false);
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { Finish(ResultNone); });
    // The button is normally disabled without a selection; should the click arrive with none, the
    // picker closes as if cancelled.
    connect(FBtnOk, &QPushButton::clicked, this, [this] {
        if (FLvPersons->selectedItems().isEmpty())
            Finish(ResultNone);
        else
            SelectPerson();
    });

    // Each text change restarts the single-shot timer, so quick typing rebuilds the list once, 100
    // ms after the last change, and not for every letter.
    FTmrSearch = new QTimer(this);
    FTmrSearch->setSingleShot(true);
    FTmrSearch->setInterval(SearchDelayMs);
    connect(FTmrSearch, &QTimer::timeout, this, [this] { ApplyFilter(); });
    connect(FWedPersonFilter, &QLineEdit::textChanged, this, [this] { FTmrSearch->start(); });

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(FSearchIcon);
    filterRow->addWidget(FWedPersonFilter, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FWlCreatePerson);
    bottom->addStretch();
    bottom->addWidget(FLsMain);
    bottom->addWidget(FBtnCancel);
    bottom->addWidget(FBtnOk);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FLbFindPerson);
    layout->addLayout(filterRow);
    layout->addWidget(FLvPersons, 1);
    layout->addLayout(bottom);

    setWindowTitle(L(QStringLiteral("Select person")));
    resize(ClientWidth, ClientHeight);
    FSaveWindowPos = new TSaveWindowPos(this);
    FSaveWindowPos->SetKey(GetSettingsRegKey() + PositionKey);
    FSaveWindowPos->SetPosition();

    // Loading comes last because it uses the list, the loading sign and the filter box made above.
    LoadList();
    FCreating = false;
}

// Starts from nothing: rows, persons and avatars are cleared together, since the rows hold indexes
// into the two vectors.
void TFormFindPerson::LoadList() {
    FLvPersons->clear();
    FPersons.clear();
    FAvatars.clear();
    FLoaded = false;
    NewFormState();
    FLsMain->show();
    FLsMain->SetActive(true);
    if (!FPeople) {
        FLoaded = true;
        FLsMain->hide();
        return;
    }
    // Widgets may be touched on the GUI thread alone, so the icon size and the background colour
    // are read here and passed to the task as values.
    const QSize size = FLvPersons->iconSize();
    const QColor background = FLvPersons->palette().color(QPalette::Base);
    // The task holds its own shared pointer, which keeps the repository alive for as long as the
    // reading lasts.
    std::shared_ptr<IPeopleRepository> people = FPeople;
    TThreadTask::Create(this, [this, people, size, background](TThreadTask& thread) {
        try {
            people->LoadPersonsWithUsage([&](std::unique_ptr<TPerson> person, bool& stop) {
                const QImage avatar = PreparePersonAvatar(*person, size, background);
                // Ownership travels as a raw pointer: the GUI lambda takes it back when it runs,
                // and when delivery is refused the person is deleted here and the reading is told
                // to stop. The avatar is captured by reference, which relies on the synchronized
                // call not returning before the lambda is done.
                TPerson* loaded = person.release();
                const bool delivered = TThreadTask::ThreadSynchronizeProc(thread, [this, loaded, &avatar] {
                    AddLoadedPerson(std::unique_ptr<TPerson>(loaded), avatar);
                });
                if (!delivered) {
                    delete loaded;
                    stop = true;
                }
            });
        } catch (const std::exception& e) {
            EventLogException(e);
        }
        // This also follows a logged exception, so FLoaded then means that the loading has ended,
        // with the persons delivered up to that point, and the loading sign does not stay on.
        TThreadTask::ThreadSynchronizeProc(thread, [this] {
            FLoaded = true;
            FLsMain->SetActive(false);
            FLsMain->hide();
        });
    });
}

// Both vectors grow together, so one index serves the person and the avatar. A person the filter
// rejects is kept too and can appear after a later filter change.
void TFormFindPerson::AddLoadedPerson(std::unique_ptr<TPerson> person, const QImage& avatar) {
    FPersons.push_back(std::move(person));
    FAvatars.push_back(avatar);
    AddPersonToList(static_cast<int>(FPersons.size()) - 1);
}

// The filter text is read at the moment of adding, so persons that arrive while a filter is set
// are tested against it as well.
void TFormFindPerson::AddPersonToList(int index) {
    const TPerson& person = *FPersons[static_cast<size_t>(index)];
    if (!PersonMatchesFilter(person.Name, person.Comment, FWedPersonFilter->text()))
        return;
    auto* row = new QTreeWidgetItem(FLvPersons);
    row->setIcon(0, QIcon(QPixmap::fromImage(FAvatars[static_cast<size_t>(index)])));
    row->setData(0, Qt::AccessibleTextRole, person.Name);
    // Row numbers and person indexes differ under a filter: if only the person at index 3 passes,
    // row 0 holds 3.
    row->setData(0, PersonRole, index);
    row->setText(1, PersonRowText(person.Name, person.Comment,
                                  LF(QStringLiteral("Photos: {0}"), {QString::number(person.Count)})));
    row->setSizeHint(0, QSize(PictureColumnWidth, AvatarSize + 4));
}

// Rebuilds the rows from the persons in memory, without reading the collection again. Clearing the
// list drops the selection, hence the disabled Ok button, and updates are off meanwhile so that
// the half-filled list is not painted.
void TFormFindPerson::ApplyFilter() {
    FTmrSearch->stop();
    FBtnOk->setEnabled(false);
    if (!FCreating)
        setUpdatesEnabled(false);
    FLvPersons->clear();
    for (int i = 0; i < static_cast<int>(FPersons.size()); ++i)
        AddPersonToList(i);
    if (!FCreating)
        setUpdatesEnabled(true);
}

void TFormFindPerson::SelectionChanged() {
    FBtnOk->setEnabled(!FLvPersons->selectedItems().isEmpty());
}

// Finishes with the selected row, but a picture whose ID is 0 has to enter the collection first.
// FInfo is null when Execute got no item, and then the choice ends the dialog directly.
void TFormFindPerson::SelectPerson() {
    if (FLvPersons->selectedItems().isEmpty())
        return;
    FLsMain->hide();
    if (FInfo && FInfo->ID == 0) {
        // Stops the loading: a picture outside the collection is added first.
        NewFormState();
        FInfo->Include = true;
        if (!FormInterfaces().IsRegistered<ICollectionAddItemForm>()) {
            EventLog(QStringLiteral("SelectPerson: no window adds pictures to the collection"));
            return;
        }
        if (std::shared_ptr<ICollectionAddItemForm> adder =
                FormInterfaces().CreateNewForm<ICollectionAddItemForm>())
            adder->Execute(*FInfo);
        // The adding window works on FInfo itself. If the ID is still not positive, because
        // nothing was added or no window could be made, the picker stays open without a result.
        if (FInfo->ID <= 0)
            return;
    }
    Finish(ResultChosen);
}

// The result is stored before closing because Execute returns it once the modal loop ends.
// Choosing and creating both give mrOk, so FFormResult is what tells them apart.
void TFormFindPerson::Finish(int result) {
    FFormResult = result;
    SetModalResult(result == ResultNone ? mrCancel : mrOk);
    close();
}

// The result starts as ResultNone, so closing the window by its frame counts as no choice. Without
// an item the link for creating a person is hidden.
int TFormFindPerson::Execute(const TMediaItem* item, std::unique_ptr<TPerson>& person) {
    FFormResult = ResultNone;
    if (item)
        FInfo = item->Copy();
    else
        FWlCreatePerson->hide();
    ShowModal();
    const QList<QTreeWidgetItem*> selected = FLvPersons->selectedItems();
    // The selection alone decides whether a person is filled in, also after Cancel, so callers go
    // by the returned code. They get a clone because the form keeps owning its persons.
    if (!selected.isEmpty()) {
        const int index = selected.first()->data(0, PersonRole).toInt();
        person = FPersons[static_cast<size_t>(index)]->Clone();
    }
    return FFormResult;
}

bool TFormFindPerson::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FWedPersonFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter takes the only listed person; with more rows it does nothing.
            if (FLvPersons->topLevelItemCount() == 1) {
                // SelectPerson works on the selection, so the row has to be selected first.
                FLvPersons->topLevelItem(0)->setSelected(true);
                SelectPerson();
            }
            // Enter is consumed even when nothing is chosen, so neither the edit nor a default
            // button acts on it.
            return true;
        }
    }
    return TThreadForm::eventFilter(watched, event);
}

void TFormFindPerson::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Finish(ResultNone);
        return;
    }
    TThreadForm::keyPressEvent(event);
}

void TFormFindPerson::AfterFramePainted() {
    FWedPersonFilter->update();
}

void TFormFindPerson::InterfaceDestroyed() {
    // Deletion waits for the event loop, so a method of the form that is still running can finish
    // first.
    deleteLater();
}
