/*
 * Shows a small window that collects one link's type, name and value and passes them to a
 * callback, next to the free functions that check and convert those inputs. CreateEditLinkForm
 * needs the controls to exist before Setup fills them from a copy of the links. A picked or
 * dropped file reaches the value box through SetValueFromFile and LinkValueForFile, which read the
 * type selected at that moment. Ok checks the input against the copy, calls the link callback and
 * closes. closeEvent and the destructor share FClosedSent, so the owner hears of the end once.
 */
#include "UnitEditLinkForm.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.ComboBoxExDB.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WatermarkedMemo.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uFileAssociations.h"
#include "uFormatEx.h"
#include "uLogger.h"
#include "uMediaInfo.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uProgramStatistics.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>
#include <QUrl>

namespace N = EditLinkFormNames;

namespace {

constexpr int PictureSize = 48;

// The type list, by stored link type.
const char* const TypeNames[] = {"ID", "IDExt", "Image", "File", "Folder", "Text", "Web link"};
// Runs parallel to TypeNames. The position is the stored LinkType, and the switches in
// LinkValueForFile and BtnChooseLinkValueClick use the same numbers, so reordering would give
// links already stored another meaning.
constexpr int TypeIcons[] = {DB_IC_SLIDE_SHOW, DB_IC_NOTES,   DB_IC_DESKTOP, DB_IC_SHELL,
                             DB_IC_DIRECTORY,  DB_IC_TXTFILE, DB_IC_LINK};
// Must equal the length of both arrays: LoadLanguage indexes them up to it and Setup clamps a
// stored type to it.
constexpr int TypeCount = 7;

} // namespace

// Walks UTF-16 units, and the result is an index in those units, so BtnOkClick can read the
// offending character straight from the text. "ab" followed by U+0001 gives 2.
qsizetype UnstorableLinkChar(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        // A complete pair is stepped over as one character, so a surrogate that gets past this
        // test stands alone. The bound check lets a high surrogate at the very end fall through
        // and be reported.
        if (QChar::isHighSurrogate(ch) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text[i + 1].unicode())) {
            ++i;
            continue;
        }
        const bool control = ch < 0x20 && ch != u'\t' && ch != u'\n' && ch != u'\r';
        if (control || QChar::isSurrogate(ch) || ch == 0xFFFE || ch == 0xFFFF)
            return i;
    }
    return -1;
}

// An empty list also gives 0, so the caller has to compare the result with the size before using
// it.
int EditedLinkIndex(const TLinksInfo& links) {
    for (int i = 0; i < links.size(); ++i)
        if (links[i].Tag & LinkTagEditing)
            return i;
    return 0;
}

// The name is compared untrimmed. With type 6, "Site" clashes with "SITE" but not with "Site " and
// not with a "Site" of type 5.
bool LinkNameTaken(const TLinksInfo& links, int type, const QString& name, int skipIndex) {
    for (int i = 0; i < links.size(); ++i)
        if (i != skipIndex && links[i].LinkType == type &&
            links[i].LinkName.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A null mime gives an empty list, and URLs that are not local, such as web addresses dragged from
// a browser, are left out.
QStringList DroppedLocalFiles(const QMimeData* mime) {
    QStringList files;
    if (!mime)
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// The range has to match the cases of LinkValueForFile that return a value; DropFiles relies on it
// to keep an empty result out of the value box.
bool LinkTypeTakesFile(int type) {
    return type >= 0 && type <= 4;
}

// A null context is allowed: type 0 then gives "0", and type 1 codes the hash of a TMediaInfo that
// nothing has filled.
QString LinkValueForFile(IDBContext* context, int type, const QString& fileName) {
    switch (type) {
    case 0:
        return QString::number(context ? context->MediaRepository()->FindIDByFileName(fileName) : 0);
    case 1: {
        TMediaInfo info;
        if (context)
            GetMediaInfoForFile(*context, fileName, true, info);
        QString coded;
        CodeExtID(info.Hash, coded);
        return coded;
    }
    case 2:
    case 3:
        return fileName;
    case 4: {
        // A directory is returned as given, without an added slash, while "/a/b.jpg" becomes
        // "/a/".
        const QFileInfo file(fileName);
        if (file.isDir())
            return fileName;
        QString folder = file.absolutePath();
        // For a file in the root absolutePath is already "/", and adding another slash would make
        // it "//".
        if (!folder.endsWith(u'/'))
            folder += u'/';
        return folder;
    }
    default:
        return QString();
    }
}

QImage DrawLinkPicture(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it must be cleared before anything is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes are laid out on a grid of 16 units. At size 48 a unit is 3 pixels and the pen is
    // 4.8 wide.
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(40, 90, 170), 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Two chain links across the square.
    painter.save();
    // With the origin in the middle the rotation turns about the centre, and the coordinates below
    // can run from -7 to 7.
    painter.translate(size / 2.0, size / 2.0);
    painter.rotate(-45);
    // The links span -7 to 1 and -1 to 7, so they overlap by 2 units. The radius of 2.5 is half
    // the height of 5, which rounds the ends completely.
    painter.drawRoundedRect(QRectF(-7 * unit, -2.5 * unit, 8 * unit, 5 * unit), 2.5 * unit, 2.5 * unit);
    painter.drawRoundedRect(QRectF(-1 * unit, -2.5 * unit, 8 * unit, 5 * unit), 2.5 * unit, 2.5 * unit);
    painter.restore();
    return image;
}

TFormEditLink::TFormEditLink() {
    setObjectName(GetFormID());
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    // An accepted close also schedules the deletion, so a pointer to the form must not be used
    // after the closed callback.
    setAttribute(Qt::WA_DeleteOnClose);
    SetPosition(TPosition::poScreenCenter);
}

TFormEditLink::~TFormEditLink() {
    // A dialog freed without closing still lets its owner drop the reference.
    if (!FClosedSent && FOnEditorClosed) {
        FClosedSent = true;
        FOnEditorClosed(this);
    }
}

void TFormEditLink::FormCreate() {
    setAcceptDrops(true);
    auto* grid = new QGridLayout(this);
    FImage1 = new QLabel(this);
    FImage1->setFixedSize(PictureSize, PictureSize);
    FImage1->setPixmap(QPixmap::fromImage(DrawLinkPicture(PictureSize)));
    FLblInfo = new QLabel(this);
    FLblInfo->setObjectName(N::LblInfo);
    QFont bold = FLblInfo->font();
    bold.setBold(true);
    FLblInfo->setFont(bold);
    grid->addWidget(FImage1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(FLblInfo, 0, 1, 1, 2);

    FLabel1 = new QLabel(this);
    FCbLinkType = new Zarvik::TComboBoxExDB(this);
    FCbLinkType->setObjectName(N::CbLinkType);
    FCbLinkType->SetImages(&Icons().ImageList());
    grid->addWidget(FLabel1, 1, 1, 1, 2);
    grid->addWidget(FCbLinkType, 2, 1, 1, 2);
    FLabel2 = new QLabel(this);
    FEdName = new Zarvik::TWatermarkedEdit(this);
    FEdName->setObjectName(N::EdName);
    grid->addWidget(FLabel2, 3, 1, 1, 2);
    grid->addWidget(FEdName, 4, 1, 1, 2);
    FLabel3 = new QLabel(this);
    FEdValue = new Zarvik::TWatermarkedMemo(this);
    FEdValue->setObjectName(N::EdValue);
    FEdValue->setFixedHeight(60);
    FBtnChooseLinkValue = new QPushButton(QStringLiteral("..."), this);
    FBtnChooseLinkValue->setObjectName(N::BtnChooseLinkValue);
    FBtnChooseLinkValue->setFixedWidth(28);
    grid->addWidget(FLabel3, 5, 1, 1, 2);
    // The value box sits in column 1, the one that stretches, so the "..." button beside it keeps
    // its width when the window is resized.
    grid->addWidget(FEdValue, 6, 1);
    grid->addWidget(FBtnChooseLinkValue, 6, 2, Qt::AlignTop);
    auto* buttons = new QHBoxLayout();
    FBtnCancel = new QPushButton(this);
    FBtnCancel->setObjectName(N::BtnCancel);
    FBtnOk = new QPushButton(this);
    FBtnOk->setObjectName(N::BtnOk);
    buttons->addStretch(1);
    buttons->addWidget(FBtnCancel);
    buttons->addWidget(FBtnOk);
    grid->addLayout(buttons, 7, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    resize(330, sizeHint().height());

    connect(FBtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); });
    connect(FBtnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });
    connect(FBtnChooseLinkValue, &QPushButton::clicked, this, [this] { BtnChooseLinkValueClick(); });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Window scope lets Escape work whichever child has the focus, and going through
    // BtnCancelClick keeps closeEvent in charge of the notice.
    escape->setContext(Qt::WindowShortcut);
    connect(escape, &QShortcut::activated, this, [this] { BtnCancelClick(); });

    // Comes after the controls are made, because it writes to nearly all of them.
    LoadLanguage();
}

void TFormEditLink::LoadLanguage() {
    BeginTranslate();
    FLblInfo->setText(L(QStringLiteral("Create or edit link")));
    FLabel1->setText(L(QStringLiteral("Link type")));
    FLabel2->setText(L(QStringLiteral("Link name")));
    FLabel3->setText(L(QStringLiteral("Link value")));
    FEdName->SetWatermarkText(L(QStringLiteral("Link name")));
    FEdValue->SetWatermarkText(L(QStringLiteral("Link value")));
    FBtnCancel->setText(L(QStringLiteral("Cancel")));
    FBtnOk->setText(L(QStringLiteral("Ok")));
    // Refilling the list resets the selection to the first type, so this has to run before Setup
    // selects the link's own.
    FCbLinkType->clear();
    for (int i = 0; i < TypeCount; ++i)
        FCbLinkType->AddItem(L(QString::fromLatin1(TypeNames[i])), TypeIcons[i]);
    FCbLinkType->SetItemIndex(0);
    EndTranslate();
}

// For a new link the controls stay as LoadLanguage left them, with type 0 selected. Otherwise they
// are filled from the entry that EditedLinkIndex finds.
void TFormEditLink::Setup(bool isNew, const TLinksInfo& links, TLinkSetCallback onLinkSet,
                          TLinkEditorClosedCallback onEditorClosed) {
    FOnLinkSet = std::move(onLinkSet);
    FOnEditorClosed = std::move(onEditorClosed);
    FIsNew = isNew;
    CopyLinksInfo(links, FInfo);
    if (FIsNew) {
        setWindowTitle(L(QStringLiteral("Add link")));
    } else {
        FEditIndex = EditedLinkIndex(FInfo);
        // With an empty list the index is 0 and 0 < 0 fails, so nothing is read and the controls
        // stay blank.
        if (FEditIndex < FInfo.size()) {
            const TLinkInfo& link = FInfo[FEditIndex];
            // A stored type outside the list still selects a valid row: 9 is shown as 6.
            FCbLinkType->SetItemIndex(std::clamp(int(link.LinkType), 0, TypeCount - 1));
            FEdName->setText(link.LinkName);
            FEdValue->setPlainText((link.Tag & LinkTagDiffering) ? L(QStringLiteral("Different values"))
                                                                 : link.LinkValue);
        }
        setWindowTitle(L(QStringLiteral("Edit link")));
    }
    Show();
}

// Each refusal returns with the window open and the input intact. The trimmed name serves only the
// emptiness test; the link gets the name as typed.
void TFormEditLink::BtnOkClick() {
    TProgramStatInfo::PropertyLinksUsed();
    const int type = FCbLinkType->ItemIndex();
    // A link is shown and found by its name: one without would be an icon with no text.
    if (FEdName->text().trimmed().isEmpty()) {
        ShowMessageBoxDB(this, L(QStringLiteral("Enter link name!")), L(QStringLiteral("Warning")),
                         TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    // Editing skips the link's own entry, otherwise saving it under an unchanged name would be
    // refused.
    if (LinkNameTaken(FInfo, type, FEdName->text(), FIsNew ? -1 : FEditIndex)) {
        ShowMessageBoxDB(
            this, L(QStringLiteral("Link with this name already exists! Please, select another name.")),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    // The Links text keeps every character; only those the picture's XMP cannot carry are refused.
    for (const QString& text : {FEdName->text(), FEdValue->toPlainText()}) {
        const qsizetype at = UnstorableLinkChar(text);
        if (at < 0)
            continue;
        // Pads to four hexadecimal digits, so a unit of 0x1F is reported as "U+001F".
        const QString code =
            QStringLiteral("U+%1").arg(uint(text[at].unicode()), 4, 16, QChar(u'0')).toUpper();
        ShowMessageBoxDB(
            this, FormatStrings(L(QStringLiteral("The character %s can not be stored in a link!")), {code}),
            L(QStringLiteral("Warning")), TD_ICON_WARNING, TD_BUTTON_OK);
        return;
    }
    TLinkInfo link;
    link.LinkType = quint8(type);
    link.LinkName = FEdName->text();
    link.LinkValue = FEdValue->toPlainText();
    // The marks on the edited entry, such as LinkTagEditing, do not travel back with the new link.
    link.Tag = 0;
    if (FOnLinkSet) {
        if (FIsNew)
            FOnLinkSet(this, link, 0, LinkActionAdd);
        else
            FOnLinkSet(this, link, FEditIndex, LinkActionReplace);
    }
    // The link callback has to come first, since closing tells the owner that the editor is gone.
    close();
}

void TFormEditLink::BtnCancelClick() {
    close();
}

void TFormEditLink::SetValueFromFile(const QString& fileName) {
    // The local shared pointer keeps the context alive while LinkValueForFile works with the raw
    // one.
    const std::shared_ptr<IDBContext> context = DBManagerInstance().DBContext();
    FEdValue->setPlainText(LinkValueForFile(context.get(), FCbLinkType->ItemIndex(), fileName));
}

// Cancelling a dialog leaves the value as it was, and types 5 and 6 open none. A chosen folder is
// written directly, because it needs no conversion.
void TFormEditLink::BtnChooseLinkValueClick() {
    const int type = FCbLinkType->ItemIndex();
    switch (type) {
    case 0:
    case 1:
    case 2: {
        DBOpenPictureDialog dialog(this);
        dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
        if (dialog.Execute())
            SetValueFromFile(dialog.FileName());
        break;
    }
    case 3: {
        DBOpenDialog dialog(this);
        if (dialog.Execute())
            SetValueFromFile(dialog.FileName());
        break;
    }
    case 4: {
        const QString folder =
            SelectDirectorySimple(this, L(QStringLiteral("Please, select directory")), QString());
        if (!folder.isEmpty())
            FEdValue->setPlainText(folder);
        break;
    }
    default:
        break;
    }
}

void TFormEditLink::DropFiles(const QStringList& files) {
    // The type is tested here and not on drag enter, so a drop on a text or web link is accepted
    // but leaves the typed value alone.
    if (files.isEmpty() || !LinkTypeTakesFile(FCbLinkType->ItemIndex()))
        return;
    SetValueFromFile(files.first());
}

void TFormEditLink::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedLocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TFormEditLink::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedLocalFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    DropFiles(files);
}

void TFormEditLink::AfterFramePainted() {
    FEdName->update();
    // The memo's text is painted on its viewport, so updating only the outer widget would not
    // redraw it.
    FEdValue->viewport()->update();
}

void TFormEditLink::closeEvent(QCloseEvent* event) {
    // The base class goes first because it may refuse the close, and a refused close must not be
    // announced. The flag is set before the callback so that nothing the callback triggers can
    // send the notice again.
    TDBForm::closeEvent(event);
    if (event->isAccepted() && !FClosedSent) {
        FClosedSent = true;
        if (FOnEditorClosed)
            FOnEditorClosed(this);
    }
}

TFormEditLink* CreateEditLinkForm(bool isNew, const TLinksInfo& links, TLinkSetCallback onLinkSet,
                                  TLinkEditorClosedCallback onEditorClosed) {
    TFormEditLink* form = CreateForm<TFormEditLink>();
    form->Setup(isNew, links, std::move(onLinkSet), std::move(onEditorClosed));
    return form;
}
