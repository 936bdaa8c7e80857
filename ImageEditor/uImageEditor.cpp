/*
 * Runs the image editor's window: it loads a picture, shows it, lets one tool at a time change it,
 * replays recorded steps, saves and closes. FImage holds the 24-bit picture and FAlpha its
 * transparency beside it; the history keeps both joined, one entry per step. A changed picture
 * arrives through SetImagePointer or SetTempImage and reaches the screen by way of RefreshView,
 * which aligns the scroll bars, builds FBuffer and asks for a paint. FToolKind and the replay
 * state decide which commands are open. Closing hides the window, and its deletion waits until no
 * caller holds it.
 */
#include "uImageEditor.h"

#include "ImageHistoryUnit.h"
#include "ToolsUnit.h"
#include "UnitDBFileDialogs.h"
#include "UnitEditorFullScreenForm.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Graphics.Utils.h"
#include "uActionFiles.h"
#include "uActionsForm.h"
#include "uBackgroundRelease.h"
#include "uBitmap.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uControlHelpers.h"
#include "uDBIcons.h"
#include "uDBManager.h"
#include "uDatabaseDirectories.h"
#include "uDiscMapping.h"
#include "uEditorAlpha.h"
#include "uEditorManager.h"
#include "uEditorSaving.h"
#include "uEditorTools.h"
#include "uEditorViewBuffer.h"
#include "uEditorViewGeometry.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uExplorerManager.h"
#include "uFileAssociations.h"
#include "uFormManager.h"
#include "uFormatEx.h"
#include "uGIFImage.h"
#include "uImageLoading.h"
#include "uImageZoomHelper.h"
#include "uJPEGImage.h"
#include "uLogger.h"
#include "uMediaItem.h"
#include "uMediaRepository.h"
#include "uMessageBoxDB.h"
#include "uPictureConversion.h"
#include "uPrintWindows.h"
#include "uProgramStatistics.h"
#include "uPropertyWindows.h"
#include "uRecordUpdate.h"
#include "uUpdaterStorage.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr int TopBarHeight = 41;
constexpr int DefaultWidth = 900;
constexpr int DefaultHeight = 640;
constexpr int ToolsPanelWidth = 190;
constexpr int LinkSpacing = 25;
constexpr int DestroyTimerMs = 10;
constexpr int EffectsPreviewSide = 130;
// The interval of the fallback check in WaitForActions; WakeWaits ends the waits sooner when a
// replay panel's destruction is reported.
constexpr int WaitCheckMs = 5;

// These texts are the keys of the translation and go through L() where they are used. The %s and
// %d places are filled after that, so a translation has to keep them.
const QString ChangedText = QStringLiteral("Image was changed, save changes?");
const QString WarningCaption = QStringLiteral("Warning");
const QString ErrorCaption = QStringLiteral("Error");
const QString EditAnotherText = QStringLiteral("Unable to open the image as you edit another image.");
const QString ReplaceText = QStringLiteral("File \"%s\" already exists! Do you want to replace it?");
const QString ChangedOnDiskText =
    QStringLiteral("The file \"%s\" was changed by another program after it was opened here. Write the "
                   "picture shown here over it?\n\nYes writes over it, No saves the picture under another "
                   "name, Cancel saves nothing.");
const QString WriteFailedText =
    QStringLiteral("Can not write to file \"%s\". The file may be in use by another application...");
const QString LoadFailedText = QStringLiteral("Unable to load image from file: %s");
const QString ActionsUnreadableText = QStringLiteral("Unable to load actions from file: %s");
const QString ReplayStepFailedText =
    QStringLiteral("Step %d of the action list (%s) cannot be replayed: %s.\nThe replay stops there.");
const QString UnknownStepText = QStringLiteral("this program has no tool that replays it");
const QString NoPropertiesText = QStringLiteral("For an unsaved file, the properties are not available.");
const QString PositionKey = QStringLiteral("Software\\Positions\\ImageEditor");
const QString CloseFailureLog = QStringLiteral(":TImageEditor::FormClose() throw exception: ");

// Menu icons by the program's icon index.
constexpr int IconExit = 11, IconExplorer = 42, IconProperties = 7, IconZoomOut = 72, IconZoomIn = 71,
              IconPaste = 32, IconPrint = 94, IconOpenFile = 33, IconCopy = 31, IconFullScreen = 13,
              IconNewEditor = 91, IconActions = 45, IconSaveAs = 34;

struct TToolLinkText {
    TEditorToolKind Kind;
    const char* Text;
};
// The order here is the order of the links in the tool column. The texts serve as captions for
// kinds that bring none of their own, and ReplayStepCaption names a failed step by them.
constexpr TToolLinkText ToolLinkTexts[] = {
    {ekCrop, "Crop"},       {ekRotate, "Rotate"}, {ekResize, "Resize"},
    {ekEffects, "Effects"}, {ekColors, "Colors"}, {ekRedEye, "Red eye"},
    {ekText, "Text"},       {ekBrush, "Brush"},   {ekInsertImage, "Insert image"}};

QString OpenAction(const QString& fileName) {
    // ReadNextAction knows this step by its ID and passes over it, so replaying a recorded list
    // does not open the recorded file again.
    return QStringLiteral("{") + OpenToolID + QStringLiteral("}[\"") + fileName + QStringLiteral("\"]");
}

QImage To24(const QImage& image) {
    // A picture that is 24-bit already is returned as it is and shares its pixels with the
    // argument. Callers that need pixels of their own add copy().
    return image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
}

constexpr int LoadProgressRows = 50;

// The picture made 24-bit in bands of rows, `rowsDone` told before each band and at the end, so that
// the status bar's progress moves while a big picture loads.
QImage To24InBands(const QImage& image, const std::function<void(int rowsDone)>& rowsDone) {
    QImage target(image.size(), QImage::Format_BGR888);
    if (target.isNull())
        return target;
    // The bytes of the pixels, without the padding QImage puts at a row's end: 5 pixels take 15
    // bytes of a 16-byte row. The two pictures may pad differently, so the row length is not taken
    // from either.
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    const bool is24 = image.format() == QImage::Format_BGR888;
    for (int top = 0; top < image.height(); top += LoadProgressRows) {
        rowsDone(top);
        const int rows = std::min(LoadProgressRows, image.height() - top);
        // A 24-bit picture's rows are copied as they are; any other's band is converted first.
        const QImage band = is24 ? image : To24(image.copy(0, top, image.width(), rows));
        // For a 24-bit picture the band is the whole picture and its rows start at top; a
        // converted band holds just its own rows and starts at 0.
        const int first = is24 ? top : 0;
        // A band that could not be made gives an empty picture, which LoadGraphic treats as a
        // failed load, and not a half-filled one.
        if (band.isNull())
            return {};
        for (int y = 0; y < rows; ++y)
            std::memcpy(target.scanLine(top + y), band.constScanLine(first + y), rowBytes);
    }
    rowsDone(image.height());
    return target;
}

// The effects' preview source: the picture shrunk to fit the preview square, a small one kept as it is.
QImage EffectsPreviewOf(const QImage& picture) {
    QImage preview = To24(picture);
    KeepProportions(preview, EffectsPreviewSide, EffectsPreviewSide);
    // Converted once more because the shrinking may leave another format, and the preview is
    // handed out as 24-bit.
    return To24(preview);
}

// The crop cursor: a small frame with its corner marks.
QCursor CropCursor() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The same four lines are drawn twice, wide in black and then thin in white, so the cursor
    // shows on dark and on light pictures.
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(8, 2, 8, 24);
    painter.drawLine(8, 24, 30, 24);
    painter.drawLine(2, 8, 24, 8);
    painter.drawLine(24, 8, 24, 30);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawLine(8, 2, 8, 24);
    painter.drawLine(8, 24, 30, 24);
    painter.drawLine(2, 8, 24, 8);
    painter.drawLine(24, 8, 24, 30);
    painter.end();
    // The hot spot 8, 8 is where the upper horizontal and the left vertical line cross. The
    // painter is ended before this, so the drawing is complete when the pixmap is made.
    return QCursor(QPixmap::fromImage(image), 8, 8);
}

QCursor EditorCursor(int id) {
    switch (id) {
    case crUpDown:
        return QCursor(Qt::SizeVerCursor);
    case crLeftRight:
        return QCursor(Qt::SizeHorCursor);
    case crTopLeftBottomRight:
        return QCursor(Qt::SizeFDiagCursor);
    case crTopRightLeftBottom:
        return QCursor(Qt::SizeBDiagCursor);
    case crHand:
        return QCursor(Qt::OpenHandCursor);
    case crCrop:
        return CropCursor();
    default:
        return QCursor(Qt::ArrowCursor);
    }
}

QPoint ClampToPicture(QPoint p, QSize picture) {
    // The upper limits are the width and height themselves, not one less: a corner is a position
    // between pixels, and a frame round a picture 400 wide runs from 0 to 400.
    return QPoint(std::clamp(p.x(), 0, picture.width()), std::clamp(p.y(), 0, picture.height()));
}

// The record of the file in the current collection; 0 for none, or when the collection cannot say.
qint32 RecordIDOf(const QString& fileName) {
    // A collection that cannot be asked is logged and counts as "no record", so a save or the
    // properties window goes on without it.
    try {
        if (const std::shared_ptr<IDBContext> context = DBManagerInstance().DBContext())
            if (const auto media = context->MediaRepository())
                return media->FindIDByFileName(fileName);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    return 0;
}

} // namespace

QString EditorNames::ToolLink(TEditorToolKind kind) {
    return QStringLiteral("ToolLink%1").arg(int(kind));
}

// The view area: paints the buffer and hands its mouse to the editor.
class TEditorView : public QWidget {
public:
    TEditorView(TImageEditor* editor, QWidget* parent) : QWidget(parent), FEditor(editor) {
        setObjectName(EditorNames::View);
        // Moves have to arrive with no button down as well: the hover cursor over a frame and the
        // drawn brush outline follow them.
        setMouseTracking(true);
        // Qt need not clear the area before a paint, because PaintView covers it with a buffer
        // made in the view's size.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The keys of the editor (Ctrl+Z, Ctrl+S …) reach it from the picture the user clicked.
        setFocusPolicy(Qt::ClickFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FEditor->PaintView(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        // The middle button pans even while a tool is open. The left button pans when there is
        // none and otherwise belongs to the tool.
        if (event->button() == Qt::MiddleButton ||
            (event->button() == Qt::LeftButton && FEditor->FToolKind == ekNone)) {
            FEditor->ViewPanBegin(at);
        } else if (event->button() == Qt::LeftButton) {
            FEditor->ViewMouseDown(at);
        }
        QWidget::mousePressEvent(event);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // While a pan runs it takes the moves, so a tool neither draws nor changes its cursor
        // meanwhile.
        if (FEditor->ViewPanMove(event->position().toPoint()))
            return;
        FEditor->ViewMouseMove(event->position().toPoint(), event->buttons().testFlag(Qt::LeftButton));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release that ends a pan stops here and is not handed to the tool as the end of a
        // stroke or frame.
        if (FEditor->ViewPanEnd()) {
        } else if (event->button() == Qt::LeftButton) {
            FEditor->ViewMouseUp(event->position().toPoint());
        }
        QWidget::mouseReleaseEvent(event);
    }
    void wheelEvent(QWheelEvent* event) override {
        FEditor->ViewWheel(event->angleDelta(), event->modifiers());
        event->accept();
    }
    void leaveEvent(QEvent*) override { FEditor->ViewMouseLeave(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The window's double click: the full-screen view.
        event->ignore();
    }

private:
    TImageEditor* FEditor;
};

// Plain pointers to the window's controls. Qt frees these through their parents, so the struct
// owns nothing. They are null until BuildControls has run, and SaveWindowPos until FormCreate has.
struct TImageEditor::TWidgets {
    QWidget* TopBar = nullptr;
    Zarvik::TWebLink* Save = nullptr;
    Zarvik::TWebLink* ZoomOut = nullptr;
    Zarvik::TWebLink* ZoomIn = nullptr;
    Zarvik::TWebLink* FullSize = nullptr;
    Zarvik::TWebLink* FitToSize = nullptr;
    Zarvik::TWebLink* Undo = nullptr;
    Zarvik::TWebLink* Redo = nullptr;
    QWidget* ToolsPanel = nullptr;
    QWidget* ToolSelectPanel = nullptr;
    Zarvik::TWebLink* Open = nullptr;
    std::map<TEditorToolKind, Zarvik::TWebLink*> ToolLinks;
    TEditorView* View = nullptr;
    QScrollBar* Horizontal = nullptr;
    QScrollBar* Vertical = nullptr;
    QWidget* Corner = nullptr;
    QStatusBar* StatusBar = nullptr;
    QLabel* StatusText = nullptr;
    QProgressBar* Progress = nullptr;
    QWidget* TempPanel = nullptr;
    QTimer* DestroyTimer = nullptr;
    QTimer* RefreshTimer = nullptr;
    QMenu* Menu = nullptr;
    QAction* Paste = nullptr;
    QAction* Print = nullptr;
    QAction* Actions = nullptr;
    Zarvik::TSaveWindowPos* SaveWindowPos = nullptr;
};

TImageEditor::TImageEditor() : F(std::make_unique<TWidgets>()), FHistory(std::make_unique<TBitmapHistory>()) {
    // A window of its own with its own taskbar entry.
    setWindowFlags(Qt::Window);
    setAcceptDrops(true);
    // HistoryChanged switches the Undo and Redo links, which BuildControls makes further down, so
    // nothing may be added to the history before that call.
    FHistory->SetOnHistoryChange(
        [this](TBitmapHistory* sender, THistoryAction action) { HistoryChanged(sender, action); });
    // A buffer of one pixel stands in until the first layout, so the view has a valid picture to
    // paint and to measure from the start.
    FBuffer = QImage(1, 1, QImage::Format_BGR888);
    FBuffer.fill(Qt::black);
    BuildControls();
}

TImageEditor::~TImageEditor() {
    EditorsManager().RemoveEditor(this);
    UnRegisterMainForm(this);
    if (F->SaveWindowPos) {
        // An exception leaving a destructor would end the program; a position that cannot be
        // stored is logged instead.
        try {
            F->SaveWindowPos->SavePosition();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
}

// Creates the controls once, from the constructor, and connects them; their places are set later
// by ViewResized and LayoutTopBar. The image commands start disabled because there is no picture
// yet.
void TImageEditor::BuildControls() {
    auto link = [](QWidget* parent, const QString& name, const QString& text) {
        auto* result = new Zarvik::TWebLink(parent);
        result->setObjectName(name);
        result->SetText(text);
        result->ForceRefresh(); // takes the size of its text now
        result->setMinimumSize(result->size());
        result->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        return result;
    };
    F->TopBar = new QWidget(this);
    F->TopBar->setObjectName(EditorNames::TopBar);
    F->Save = link(F->TopBar, EditorNames::Save, L(QStringLiteral("Save")));
    F->ZoomOut = link(F->TopBar, EditorNames::ZoomOut, L(QStringLiteral("Zoom out")));
    F->ZoomIn = link(F->TopBar, EditorNames::ZoomIn, L(QStringLiteral("Zoom in")));
    F->FullSize = link(F->TopBar, EditorNames::FullSize, L(QStringLiteral("100%")));
    F->FitToSize = link(F->TopBar, EditorNames::FitToSize, L(QStringLiteral("Fit to window")));
    F->Undo = link(F->TopBar, EditorNames::Undo, L(QStringLiteral("Undo")));
    F->Redo = link(F->TopBar, EditorNames::Redo, L(QStringLiteral("Redo")));

    F->ToolsPanel = new QWidget(this);
    F->ToolsPanel->setObjectName(EditorNames::ToolsPanel);
    F->ToolSelectPanel = new QWidget(F->ToolsPanel);
    F->ToolSelectPanel->setObjectName(EditorNames::ToolSelectPanel);
    auto* select = new QVBoxLayout(F->ToolSelectPanel);
    F->Open = link(F->ToolSelectPanel, EditorNames::Open, L(QStringLiteral("Open")));
    select->addWidget(F->Open);
    for (const TToolLinkText& t : ToolLinkTexts) {
        // The caption and icon are read once, here, so a tool registered after the window was
        // built keeps the fallback text. Whether the kind is registered at all is asked again each
        // time the links are enabled.
        const std::optional<TEditorToolInfo> info = EditorToolByKind(t.Kind);
        Zarvik::TWebLink* toolLink =
            link(F->ToolSelectPanel, EditorNames::ToolLink(t.Kind),
                 info && !info->LinkCaption.isEmpty() ? info->LinkCaption : L(QString::fromLatin1(t.Text)));
        if (info && !info->Icon.isNull())
            toolLink->LoadBitmap(info->Icon);
        toolLink->setEnabled(false);
        select->addWidget(toolLink);
        F->ToolLinks[t.Kind] = toolLink;
        const TEditorToolKind kind = t.Kind;
        connect(toolLink, &Zarvik::TWebLink::OnClick, this, [this, kind] { OpenToolPanel(kind); });
    }
    select->addStretch(1);
    auto* toolsLayout = new QVBoxLayout(F->ToolsPanel);
    toolsLayout->setContentsMargins(0, 0, 0, 0);
    toolsLayout->addWidget(F->ToolSelectPanel);

    F->View = new TEditorView(this, this);
    // Bars and corner are children of the view and lie over it. That is why their visibility is
    // asked relative to the view everywhere, which gives the right answer while the window itself
    // is hidden.
    F->Horizontal = new QScrollBar(Qt::Horizontal, F->View);
    F->Vertical = new QScrollBar(Qt::Vertical, F->View);
    F->Corner = new QWidget(F->View);
    F->Horizontal->hide();
    F->Vertical->hide();
    F->Corner->hide();

    F->StatusBar = new QStatusBar(this);
    auto* first = new QLabel(F->StatusBar);
    first->setFixedWidth(100);
    F->StatusBar->addWidget(first);
    F->StatusText = new QLabel(F->StatusBar);
    F->StatusText->setFixedWidth(300);
    F->StatusBar->addWidget(F->StatusText);
    F->Progress = CreateProgressBarInStatusBar(F->StatusBar, 0);
    F->Progress->setRange(0, 100);
    F->Progress->setValue(0);
    F->Progress->setTextVisible(false);

    F->TempPanel = new QWidget(this);
    F->TempPanel->setObjectName(EditorNames::TempPanel);
    F->TempPanel->hide();

    // Fires when the event loop next runs. Starting it again before that restarts it, so several
    // changes within one replay step lead to one refresh. The flag is checked because the replay's
    // end may have refreshed the view already.
    F->RefreshTimer = new QTimer(this);
    F->RefreshTimer->setSingleShot(true);
    F->RefreshTimer->setInterval(0);
    connect(F->RefreshTimer, &QTimer::timeout, this, [this] {
        if (FViewStale)
            RefreshView();
    });

    F->DestroyTimer = new QTimer(this);
    F->DestroyTimer->setInterval(DestroyTimerMs);
    connect(F->DestroyTimer, &QTimer::timeout, this, [this] {
        // Stopped first, so each StartRelease gives one attempt. When ReleaseNow declines because
        // the window is still held, the holder starts the timer again on letting go.
        F->DestroyTimer->stop();
        ReleaseNow();
    });

    F->Menu = new QMenu(this);
    F->Menu->setObjectName(EditorNames::Menu);
    auto item = [this](int icon, const QString& text, auto handler) {
        QAction* action = F->Menu->addAction(Icons().GetQIcon(icon), L(text));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    item(IconOpenFile, QStringLiteral("Open file"), [this] { OpenClick(); });
    item(IconSaveAs, QStringLiteral("Save as"), [this] { SaveAsClick(); });
    item(IconNewEditor, QStringLiteral("New editor"), [this] { NewEditorClick(); });
    item(IconExplorer, QStringLiteral("Explorer"), [this] { ExplorerClick(); });
    item(IconZoomIn, QStringLiteral("Zoom in"), [this] { ZoomInClick(); });
    item(IconZoomOut, QStringLiteral("Zoom out"), [this] { ZoomOutClick(); });
    item(IconFullScreen, QStringLiteral("Full screen"), [this] { FullScreenClick(); });
    F->Paste = item(IconPaste, QStringLiteral("Paste"), [this] { PasteClick(); });
    item(IconCopy, QStringLiteral("Copy"), [this] { CopyClick(); });
    F->Print = item(IconPrint, QStringLiteral("Print"), [this] { PrintClick(); });
    F->Actions = item(IconActions, QStringLiteral("Actions"), [this] {
        if (!FActionsForm)
            return;
        FActionsForm->show();
        FActionsForm->raise();
    });
    item(IconProperties, QStringLiteral("Properties"), [this] { PropertiesClick(); });
    item(IconExit, QStringLiteral("Exit"), [this] { close(); });
    // Checked each time the menu opens: the clipboard, the picture and the print service may all
    // have changed since the last time.
    connect(F->Menu, &QMenu::aboutToShow, this, [this] {
        const QMimeData* data = QApplication::clipboard()->mimeData();
        F->Paste->setVisible(data && data->hasImage());
        F->Print->setEnabled(PrintWindows() != nullptr && !FImage.isNull());
    });

    connect(F->Save, &Zarvik::TWebLink::OnClick, this, [this] { SaveLinkClick(); });
    connect(F->ZoomOut, &Zarvik::TWebLink::OnClick, this, [this] { ZoomOutClick(); });
    connect(F->ZoomIn, &Zarvik::TWebLink::OnClick, this, [this] { ZoomInClick(); });
    connect(F->FullSize, &Zarvik::TWebLink::OnClick, this, [this] { FullSizeClick(); });
    connect(F->FitToSize, &Zarvik::TWebLink::OnClick, this, [this] { FitToSizeClick(); });
    connect(F->Undo, &Zarvik::TWebLink::OnClick, this, [this] { UndoClick(); });
    connect(F->Redo, &Zarvik::TWebLink::OnClick, this, [this] { RedoClick(); });
    connect(F->Open, &Zarvik::TWebLink::OnClick, this, [this] { OpenClick(); });
    // The bars also report changes made by AlignScrollBars itself. FRealigning makes MakeImage
    // return at once then, so the buffer is not rebuilt from half-adjusted bars.
    connect(F->Horizontal, &QScrollBar::valueChanged, this, [this] {
        MakeImage(false);
        DrawImage();
    });
    connect(F->Vertical, &QScrollBar::valueChanged, this, [this] {
        MakeImage(false);
        DrawImage();
    });
    EnableImageCommands(false);
    F->Undo->setEnabled(false);
    F->Redo->setEnabled(false);
}

void TImageEditor::LayoutTopBar() {
    // Each link starts 25 pixels after the end of the one before: the first at 8, and with a width
    // of 40 the second at 73. Widths depend on the translated text, so they are measured anew.
    int left = 8;
    for (Zarvik::TWebLink* l :
         {F->Save, F->ZoomOut, F->ZoomIn, F->FullSize, F->FitToSize, F->Undo, F->Redo}) {
        l->ForceRefresh();
        l->move(left, (TopBarHeight - l->height()) / 2);
        left += l->width() + LinkSpacing;
    }
}

// The second stage of construction, after the constructor. It enters the window in the lists that
// the destructor takes it out of, and makes the actions window, for which the rest of the code
// checks since it is missing until here.
void TImageEditor::FormCreate() {
    EditorsManager().AddEditor(this);
    RegisterMainForm(this);
    setWindowTitle(L(QStringLiteral("Image editor")));
    // The first time, nothing is stored: the window opens centred, no larger than most of the screen.
    QSize size(DefaultWidth, DefaultHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    // The default size is set before the stored position is applied, so a stored one replaces it
    // and a failure to read it leaves a usable window.
    resize(size);
    LayoutTopBar();
    FActionsForm = CreateForm<TActionsForm>(this);
    FActionsForm->SetEditor(this);
    F->SaveWindowPos = new Zarvik::TSaveWindowPos(this);
    F->SaveWindowPos->setParent(this);
    F->SaveWindowPos->SetKey(PositionKey);
    try {
        F->SaveWindowPos->SetPosition(false, true);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    ViewResized();
}

// Geometry and view -------------------------------------------------------------------------------

QSize TImageEditor::ViewSize() const {
    return F->View->size();
}

void TImageEditor::resizeEvent(QResizeEvent* event) {
    TImageEditorForm::resizeEvent(event);
    ViewResized();
}

// Lays out the window by hand and makes a new buffer of the view's size. A new buffer is black, so
// the view has to be refreshed each time. A window of 900 x 640 with a status bar of 22 leaves a
// view of 710 x 577; the lower limit of 1 keeps a tiny window from giving an empty one.
void TImageEditor::ViewResized() {
    const int statusHeight = F->StatusBar->sizeHint().height();
    F->TopBar->setGeometry(0, 0, width(), TopBarHeight);
    F->StatusBar->setGeometry(0, height() - statusHeight, width(), statusHeight);
    const int viewHeight = std::max(1, height() - TopBarHeight - statusHeight);
    F->ToolsPanel->setGeometry(width() - ToolsPanelWidth, TopBarHeight, ToolsPanelWidth, viewHeight);
    F->View->setGeometry(0, TopBarHeight, std::max(1, width() - ToolsPanelWidth), viewHeight);
    FBuffer = QImage(ViewSize().expandedTo(QSize(1, 1)), QImage::Format_BGR888);
    FBuffer.fill(Qt::black);
    RefreshView();
}

void TImageEditor::AlignScrollBars() {
    // The brush's stamp and cursor depend on the zoom, and each zoom change comes through here, so
    // they are made again before the bars are set.
    if (auto* brush = dynamic_cast<IEditorBrushTool*>(FOpenTool.data()); brush && FToolKind == ekBrush)
        brush->RebuildBrush();
    // Setting the bars raises their change signals, whose handlers call MakeImage; the flag
    // silences it until size, range and value of all of them fit together.
    FRealigning = true;
    TImageZoomHelper::AlignScrollBars(F->Horizontal, F->Vertical, F->Corner, FImage.size(), ViewSize(),
                                      GetZoom(), FZoomMode);
    FRealigning = false;
}

QRect TImageEditor::VisibleImageRect() const {
    return TImageZoomHelper::GetVisibleImageRect(F->Horizontal, F->Vertical, FZoom, ViewSize(),
                                                 FImage.size());
}

// A snapshot of what the mappings need, so that picture, overlay and mouse use the same numbers. A
// hidden bar counts as scroll 0 whatever value it still holds. Visible is filled in zoom mode
// alone, since the fit mappings do not read it.
TEditorViewState TImageEditor::ViewState() const {
    TEditorViewState view;
    view.ZoomMode = FZoomMode;
    view.Zoom = FZoom;
    view.HorizontalVisible = F->Horizontal->isVisibleTo(F->View);
    view.VerticalVisible = F->Vertical->isVisibleTo(F->View);
    view.Horizontal = view.HorizontalVisible ? F->Horizontal->value() : 0;
    view.Vertical = view.VerticalVisible ? F->Vertical->value() : 0;
    view.Image = FImage.size();
    view.View = FBuffer.size();
    if (FZoomMode)
        view.Visible = VisibleImageRect();
    return view;
}

double TImageEditor::GetZoom() {
    return EffectiveZoom(FZoomMode, FZoom, FImage.size(), FBuffer.size());
}

// Rebuilds the buffer from the bottom up: the picture, then the brush overlay, then the frame of a
// rectangle tool. The order matters, because each layer is drawn over the one before. Without a
// picture, or while the bars are being set, the buffer stays as it is.
void TImageEditor::MakeImage(bool clearFirst) {
    if (FRealigning || FImage.isNull())
        return;
    // The black fill is left out just for the colours tool, and then only if the caller did not
    // ask for it. The margins round the picture keep what the last drawing left there.
    const bool clear = clearFirst || FToolKind != ekColors;
    TViewPlacement placement;
    const TEditorViewState view = ViewState();
    if (!FZoomMode) {
        placement.Target = FitDisplayRect(FImage.size(), FBuffer.size());
        placement.Source = FImage.rect();
    } else {
        placement.Target = view.Visible;
        placement.Source = ZoomSourceRect(view.Horizontal, view.Vertical, view.Visible, FZoom);
    }
    const double zoom = GetZoom();
    DrawPictureIntoView(FBuffer, FImage, placement, zoom, clear);
    if (FToolKind == ekBrush && !FBrushOverlay.isNull())
        if (auto* brush = dynamic_cast<IEditorBrushTool*>(FOpenTool.data())) {
            const QRect& t = placement.Target;
            // In fit mode the whole overlay is stretched into the target. In zoom mode the part
            // under the source rectangle is drawn, the same one the picture was taken from, so
            // strokes stay on their pixels.
            if (!FZoomMode)
                Zarvik::DrawBrushMask(t.x(), t.y(), t.width(), t.height(), FBrushOverlay, FBuffer,
                                      BrushTransparency(), brush->Method());
            else
                Zarvik::DrawBrushMaskRect(t.x(), t.y(), t.width(), t.height(), placement.Source,
                                          FBrushOverlay, FBuffer, BrushTransparency(), brush->Method());
        }
    if (FToolKind == ekCrop || FToolKind == ekRedEye || FToolKind == ekText || FToolKind == ekInsertImage)
        if (auto* rect = dynamic_cast<IEditorRectTool*>(FOpenTool.data())) {
            // A selection tool that is computing draws nothing here, while crop shows its frame
            // regardless.
            if (FToolKind == ekCrop || !rect->IsBusy()) {
                const TRectToolState& s = rect->RectState();
                rect->DrawOnView(FBuffer, ImageToScreen(view, s.FirstPoint),
                                 ImageToScreen(view, s.SecondPoint));
            }
        }
}

void TImageEditor::DrawImage() {
    F->View->update();
}

void TImageEditor::PaintView(QPainter& painter) {
    // The virtual brush outline is painted over the buffer, not into it, so moving the mouse needs
    // a repaint and no rebuild.
    painter.drawImage(0, 0, FBuffer);
    if (FToolKind != ekBrush || !VirtualCursor() || !FCursorShown)
        return;
    // The outline in the inverse of what lies under it.
    for (const QPoint& offset : VirtualBrushOutline()) {
        const QPoint p = FCursorPosition + offset;
        // A point of the outline outside the buffer counts as black and is therefore drawn white.
        const QRgb under = FBuffer.rect().contains(p) ? FBuffer.pixel(p) : qRgb(0, 0, 0);
        painter.setPen(QColor(qRgb(255 - qRed(under), 255 - qGreen(under), 255 - qBlue(under))));
        painter.drawPoint(p);
    }
}

void TImageEditor::RecteareImageProc() {
    MakeImage(false);
    DrawImage();
    AlignScrollBars();
    UpdateCaption();
}

void TImageEditor::UpdateCaption() {
    if (FImage.isNull()) {
        setWindowTitle(L(QStringLiteral("Image editor")));
        return;
    }
    setWindowTitle(EditorCaption(L(QStringLiteral("Image editor")), FFileName, FImage.size(), GetZoom()));
}

void TImageEditor::ZoomInClick() {
    if (!FZoomMode) {
        // Leaving fit mode, the step starts from the scale on screen, not from the zoom stored
        // earlier. A picture fitted at 0.2 goes to 0.24.
        FZoom = GetZoom();
        FZoomMode = true;
    }
    FZoom = ZoomInStep(FZoom);
    RefreshAfterImageChange();
}

void TImageEditor::ZoomOutClick() {
    if (!FZoomMode) {
        // As in ZoomInClick, the fitted scale is the start: 0.2 goes to about 0.167.
        FZoom = GetZoom();
        FZoomMode = true;
    }
    FZoom = ZoomOutStep(FZoom);
    RefreshAfterImageChange();
}

void TImageEditor::FullSizeClick() {
    FZoomMode = true;
    FZoom = 1.0;
    RefreshAfterImageChange();
}

void TImageEditor::FitToSizeClick() {
    // FZoom keeps its old value, but outside zoom mode EffectiveZoom does not read it, and the
    // next zoom step overwrites it.
    FZoomMode = false;
    RefreshAfterImageChange();
}

void TImageEditor::RefreshAfterImageChange() {
    // A replayed step changes the picture twice or more (preview, result) in one go: the view follows
    // once the event loop comes round, and at the replay's end, not at every change.
    if (IsReplaying()) {
        FViewStale = true;
        F->RefreshTimer->start();
        return;
    }
    RefreshView();
}

void TImageEditor::RefreshView() {
    FViewStale = false;
    // The bars come first: MakeImage reads their visibility and values through ViewState, so after
    // a change of size or zoom it would otherwise draw the old section.
    AlignScrollBars();
    MakeImage(true);
    DrawImage();
    UpdateCaption();
}

// Mouse --------------------------------------------------------------------------------------------

void TImageEditor::ViewMouseDown(QPoint at) {
    // The press goes to the brush as the start of a stroke, or to a rectangle tool as a grab of
    // its frame or the start of a new one. Tools that are neither get nothing from the mouse here.
    const TEditorViewState view = ViewState();
    const QPoint p = ScreenToImage(view, at);
    if (auto* brush = dynamic_cast<IEditorBrushTool*>(FOpenTool.data()); brush && FToolKind == ekBrush) {
        brush->StrokeBegin(p);
        return;
    }
    auto* rect = dynamic_cast<IEditorRectTool*>(FOpenTool.data());
    if (!rect || FToolKind == ekNone)
        return;
    const bool crop = rect->IsCropTool();
    // Crop ignores a press beside the picture. The far limits are included because a corner may
    // lie on the outer edge, at x equal to the width.
    if (crop && (p.x() < 0 || p.x() > FImage.width() || p.y() < 0 || p.y() > FImage.height())) {
        F->View->unsetCursor();
        return;
    }
    const double zoom = GetZoom();
    const int t = crop ? CropTolerance(zoom) : SelectionTolerance(zoom);
    TRectToolState& s = rect->RectState();
    const TRectHoverFlags flags = RectHoverFlags(s.FirstPoint, s.SecondPoint, p, t);
    s.Top = flags.Top;
    s.Left = flags.Left;
    s.Right = flags.Right;
    s.Bottom = flags.Bottom;
    s.Inside = flags.Inside;
    // The starting point and both corners are kept, so a move of the whole frame is worked out
    // from the start of the drag and rounding does not build up from event to event.
    s.StartPoint = p;
    s.StartFirst = s.FirstPoint;
    s.StartSecond = s.SecondPoint;
    if (flags.Any()) {
        s.Dragging = true;
    } else {
        s.MakingNew = true;
        // A press away from the old frame begins a new one of no size; FirstPoint stays here while
        // ViewMouseMove pulls SecondPoint along.
        s.FirstPoint = s.SecondPoint = p;
    }
    RecteareImageProc();
}

void TImageEditor::ViewMouseMove(QPoint at, bool leftDown) {
    Q_UNUSED(leftDown);
    const TEditorViewState view = ViewState();
    const QPoint p = ScreenToImage(view, at);
    if (auto* brush = dynamic_cast<IEditorBrushTool*>(FOpenTool.data()); brush && FToolKind == ekBrush) {
        // Passed on whether or not a button is down, so the tool itself has to tell a stroke from
        // a mere movement, by its StrokeBegin and StrokeEnd.
        brush->StrokeMove(p);
        if (VirtualCursor()) {
            F->View->setCursor(Qt::CrossCursor);
            // Kept in view coordinates, which is what PaintView adds the outline's offsets to.
            FCursorPosition = at;
            FCursorShown = true;
            F->View->update();
        } else {
            F->View->setCursor(brush->Cursor());
        }
        return;
    }
    auto* rect = dynamic_cast<IEditorRectTool*>(FOpenTool.data());
    if (!rect || FToolKind == ekNone)
        return;
    const bool crop = rect->IsCropTool();
    const QSize size = FImage.size();
    TRectToolState& s = rect->RectState();
    const bool inPicture = p.x() >= 0 && p.x() <= size.width() && p.y() >= 0 && p.y() <= size.height();
    if (s.MakingNew) {
        // The point is clamped first and then given to the tool's rule, so the rule works from a
        // corner that lies inside the picture. Selection tools may draw their frame beyond it.
        s.SecondPoint = rect->ConstrainCorner(s.FirstPoint, crop ? ClampToPicture(p, size) : p);
        RecteareImageProc();
        return;
    }
    if (!s.Dragging) {
        // The tolerance is in picture pixels and so depends on the zoom: the same five screen
        // pixels are 25 picture pixels at zoom 0.2.
        const double zoom = GetZoom();
        const int t = crop ? CropTolerance(zoom) : SelectionTolerance(zoom);
        const TRectHoverFlags flags = RectHoverFlags(s.FirstPoint, s.SecondPoint, p, t);
        // Beside the picture crop shows the arrow even within reach of its frame, matching
        // ViewMouseDown, which ignores a press there.
        const int cursor = crop && !inPicture ? crEditorDefault : RectHoverCursor(flags, crop, inPicture);
        F->View->setCursor(EditorCursor(cursor));
        return;
    }
    if (crop)
        F->View->setCursor(EditorCursor(crCrop));
    if (s.Inside) {
        QPoint delta = p - s.StartPoint;
        if (crop) {
            const QRect frame = NormalizeRect(s.StartFirst, s.StartSecond);
            // Limits the shift so that the crop frame keeps its size at the picture's edge. A
            // frame from 100 to 300 in a picture 400 wide can move by -100 to 100. NormalizeRect
            // is needed because the corners may be in any order.
            delta.setX(std::clamp(delta.x(), -frame.left(), size.width() - frame.right()));
            delta.setY(std::clamp(delta.y(), -frame.top(), size.height() - frame.bottom()));
        }
        s.FirstPoint = s.StartFirst + delta;
        s.SecondPoint = s.StartSecond + delta;
    } else {
        const QPoint q = crop ? ClampToPicture(p, size) : p;
        // A tool with a rule of its own, such as crop with kept proportions, moves the edges
        // itself; the plain rule below would undo its result.
        if (rect->DragEdges(q)) {
            RecteareImageProc();
            return;
        }
        // Each dragged edge belongs to the corner that holds it now.
        QPoint& minXCorner = s.FirstPoint.x() <= s.SecondPoint.x() ? s.FirstPoint : s.SecondPoint;
        QPoint& maxXCorner = s.FirstPoint.x() <= s.SecondPoint.x() ? s.SecondPoint : s.FirstPoint;
        if (s.Left)
            minXCorner.setX(q.x());
        if (s.Right)
            maxXCorner.setX(q.x());
        // Chosen apart from the horizontal pair: in a frame drawn from bottom left to top right,
        // the corner with the smaller x holds the larger y.
        QPoint& minYCorner = s.FirstPoint.y() <= s.SecondPoint.y() ? s.FirstPoint : s.SecondPoint;
        QPoint& maxYCorner = s.FirstPoint.y() <= s.SecondPoint.y() ? s.SecondPoint : s.FirstPoint;
        if (s.Top)
            minYCorner.setY(q.y());
        if (s.Bottom)
            maxYCorner.setY(q.y());
        s.SecondPoint = rect->ConstrainCorner(s.FirstPoint, s.SecondPoint);
    }
    RecteareImageProc();
}

void TImageEditor::ViewMouseUp(QPoint at) {
    const QPoint p = ScreenToImage(ViewState(), at);
    if (auto* brush = dynamic_cast<IEditorBrushTool*>(FOpenTool.data()); brush && FToolKind == ekBrush) {
        brush->StrokeEnd(p);
        return;
    }
    auto* rect = dynamic_cast<IEditorRectTool*>(FOpenTool.data());
    if (!rect || FToolKind == ekNone)
        return;
    TRectToolState& s = rect->RectState();
    // The release point is used for a new frame alone. A dragged frame stays as the last move left
    // it, and clearing both flags returns the mouse to hovering.
    if (s.MakingNew)
        s.SecondPoint =
            rect->ConstrainCorner(s.FirstPoint, rect->IsCropTool() ? ClampToPicture(p, FImage.size()) : p);
    s.MakingNew = false;
    s.Dragging = false;
    RecteareImageProc();
}

void TImageEditor::ViewWheel(QPoint angleDelta, Qt::KeyboardModifiers modifiers) {
    if (FImage.isNull())
        return;
    if (modifiers.testFlag(Qt::ControlModifier)) {
        // One step for each wheel event, whatever its size; a purely sideways turn with Ctrl
        // changes nothing.
        if (angleDelta.y() > 0)
            ZoomInClick();
        else if (angleDelta.y() < 0)
            ZoomOutClick();
        return;
    }
    // Shift turns the wheel sideways, as elsewhere.
    const bool sideways = modifiers.testFlag(Qt::ShiftModifier) || angleDelta.y() == 0;
    QScrollBar* bar = sideways ? F->Horizontal : F->Vertical;
    // A wheel notch is 120 and scrolls an eighth of a page: with a page of 400 that is 50. Turning
    // up lowers the value. A hidden bar is left alone, since its value plays no part in the view.
    const int delta = angleDelta.y() != 0 ? angleDelta.y() : angleDelta.x();
    if (bar->isVisibleTo(F->View))
        bar->setValue(bar->value() - delta * std::max(1, bar->pageStep() / 8) / 120);
}

bool TImageEditor::ViewPanBegin(QPoint at) {
    // Without a picture no pan begins, and the later moves and the release are handled as if there
    // had been no press.
    FPanning = !FImage.isNull();
    FPanFrom = at;
    FPanScroll = QPoint(F->Horizontal->value(), F->Vertical->value());
    if (FPanning && FToolKind == ekNone)
        F->View->setCursor(Qt::ClosedHandCursor);
    return FPanning;
}

bool TImageEditor::ViewPanMove(QPoint at) {
    if (!FPanning)
        return false;
    // Measured from where the pan began, against the scroll values of that moment: 40 pixels to
    // the right from scroll 300 gives 260, so the picture follows the hand. The move is used up
    // even when neither bar is visible.
    const QPoint moved = at - FPanFrom;
    if (F->Horizontal->isVisibleTo(F->View))
        F->Horizontal->setValue(FPanScroll.x() - moved.x());
    if (F->Vertical->isVisibleTo(F->View))
        F->Vertical->setValue(FPanScroll.y() - moved.y());
    return true;
}

bool TImageEditor::ViewPanEnd() {
    if (!FPanning)
        return false;
    FPanning = false;
    // With a tool open the cursor is the tool's own, and ViewPanBegin did not change it either.
    if (FToolKind == ekNone)
        F->View->unsetCursor();
    return true;
}

void TImageEditor::ViewMouseLeave() {
    if (FCursorShown) {
        FCursorShown = false;
        F->View->update();
    }
}

// Tools --------------------------------------------------------------------------------------------

void TImageEditor::EnableToolLinks(bool enabled) {
    // A link for a kind without a registered tool stays disabled even when the others are enabled.
    for (auto& [kind, toolLink] : F->ToolLinks)
        toolLink->setEnabled(enabled && EditorToolByKind(kind).has_value());
}

void TImageEditor::EnableImageCommands(bool enabled) {
    EnableToolLinks(enabled);
    F->Save->setEnabled(enabled);
}

void TImageEditor::UpdateHistoryLinks() {
    F->Undo->setEnabled(FHistory->CanUndo());
    F->Redo->setEnabled(FHistory->CanRedo());
}

void TImageEditor::WireTool(TToolsPanelClass* panel, bool interactive) {
    panel->SetEditor(this);
    panel->SetImageHistory(FHistory.get());
    // An open crop tool gets no preview callbacks. During a replay FToolKind stays ekNone, so
    // panels made for recorded steps get them whatever their kind. OpenToolPanel has to set
    // FToolKind before it calls this.
    if (FToolKind != ekCrop) {
        panel->SetSetTempImage([this](const QImage& image) { SetTempImage(image); });
        panel->SetCancelTempImage([this](bool freeCurrent) { CancelTempImage(freeCurrent); });
    }
    panel->SetImage(FImage);
    panel->SetSetImagePointer([this](const QImage& image) { SetImagePointer(image); });
    if (interactive)
        panel->SetOnClosePanel([this](TToolsPanelClass* sender) { ClosePanel(sender); });
}

void TImageEditor::OpenToolPanel(TEditorToolKind kind) {
    const std::optional<TEditorToolInfo> info = EditorToolByKind(kind);
    // One tool at a time, and none while a replay runs: the replay uses FOpenTool for its own
    // panels.
    if (!info || !info->Create || FImage.isNull() || FToolKind != ekNone || IsReplaying())
        return;
    // Drops, undo, redo and saving are shut off while the tool holds the picture, because each
    // could replace or write it in the middle of the work. ClosePanel opens them again.
    setAcceptDrops(false);
    F->Undo->setEnabled(false);
    F->Save->setEnabled(false);
    F->Redo->setEnabled(false);
    F->Progress->setMaximum(100);
    FToolKind = kind;
    F->ToolSelectPanel->hide();
    if (kind == ekBrush) {
        // The overlay has to exist before the panel is made and started, since the brush tool
        // draws into it, and it must match the picture's size for the two to be drawn over each
        // other.
        FBrushOverlay = QImage(FImage.size(), QImage::Format_ARGB32);
        FBrushOverlay.fill(qRgba(0, 0, 0, 255));
    }
    TToolsPanelClass* panel = info->Create(F->ToolsPanel);
    FOpenTool = panel;
    F->ToolsPanel->layout()->addWidget(panel);
    WireTool(panel, false);
    if (auto* rect = dynamic_cast<IEditorRectTool*>(panel); rect && kind == ekCrop) {
        TRectToolState& s = rect->RectState();
        // Crop opens with a frame one tenth in from each side: 100, 60 to 900, 540 in a picture of
        // 1000 x 600.
        s.FirstPoint = QPoint(FImage.width() / 10, FImage.height() / 10);
        s.SecondPoint = QPoint(FImage.width() * 9 / 10, FImage.height() * 9 / 10);
    }
    if (auto* effects = dynamic_cast<IEditorEffectsTool*>(panel)) {
        effects->SetPreviewSource(EffectsPreviewOf(FImage));
        effects->FillEffects(QString());
    }
    if (auto* brush = dynamic_cast<IEditorBrushTool*>(panel); brush && kind == ekBrush) {
        // The tool's preview is made first and the brush for the current zoom second; only then is
        // there a cursor to ask for.
        brush->Start();
        brush->RebuildBrush();
        F->View->setCursor(VirtualCursor() ? QCursor(Qt::CrossCursor) : brush->Cursor());
    }
    panel->Init();
    panel->SetOnClosePanel([this](TToolsPanelClass* sender) { ClosePanel(sender); });
    panel->show();
    MakeImage(false);
    DrawImage();
}

void TImageEditor::ClosePanel(TToolsPanelClass* panel) {
    FBrushOverlay = QImage();
    // Set back before MakeImage, which would otherwise look for the tool's overlay or frame once
    // more.
    FToolKind = ekNone;
    F->ToolSelectPanel->show();
    if (panel) {
        panel->hide();
        // Deleted later, not now: the call comes from the panel itself, whose code is still
        // running.
        panel->deleteLater();
    }
    FOpenTool = nullptr;
    F->View->unsetCursor();
    FCursorShown = false;
    MakeImage(true);
    DrawImage();
    setAcceptDrops(true);
    F->Save->setEnabled(true);
    UpdateHistoryLinks();
    F->Progress->setValue(0);
}

void TImageEditor::SetImagePointer(const QImage& image) {
    // A final picture ends a running preview. The one put aside is dropped, so a later
    // CancelTempImage finds no preview and cannot bring the old picture back.
    if (FPreview) {
        FPutAside = QImage();
        FPreview = false;
    }
    FImage = To24(image);
    // Read from the argument, not from FImage, because the 24-bit copy has lost the transparency.
    FAlpha = AlphaOf(image);
    RefreshAfterImageChange();
}

void TImageEditor::SetTempImage(const QImage& image) {
    // The picture is put aside for the first preview only. After three previews in a row a cancel
    // still returns to the picture from before the first.
    if (!FPreview)
        FPutAside = FImage;
    FImage = To24(image);
    if (isVisible())
        RefreshAfterImageChange();
    FPreview = true;
}

void TImageEditor::CancelTempImage(bool freeCurrent) {
    Q_UNUSED(freeCurrent); // values: the preview goes with the assignment
    // Harmless without a preview: FPutAside is empty then, and assigning it would lose the
    // picture.
    if (!FPreview)
        return;
    FPreview = false;
    FImage = FPutAside;
    FPutAside = QImage();
    RefreshAfterImageChange();
}

void TImageEditor::HistoryChanged(TBitmapHistory*, THistoryAction action) {
    // Whatever the history reports makes the picture differ from the file last written, so the
    // mark of a finished save goes. IsModified then depends on whether there is a step to undo.
    FSaved = false;
    UpdateHistoryLinks();
    if (FActionsForm && FHistory->Position() >= 0)
        FActionsForm->OnHistoryChange(FHistory->Actions(FHistory->Position()), action);
}

void TImageEditor::UndoClick() {
    // Also refused while a tool is open: SetImagePointer would change the picture under the tool,
    // which was given its own copy when it was opened.
    if (!FHistory->CanUndo() || FToolKind != ekNone)
        return;
    SetImagePointer(FHistory->Undo());
}

void TImageEditor::RedoClick() {
    if (!FHistory->CanRedo() || FToolKind != ekNone)
        return;
    SetImagePointer(FHistory->Redo());
}

// Opening ------------------------------------------------------------------------------------------

bool TImageEditor::CanOpenImage() {
    if (FToolKind == ekNone)
        return true;
    ShowMessageBoxDB(this, L(EditAnotherText), L(ErrorCaption), TD_ICON_WARNING, TD_BUTTON_OK);
    return false;
}

bool TImageEditor::AskToSaveChanges(bool withCancel) {
    // The answer tells the caller whether it may drop the picture: true after "No" or a save that
    // succeeded, false after "Cancel" or a save that failed or was called off.
    const int buttons = TD_BUTTON_YES | TD_BUTTON_NO | (withCancel ? TD_BUTTON_CANCEL : 0);
    const int answer = ShowMessageBoxDB(this, L(ChangedText), L(WarningCaption), TD_ICON_WARNING, buttons);
    if (answer == ID_YES)
        return SaveLinkClick();
    return answer == ID_NO;
}

// Loads first, asks about unsaved changes second and replaces the picture last, so a failure or a
// "Cancel" before that leaves the editor as it was. A forced open shows no message and asks
// nothing. The load's info, the password and the history are changed after LoadGraphic has
// succeeded, so they belong to the picture shown.
bool TImageEditor::OpenFileName(const QString& fileName, bool forced) {
    const QString name = DiscMapping::ProcessPath(fileName, true);
    if (!CanOpenImage())
        return false;
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(name);
    std::shared_ptr<ILoadImageInfo> info;
    bool loaded = false;
    try {
        loaded = LoadImageFromPath(*item, -1, QString(),
                                   ilfGraphic | ilfICCProfile | ilfEXIF | ilfFullRAW | ilfPassword |
                                       ilfAskUserPassword,
                                   info) &&
                 info;
    } catch (const std::exception& e) {
        EventLogFileFailure(name, e);
        loaded = false;
    }
    // A file that loads without a picture (or whose picture cannot be converted) is as unreadable as
    // one that does not load: the editor keeps what it shows.
    const auto failed = [&] {
        // A batch reports its failures itself, once.
        if (!forced)
            ShowMessageBoxDB(this, L(LoadFailedText).replace(QStringLiteral("%s"), name), L(ErrorCaption),
                             TD_ICON_ERROR, TD_BUTTON_OK);
        // Closes a window that was opened for this file and has none to fall back on; one that
        // already shows a file stays.
        if (FFileName.isEmpty() && FCloseOnFailure)
            close();
        return false;
    };
    if (!loaded)
        return failed();
    // Asked once the file is known to be readable: an unreadable one changes nothing to save for.
    if (!forced && IsModified() && !AskToSaveChanges(true))
        return false;
    if (!LoadGraphic(*info))
        return failed();
    FLoadInfo = info;
    // Kept so that saving encrypts the picture again. It is emptied for a plain file, or the
    // previous file's password would be used on this one.
    FPassword = info->GetIsImageEncrypted() ? info->GetPassword() : QString();
    InitAfterOpen(name);
    return true;
}

// Turns the loaded file into the editor's 24-bit picture and its transparency, with the progress
// bar following. FImage and FAlpha are not touched until the new picture is complete, so a failure
// before that leaves the old one in place.
bool TImageEditor::LoadGraphic(ILoadImageInfo& info) {
    std::unique_ptr<TGraphic> graphic = info.ExtractGraphic();
    if (!graphic || graphic->Empty())
        return false;
    if (dynamic_cast<TJPEGImage*>(graphic.get())) {
        SetStatusText(L(QStringLiteral("Loading JPEG format")));
        F->Progress->setMaximum(2);
        F->Progress->setValue(1);
    } else if (dynamic_cast<TGIFImage*>(graphic.get())) {
        SetStatusText(L(QStringLiteral("Loading GIF format")));
        F->Progress->setMaximum(std::max(1, 2 * graphic->Height()));
    } else if (dynamic_cast<TBitmap*>(graphic.get())) {
        SetStatusText(L(QStringLiteral("Loading BMP format")));
        F->Progress->setMaximum(std::max(1, graphic->Height() + graphic->Height() / 2));
        F->Progress->setValue(graphic->Height() / 2);
    }
    // A 24-bit bitmap and a GIF's picture are taken over row by row, the bar following from where it
    // stands (half a height in for a bitmap, a whole one for a GIF, whose maximum is twice its height).
    const auto* source = dynamic_cast<const TBitmap*>(graphic.get());
    const bool gif = dynamic_cast<const TGIFImage*>(graphic.get()) != nullptr;
    const bool rows24 = source && source->PixelFormat() == TPixelFormat::pf24bit;
    // For a height of 100 a bitmap's bar runs from 50 to 150 and a GIF's from 100 to 200, which
    // are the maxima set above.
    const int rowsBefore = gif ? graphic->Height() : graphic->Height() / 2;
    const auto progress = [this, rowsBefore](int rows) {
        F->Progress->setValue(rowsBefore + rows);
        // Painted at once, because this loop does not return to the event loop and a normal update
        // would show after the load.
        F->Progress->repaint();
    };
    QImage bitmap;
    try {
        if (rows24) {
            bitmap = To24InBands(source->Image(), progress);
        } else {
            AssignGraphic(bitmap, *graphic);
            if (gif && !bitmap.isNull())
                bitmap = To24InBands(bitmap, progress);
        }
    } catch (const std::exception& e) {
        EventLogException(e);
        // Makes an exception halfway look like any other unreadable picture, after the status text
        // and the bar have been reset below.
        bitmap = QImage();
    }
    SetStatusText(QString());
    F->Progress->setValue(0);
    // The decoded file and the last picture go with the other steps' pictures.
    ReleaseInBackground(std::move(graphic));
    if (bitmap.isNull())
        return false;
    // Taken before the conversion to 24 bits below, which drops the transparency.
    FAlpha = AlphaOf(bitmap);
    ReleaseInBackground(std::exchange(FImage, To24(bitmap)));
    info.TryUpdateICCProfile(FImage);
    // Edited upright, as the explorer shows the photo: the turn its EXIF asks for is made once here,
    // and the EXIF then says so, for the Auto turn and for what a save writes with the pixels.
    if (TExifData* exif = info.GetExifData(); exif && !exif->Empty())
        if (const qint32 rotation = ExifOrientationToRotation(exif->Orientation()); rotation != 0) {
            ApplyRotate(FImage, rotation);
            // The transparency gets the same turn. After a quarter turn a picture of 400 x 300 is
            // 300 x 400, and InitAfterOpen throws away a transparency of another size.
            FAlpha = MovedAlpha(FAlpha, [rotation](QImage grey) {
                ApplyRotate(grey, rotation);
                return grey;
            });
            exif->SetOrientation(1);
        }
    return true;
}

void TImageEditor::InitAfterOpen(const QString& fileName) {
    // The last picture's steps are given back on the release thread: unmapping them holds up the new
    // picture for milliseconds.
    std::vector<QImage> steps;
    // These copies share their pixels with the history, so clearing it frees nothing yet. The
    // memory goes when the release thread drops the last reference.
    steps.reserve(FHistory->Count());
    for (int i = 0; i < FHistory->Count(); ++i)
        steps.push_back(FHistory->Images(i));
    FHistory->Clear();
    ReleaseInBackground(std::move(steps));
    if (FActionsForm)
        FActionsForm->Clear();
    FImage = To24(FImage);
    // Transparency of another size cannot belong to this picture, so the picture is treated as
    // opaque.
    if (FAlpha.size() != FImage.size())
        FAlpha = QImage();
    // The first step is the picture as opened, the state that undo leads back to.
    FHistory->Add(WithAlpha(FImage, FAlpha), FImage.isNull() ? QString() : OpenAction(fileName));
    FFileName = fileName;
    // Remembered so that Save can tell whether another program has changed the file since.
    FDiskStamp = DiskStampOf(fileName);
    // Another picture is first shown whole: the last one's zoom says nothing about its size.
    FZoomMode = false;
    // Lays out and draws the view for the new picture, caption included.
    ViewResized();
    EnableImageCommands(true);
}

void TImageEditor::LoadBitmap(const QImage& bitmap) {
    SetStatusText(L(QStringLiteral("Loading BMP format")));
    // copy() gives the editor pixels of its own, independent of the caller's bitmap even when it
    // was 24-bit already. The transparency is read from the argument.
    FImage = To24(bitmap).copy();
    FAlpha = AlphaOf(bitmap);
    // A new picture: the EXIF and password of the last file are not its own.
    FLoadInfo.reset();
    FPassword.clear();
    SetStatusText(QString());
    FHistory->Clear();
    if (FActionsForm)
        FActionsForm->Clear();
    FHistory->Add(WithAlpha(FImage, FAlpha), QString());
    // Without a name there is no file to save in place, so Save goes on to the dialog. The empty
    // stamp goes with it.
    FFileName.clear();
    FDiskStamp = {};
    FZoomMode = false;
    EnableImageCommands(true);
    ViewResized();
}

void TImageEditor::OpenClick() {
    if (!CanOpenImage())
        return;
    DBOpenPictureDialog dialog(this);
    dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
    dialog.SetDirectory(EditorDialogFolder(FFileName));
    if (dialog.Execute() && !dialog.FileName().isEmpty()) {
        RememberEditorDialogFolder(dialog.FileName());
        OpenFileName(dialog.FileName(), false);
    }
}

void TImageEditor::PasteClick() {
    if (!CanOpenImage())
        return;
    // Asked before the clipboard's picture takes the place of this one; "Cancel" or a failed save
    // ends the paste.
    if (IsModified() && !AskToSaveChanges(true))
        return;
    const QImage image = QApplication::clipboard()->image();
    if (!image.isNull())
        LoadBitmap(image);
}

void TImageEditor::CopyClick() {
    // The 24-bit picture is copied, without the transparency kept in FAlpha.
    if (!FImage.isNull())
        QApplication::clipboard()->setImage(FImage);
}

void TImageEditor::PrintClick() {
    const std::shared_ptr<IPrintWindows> print = PrintWindows();
    if (!print || FImage.isNull())
        return;
    // The print form gets its own copy, so what it does to the bitmap leaves the edited picture
    // alone.
    QImage copy = FImage.copy();
    print->GetPrintFormForBitmap(copy);
}

void TImageEditor::PropertiesClick() {
    // A record in the collection goes first, then the file itself if it still exists; the message
    // is left for a picture with neither.
    const qint32 id = FFileName.isEmpty() ? 0 : RecordIDOf(FFileName);
    const std::shared_ptr<IPropertyWindows> windows = PropertyWindows();
    if (windows && id > 0)
        windows->ShowForID(this, id);
    else if (windows && !FFileName.isEmpty() && QFileInfo::exists(FFileName))
        windows->ShowForFile(this, FFileName);
    else
        ShowMessageBoxDB(this, L(NoPropertiesText), L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
}

void TImageEditor::ExplorerClick() {
    const std::shared_ptr<IExplorerManager> manager = ExplorerManager();
    if (!manager)
        return;
    const std::shared_ptr<IExplorerForm> explorer = manager->NewExplorer(false);
    if (!explorer)
        return;
    explorer->SetFileToSelect(FFileName);
    explorer->SetPath(QFileInfo(FFileName).absolutePath());
    explorer->Show();
    explorer->RestoreFromMinimized();
}

void TImageEditor::FullScreenClick() {
    if (FImage.isNull())
        return;
    TEditorFullScreenForm* form = CreateForm<TEditorFullScreenForm>();
    if (const QScreen* here = screen())
        form->setGeometry(here->geometry());
    form->SetImage(FImage);
    // Prepared for the screen the editor is on, the same one whose geometry the form was given.
    form->Prepare(screen() ? screen()->geometry().size() : QSize());
    form->show();
}

void TImageEditor::NewEditorClick() {
    EditorsManager().NewEditor()->Show();
}

QProgressBar* TImageEditor::ProgressBar() {
    return F->Progress;
}

void TImageEditor::SetStatusText(const QString& text) {
    F->StatusText->setText(text);
}

TExifData* TImageEditor::GetExifData() {
    return FLoadInfo ? FLoadInfo->GetExifData() : nullptr;
}

// Saving -------------------------------------------------------------------------------------------

bool TImageEditor::SaveLinkClick() {
    return Save(false);
}

bool TImageEditor::SaveAsClick() {
    return Save(true);
}

bool TImageEditor::IsModified() const {
    // There must be a step to undo and no save since the last history change. A picture just
    // opened is unmodified; after an edit and a save it is unmodified again until the next step.
    return FHistory->CanUndo() && !FSaved;
}

// Takes one of four ways, tested in this order: back into a modal caller's bitmap, to a name given
// by code, over the open file, or to a name from the dialog. It returns true when the picture was
// handed over or written, which AskToSaveChanges relies on before a picture is dropped.
bool TImageEditor::Save(bool asNew) {
    TProgramStatInfo::EditorUsed();
    if (FModal) {
        if (FModalBitmap)
            *FModalBitmap = FImage.copy();
        // Set before close(), because RunModal reads it as soon as the modal loop ends.
        FModalResult = true;
        close();
        return true;
    }
    if (FForcedSave)
        return SaveTo(ForcedSaveTarget(FForcedSaveName), false, false);
    // The open file again, when the editor can write it as what it is; an animation would lose its
    // other frames, so it asks for a name.
    const std::optional<TEditorSaveTarget> inPlace = asNew ? std::nullopt : InPlaceSaveTarget(FFileName);
    // QImageReader answers 0 for formats that do not support counting, so "at most 1" covers
    // ordinary files as well.
    if (inPlace && QImageReader(FFileName).imageCount() <= 1) {
        // Another program's change to the file is not written over without the user's word.
        const int answer =
            ChangedOnDisk(FDiskStamp, DiskStampOf(FFileName))
                ? ShowMessageBoxDB(this, L(ChangedOnDiskText).replace(QStringLiteral("%s"), FFileName),
                                   L(WarningCaption), TD_ICON_WARNING,
                                   TD_BUTTON_YES | TD_BUTTON_NO | TD_BUTTON_CANCEL)
                : ID_YES;
        // "Yes", or a file unchanged on disk, writes over it. "No" falls through to the dialog for
        // another name, and anything else saves nothing.
        if (answer == ID_YES)
            return SaveTo(*inPlace, false, true);
        if (answer != ID_NO)
            return false;
    }
    DBSavePictureDialog dialog(this);
    // SaveTo asks before it replaces a file, once.
    dialog.AddOptions(fdoCallerConfirmsOverwrite);
    dialog.SetFilter(TFileAssociations::Instance().GetFilter(EditorSaveExtensions, false, {}, false));
    dialog.SetFilterIndex(1);
    dialog.SetFileName(FFileName);
    // A pasted picture has no file of its own.
    if (FFileName.isEmpty())
        dialog.SetDirectory(EditorDialogFolder(FFileName));
    if (!dialog.Execute() || dialog.FileName().isEmpty())
        return false;
    RememberEditorDialogFolder(dialog.FileName());
    return SaveTo(DialogSaveTarget(dialog.FileName(), dialog.GetFilterIndex()), true, true);
}

// All questions come before the write, so a refusal leaves file and editor untouched. After a
// successful write the editor takes over the new name and stamp, and then the collection is told.
// A failure in that last part is logged and the result is still true, because the file is on disk.
bool TImageEditor::SaveTo(const TEditorSaveTarget& target, bool askReplace, bool askJpeg) {
    const QString& name = target.FileName;
    if (askReplace && QFileInfo::exists(name) &&
        ShowMessageBoxDB(this, L(ReplaceText).replace(QStringLiteral("%s"), name), L(WarningCaption),
                         TD_ICON_WARNING, TD_BUTTON_OK | TD_BUTTON_CANCEL) != ID_OK)
        return false;
    // Looked up before the write, also for a record whose file has gone meanwhile.
    const qint32 recordID = RecordIDOf(name);
    const bool jpeg = target.Format == TEditorSaveFormat::Jpeg;
    // Cancel in the JPEG window is the user's no to the whole save.
    if (jpeg && askJpeg && !JpegOptionsAccepted(QStringLiteral("ImageEditor")))
        return false;
    TEditorEncodeOptions options;
    options.Format = target.Format;
    options.LoadInfo = FLoadInfo.get();
    options.Password = FPassword;
    // Picture and transparency are joined again for the encoder; the editor keeps them apart.
    const QString error = WriteEditorPicture(WithAlpha(FImage, FAlpha), name, options);
    if (!error.isEmpty()) {
        EventLog(QStringLiteral("Editor: writing %1 failed: %2").arg(name, error));
        ShowWriteFailure(name, jpeg);
        return false;
    }
    FSaved = true;
    // The picture is that file now: the title, the next Save and Properties name it.
    FFileName = name;
    // Taken after the write, so the editor's own change is not mistaken for another program's at
    // the next save.
    FDiskStamp = DiskStampOf(name);
    UpdateCaption();
    const std::shared_ptr<IDBContext> context = DBManagerInstance().DBContext();
    if (!context)
        return true;
    // Three cases: a known record is updated, a new file inside the collection's folders is queued
    // to be added, and for any other file a reload event is sent. The record ID was looked up
    // before the write.
    try {
        if (recordID > 0) {
            // The pixels written are upright: a turn the record kept would turn them once more. Before
            // the record is read again, so that its event carries the record as it now is.
            if (const auto media = context->MediaRepository())
                media->UpdateRotation(recordID, 0);
            UpdateImageRecord(context, this, name, recordID);
        } else if (PathInCollectionFolders(context->FileName(), name, false)) {
            // The write is kept from the folder watcher: a new file in the collection's folders is
            // added from here.
            GetUpdaterStorage().AddFileByName(name, UpdaterPriorityUser);
        } else {
            // Nor does the watcher tell an explorer showing the file that it changed.
            TEventValues values;
            values.FileName = name;
            CollectionEvents().DoIDEvent(this, 0, {cfReload}, values);
        }
    } catch (const std::exception& e) {
        EventLogException(e);
    }
    return true;
}

void TImageEditor::ShowWriteFailure(const QString& fileName, bool jpeg) {
    ShowMessageBoxDB(this, L(WriteFailedText).replace(QStringLiteral("%s"), fileName),
                     L(jpeg ? WarningCaption : ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
}

void TImageEditor::SaveImageToFile(const QString& fileName, bool afterActions) {
    // After a replay that stopped at a step it could not replay the picture is not what the list
    // makes: nothing is written as if it were.
    if (afterActions && FReplayFailed)
        return;
    // While the replay runs the save is noted and not done. ReadNextAction carries it out at the
    // end, and StopReplay cancels it.
    if (afterActions && IsReplaying()) {
        FPendingSave = true;
        FPendingSaveName = fileName;
        return;
    }
    // The flag sends Save the way without questions and also keeps closeEvent from asking about
    // changes.
    FForcedSave = true;
    FForcedSaveName = fileName;
    SaveLinkClick();
}

// Modal editing ------------------------------------------------------------------------------------

bool TImageEditor::RunModal(QImage& bitmap) {
    Q_UNUSED(bitmap);
    // The window may be deleted inside the modal loop. The guarded pointer then turns null, and no
    // member may be read any more.
    const QPointer<TImageEditor> self(this);
    ShowModal();
    if (!self)
        return false;
    // Copied before the release is started. closeEvent leaves the release of a modal window to
    // this method so that the result can still be read here.
    const bool result = FModalResult;
    // Released with the last interface reference, or now when nobody holds one.
    if (InterfaceRefCount() == 0)
        StartRelease();
    return result;
}

bool TImageEditor::EditImage(QImage& bitmap) {
    // Cleared beforehand: only Save sets it, so closing the window without saving returns false.
    FModalResult = false;
    FModal = true;
    FModalBitmap = &bitmap;
    SetStatusText(L(QStringLiteral("Loading BMP format")));
    FImage = To24(bitmap).copy();
    // The caller's bitmap gets 24-bit pixels back.
    FAlpha = QImage();
    SetStatusText(QString());
    InitAfterOpen(QString());
    return RunModal(bitmap);
}

bool TImageEditor::EditFile(const QString& fileName, QImage& bitmap) {
    ViewResized();
    FModalResult = false;
    FModal = true;
    FModalBitmap = &bitmap;
    OpenFileName(fileName, false);
    // Starts over without a file name: the picture is to go back into the caller's bitmap, and the
    // file that OpenFileName recorded is not to be treated as the one being edited.
    InitAfterOpen(QString());
    return RunModal(bitmap);
}

// Replay -------------------------------------------------------------------------------------------

bool TImageEditor::ExecuteActionsFile(const QString& fileName) {
    QStringList actions;
    if (!LoadActionsFromFile(fileName, actions)) {
        EventLog(QStringLiteral("Editor: the action file %1 cannot be read").arg(fileName));
        ShowMessageBoxDB(this, L(ActionsUnreadableText).replace(QStringLiteral("%s"), fileName),
                         L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
        return false;
    }
    ExecuteActions(actions);
    return true;
}

// Locks the controls that could change or replace the picture and starts the chain in
// ReadNextAction. The chain's end unlocks them, also when a step fails.
void TImageEditor::ExecuteActions(const QStringList& actions) {
    TProgramStatInfo::EditorActionsUsed();
    setAcceptDrops(false);
    for (Zarvik::TWebLink* l : {F->Save, F->Undo, F->Redo, F->Open})
        l->setEnabled(false);
    EnableToolLinks(false);
    FActions = actions;
    // One before the first, because ReadNextAction advances the index before it reads a step.
    FActionIndex = -1;
    FReplayFailed = false;
    ReadNextAction(this);
}

void TImageEditor::ReadNextAction(QObject* sender) {
    // The first call comes from ExecuteActions with the editor as sender, later ones from the
    // panel that has finished. Only a panel can report a failure.
    const auto* finished = qobject_cast<const TToolsPanelClass*>(sender);
    const QString failure = finished ? finished->ReplayFailure() : QString();
    // The previous step's panel goes now; it may still be on the stack that called us.
    if (FOpenTool && FToolKind == ekNone) {
        FOpenTool->deleteLater();
        FOpenTool = nullptr;
    }
    if (!failure.isEmpty() && IsReplaying()) {
        StopReplay(failure);
        return;
    }
    for (;;) {
        // A window hidden or closed in the meantime gets no further steps. The index then stays
        // off -1, and WaitForActions reports failure.
        if (!isVisible() || FActionIndex == -2)
            return;
        ++FActionIndex;
        if (FActionIndex >= FActions.size()) {
            setAcceptDrops(true);
            F->Open->setEnabled(true);
            EnableImageCommands(!FImage.isNull());
            UpdateHistoryLinks();
            // Back to -1, which WaitForActions takes as the sign of a completed list.
            FActionIndex = -1;
            if (FViewStale)
                RefreshView();
            if (FPendingSave) {
                // The pending save is cleared before it is run, so it happens once.
                FPendingSave = false;
                SaveImageToFile(FPendingSaveName, false);
            }
            // Cleared last, after the save, so a caller in WaitForActions resumes with the file
            // already written.
            FWaitForActions = false;
            return;
        }
        const QString action = FActions.at(FActionIndex);
        const QString toolID = ActionToolID(action);
        const std::optional<TEditorToolInfo> info = EditorToolByID(toolID);
        // The step that opened the file is passed over, because the picture is already here.
        // Without a picture every step is passed over and the list simply runs out.
        if (toolID.compare(OpenToolID, Qt::CaseInsensitive) == 0 || FImage.isNull())
            continue;
        if (!info || !info->Replayable || !info->Create) {
            StopReplay(L(UnknownStepText));
            return;
        }
        // Made in a panel that is hidden, so a replayed tool does not appear in the window.
        TToolsPanelClass* panel = info->Create(F->TempPanel);
        const TEditorToolKind kind = info->Kind;
        WireTool(panel, false);
        if (auto* effects = dynamic_cast<IEditorEffectsTool*>(panel)) {
            effects->SetPreviewSource(EffectsPreviewOf(FImage));
            // The text between the square brackets: "{", the 38 characters of the ID, "}" and "["
            // make 41, and the closing bracket is left off. An action of 50 characters gives the 8
            // from position 41.
            effects->FillEffects(action.size() > 42 ? action.mid(41, action.size() - 42) : QString());
        }
        if (kind == ekColors)
            panel->Init();
        FOpenTool = panel;
        // A second, guarded pointer beside FOpenTool, which is cleared as soon as deletion is
        // requested. This one turns null when the panel is really gone, and the waits need that.
        FReplayPanel = panel;
        // Once the panel is wholly gone (its pointer cleared), the waits may end.
        connect(panel, &QObject::destroyed, this,
                [this] { QTimer::singleShot(0, this, [this] { WakeWaits(); }); });
        // The panel calls back when its step is done and so drives the next one, possibly before
        // this call returns. Nothing that depends on the current step may follow it.
        panel->ExecuteProperties(action, [this](QObject* s) { ReadNextAction(s); });
        return;
    }
}

void TImageEditor::StopReplay(const QString& why) {
    // Step and text are read before the index is moved. For the third of five actions the index is
    // 2 and the step 3.
    const int step = FActionIndex + 1;
    const QString action =
        FActionIndex >= 0 && FActionIndex < FActions.size() ? FActions.at(FActionIndex) : QString();
    EventLog(QStringLiteral("Editor: step %1 of the replay (%2) cannot be replayed: %3")
                 .arg(step)
                 .arg(action, why));
    // The steps before stay applied; nothing after it runs and nothing is saved for this picture.
    FActionIndex = FActions.size();
    FPendingSave = false;
    FReplayFailed = true;
    ReadNextAction(nullptr);
    const QString text =
        FormatStrings(FormatIntegers(L(ReplayStepFailedText), {step}), {ReplayStepCaption(action), why});
    ShowMessageBoxDB(this, text, L(ErrorCaption), TD_ICON_ERROR, TD_BUTTON_OK);
}

// Names a step by the short text of its tool's link; a step whose tool is not known is shown by
// its ID.
QString TImageEditor::ReplayStepCaption(const QString& action) const {
    const std::optional<TEditorToolInfo> info = EditorToolByID(ActionToolID(action));
    if (info)
        for (const TToolLinkText& t : ToolLinkTexts)
            if (t.Kind == info->Kind)
                return L(QString::fromLatin1(t.Text));
    return ActionToolID(action);
}

// Blocks the caller, with events still running, until the replay has ended and its last panel is
// destroyed. It returns true when the list ran to its end, no step failed and the window is still
// visible.
bool TImageEditor::WaitForActions() {
    // Only a running replay clears the flag again: after the end there is nothing to wait for.
    FWaitForActions = IsReplaying();
    const QPointer<TImageEditor> self(this);
    // While this is above zero ReleaseNow does not delete the window, so closing it during the
    // wait hides it and no more.
    ++FWaitDepth;
    const auto waiting = [&self] { return self && (self->FWaitForActions || !self->FReplayPanel.isNull()); };
    if (waiting()) {
        // A loop of its own, so the panels let go with deleteLater are freed inside it.
        QEventLoop loop;
        QTimer check;
        check.setInterval(WaitCheckMs);
        // Catches what WakeWaits does not report: a window that has been deleted, or a close that
        // cleared the flag with no panel left to go.
        connect(&check, &QTimer::timeout, &loop, [&] {
            if (!waiting())
                loop.quit();
        });
        check.start();
        // The list holds the address of a local loop, so it has to be taken out again before this
        // block ends; if the window is gone, the list went with it.
        FWaitLoops.push_back(&loop);
        loop.exec();
        if (self)
            std::erase(FWaitLoops, &loop);
    }
    if (!self)
        return false;
    --FWaitDepth;
    const bool result = FActionIndex == -1 && isVisible() && !FReplayFailed;
    // The release asked for during the wait was declined because of the wait, so it is started
    // again here if no interface holds the window.
    if (FClosed && InterfaceRefCount() == 0)
        StartRelease();
    return result;
}

void TImageEditor::WakeWaits() {
    // The waits end when the last panel goes, not at their next check.
    if (FWaitForActions || !FReplayPanel.isNull())
        return;
    // Nested waits share the same conditions, so all loops are told to end and they return from
    // the innermost outwards.
    for (QEventLoop* loop : FWaitLoops)
        loop->quit();
}

// Closing ------------------------------------------------------------------------------------------

void TImageEditor::closeEvent(QCloseEvent* event) {
    if (FWaitForActions) {
        // The waiting caller resumes and learns that the replay did not end.
        event->ignore();
        hide();
        FWaitForActions = false;
        // Marks the window as finished, so WaitForActions or the last interface to let go starts
        // its release.
        FClosed = true;
        setAcceptDrops(false);
        return;
    }
    // A forced save and a modal edit close without a question. Otherwise "Cancel", or a save that
    // did not succeed, keeps the window open.
    if (!FForcedSave && !FModal && IsModified() && !AskToSaveChanges(true)) {
        event->ignore();
        return;
    }
    TImageEditorForm::closeEvent(event);
    event->accept();
    hide();
    FWaitForActions = false;
    FClosed = true;
    setAcceptDrops(false);
    // A modal window is released by RunModal, which still has to read the result.
    if (!FModal)
        StartRelease();
}

void TImageEditor::StartRelease() {
    // Deletion goes through the timer, so the window is not taken apart inside its own close event
    // or a caller's release.
    F->DestroyTimer->start();
}

void TImageEditor::ReleaseNow() {
    // A caller still holding the window (an interface, a wait) releases it when it lets go.
    if (FReleasing || FWaitDepth > 0 || InterfaceRefCount() > 0)
        return;
    // Set before the tool is closed, because closing it runs further code that could lead back
    // here.
    FReleasing = true;
    if (FOpenTool) {
        try {
            // An open tool is closed properly before the window goes. If that throws, it is logged
            // and the release goes on.
            FOpenTool->ClosePanel();
        } catch (const std::exception& e) {
            EventLog(CloseFailureLog + QString::fromUtf8(e.what()));
        }
    }
    EditorsManager().RemoveEditor(this);
    deleteLater();
}

void TImageEditor::InterfaceDestroyed() {
    // A window still open to the user outlives its last interface; a closed one, or a modal one no
    // longer shown, has been waiting for this.
    if (FClosed || (FModal && !isVisible()))
        StartRelease();
}

// Keys, menu, drops --------------------------------------------------------------------------------

void TImageEditor::keyPressEvent(QKeyEvent* event) {
    // Ctrl+Shift+Z redoes like Ctrl+Y, and Ctrl+Shift+S saves under a new name. Handled keys
    // return here; the rest go to the base window.
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    if (ctrl && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        FullScreenClick();
        return;
    }
    if (ctrl && event->key() == Qt::Key_V) {
        PasteClick();
        return;
    }
    const bool shift = event->modifiers().testFlag(Qt::ShiftModifier);
    if (ctrl && event->key() == Qt::Key_Z) {
        if (shift)
            RedoClick();
        else
            UndoClick();
        return;
    }
    if (ctrl && event->key() == Qt::Key_Y) {
        RedoClick();
        return;
    }
    if (ctrl && event->key() == Qt::Key_S) {
        // As the links: not while a tool or a replay holds the picture.
        if (F->Save->isEnabled()) {
            if (shift)
                SaveAsClick();
            else
                SaveLinkClick();
        }
        return;
    }
    TImageEditorForm::keyPressEvent(event);
}

void TImageEditor::mouseDoubleClickEvent(QMouseEvent* event) {
    Q_UNUSED(event);
    FullScreenClick();
}

void TImageEditor::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens over the part of the window left of the tool column and below the top bar,
    // down to the height of the tool list.
    const QRect area(0, TopBarHeight, F->TopBar->width() - F->ToolSelectPanel->width(),
                     F->ToolSelectPanel->height());
    if (area.contains(event->pos()))
        F->Menu->popup(event->globalPos());
}

void TImageEditor::dragEnterEvent(QDragEnterEvent* event) {
    // Whether the first address is a local file is checked on the drop, not here. Neither event
    // arrives while a tool or a replay has switched drops off.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TImageEditor::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    // The first file is opened and further ones are ignored. It goes through the unforced path, so
    // unsaved changes are asked about.
    if (!urls.isEmpty() && urls.front().isLocalFile())
        OpenFileName(urls.front().toLocalFile(), false);
}
