/*
 * Shows and edits the properties of one collection record, one picture file or several items in a
 * single window. A load turns FTracking off, fills the controls together with the loaded copies of
 * the values, and turns tracking on again. After that an edit runs CommentMemoChange, which
 * compares the controls with the loaded values and offers Save; BtSaveClick then updates the
 * collection or queues the file to be added to it. Collection events arrive in ChangedDBDataByID
 * and reload the window, or refresh just the untouched fields while edits are pending. File
 * previews and histograms come from threads that carry FStateGUID, which a load renews. Closing
 * deletes the window, and closeEvent asks about unsaved edits first.
 */
#include "PropertyForm.h"

#include "CmpUnit.h"
#include "UnitPropertyLoadGistogrammThread.h"
#include "UnitPropertyLoadImageThread.h"
#include "Zarvik.Controls.DBLoading.h"
#include "Zarvik.Controls.Rating.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.ZvGradient.h"
#include "uBitmapResample.h"
#include "uClipboardFiles.h"
#include "uColorUtils.h"
#include "uCryptFileFormat.h"
#include "uDBFiles.h"
#include "uDBIcons.h"
#include "uDBInfoEditorUtils.h"
#include "uDBManager.h"
#include "uDBPopupMenu.h"
#include "uDateTimeSections.h"
#include "uDesktopApplications.h"
#include "uDiscMapping.h"
#include "uDragImages.h"
#include "uEXIFDisplayControl.h"
#include "uEncryptGraphicImage.h"
#include "uExifUtils.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uFormatEx.h"
#include "uGroups.h"
#include "uHistogramPictures.h"
#include "uListViewDrawing.h"
#include "uLogger.h"
#include "uMediaAssociations.h"
#include "uMediaInfo.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPathUtils.h"
#include "uProgramStatistics.h"
#include "uPropertiesGroupsPage.h"
#include "uPropertiesLinksPage.h"
#include "uPropertyManager.h"
#include "uRawExif.h"
#include "uRuntime.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uSysUtils.h"
#include "uTextFormats.h"
#include "uThemesUtils.h"
#include "uTranslate.h"
#include "uUpdaterStorage.h"
#include "uWindowInterfaces.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDrag>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QTabWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace N = PropertiesFormNames;

namespace {

// Used as written: under any other spelling the reads in FormCreate would miss the values stored
// under this one and return their defaults.
const QString SettingsSection = QStringLiteral("Propetry");
const QString PositionKeySuffix = QStringLiteral("Properties");
const QString ColorsScope = QStringLiteral("Colors");
// An entry of the colour list that stands for no colour square; ShowColors passes over it.
const QString BlackAndWhiteEntry = QStringLiteral("BW");
const QString RecordSQL = QStringLiteral("SELECT * FROM $DB$ WHERE ID=:ID");
const QString ThumbnailColumn = QStringLiteral("thum");
// With the gap below, squares start 15 pixels apart: at 0, 15, 30 and so on.
constexpr int ColorSquareSize = 12;
constexpr int ColorSquareGap = 3;
// Longest side of the record's thumbnail inside the larger square of PictureSize; the rest is left
// for the shadow and the marks.
constexpr int PreviewBox = 100;
constexpr int MarkIconSize = 18;

// Icons of the picture menu by their place in the program's list.
constexpr int IconShell = 0, IconShow = 1, IconCopy = 6, IconSearch = 10, IconDBItem = 15;

// The time of day of a date-time counted in days: 45000.75 gives 0.75, which is 18:00. Subtracting
// the floor keeps the result from 0 up to, but not including, 1.
double DayFraction(TDateTime value) {
    return value - std::floor(value);
}

// The current day with its time cut off, so that it compares equal to a date taken from the date
// editor.
TDateTime Today() {
    return std::floor(Now());
}

// Sets the font only when the weight differs. CommentMemoChange calls this for seven captions on
// each edit, and an unneeded setFont would make the widget lay itself out and repaint on every
// key.
void SetBold(QWidget* widget, bool bold) {
    QFont font = widget->font();
    if (font.bold() == bold)
        return;
    font.setBold(bold);
    widget->setFont(font);
}

QString FilePart(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

// The window's widgets and a little state of its pages. The pointers do not own: each widget goes
// with its Qt parent. They are null until CreateControls has run, so code that can run earlier has
// to test them.
struct TPropertiesForm::TControls {
    QLabel* ImMain = nullptr;
    Zarvik::TDBLoading* ImageLoadingFile = nullptr;
    QLabel* ImgReloadInfo = nullptr;
    QLabel* LabelComment = nullptr;
    QPlainTextEdit* CommentMemo = nullptr;
    QTabWidget* PcMain = nullptr;
    // Indexed by the pp constants. The pages are added as tabs in this same order, so one number
    // serves as page index and as tab index in SetPagesVisible and PcMainChange.
    QWidget* Pages[5] = {};
    QLineEdit* LabelName = nullptr;
    QLineEdit* LabelPath = nullptr;
    QLineEdit* SizeLabel = nullptr;
    QLineEdit* WidthMemo = nullptr;
    QLineEdit* HeightMemo = nullptr;
    QLineEdit* IDLabel = nullptr;
    QLabel* LabelName1 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* RatingLabel1 = nullptr;
    QLabel* DateLabel1 = nullptr;
    QLabel* TimeLabel = nullptr;
    QLabel* SizeLabel1 = nullptr;
    QLabel* WidthLabel = nullptr;
    QLabel* Heightlabel = nullptr;
    QLabel* IDLabel1 = nullptr;
    QLabel* LabelKeywords = nullptr;
    Zarvik::TRating* RatingEdit = nullptr;
    QDateEdit* DateEdit = nullptr;
    QCheckBox* DateCheck = nullptr;
    QTimeEdit* TimeEdit = nullptr;
    QCheckBox* TimeCheck = nullptr;
    QLabel* LbColors = nullptr;
    QWidget* ColorsBox = nullptr;
    QLabel* LbViewCount = nullptr;
    QPlainTextEdit* KeyWordsMemo = nullptr;
    QCheckBox* CbInclude = nullptr;
    QLabel* LbLinks = nullptr;
    QPushButton* BtnFind = nullptr;
    QPushButton* BtSave = nullptr;
    QPushButton* BtDone = nullptr;
    TEXIFDisplayControl* Exif = nullptr;
    QMenu* CopyEXIFPopupMenu = nullptr;
    QAction* CopyCurrent1 = nullptr;
    QAction* CopyAll1 = nullptr;
    // The EXIF row under the last right click, set by ShowExifMenu and read by the copy command;
    // -1 means no row.
    int ExifRow = -1;
    QLabel* Label2 = nullptr;
    QLabel* GistogrammImage = nullptr;
    Zarvik::TZvGradient* DgGistogramm = nullptr;
    QGroupBox* RgGistogrammChannel = nullptr;
    QButtonGroup* ChannelButtons = nullptr;
    // The position here, the button's id in ChannelButtons and the value of Channel are the same
    // number.
    QRadioButton* ChannelItems[5] = {};
    QLabel* LbEffectiveRange = nullptr;
    QMenu* PmItem = nullptr;
    QAction* Shell1 = nullptr;
    QAction* Show1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* DBItem1 = nullptr;
    QMenu* DBItemMenu = nullptr;
    QAction* Searchforit1 = nullptr;
    Zarvik::TSaveWindowPos* SaveWindowPos = nullptr;
    // 0 all channels, 1 gray, 2 red, 3 green, 4 blue; SetHistogramChannel keeps it within this
    // range.
    int Channel = 0;
    // Where the left button went down on the picture, in the picture's own coordinates;
    // eventFilter measures the drag distance from it.
    QPoint DragStart;
};

// Makes only the empty set of controls; FormCreate builds the window. With WA_DeleteOnClose Qt
// deletes the window through deleteLater, so a method that calls close() still has a live object
// until control is back in the event loop.
TPropertiesForm::TPropertiesForm() : F(std::make_unique<TControls>()) {
    setObjectName(GetFormID());
    setAttribute(Qt::WA_DeleteOnClose);
    FStateGUID = GetGUID();
}

// Repeats the sign-offs of closeEvent for a window destroyed without having been closed. After a
// close they find nothing left: UnsubscribeByID returns at once when FSubscribedID is 0.
TPropertiesForm::~TPropertiesForm() {
    PropertyManager().RemoveProperty(this);
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataGroups));
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
    UnsubscribeByID();
}

// The order matters. The two group settings are read before CreateControls, which hands them to
// the groups page; the several-items helper gets pointers to the controls, so it comes after them;
// LoadLanguage writes into captions and menus and therefore comes last.
void TPropertiesForm::FormCreate() {
    // The window keeps this collection for its whole life: when another one is opened,
    // ChangedDBDataGroups closes the window instead of switching it. The context can be null,
    // which its users test for.
    FContext = DBManagerInstance().DBContext();
    ResetHistogram();
    FRemoveKeywordsForGroups = AppSettings().ReadBool(SettingsSection, DeleteKeyWordsKey, true);
    FShowAllGroups = AppSettings().ReadBool(SettingsSection, ShowAllGroupsKey, false);
    CreateControls();
    // The helper works on the very same widgets as the single-item loads, so both kinds of load
    // must set every state the other may have left, such as a read-only comment or a faded rating.
    TSeveralItemsControls several;
    several.ImMain = F->ImMain;
    several.ImgReloadInfo = F->ImgReloadInfo;
    several.CommentMemo = F->CommentMemo;
    several.PcMain = F->PcMain;
    several.LabelName = F->LabelName;
    several.LabelPath = F->LabelPath;
    several.SizeLabel = F->SizeLabel;
    several.WidthMemo = F->WidthMemo;
    several.HeightMemo = F->HeightMemo;
    several.IDLabel = F->IDLabel;
    several.RatingEdit = F->RatingEdit;
    several.DateEdit = F->DateEdit;
    several.DateCheck = F->DateCheck;
    several.TimeEdit = F->TimeEdit;
    several.TimeCheck = F->TimeCheck;
    several.LbColors = F->LbColors;
    several.LbViewCount = F->LbViewCount;
    several.KeyWordsMemo = F->KeyWordsMemo;
    several.CbInclude = F->CbInclude;
    several.BtnFind = F->BtnFind;
    several.ImageLoadingFile = F->ImageLoadingFile;
    several.DBItem1 = F->DBItem1;
    FSeveralItems = new TPropertiesSeveralItems(*this, several);
    PropertyManager().AddProperty(this);
    FBusy = false;
    FNotFound = false;
    FTracking = true;
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataGroups));
    F->SaveWindowPos = new Zarvik::TSaveWindowPos(this);
    F->SaveWindowPos->setParent(this);
    // The suffix gives this window a place of its own below the common settings key.
    F->SaveWindowPos->SetKey(GetSettingsRegKey() + PositionKeySuffix);
    bool restored = false;
    // A position that cannot be read is no reason to fail: the error is logged, restored stays
    // false and the window is centred as on its first use.
    try {
        restored = F->SaveWindowPos->SetPosition();
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    // Never placed before: the middle of the screen rather than its corner, under the other windows' bars.
    if (!restored)
        SetPosition(TPosition::poScreenCenter);
    FixFormPosition();
    LoadLanguage();
    TProgramStatInfo::PropertiesUsed();
}

// Builds the picture and comment row, the five pages, the buttons and the menus, then connects the
// editors. No text is set here; the captions stay empty until LoadLanguage.
void TPropertiesForm::CreateControls() {
    TControls& c = *F;
    resize(330, 529);
    setMinimumWidth(330);
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout();
    c.ImMain = new QLabel(this);
    c.ImMain->setObjectName(N::ImMain);
    c.ImMain->setFixedSize(PictureSize, PictureSize);
    c.ImMain->setContextMenuPolicy(Qt::CustomContextMenu);
    // A QLabel has no signals for a press, a move or a double click, so eventFilter picks them up
    // to start a drag or to show the comment.
    c.ImMain->installEventFilter(this);
    c.ImageLoadingFile = new Zarvik::TDBLoading(c.ImMain);
    c.ImageLoadingFile->setObjectName(N::ImageLoadingFile);
    // Half of 32 is taken from the middle on both axes, which centres the 32 by 32 animation on
    // the picture.
    c.ImageLoadingFile->setGeometry(PictureSize / 2 - 16, PictureSize / 2 - 16, 32, 32);
    // Fills the animation's buffer with the theme's window colour, read anew on each call, so the
    // animation blends into the window after a theme change as well.
    c.ImageLoadingFile->SetOnDrawBackground([](QObject*, QImage& buffer) {
        const TColor color = ColorToRGB(Theme().GetWindowColor());
        buffer.fill(QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
    });
    c.ImageLoadingFile->hide();
    c.ImgReloadInfo = new QLabel(c.ImMain);
    c.ImgReloadInfo->setObjectName(PropertiesSeveralNames::ImgReloadInfo);
    c.ImgReloadInfo->hide();
    top->addWidget(c.ImMain, 0, Qt::AlignTop);
    auto* commentBox = new QVBoxLayout();
    c.LabelComment = new QLabel(this);
    c.LabelComment->setObjectName(N::LabelComment);
    c.CommentMemo = new QPlainTextEdit(this);
    c.CommentMemo->setObjectName(N::CommentMemo);
    c.CommentMemo->setContextMenuPolicy(Qt::NoContextMenu);
    // As tall as the picture beside it: the window's height is the pages'.
    c.CommentMemo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    commentBox->addWidget(c.LabelComment);
    commentBox->addWidget(c.CommentMemo);
    top->addLayout(commentBox, 1);
    root->addLayout(top);

    c.PcMain = new QTabWidget(this);
    c.PcMain->setObjectName(N::PcMain);
    // The pages exist before they become tabs, because the layouts and the links and groups pages
    // below are built into them first.
    for (QWidget*& page : c.Pages)
        page = new QWidget(c.PcMain);
    root->addWidget(c.PcMain, 1);

    // General.
    auto* general = new QGridLayout(c.Pages[ppGeneral]);
    int row = 0;
    // Adds one caption and value row and moves the shared row counter on. The caption label is
    // made here and handed back through the reference, so the field passed in is set by the call.
    auto addLine = [&](QLabel*& caption, QWidget* value) {
        caption = new QLabel(c.Pages[ppGeneral]);
        general->addWidget(caption, row, 0);
        general->addWidget(value, row, 1);
        ++row;
    };
    // A read-only value box without a frame: it looks like a label, but its text can be selected
    // and copied.
    auto newBox = [&](const QString& name) {
        auto* box = new QLineEdit(c.Pages[ppGeneral]);
        box->setObjectName(name);
        box->setReadOnly(true);
        box->setFrame(false);
        // Long paths show from their start.
        connect(box, &QLineEdit::textChanged, box, [box] { box->setCursorPosition(0); });
        return box;
    };
    c.LabelName = newBox(N::LabelName);
    addLine(c.LabelName1, c.LabelName);
    c.LabelPath = newBox(N::LabelPath);
    addLine(c.Label4, c.LabelPath);
    c.RatingEdit = new Zarvik::TRating(c.Pages[ppGeneral]);
    c.RatingEdit->setObjectName(N::RatingEdit);
    c.RatingEdit->SetImageCanRegenerate(true);
    addLine(c.RatingLabel1, c.RatingEdit);
    c.RatingLabel1->setObjectName(N::RatingLabel);
    // Puts the check box in front of its editor. Both were made as children of the page; adding
    // them to this layout moves them into the new box, which is what goes into the grid.
    auto pickerRow = [&](QWidget* picker, QCheckBox* check) {
        auto* box = new QWidget(c.Pages[ppGeneral]);
        auto* line = new QHBoxLayout(box);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(check);
        line->addWidget(picker, 1);
        return box;
    };
    c.DateEdit = new QDateEdit(c.Pages[ppGeneral]);
    c.DateEdit->setObjectName(N::DateEdit);
    c.DateEdit->setCalendarPopup(true);
    c.DateCheck = new QCheckBox(c.Pages[ppGeneral]);
    c.DateCheck->setObjectName(N::DateCheck);
    addLine(c.DateLabel1, pickerRow(c.DateEdit, c.DateCheck));
    c.DateLabel1->setObjectName(N::DateLabel);
    c.TimeEdit = new QTimeEdit(c.Pages[ppGeneral]);
    c.TimeEdit->setObjectName(N::TimeEdit);
    c.TimeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    c.TimeCheck = new QCheckBox(c.Pages[ppGeneral]);
    c.TimeCheck->setObjectName(N::TimeCheck);
    addLine(c.TimeLabel, pickerRow(c.TimeEdit, c.TimeCheck));
    c.TimeLabel->setObjectName(N::TimeLabel);
    c.SizeLabel = newBox(N::SizeLabel);
    addLine(c.SizeLabel1, c.SizeLabel);
    c.WidthMemo = newBox(N::WidthMemo);
    addLine(c.WidthLabel, c.WidthMemo);
    c.HeightMemo = newBox(N::HeightMemo);
    addLine(c.Heightlabel, c.HeightMemo);
    c.IDLabel = newBox(N::IDLabel);
    addLine(c.IDLabel1, c.IDLabel);
    c.ColorsBox = new QWidget(c.Pages[ppGeneral]);
    c.ColorsBox->setFixedHeight(ColorSquareSize + 5);
    addLine(c.LbColors, c.ColorsBox);
    c.LbColors->setObjectName(N::LbColors);
    c.LbViewCount = new QLabel(c.Pages[ppGeneral]);
    c.LbViewCount->setObjectName(N::LbViewCount);
    // The last three rows run across both columns and use the counter directly, as addLine would
    // give them a caption.
    general->addWidget(c.LbViewCount, row++, 0, 1, 2);
    c.LabelKeywords = new QLabel(c.Pages[ppGeneral]);
    c.LabelKeywords->setObjectName(N::LabelKeywords);
    general->addWidget(c.LabelKeywords, row++, 0, 1, 2);
    c.KeyWordsMemo = new QPlainTextEdit(c.Pages[ppGeneral]);
    c.KeyWordsMemo->setObjectName(N::KeyWordsMemo);
    general->addWidget(c.KeyWordsMemo, row++, 0, 1, 2);
    // The counter already stands one past the last row: ten caption rows take 0 to 9, the view
    // count 10, the keywords caption 11 and the memo 12, so row is 13 and the spare height goes to
    // row 12.
    general->setRowStretch(row - 1, 1);

    // Additional: the include box and the links' caption.
    auto* additional = new QVBoxLayout(c.Pages[ppAdditional]);
    c.CbInclude = new QCheckBox(c.Pages[ppAdditional]);
    c.CbInclude->setObjectName(N::CbInclude);
    c.LbLinks = new QLabel(c.Pages[ppAdditional]);
    c.LbLinks->setObjectName(N::LbLinks);
    additional->addWidget(c.CbInclude);
    additional->addWidget(c.LbLinks);
    FLinksPage = new TPropertiesLinksPage(*this, c.Pages[ppAdditional], additional);
    // The settings are only the page's starting values. Once the page exists,
    // RemoveKeywordsForGroups and ShowAllGroups ask it instead of the fields.
    FGroupsPage =
        new TPropertiesGroupsPage(*this, c.Pages[ppGroups], FShowAllGroups, FRemoveKeywordsForGroups);

    // EXIF.
    auto* exifLayout = new QVBoxLayout(c.Pages[ppEXIF]);
    c.Exif = new TEXIFDisplayControl(c.Pages[ppEXIF]);
    c.Exif->setObjectName(N::VleEXIF);
    exifLayout->addWidget(c.Exif);
    c.Exif->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(c.Exif, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { ShowExifMenu(position); });
    c.CopyEXIFPopupMenu = new QMenu(this);
    c.CopyCurrent1 = c.CopyEXIFPopupMenu->addAction(QString());
    c.CopyAll1 = c.CopyEXIFPopupMenu->addAction(QString());
    // Takes the row kept by ShowExifMenu, not the table's selection, so the line copied is the one
    // that was right-clicked.
    connect(c.CopyCurrent1, &QAction::triggered, this, [this] {
        if (F->Exif && F->ExifRow >= 0)
            QApplication::clipboard()->setText(F->Exif->Key(F->ExifRow) + u' ' + F->Exif->Value(F->ExifRow));
    });
    connect(c.CopyAll1, &QAction::triggered, this, [this] {
        if (!F->Exif)
            return;
        QStringList lines;
        for (int i = 0; i < F->Exif->rowCount(); ++i)
            lines << F->Exif->Key(i) + u' ' + F->Exif->Value(i);
        QApplication::clipboard()->setText(lines.join(u'\n'));
    });

    // Histogram.
    auto* histogram = new QVBoxLayout(c.Pages[ppGistogramm]);
    c.Label2 = new QLabel(c.Pages[ppGistogramm]);
    histogram->addWidget(c.Label2);
    c.GistogrammImage = new QLabel(c.Pages[ppGistogramm]);
    c.GistogrammImage->setObjectName(N::GistogrammImage);
    c.GistogrammImage->setFixedSize(256, HistogramHeight);
    histogram->addWidget(c.GistogrammImage);
    c.DgGistogramm = new Zarvik::TZvGradient(c.Pages[ppGistogramm]);
    c.DgGistogramm->setObjectName(N::DgGistogramm);
    c.DgGistogramm->setFixedSize(257, 15);
    c.DgGistogramm->SetOrientarionHorizontal(true);
    c.DgGistogramm->SetColorFrom(0);
    c.DgGistogramm->SetColorTo(clWhite);
    histogram->addWidget(c.DgGistogramm);
    c.RgGistogrammChannel = new QGroupBox(c.Pages[ppGistogramm]);
    c.RgGistogrammChannel->setObjectName(N::RgGistogrammChannel);
    c.ChannelButtons = new QButtonGroup(c.RgGistogrammChannel);
    auto* channels = new QVBoxLayout(c.RgGistogrammChannel);
    for (int i = 0; i < 5; ++i) {
        c.ChannelItems[i] = new QRadioButton(c.RgGistogrammChannel);
        // The id equals the channel number, so idClicked can pass it straight to
        // SetHistogramChannel.
        c.ChannelButtons->addButton(c.ChannelItems[i], i);
        channels->addWidget(c.ChannelItems[i]);
    }
    c.ChannelItems[0]->setChecked(true);
    // idClicked is emitted for a user's click but not for setChecked, so SetHistogramChannel can
    // check the button itself without being called again.
    connect(c.ChannelButtons, &QButtonGroup::idClicked, this, [this](int id) { SetHistogramChannel(id); });
    histogram->addWidget(c.RgGistogrammChannel);
    c.LbEffectiveRange = new QLabel(c.Pages[ppGistogramm]);
    c.LbEffectiveRange->setObjectName(N::LbEffectiveRange);
    histogram->addWidget(c.LbEffectiveRange);
    histogram->addStretch(1);

    // The order fixes the tab indexes; the titles in LoadLanguage follow the same order.
    for (int i = 0; i < 5; ++i)
        c.PcMain->addTab(c.Pages[i], QString());
    // Connected once all tabs are in: adding the first one makes it current, and that already
    // emits currentChanged.
    connect(c.PcMain, &QTabWidget::currentChanged, this, [this] { PcMainChange(); });

    auto* buttons = new QHBoxLayout();
    c.BtnFind = new QPushButton(this);
    c.BtnFind->setObjectName(N::BtnFind);
    c.BtSave = new QPushButton(this);
    c.BtSave->setObjectName(N::BtSave);
    c.BtSave->setEnabled(false);
    c.BtDone = new QPushButton(this);
    c.BtDone->setObjectName(N::BtDone);
    buttons->addWidget(c.BtnFind);
    buttons->addStretch(1);
    buttons->addWidget(c.BtSave);
    buttons->addWidget(c.BtDone);
    root->addLayout(buttons);
    connect(c.BtnFind, &QPushButton::clicked, this, [this] { BtnFindClick(); });
    connect(c.BtSave, &QPushButton::clicked, this, [this] { BtSaveClick(); });
    connect(c.BtDone, &QPushButton::clicked, this, [this] { close(); });

    c.PmItem = new QMenu(this);
    c.PmItem->setObjectName(N::PmItem);
    c.Shell1 = c.PmItem->addAction(Icons().GetQIcon(IconShell), QString(), this, [this] { ShellClick(); });
    c.Show1 = c.PmItem->addAction(Icons().GetQIcon(IconShow), QString(), this, [this] { ShowClick(); });
    c.Copy1 = c.PmItem->addAction(Icons().GetQIcon(IconCopy), QString(), this, [this] { CopyClick(); });
    c.DBItemMenu = new QMenu(c.PmItem);
    // The action that stands for the submenu, so hiding DBItem1 hides the submenu as a whole. The
    // submenu's content is made anew in PmItemPopup.
    c.DBItem1 = c.PmItem->addMenu(c.DBItemMenu);
    c.DBItem1->setIcon(Icons().GetQIcon(IconDBItem));
    c.Searchforit1 =
        c.PmItem->addAction(Icons().GetQIcon(IconSearch), QString(), this, [this] { SearchForItClick(); });
    connect(c.PmItem, &QMenu::aboutToShow, this, [this] { PmItemPopup(); });
    connect(c.ImMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { F->PmItem->popup(F->ImMain->mapToGlobal(position)); });

    // All editors report to CommentMemoChange. Filling them during a load emits the same signals,
    // and FTracking being off is what keeps those from counting as edits.
    for (QPlainTextEdit* memo : {c.CommentMemo, c.KeyWordsMemo})
        connect(memo, &QPlainTextEdit::textChanged, this, [this] { CommentMemoChange(); });
    connect(c.RatingEdit, &Zarvik::TRating::OnChange, this, [this] { CommentMemoChange(); });
    connect(c.DateEdit, &QDateEdit::dateChanged, this, [this] { CommentMemoChange(); });
    // FEditedTime changes here only for the user's own change. A load sets it from the stored day
    // fraction, which can be finer than the milliseconds of a QTime; taking the editor's value
    // back then could make an untouched time differ from the stored one.
    connect(c.TimeEdit, &QTimeEdit::timeChanged, this, [this](const QTime& time) {
        if (FTracking)
            FEditedTime = DateTimeOfTime(time);
        CommentMemoChange();
    });
    for (QCheckBox* box : {c.DateCheck, c.TimeCheck, c.CbInclude})
        connect(box, &QCheckBox::stateChanged, this, [this] { CommentMemoChange(); });
    // The filter makes a left press on the editor itself run the change test, even when the press
    // changes no value.
    for (QDateTimeEdit* picker : std::initializer_list<QDateTimeEdit*>{c.DateEdit, c.TimeEdit}) {
        picker->installEventFilter(this);
        SelectSectionOnClick(*picker);
    }

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window scope lets Esc work whichever control has the focus. It goes through close(), so
    // closeEvent still asks about unsaved edits.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { close(); });
}

// Sets all captions, menu texts and tab titles within one BeginTranslate and EndTranslate pair.
// The controls must exist by then.
void TPropertiesForm::LoadLanguage() {
    TControls& c = *F;
    BeginTranslate();
    setWindowTitle(L(QStringLiteral("Properties")));
    auto colon = [this](const char* text) { return L(QString::fromLatin1(text)) + u':'; };
    c.LabelComment->setText(colon("Comment"));
    c.LabelName1->setText(colon("Name"));
    c.Label4->setText(colon("Full path"));
    c.RatingLabel1->setText(colon("Rating"));
    c.DateLabel1->setText(colon("Date"));
    c.TimeLabel->setText(colon("Time"));
    c.SizeLabel1->setText(colon("Size"));
    c.WidthLabel->setText(colon("Width"));
    c.Heightlabel->setText(colon("Height"));
    c.IDLabel1->setText(colon("ID"));
    c.LabelKeywords->setText(colon("Keywords"));
    c.BtnFind->setText(L(QStringLiteral("Find")));
    c.BtSave->setText(L(QStringLiteral("Save")));
    // The caption depends on whether a save is on offer, as in SetSaveOffered; a fixed text would
    // drop "Cancel" while edits are pending.
    c.BtDone->setText(c.BtSave->isEnabled() ? L(QStringLiteral("Cancel")) : L(QStringLiteral("Close")));
    c.Shell1->setText(L(QStringLiteral("Execute")));
    c.Show1->setText(L(QStringLiteral("Show")));
    c.Copy1->setText(L(QStringLiteral("Copy")));
    c.DBItem1->setText(L(QStringLiteral("Collection Item")));
    c.Searchforit1->setText(L(QStringLiteral("Find item")));
    // Must keep the order of the page indexes, since the loop below sets the titles by position.
    const char* pages[] = {"General", "Groups", "EXIF", "Histogram", "Additional"};
    for (int i = 0; i < 5; ++i)
        c.PcMain->setTabText(i, L(QString::fromLatin1(pages[i])));
    c.CopyCurrent1->setText(L(QStringLiteral("Copy line")));
    c.CopyAll1->setText(L(QStringLiteral("Copy all information")));
    c.Label2->setText(colon("Histogram image"));
    c.RgGistogrammChannel->setTitle(L(QStringLiteral("Channel")));
    // Must keep the order of the channel numbers used by SetHistogramChannel and DrawHistogram.
    const char* channels[] = {"All channels", "Gray", "Red channel", "Green channel", "Blue channel"};
    for (int i = 0; i < 5; ++i)
        c.ChannelItems[i]->setText(L(QString::fromLatin1(channels[i])));
    // The text before a histogram is drawn; DrawHistogram replaces it with the real range.
    c.LbEffectiveRange->setText(L(QStringLiteral("Effective Range - 0..255")));
    c.CbInclude->setText(L(QStringLiteral("Include in base search")));
    c.LbLinks->setText(colon("Links for photo(s)"));
    EndTranslate();
}

// The ID of the first item; 0 when nothing is loaded and also for a file that is not in the
// collection.
qint32 TPropertiesForm::ItemID() const {
    return FItems.Count() > 0 ? FItems.Items(0).ID : 0;
}

// The path of the first item, with several items too, or an empty string when nothing is loaded.
// Callers that want all files must go through FItems.
QString TPropertiesForm::ItemFileName() const {
    return FItems.Count() > 0 ? FItems.Items(0).FileName : QString();
}

QString TPropertiesForm::GetCurrentImageFileName() {
    return ItemFileName();
}

// Reaches controls of the groups and links pages by object name, as this class holds no pointers
// to them. A name that is not found is passed over without a word, so a renamed control would stay
// as it was.
void TPropertiesForm::SetPageControlsEnabled(const QStringList& names, bool enabled) {
    for (const QString& name : names)
        if (auto* control = findChild<QWidget*>(name))
            control->setEnabled(enabled);
}

// Switches all editors, including those of the groups and links pages. A read-only portable
// collection overrides the caller and keeps them off. Save itself is not touched here:
// SetSaveOffered looks after it.
void TPropertiesForm::SetEditEnabled(bool value) {
    if (IsReadOnlyPortableCollection())
        value = false;
    const TControls& c = *F;
    for (QWidget* control :
         std::initializer_list<QWidget*>{c.CommentMemo, c.RatingEdit, c.DateEdit, c.DateCheck, c.TimeEdit,
                                         c.TimeCheck, c.KeyWordsMemo, c.CbInclude})
        control->setEnabled(value);
    // "Add link" sits under the links' box, not in it: left enabled, it would still offer Save.
    SetPageControlsEnabled({PropertiesGroupsNames::BtnAddGroup, PropertiesGroupsNames::BtnRemoveGroup,
                            PropertiesGroupsNames::BtnNewGroup, PropertiesGroupsNames::LstAvaliableGroups,
                            PropertiesLinksNames::LinksScrollBox, PropertiesLinksNames::WlAddLink},
                           value);
}

// CbInclude is in the list because the check box carries its own caption and turns bold itself.
void TPropertiesForm::ResetBold() {
    const TControls& c = *F;
    for (QWidget* caption :
         std::initializer_list<QWidget*>{c.LabelComment, c.RatingLabel1, c.DateLabel1, c.TimeLabel,
                                         c.LabelKeywords, c.CbInclude, c.LbLinks})
        SetBold(caption, false);
}

// Clears the delivered flag with the data. PcMainChange starts a loader only when neither is set,
// so leaving the flag on would keep the next item's histogram from being read.
void TPropertiesForm::ResetHistogram() {
    FHistogram = THistogramData();
    FHistogramDelivered = false;
}

// Both pages are read from the file itself, so they are shown only for a single item whose file
// can be reached.
void TPropertiesForm::SetPagesVisible(bool exifAndHistogram) {
    F->PcMain->setTabVisible(ppEXIF, exifAndHistogram);
    F->PcMain->setTabVisible(ppGistogramm, exifAndHistogram);
}

// Listens to changes of all items, for a file that has no ID yet and for several items. The
// subscription to one item goes first, so the same handler is not signed on in both ways.
void TPropertiesForm::SubscribeForAll() {
    UnsubscribeByID();
    CollectionEvents().Subscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
    FSubscribedAll = true;
}

// FSubscribedID of 0 means no subscription, which makes repeated calls harmless: closeEvent and
// the destructor both call this.
void TPropertiesForm::UnsubscribeByID() {
    if (FSubscribedID == 0)
        return;
    CollectionEvents().UnsubscribeFromItem(this, FSubscribedID,
                                           TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
    FSubscribedID = 0;
}

// Takes over the item and makes it the only one. A reference got from FItems.Items(0) earlier must
// not be used after this call.
void TPropertiesForm::SetItem(std::unique_ptr<TMediaItem> item) {
    FItems.Clear();
    FItems.Add(std::move(item));
}

// For a load that found nothing to show: a window nobody has seen yet is closed, while one already
// on the screen stays open.
void TPropertiesForm::DropIfNeverShown() {
    if (!FEverShown && !FClosing)
        CloseUnasked();
}

// Closes without the question about unsaved edits; closeEvent skips it because of the flag. For
// closes the user did not ask for.
void TPropertiesForm::CloseUnasked() {
    FCloseUnasked = true;
    close();
}

// The name used in the save question: "a.jpg" for one item, and "a.jpg..." with the first item's
// name for several.
QString TPropertiesForm::ShownName() const {
    return FMode == TPropertyMode::Several ? FilePart(ItemFileName()) + L(QStringLiteral("..."))
                                           : FilePart(ItemFileName());
}

// The Save button's state is the window's only record of pending edits. Whatever disables the
// button also makes the edits count as gone, so code that needs the answer must ask before it
// calls SetSaveOffered(false).
bool TPropertiesForm::UnsavedChanges() const {
    return F->BtSave && F->BtSave->isEnabled();
}

void TPropertiesForm::SetSaveOffered(bool offered) {
    F->BtSave->setEnabled(offered);
    // With nothing left to save the button only closes; "Cancel" would promise to undo a save.
    F->BtDone->setText(offered ? L(QStringLiteral("Cancel")) : L(QStringLiteral("Close")));
}

// True means the window may close: nothing was changed, the user gave the edits up, or they were
// saved. After Yes the result is that of BtSaveClick, so a save that failed keeps the window open
// with the edits; Cancel keeps it open too.
bool TPropertiesForm::AskToSaveChanges() {
    if (!UnsavedChanges())
        return true;
    const int answer = ShowMessageBoxDB(
        this,
        FormatStrings(
            L(QStringLiteral("The information of \"%s\" was changed. Do you want to save the changes?")),
            {ShownName()}),
        L(QStringLiteral("Warning")), TD_ICON_QUESTION, TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL);
    if (answer == ID_NO)
        return true;
    return answer == ID_YES && BtSaveClick();
}

// Ends the window because its item or collection is gone. With onlyWithChanges and no edits it
// closes silently; otherwise it tells the reason, adds that edits were lost when there were some,
// and closes after the message.
void TPropertiesForm::LeaveTelling(const QString& reason, bool onlyWithChanges) {
    if (FLeaving || FClosing)
        return;
    // Read before SetSaveOffered below, which would wipe this answer.
    const bool unsaved = UnsavedChanges();
    if (!unsaved && onlyWithChanges) {
        CloseUnasked();
        return;
    }
    // From here ChangedDBDataByID and ChangedDBDataGroups ignore further events, so no second
    // message is queued and no reload starts while the first one is waiting.
    FLeaving = true;
    QString text = reason;
    if (unsaved)
        text += u' ' + L(QStringLiteral("The changes made in this window were not saved."));
    // Nothing typed from now on can go anywhere.
    SetEditEnabled(false);
    SetSaveOffered(false);
    // Told once the event that brought the news has reached every window.
    QTimer::singleShot(0, this, [this, text] {
        // The user can close the window between the event and this call. If it has been deleted by
        // then, the timer does not fire at all, because the window is its context object.
        if (FClosing)
            return;
        if (!ApplicationClosing())
            ShowMessageBoxDB(this, text, L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        CloseUnasked();
    });
}

// Loads one record of the collection. Tracking goes off, the window signs on to this ID, the row
// is read, and the preview, the fields, the links and the groups are filled; then tracking goes on
// and the window is shown. Each reload of the shown record goes through here as well, so the same
// ID must be accepted again.
void TPropertiesForm::ExecuteID(qint32 id) {
    // A save is running and lets events through; a load now would replace the items being saved.
    // ExecuteFile and ExecuteItems hold to the same rule.
    if (FBusy) {
        activateWindow();
        return;
    }
    TControls& c = *F;
    try {
        ResetHistogram();
        SetPagesVisible(true);
        FTracking = false;
        // A load that stops early still leaves the window tracking what the user edits.
        struct TTrackingOn {
            bool& Tracking;
            ~TTrackingOn() { Tracking = true; }
        } trackingOn{FTracking};
        // The password belongs to the item shown before. LoadRecordPreview sets it again when this
        // record's thumbnail is encrypted.
        FPassword.clear();
        FLinksPage->ReleaseEditor();
        // One record is either included or not, so the grayed state used for several items is
        // taken away.
        c.CbInclude->setTristate(false);
        ResetBold();
        // A reload of the same record, such as the one after a save, leaves the user on the page
        // he is looking at.
        if (id != ItemID())
            c.PcMain->setCurrentIndex(ppGeneral);
        c.ImgReloadInfo->hide();
        FMode = TPropertyMode::Item;
        CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
        FSubscribedAll = false;
        // When the same ID is loaded again, its subscription is still in place and is kept.
        if (FSubscribedID != id) {
            UnsubscribeByID();
            CollectionEvents().SubscribeToItem(this, id,
                                               TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
            FSubscribedID = id;
        }
        c.DBItem1->setVisible(true);
        // The comment box may come from a load of several items, so its cursor, menu, size rule
        // and read-only state are all set back for typing.
        c.CommentMemo->viewport()->setCursor(Qt::IBeamCursor);
        c.CommentMemo->setContextMenuPolicy(Qt::NoContextMenu);
        // As tall as the picture beside it: the window's height is the pages'.
        c.CommentMemo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
        c.CommentMemo->setReadOnly(false);

        // Thrown into the handler below, which tells the user and closes the window.
        if (!FContext)
            throw Exception(QStringLiteral("No collection is open"));
        TCollectionQuery query = FContext->NewQuery(cmRead);
        SetReadOnlyLock(*query);
        SetSQL(*query, RecordSQL);
        query->SetParamByName(QStringLiteral("ID"), id);
        OpenDataSet(*query);
        query->First();
        // Remembered past this call: BtnFindClick and ImMainDblClick do nothing for a record that
        // was not found.
        FNotFound = query->Eof();
        if (FNotFound) {
            // Nothing to show for an ID without a record: say so rather than show an empty page.
            ShowMessageBoxDB(this, L(QStringLiteral("Unable to load info: item not found!")),
                             L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
            // An item that holds just the ID, so that ItemID still answers with the record asked
            // for while the window goes away.
            auto empty = std::make_unique<TMediaItem>();
            empty->ID = id;
            SetItem(std::move(empty));
            CloseUnasked();
            return;
        }
        // The stored values are about to replace what was typed, so no edit is pending from here
        // on.
        SetSaveOffered(false);
        std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromDataSet(*query);
        if (!query->FindField(ThumbnailColumn)) {
            SetItem(std::move(item));
            DropIfNeverShown();
            return;
        }
        if (!LoadRecordPreview(*query, *item)) {
            // The item is kept even when the load stops here, so that ItemID and ItemFileName
            // speak of the record asked for.
            SetItem(std::move(item));
            DropIfNeverShown();
            return;
        }
        SetPagesVisible(FileExistsSafe(item->FileName));
        FillGeneral(*item);
        setWindowTitle(L(QStringLiteral("Properties")) + QStringLiteral(" - ") +
                       query->FieldByName(QStringLiteral("Name")).AsString());
        ParseLinksInfo(item->Links, FLoadedLinks);
        // Two separate copies: the links page changes the edited one, and the loaded one stays as
        // the measure for Changes.
        CopyLinksInfo(FLoadedLinks, FEditedLinks);
        // The stored text is parsed and written out again, and the same result goes into the
        // loaded and the edited copy; with nothing touched the two are equal.
        FCurrentGroups = TGroups::CreateFromString(item->Groups).ToString();
        FLoadedGroups = FCurrentGroups;
        SetItem(TMediaItem::CreateFromDataSet(*query));
        ShowPagesOfLoad();
        // Today stands in for a date before 1901: only the user's own change of it is a change.
        if (DateOfDateTime(FItems.Items(0).Date).year() < 1901)
            FItems.Items(0).Date = Today();
        // Must be on before the next call, which returns at once otherwise. With nothing edited,
        // that call clears the bold captions and leaves Save disabled.
        FTracking = true;
        CommentMemoChange();
        c.BtnFind->show();
        // The animation may still run for a file shown before this record.
        c.ImageLoadingFile->SetActive(false);
        c.ImageLoadingFile->hide();
        Show();
        // Comes after FillGeneral, which enables the date and time editors without regard to a
        // read-only collection; this call has the last word.
        SetEditEnabled(true);
        // A loader started for the earlier content carries the old value, so its result can be
        // told from one meant for this record.
        FStateGUID = GetGUID();
    } catch (const std::exception& e) {
        ShowMessageBoxDB(this, L(QStringLiteral("Error getting info:")) + u'\r' + ExceptionMessage(e),
                         L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        CloseUnasked();
    }
}

// Makes the picture from the stored thumbnail. False only when the thumbnail is encrypted and no
// password opens it; one that is merely unreadable gives a blank picture and true, so the record's
// information is still shown.
bool TPropertiesForm::LoadRecordPreview(TDataSet& row, TMediaItem& item) {
    const QByteArray blob = row.FieldByName(ThumbnailColumn).AsBytes();
    TJPEGImage jpeg;
    if (IsEncryptedBlob(blob)) {
        QString password = SessionPasswords().FindForBlobStream(blob);
        // The passwords of this session are tried first; the user is asked only when none fits and
        // a password window is registered.
        if (password.isEmpty() && FormInterfaces().IsRegistered<IRequestPasswordForm>())
            if (const std::shared_ptr<IRequestPasswordForm> question = RequestPasswordForm())
                password = question->ForBlob(blob, item.FileName);
        if (password.isEmpty() || !DecryptBlobToJPEG(blob, password, jpeg))
            return false;
        // Kept for the histogram loader, which reads the file itself and may need it.
        FPassword = password;
    } else if (!jpeg.LoadFromBytes(blob)) {
        // Makes sure that Empty() holds below, so a blob that failed to load ends in the blank
        // picture.
        jpeg.Clear();
    }
    if (jpeg.Empty() || jpeg.Decode() == TJPEGDecodeResult::Failed) {
        // A record whose thumbnail cannot be read still shows its information.
        FPicture = QImage(PictureSize, PictureSize, QImage::Format_BGR888);
        FillBitmapColor(FPicture, Theme().GetWindowColor());
        F->ImMain->setPixmap(QPixmap::fromImage(FPicture));
        return true;
    }
    QImage source = jpeg.Bitmap().convertToFormat(QImage::Format_BGR888);
    int width = source.width();
    int height = source.height();
    // Changes width and height in place to fit the box: 400 by 300 becomes 100 by 75.
    ProportionalSize(PreviewBox, PreviewBox, width, height);
    // A very long, narrow picture can come out with a side of 0, and a QImage of that size is
    // null; at least one pixel is kept.
    QImage resized(std::max(width, 1), std::max(height, 1), QImage::Format_BGR888);
    DoResize(width, height, source, resized);
    QImage shadowed;
    DrawShadowToImage(shadowed, resized);
    QImage picture(PictureSize, PictureSize, QImage::Format_BGR888);
    FillBitmapColor(picture, Theme().GetWindowColor());
    // Half the free space goes on each side, so the shadowed thumbnail stands in the middle of the
    // square.
    DrawImage32To24(picture, shadowed, PictureSize / 2 - shadowed.width() / 2,
                    PictureSize / 2 - shadowed.height() / 2);
    // Turned before the marks are drawn, so the rating and other marks stay upright.
    ApplyRotate(picture, item.Rotation);
    DrawAttributesAtRight(picture, PreviewBox, item);
    // Kept apart from the label, as StartDrag makes its drag image from it.
    FPicture = picture;
    F->ImMain->setPixmap(QPixmap::fromImage(picture));
    return true;
}

// Puts a record's values into the controls. The caller must have tracking off, or each setter
// would run the change test against values that are only half loaded.
void TPropertiesForm::FillGeneral(const TMediaItem& item) {
    TControls& c = *F;
    c.IDLabel->setText(QString::number(item.ID));
    c.KeyWordsMemo->setPlainText(item.KeyWords);
    c.LabelName->setText(FilePart(item.FileName));
    c.LabelPath->setText(item.FileName);
    c.SizeLabel->setText(SizeInText(item.FileSize));
    c.WidthMemo->setText(QString::number(item.Width) + L(QStringLiteral("px.")));
    c.HeightMemo->setText(QString::number(item.Height) + L(QStringLiteral("px.")));
    c.LbViewCount->setText(LF(QStringLiteral("Views: {0}"), {item.ViewCount}));
    c.LbColors->setText(ShowColors(item.Colors) ? L(QStringLiteral("Colors")) + u':'
                                                : L(QStringLiteral("Colors were not found on image")));
    // A faded rating means the items differ; EditedValues and BtSaveClick read this flag, so for
    // one record it must be off.
    c.RatingEdit->SetIslayered(false);
    c.RatingEdit->SetRating(item.Rating);
    c.DateEdit->setEnabled(true);
    c.TimeEdit->setEnabled(true);
    // A date before 1901 is shown as today; an empty date of 0, for example, lies in 1899.
    // ExecuteID puts the same day into the loaded item so that the two agree.
    c.DateEdit->setDate(DateOfDateTime(item.Date).year() < 1901 ? DateOfDateTime(Today())
                                                                : DateOfDateTime(item.Date));
    c.TimeEdit->setTime(TimeOfDateTime(item.Time));
    // Taken from the record and not from the editor, so that no precision is lost on the way
    // through a QTime.
    FEditedTime = DayFraction(item.Time);
    c.DateCheck->setChecked(item.IsDate);
    c.TimeCheck->setChecked(item.IsTime);
    c.CbInclude->setChecked(item.Include);
    c.CommentMemo->show();
    c.LabelComment->show();
    c.CommentMemo->setPlainText(item.Comment);
}

// Draws one square for each entry of a list divided by "#" and tells whether there was any. "BW"
// draws none, so a list of "BW" alone returns false, as an empty one does. An entry is a
// hexadecimal colour with red in its lowest byte: "0000FF" gives red 255, green 0, blue 0 and the
// style colour #ff0000.
bool TPropertiesForm::ShowColors(const QString& colors) {
    // Deleted at once and not later, so the next row of squares never shares the box with the old
    // one.
    const QList<QFrame*> old = F->ColorsBox->findChildren<QFrame*>(N::ColorSquare);
    for (QFrame* square : old)
        delete square;
    TColorRangeColors bucketColors;
    TColorRanges ranges;
    FillColorRanges(bucketColors, ranges);
    int left = 0;
    bool placed = false;
    for (const QString& entry : colors.split(u'#', Qt::SkipEmptyParts)) {
        if (entry == BlackAndWhiteEntry)
            continue;
        // Text that is not a hexadecimal number becomes 0, which is black.
        const TColor color = TColor(HexToIntDef(entry, 0));
        // The raw entry is the hint unless the colour is exactly that of one of the named ranges,
        // whose translated name then replaces it.
        QString hint = u'#' + entry;
        for (int i = 0; i < ColorRangeCount; ++i)
            if (bucketColors[size_t(i)] == color)
                hint = TranslateText(ColorRangeNames()[size_t(i)], ColorsScope);
        auto* square = new QFrame(F->ColorsBox);
        square->setObjectName(N::ColorSquare);
        square->setGeometry(left, 0, ColorSquareSize, ColorSquareSize);
        // Each part is padded to two digits: 5 must become 05, or the style's colour would be too
        // short.
        square->setStyleSheet(QStringLiteral("background-color: #%1%2%3; border: 1px solid #%1%2%3;")
                                  .arg(GetRValue(color), 2, 16, QChar(u'0'))
                                  .arg(GetGValue(color), 2, 16, QChar(u'0'))
                                  .arg(GetBValue(color), 2, 16, QChar(u'0')));
        square->setProperty("Color", uint(color));
        square->setToolTip(hint);
        square->show();
        left += ColorSquareSize + ColorSquareGap;
        placed = true;
    }
    return placed;
}

// Loads a picture file that has no record. Date and time come from its EXIF data, or from the raw
// reader when that gave none; size and preview arrive later from a thread. The item built here
// mirrors what the editors show, so nothing counts as edited at the start.
void TPropertiesForm::ExecuteFile(const QString& fileName) {
    if (FBusy) {
        activateWindow();
        return;
    }
    // Neither a picture nor there: a window already on the screen keeps what it shows.
    if (!IsGraphicFile(fileName) || !FileExistsSafe(fileName)) {
        DropIfNeverShown();
        return;
    }
    TControls& c = *F;
    ResetHistogram();
    SetPagesVisible(true);
    QString name = fileName;
    // May change the path in place. From here on only name is used, so the title, the item and the
    // loader agree on one path.
    DiscMapping::DoProcessPath(name, false);
    FLinksPage->ReleaseEditor();
    FEditedLinks.clear();
    FLoadedLinks.clear();
    FCurrentGroups.clear();
    FLoadedGroups.clear();
    ShowPagesOfLoad();

    // 0 in FFileDate means that no date was found; FFileHasDate is derived from that.
    FFileDate = 0;
    FFileTime = 0;
    FUnreadable = false;
    try {
        TExifData exif;
        if (LoadExifFromFile(exif, name, true) && !exif.Empty()) {
            const TDateTime stamp = GetExifDateTime(exif);
            if (stamp > 0) {
                // Split into whole days and the part of the day: 45000.75 gives 45000 and 0.75.
                FFileDate = std::floor(stamp);
                FFileTime = DayFraction(stamp);
            }
        }
    } catch (const std::exception&) {
        // Unreadable EXIF data only costs the date; the file is still shown.
        EventLog(QStringLiteral("Error reading EXIF in file \"%1\"").arg(name));
    }
    FFileHasDate = FFileDate != 0;
    // The raw reader is asked only when the common reader gave no date and the file is of a raw
    // kind.
    if (!FFileHasDate && TFileAssociations::Instance().IsRAWImageFile(name)) {
        try {
            TRAWExif raw;
            raw.LoadFromFile(name);
            if (raw.Count() > 0) {
                const TDateTime stamp = raw.GetDateTime();
                FFileDate = std::floor(stamp);
                FFileTime = DayFraction(stamp);
                FFileHasDate = FFileDate != 0;
            }
        } catch (const std::exception&) {
            EventLog(QStringLiteral("Error reading EXIF in file \"%1\"").arg(name));
        }
    }

    ResetBold();
    FPassword.clear();
    c.PcMain->setCurrentIndex(ppGeneral);
    setWindowTitle(L(QStringLiteral("Properties")) + QStringLiteral(" - ") + FilePart(name));
    FNotFound = false;
    FMode = TPropertyMode::File;
    c.DBItem1->setVisible(false);
    // A file has no ID to sign on to, so all changes are listened to and ChangedDBDataByID picks
    // out this file by its path.
    SubscribeForAll();
    FTracking = false;

    auto item = std::make_unique<TMediaItem>();
    item->FileName = name;
    c.CommentMemo->setPlainText(QString());
    c.CommentMemo->setReadOnly(false);
    c.CommentMemo->viewport()->setCursor(Qt::IBeamCursor);
    c.CommentMemo->setContextMenuPolicy(Qt::NoContextMenu);
    // As tall as the picture beside it: the window's height is the pages'.
    c.CommentMemo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    c.RatingEdit->SetIslayered(false);
    c.RatingEdit->SetRating(0);
    ResetBold();
    c.LabelName->setText(FilePart(name));
    c.LabelPath->setText(LongFileName(name));
    c.ImgReloadInfo->hide();
    c.IDLabel->setText(L(QStringLiteral("Not available")));
    // Without a date after 1900 the editors show the present day and time as a starting point for
    // the user.
    const bool dated = FFileDate > 0 && DateOfDateTime(FFileDate).year() > 1900;
    c.DateEdit->setDate(DateOfDateTime(dated ? FFileDate : Today()));
    const TDateTime time = dated ? FFileTime : DayFraction(Now());
    c.TimeEdit->setTime(TimeOfDateTime(time));
    FEditedTime = time;
    c.CbInclude->setTristate(false);
    c.CbInclude->setChecked(true);
    // Clear when the file had no date, so today in the editor is not taken for the picture's date.
    c.DateCheck->setChecked(FFileHasDate);
    c.TimeCheck->setChecked(FFileHasDate);
    c.LbViewCount->setText(L(QStringLiteral("View counter unavailable")));
    ShowColors(QString());
    c.LbColors->setText(L(QStringLiteral("Colors are unavailable")));
    // Read back from the editor, and the time from FEditedTime, so that the loaded values equal
    // the shown ones exactly and Save stays disabled.
    item->Date = DateTimeOfDate(c.DateEdit->date());
    item->Time = FEditedTime;
    item->IsDate = FFileHasDate;
    item->IsTime = FFileHasDate;
    item->Include = true;
    SetItem(std::move(item));

    // Renewed before the loader starts, because StartPreviewLoader copies it; doing it afterwards
    // would make this file's own preview look outdated.
    FStateGUID = GetGUID();
    // Stays null until SetPreview; StartDrag then starts a drag without an image.
    FPicture = QImage();
    c.ImMain->clear();
    StartPreviewLoader(name);
    c.ImageLoadingFile->show();
    c.ImageLoadingFile->SetActive(true);
    // ShowSize or ShowPreviewFailed replaces these two once the thread has read the picture.
    c.WidthMemo->setText(L(QStringLiteral("Loading...")));
    c.HeightMemo->setText(L(QStringLiteral("Loading...")));
    c.SizeLabel->setText(SizeInText(GetFileSizeByStream(name)));
    c.BtnFind->show();
    FTracking = true;
    CommentMemoChange();
    SetEditEnabled(!FolderView());
    Show();
}

void TPropertiesForm::ExecuteIDs(const QList<qint32>& ids) {
    FSeveralItems->ExecuteIDs(ids);
}

void TPropertiesForm::ExecuteItems(const TMediaItemCollection& items, const QImage& picture) {
    if (FBusy) {
        activateWindow();
        return;
    }
    FSeveralItems->ExecuteItems(items, picture);
}

// An ID of 0 marks an item outside the collection, which is shown from its file.
void TPropertiesForm::ExecuteSingle(const TMediaItem& item) {
    if (item.ID != 0)
        ExecuteID(item.ID);
    else
        ExecuteFile(item.FileName);
}

// Opens a load of several items. Tracking is off from here until EndSeveralLoad, so a caller must
// reach that call, or later edits would go unnoticed.
void TPropertiesForm::BeginSeveralLoad() {
    FLinksPage->ReleaseEditor();
    FTracking = false;
    ResetHistogram();
    ResetBold();
    SetPagesVisible(false);
    SubscribeForAll();
    FMode = TPropertyMode::Several;
}

// The same groups and links go into the loaded and the edited copies, so neither counts as changed
// until the user touches it.
void TPropertiesForm::SetSharedValues(const QString& groups, const TLinksInfo& links) {
    FCurrentGroups = groups;
    FLoadedGroups = groups;
    FLoadedLinks = links;
    CopyLinksInfo(links, FEditedLinks);
}

void TPropertiesForm::SetSeveralPicture(const QImage& picture) {
    FPicture = picture;
    F->ImMain->setPixmap(QPixmap::fromImage(picture));
}

// Ends what BeginSeveralLoad opened: shows the pages, renews the state GUID, enables the editors
// and turns tracking on last.
void TPropertiesForm::EndSeveralLoad() {
    ShowPagesOfLoad();
    // Several items have no single stored time, so the editor's value is the starting point here.
    FEditedTime = DateTimeOfTime(F->TimeEdit->time());
    Show();
    FStateGUID = GetGUID();
    SetEditEnabled(true);
    FTracking = true;
}

// Redraws the groups and links from the copies held by this window, so those copies must be set
// before the call.
void TPropertiesForm::ShowPagesOfLoad() {
    FGroupsPage->ShowCurrentGroups();
    // Tracking stays as the load has it: the links' rebuild only runs it when it is on.
    FLinksPage->ShowLinks();
}

QPlainTextEdit* TPropertiesForm::PagesKeyWordsMemo() {
    return F->KeyWordsMemo;
}

// Before CreateControls has made the groups page, the value read from the settings answers.
bool TPropertiesForm::RemoveKeywordsForGroups() const {
    return FGroupsPage ? FGroupsPage->RemoveKeywordsForGroups() : FRemoveKeywordsForGroups;
}

bool TPropertiesForm::ShowAllGroups() const {
    return FGroupsPage ? FGroupsPage->ShowAllGroups() : FShowAllGroups;
}

// The values as they were loaded, one side of the comparison in Changes. With several items it
// gives the shared or most frequent values and whether they differ; with one item, that item's
// own. The fields of the other mode keep their defaults.
TPropertyLoadedValues TPropertiesForm::LoadedValues() const {
    TPropertyLoadedValues loaded;
    loaded.SharedComment = FItems.SharedComment();
    loaded.CommentsDiffer = FItems.CommentsDiffer();
    loaded.MostFrequentRating = FItems.MostFrequentRating();
    loaded.SharedKeyWords = FItems.SharedKeyWords();
    loaded.Links = FLoadedLinks;
    loaded.Groups = FLoadedGroups;
    if (FMode == TPropertyMode::Several) {
        loaded.Date = FItems.MostFrequentDate();
        loaded.Time = FItems.MostFrequentTime();
        loaded.DatesDiffer = FItems.DatesDiffer();
        loaded.TimesDiffer = FItems.TimesDiffer();
        loaded.IncludeDiffers = FItems.IncludeDiffers();
        loaded.MostFrequentInclude = FItems.MostFrequentInclude();
    } else if (FItems.Count() > 0) {
        const TMediaItem& item = FItems.Items(0);
        loaded.Date = item.Date;
        loaded.Time = item.Time;
        loaded.IsDate = item.IsDate;
        loaded.IsTime = item.IsTime;
        loaded.Include = item.Include;
    }
    return loaded;
}

// The values as the controls show them, the other side of the comparison. Disabled, read-only and
// faded states go along, since a date in a disabled editor or a faded rating is not something the
// user entered.
TPropertyEditedValues TPropertiesForm::EditedValues() const {
    const TControls& c = *F;
    TPropertyEditedValues edited;
    edited.Comment = c.CommentMemo->toPlainText();
    edited.CommentReadOnly = c.CommentMemo->isReadOnly();
    edited.Rating = c.RatingEdit->Rating();
    edited.RatingFaded = c.RatingEdit->Islayered();
    edited.DateEnabled = c.DateEdit->isEnabled();
    edited.DateChecked = c.DateCheck->isChecked();
    edited.DateValue = DateTimeOfDate(c.DateEdit->date());
    edited.TimeEnabled = c.TimeEdit->isEnabled();
    edited.TimeChecked = c.TimeCheck->isChecked();
    // Not read from the time editor: FEditedTime holds the exact stored fraction until the user
    // changes the time.
    edited.TimeValue = FEditedTime;
    // Brought to the one-line form that BtSaveClick saves, so the comparison and the save see the
    // same text.
    edited.KeyWords = KeyWordsOnOneLine(c.KeyWordsMemo->toPlainText());
    // The grayed state is tested first because isChecked() is also true for a partially checked
    // box.
    edited.Include = c.CbInclude->checkState() == Qt::PartiallyChecked ? TCheckState::Grayed
                     : c.CbInclude->isChecked()                        ? TCheckState::Checked
                                                                       : TCheckState::Unchecked;
    edited.Links = FEditedLinks;
    edited.Groups = FCurrentGroups;
    return edited;
}

// Worked out from the values each time, with no changed flag kept: typing a word and deleting it
// again leaves nothing to save.
TPropertyChanges TPropertiesForm::Changes() const {
    return ComputePropertyChanges(FMode, LoadedValues(), EditedValues());
}

// Runs for every editor, not just the comment. It marks the captions of changed fields in bold and
// offers Save when there is at least one change. While tracking is off it does nothing, so code
// that fills controls has to call it afterwards.
void TPropertiesForm::CommentMemoChange() {
    if (!FTracking || !F->BtSave)
        return;
    const TPropertyChanges changes = Changes();
    const TControls& c = *F;
    SetBold(c.LabelComment, changes.Comment);
    SetBold(c.RatingLabel1, changes.Rating);
    SetBold(c.DateLabel1, changes.Date);
    SetBold(c.TimeLabel, changes.Time);
    SetBold(c.LabelKeywords, changes.KeyWords);
    SetBold(c.CbInclude, changes.Include);
    SetBold(c.LbLinks, changes.Links);
    SetSaveOffered(changes.Any());
}

// Takes a change made elsewhere into a window with pending edits. A field the user has not touched
// shows the new value; a field he has edited keeps his, and the reload picture tells that the
// stored value moved beneath it.
void TPropertiesForm::ShowStoredBesideEdits(const TChangedFields& params, const TEventValues& value) {
    if (FItems.Count() != 1)
        return;
    // Must come before the item takes the new values. Say the rating was 3 and becomes 5
    // elsewhere: compared now, 3 against 3 is no edit and the box is set to 5; compared
    // afterwards, 5 against the shown 3 would pass for the user's edit.
    const TPropertyChanges edits = Changes();
    TMediaItem& item = FItems.Items(0);
    item.TakeEventValues(params, value);
    TControls& c = *F;
    // Only what this window shows of the item and the user did not touch is shown anew; a change under
    // an edit, or of what the other pages hold, is told by the reload picture.
    bool underEdit = params.ContainsAny({cfGroups, cfLinks, cfInclude});
    {
        // Keeps the setters below from running the change test halfway. The earlier value comes
        // back at the end of the block, ahead of the final CommentMemoChange, which needs it.
        const QScopedValueRollback tracking(FTracking, false);
        if (params.Contains(cfRating)) {
            if (edits.Rating) {
                underEdit = true;
            } else {
                c.RatingEdit->SetIslayered(false);
                c.RatingEdit->SetRating(item.Rating);
            }
        }
        if (params.Contains(cfComment)) {
            if (edits.Comment)
                underEdit = true;
            else
                c.CommentMemo->setPlainText(item.Comment);
        }
        if (params.Contains(cfKeyWords)) {
            if (edits.KeyWords)
                underEdit = true;
            else
                c.KeyWordsMemo->setPlainText(item.KeyWords);
        }
        if (params.ContainsAny({cfDate, cfIsDate})) {
            if (edits.Date) {
                underEdit = true;
            } else {
                c.DateEdit->setDate(DateOfDateTime(item.Date).year() < 1901 ? DateOfDateTime(Today())
                                                                            : DateOfDateTime(item.Date));
                c.DateCheck->setChecked(item.IsDate);
            }
        }
        if (params.ContainsAny({cfTime, cfIsTime})) {
            if (edits.Time) {
                underEdit = true;
            } else {
                c.TimeEdit->setTime(TimeOfDateTime(item.Time));
                // Set by hand, since the time editor's signal leaves it alone while tracking is
                // off.
                FEditedTime = DayFraction(item.Time);
                c.TimeCheck->setChecked(item.IsTime);
            }
        }
    }
    if (underEdit) {
        c.ImgReloadInfo->show();
        c.ImgReloadInfo->raise();
    }
    // Compares anew with the updated item. If the user had typed 5 and the stored rating has
    // become 5 as well, the field is no longer an edit.
    CommentMemoChange();
}

// Locks the editors while a save runs and opens them afterwards. BtSaveClick must read the changes
// before this, as a disabled date or time does not count as changed.
void TPropertiesForm::SetControlsEnabledForSave(bool enabled) {
    const TControls& c = *F;
    for (QWidget* control :
         std::initializer_list<QWidget*>{c.CommentMemo, c.RatingEdit, c.KeyWordsMemo, c.DateEdit, c.DateCheck,
                                         c.TimeEdit, c.TimeCheck, c.CbInclude})
        control->setEnabled(enabled);
    // Saving lets events run: the groups must not change under it.
    SetPageControlsEnabled({PropertiesGroupsNames::LstAvaliableGroups,
                            PropertiesGroupsNames::lstCurrentGroups, PropertiesGroupsNames::BtnAddGroup,
                            PropertiesGroupsNames::BtnRemoveGroup},
                           enabled);
}

// After a batch save, an item without a positive ID was not added. Its ID is set back to 0, the
// mark of a file outside the collection, and its path is returned for the message.
QStringList TPropertiesForm::TakeBackRefusedFiles() {
    QStringList refused;
    for (int i = 0; i < FItems.Count(); ++i) {
        TMediaItem& item = FItems.Items(i);
        if (item.ID > 0)
            continue;
        item.ID = 0;
        refused.append(item.FileName);
    }
    return refused;
}

// Saves the edits and tells whether that went through; AskToSaveChanges closes the window only on
// true. Several items are updated in one batch, a record is updated alone, and a file is queued to
// be added. A refused file or an exception gives false and leaves the edits in the window.
bool TPropertiesForm::BtSaveClick() {
    FLinksPage->ReleaseEditor();
    TControls& c = *F;
    if (FMode == TPropertyMode::File && !FileExistsSafe(ItemFileName())) {
        ShowMessageBoxDB(this,
                         FormatStrings(L(QStringLiteral("The file \"%s\" was deleted.")), {ItemFileName()}) +
                             u' ' + L(QStringLiteral("The changes made in this window were not saved.")),
                         L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    // Adding the file would fail unseen (unreadable, or below the size the Options let in); the edits
    // stay in the window.
    if (FMode == TPropertyMode::File &&
        (FUnreadable || FileAddRefusal(ItemFileName()) != TAddRefusal::None)) {
        ShowMessageBoxDB(
            this, AddRefusalText({ItemFileName()}, false, [this](const QString& text) { return L(text); }),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return false;
    }
    // Taken while the editors are enabled: the change tests pass over a disabled date or time.
    const TPropertyChanges changes = Changes();
    // No edit counts as pending while the save runs, so a change event it causes leads to a full
    // reload and not to ShowStoredBesideEdits. After a failure CommentMemoChange offers Save
    // again.
    SetSaveOffered(false);
    FBusy = true;
    SetControlsEnabledForSave(false);
    // Its destructor runs on each way out of the function, so neither a return nor an exception
    // can leave the window busy or its editors locked.
    struct TRestore {
        TPropertiesForm* Window;
        ~TRestore() {
            Window->FBusy = false;
            Window->SetControlsEnabledForSave(true);
        }
    } restore{this};
    TUserDBInfoInput input;
    input.KeyWords = KeyWordsOnOneLine(c.KeyWordsMemo->toPlainText());
    input.Groups = FCurrentGroups;
    // Set whenever the box can be typed in, not only when the text differs; a read-only box leaves
    // the comments of the items alone.
    input.CommentChanged = !c.CommentMemo->isReadOnly();
    input.Comment = c.CommentMemo->toPlainText();
    input.LinksChanged = changes.Links;
    CodeLinksInfo(FEditedLinks, input.Links);
    // A grayed box keeps each item's own flag.
    input.IncludeChanged = changes.Include && c.CbInclude->checkState() != Qt::PartiallyChecked;
    // Compared with Qt::Checked, as isChecked() would be true for a grayed box too.
    input.Include = c.CbInclude->checkState() == Qt::Checked;
    // A faded rating stands for differing values and must not be written to all items.
    input.RatingChanged = !c.RatingEdit->Islayered();
    input.Rating = c.RatingEdit->Rating();
    input.DateChanged = changes.Date;
    input.IsDate = c.DateCheck->isChecked();
    input.Date = DateTimeOfDate(c.DateEdit->date());
    input.TimeChanged = changes.Time;
    input.IsTime = c.TimeCheck->isChecked();
    // Only the part of the day is passed on; the date travels in its own field.
    input.Time = DayFraction(FEditedTime);
    try {
        switch (FMode) {
        case TPropertyMode::Several:
            if (FContext)
                BatchUpdateDBInfo(*FContext, this, FItems, input);
            if (const QStringList refused = TakeBackRefusedFiles(); !refused.isEmpty() && !FClosing) {
                ShowMessageBoxDB(
                    this, AddRefusalText(refused, true, [this](const QString& text) { return L(text); }),
                    L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
            }
            if (isVisible()) {
                // Only items that have a record are loaded again, so refused files drop out of the
                // window after the message.
                QList<qint32> ids;
                for (int i = 0; i < FItems.Count(); ++i)
                    if (FItems.Items(i).ID > 0)
                        ids << FItems.Items(i).ID;
                // Cleared by hand ahead of the reload, since loads turn away while the window is
                // busy.
                FBusy = false;
                ExecuteIDs(ids);
            }
            break;
        case TPropertyMode::Item:
            // Cleared before the update, so that the change event it causes can reload the record
            // through ExecuteID.
            FBusy = false;
            if (FContext && FItems.Count() > 0)
                UpdateDBInfo(*FContext, this, FItems.Items(0), input);
            break;
        case TPropertyMode::File: {
            FBusy = false;
            // Built afresh from the file and then given the user's input, so it holds what the
            // file itself says for everything not entered here. It is only queued: the window
            // turns into that of a record when an event for this path finds an ID.
            std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(ItemFileName());
            ApplyUserInputToMediaItem(*item, input);
            GetUpdaterStorage().AddFile(item.get(), UpdaterPriorityUser);
            break;
        }
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        ShowMessageBoxDB(this, ExceptionMessage(e), L(QStringLiteral("Error")), TD_ICON_ERROR, TD_BUTTON_OK);
        // The edits are still in the window, to be saved again.
        if (!FClosing)
            CommentMemoChange();
        return false;
    }
    return true;
}

// Brings a change in the collection into the window, by its mode. A file's window becomes a
// record's once the file has one, a record's window reloads, refreshes beside pending edits or
// leaves when the record is deleted, and several items are left to their helper. Hidden, closing
// or leaving windows ignore it.
void TPropertiesForm::ChangedDBDataByID(QObject* sender, int id, const TChangedFields& params,
                                        const TEventValues& value) {
    if (id == -2 || !isVisible() || FClosing || FLeaving)
        return;
    switch (FMode) {
    case TPropertyMode::File: {
        // After a rename the event carries both names, and the new one counts; without a new name
        // the event's file name is used.
        QString name = value.NewName.trimmed();
        if (name.isEmpty())
            name = value.FileName;
        if (name != ItemFileName() || !FileExistsSafe(name))
            return;
        // Without a collection the ID is 0, so the file is at most loaded again under its new
        // name.
        const qint32 found = FContext ? FContext->MediaRepository()->FindIDByFileName(name) : 0;
        if (found > 0)
            ExecuteID(found);
        else if (!value.NewName.isEmpty())
            ExecuteFile(value.NewName);
        return;
    }
    case TPropertyMode::Item:
        if (params.Contains(cfDeleted)) {
            const QString file = ItemFileName();
            // Tells a record that was removed while its file is still there from a file that is
            // gone. With false as the last argument the user is told even when nothing was edited.
            LeaveTelling(
                FileExistsSafe(file)
                    ? FormatStrings(L(QStringLiteral("\"%s\" was removed from the collection.")), {file})
                    : FormatStrings(L(QStringLiteral("The file \"%s\" was deleted.")), {file}),
                false);
            return;
        }
        // A change of the list of groups is no change of this item; ChangedDBDataGroups deals with
        // it.
        if (params.Contains(cfGroupList) || id != ItemID())
            return;
        // Edits not saved yet stay the user's; the fields not edited show what is stored now. The save
        // writes only the fields edited here, and the reload after it shows the rest as stored.
        if (UnsavedChanges()) {
            ShowStoredBesideEdits(params, value);
            return;
        }
        ExecuteID(id);
        return;
    case TPropertyMode::Several:
        FSeveralItems->ChangedDBDataByID(sender, id, params, value);
        return;
    }
}

// Another collection ends the window, silently when nothing was edited. A changed list of groups
// is read again only if the groups page has loaded it before; otherwise PcMainChange loads it when
// the page is opened.
void TPropertiesForm::ChangedDBDataGroups(QObject*, int, const TChangedFields& params, const TEventValues&) {
    if (FClosing || FLeaving)
        return;
    if (params.Contains(cfCollection)) {
        LeaveTelling(L(QStringLiteral("Another collection was opened.")), true);
        return;
    }
    if (params.Contains(cfGroupList) && FGroupsPage->GroupsLoaded())
        FGroupsPage->LoadGroups();
}

// Fills a page when it is opened, so reading EXIF data or a histogram costs nothing until the user
// asks for it.
void TPropertiesForm::PcMainChange() {
    switch (F->PcMain->currentIndex()) {
    case ppGroups:
        FGroupsPage->LoadGroups();
        break;
    case ppAdditional:
        FLinksPage->ShowLinks();
        break;
    case ppEXIF:
        FillExifPage();
        break;
    case ppGistogramm:
        // Each visit starts with all channels; the call also redraws what is already loaded.
        if (F->Channel != 0)
            SetHistogramChannel(0);
        F->ChannelItems[0]->setChecked(true);
        // On the first visit Loaded and the delivered flag are both unset and a loader starts.
        // Loaded is then 1 although the data is still empty, so leaving the page and coming back
        // does not start a second one.
        if (!FHistogram.Loaded && !FHistogramDelivered) {
            FHistogram.Loaded = 1; // requested
            StartHistogramLoader();
            DrawHistogram(this);
        }
        break;
    default:
        break;
    }
}

void TPropertiesForm::FillExifPage() {
    FillExifValueList(*F->Exif, ItemFileName());
}

// Below the last row rowAt gives -1 and no menu opens. The position is relative to the table's
// viewport, so it is mapped from there and not from the table.
void TPropertiesForm::ShowExifMenu(const QPoint& position) {
    F->ExifRow = F->Exif->rowAt(position.y());
    if (F->ExifRow >= 0)
        F->CopyEXIFPopupMenu->popup(F->Exif->viewport()->mapToGlobal(position));
}

// The thread outlives this call and may finish after the window has moved on to another item; the
// owner and the state GUID go with it so that its result can be matched. The caller must have
// renewed the GUID.
void TPropertiesForm::StartPreviewLoader(const QString& fileName) {
    TPropertyLoadImageThreadOptions options;
    options.FileName = fileName;
    options.Owner = this;
    options.StateGUID = FStateGUID;
    StartFreeOnTerminate(CreateSuspendedThread<TPropertyLoadImageThread>(options));
}

// Works as StartPreviewLoader does and also takes the password, which an encrypted file needs to
// be read.
void TPropertiesForm::StartHistogramLoader() {
    TPropertyLoadGistogrammThreadOptions options;
    options.FileName = ItemFileName();
    options.Password = FPassword;
    options.Owner = this;
    options.StateGUID = FStateGUID;
    StartFreeOnTerminate(CreateSuspendedThread<TPropertyLoadGistogrammThread>(options));
}

void TPropertiesForm::ShowSize(int width, int height) {
    F->WidthMemo->setText(QString::number(width) + QStringLiteral("px."));
    F->HeightMemo->setText(QString::number(height) + QStringLiteral("px."));
}

// Shows nothing, whatever its name: it keeps the password for the histogram loader.
void TPropertiesForm::ShowPassword(const QString& password) {
    FPassword = password;
}

// Takes the finished preview of a file, draws the marks on it and ends the loading animation. The
// mark of a new file stands at the left edge; the key of an encrypted one stands at 20, two pixels
// past the 18 pixel wide first mark.
void TPropertiesForm::SetPreview(const QImage& preview, bool encrypted) {
    QImage picture = preview.convertToFormat(QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the picture is converted below.
        QPainter painter(&picture);
        if (encrypted)
            painter.drawImage(QRect(20, 0, MarkIconSize, MarkIconSize), Icons().GetIconByIndex(DB_IC_KEY));
        painter.drawImage(QRect(0, 0, MarkIconSize, MarkIconSize), Icons().GetIconByIndex(DB_IC_TH_NEW));
    }
    FPicture = picture.convertToFormat(QImage::Format_BGR888);
    F->ImageLoadingFile->SetActive(false);
    F->ImageLoadingFile->hide();
    F->ImMain->setPixmap(QPixmap::fromImage(FPicture));
}

// FUnreadable also makes BtSaveClick refuse the file, since adding it could not succeed.
void TPropertiesForm::ShowPreviewFailed() {
    FUnreadable = true;
    F->ImageLoadingFile->SetActive(false);
    F->ImageLoadingFile->hide();
    F->WidthMemo->setText(L(QStringLiteral("Not available")));
    F->HeightMemo->setText(L(QStringLiteral("Not available")));
}

// Only stores the data; DrawHistogram puts it on the page.
void TPropertiesForm::SetHistogram(const THistogramData& data) {
    FHistogram = data;
}

// Clamps the channel before it indexes the colour table and the buttons, then sets the gradient's
// end colour and redraws. Passing the channel box as sender tells DrawHistogram that this is no
// delivery.
void TPropertiesForm::SetHistogramChannel(int channel) {
    const TColor ends[] = {clWhite, clWhite, clRed, clLime, clBlue};
    F->Channel = std::clamp(channel, 0, 4);
    F->ChannelItems[F->Channel]->setChecked(true);
    F->DgGistogramm->SetColorTo(ends[F->Channel]);
    DrawHistogram(F->RgGistogrammChannel);
}

// Draws the chosen channel and its range. The sender decides what the data is worth: a histogram
// thread means the data has arrived and marks it as loaded and delivered, while for any other
// sender data not marked as loaded is blanked first.
void TPropertiesForm::DrawHistogram(QObject* sender) {
    if (dynamic_cast<TPropertyLoadGistogrammThread*>(sender)) {
        FHistogram.Loaded = 1;
        FHistogramDelivered = true;
    } else if (!FHistogram.Loaded) {
        FHistogram = THistogramData();
    }
    QImage bitmap;
    int first = 0;
    int last = 0;
    switch (F->Channel) {
    case 0:
        DrawGistogrammAll(HistogramHeight, FHistogram.Gray, FHistogram.Red, FHistogram.Green, FHistogram.Blue,
                          first, last, bitmap, 0x808080);
        break;
    case 1:
        DrawGistogrammChannel(HistogramHeight, FHistogram.Gray, first, last, bitmap, 0);
        break;
    case 2:
        DrawGistogrammChannel(HistogramHeight, FHistogram.Red, first, last, bitmap, clRed);
        break;
    case 3:
        DrawGistogrammChannel(HistogramHeight, FHistogram.Green, first, last, bitmap, clLime);
        break;
    default:
        DrawGistogrammChannel(HistogramHeight, FHistogram.Blue, first, last, bitmap, clBlue);
        break;
    }
    // Both placeholders are replaced as one piece, so each number lands in its place: with 12 and
    // 240 the text ends in "12..240". A translation has to keep "%d..%d" as it stands.
    F->LbEffectiveRange->setText(
        L(QStringLiteral("Effective range: %d..%d"))
            .replace(QStringLiteral("%d..%d"), QStringLiteral("%1..%2").arg(first).arg(last)));
    F->GistogrammImage->setPixmap(QPixmap::fromImage(bitmap));
}

// Decides anew at each opening what can be done, as the file may have gone since the load.
// Searching is offered only for a file without a record, and the collection submenu is rebuilt
// from scratch.
void TPropertiesForm::PmItemPopup() {
    TControls& c = *F;
    const bool exists = FileExistsSafe(ItemFileName());
    const bool several = FMode == TPropertyMode::Several;
    c.Searchforit1->setVisible(FMode == TPropertyMode::File);
    c.Shell1->setVisible(exists);
    c.Show1->setVisible((exists || several) && FormInterfaces().IsRegistered<IViewerForm>());
    c.Copy1->setVisible(exists || several);
    c.DBItemMenu->clear();
    // A copy, so the current and selected marks the menu needs do not alter the window's own
    // items.
    TMediaItemCollection items;
    items.Assign(FItems);
    for (int i = 0; i < items.Count(); ++i) {
        items.Items(i).IsCurrent = false;
        items.Items(i).Selected = true;
    }
    if (items.Count() > 0)
        DBPopupMenu().FillMenu(this, c.DBItemMenu, items);
}

void TPropertiesForm::ShellClick() {
    // Several items: the first one's file, never the path box's summary text.
    const QString file = FMode == TPropertyMode::Several ? ItemFileName() : F->LabelPath->text();
    if (!file.isEmpty())
        OpenWithDefaultApplication({file});
}

void TPropertiesForm::ShowClick() {
    if (!FormInterfaces().IsRegistered<IViewerForm>() || FItems.Count() == 0)
        return;
    const std::shared_ptr<IViewerForm> viewer = ViewerForm();
    if (!viewer)
        return;
    viewer->ShowImages(this, FItems);
    viewer->Show();
    viewer->RestoreFromMinimized();
}

// With several items the files that are gone are left out. A single file is not tested, as
// PmItemPopup hides the command when it does not exist.
void TPropertiesForm::CopyClick() {
    QStringList files;
    if (FMode == TPropertyMode::Several) {
        for (int i = 0; i < FItems.Count(); ++i)
            if (FileExistsSafe(FItems.Items(i).FileName))
                files << FItems.Items(i).FileName;
    } else {
        files << ItemFileName();
    }
    CopyFilesToClipboard(false, files);
}

// Looks in the collection for the picture of this file and, if it is there, turns the window into
// that of the first record found.
void TPropertiesForm::SearchForItClick() {
    if (!FContext)
        return;
    TMediaInfo info;
    GetMediaInfoForFile(*FContext, ItemFileName(), false, info);
    if (info.SameCount > 0 && !info.SameIDs.isEmpty()) {
        ExecuteID(info.SameIDs.first());
        return;
    }
    ShowMessageBoxDB(this, L(QStringLiteral("Unable to find this image!")), L(QStringLiteral("Warning")),
                     TD_ICON_ERROR, TD_BUTTON_OK);
}

void TPropertiesForm::BtnFindClick() {
    if (FNotFound)
        return;
    const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
    if (!manager)
        return;
    const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    explorer->NavigateToFile(F->LabelPath->text());
    explorer->Show();
}

// Brings the comment box back into view, unless its editing is switched off or the record was not
// found.
void TPropertiesForm::ImMainDblClick() {
    if (FNotFound)
        return;
    if (F->CommentMemo->isEnabled()) {
        F->CommentMemo->show();
        F->LabelComment->show();
    }
}

// The files a drag would carry, without those that cannot be reached; an empty list means there is
// nothing to drag. A single item uses the path shown in the window.
QStringList TPropertiesForm::DragFiles() const {
    QStringList files;
    if (FMode == TPropertyMode::Several) {
        for (int i = 0; i < FItems.Count(); ++i) {
            const QString file = DiscMapping::ProcessPath(FItems.Items(i).FileName, false);
            if (FileExistsSafe(file))
                files << file;
        }
    } else if (FileExistsSafe(F->LabelPath->text())) {
        files << F->LabelPath->text();
    }
    return files;
}

// Runs a drag of the shown files and returns true once it is over, whether dropped or given up:
// exec() blocks and lets events run meanwhile. False means that there was no file to drag.
bool TPropertiesForm::StartDrag() {
    const QStringList files = DragFiles();
    if (files.isEmpty())
        return false;
    QImage dragImage;
    if (!FPicture.isNull()) // a file's preview may still be loading
        CreateDragImage(FPicture, dragImage, TFont{font(), clWindowText}, files.first());
    auto* mime = new QMimeData();
    QList<QUrl> urls;
    for (const QString& file : files)
        urls << QUrl::fromLocalFile(file);
    mime->setUrls(urls);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!dragImage.isNull())
        drag->setPixmap(QPixmap::fromImage(dragImage));
    // Moving is not among the offered actions, so a drop target is not invited to take the file
    // away from its place.
    drag->exec(Qt::CopyAction | Qt::LinkAction);
    return true;
}

// Watches the picture for drags and double clicks and the date and time editors for presses. It
// swallows nothing: the base class gets the event in the end. Without F there is nothing to
// compare with, so it leaves first.
bool TPropertiesForm::eventFilter(QObject* watched, QEvent* event) {
    if (!F)
        return false;
    if (watched == F->ImMain) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                F->DragStart = mouse->pos();
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A drag starts once the way from the press, across plus down, reaches the system's
            // distance. With a distance of 10, a move of 6 across and 5 down makes 11 and starts
            // one, so a shaky click does not.
            if ((mouse->buttons() & Qt::LeftButton) &&
                (mouse->pos() - F->DragStart).manhattanLength() >= QApplication::startDragDistance())
                StartDrag();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            ImMainDblClick();
        }
    } else if ((watched == F->DateEdit || watched == F->TimeEdit) &&
               event->type() == QEvent::MouseButtonPress) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            CommentMemoChange();
    }
    return TDBForm::eventFilter(watched, event);
}

// FEverShown decides whether a failed load may close the window and whether closeEvent saves its
// position.
void TPropertiesForm::showEvent(QShowEvent* event) {
    FEverShown = true;
    TDBForm::showEvent(event);
    F->BtDone->setFocus();
}

// Asks about pending edits when the user closes a visible window that is not saving; a Cancel or a
// failed save stops the close before anything is torn down. After that the window marks itself as
// closing, saves its position, hides and signs off from the events.
void TPropertiesForm::closeEvent(QCloseEvent* event) {
    // The user's own close (Cancel, Esc, the title bar) asks before typed edits go.
    if (!FClosing && !FCloseUnasked && !FBusy && isVisible() && !ApplicationClosing() &&
        !AskToSaveChanges()) {
        event->ignore();
        return;
    }
    // Set only after the question, so a close that was called off leaves the window reacting to
    // events as before.
    FClosing = true;
    FLinksPage->ReleaseEditor();
    // A window that was never shown has no position of the user's to keep. An error while saving
    // it is logged and does not hold up the close.
    if (F->SaveWindowPos && FEverShown) {
        try {
            F->SaveWindowPos->SavePosition();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
    hide();
    // Signed off here and not left to the destructor, since the deletion comes later and events
    // arriving until then would reach a window that is already closed.
    PropertyManager().RemoveProperty(this);
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataGroups));
    CollectionEvents().Unsubscribe(this, TDBEventHandler(this, &TPropertiesForm::ChangedDBDataByID));
    UnsubscribeByID();
    TDBForm::closeEvent(event);
}
