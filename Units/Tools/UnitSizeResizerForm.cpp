/*
 * Resizes, converts, rotates and watermarks a batch of pictures from one window, with a preview of
 * the result. An entry point such as ResizeImages copies the selected items into FItems through
 * SetInfo, sets its preset and shows the window; a rotation can also run at once without showing
 * it. Changes to the choices restart a timer that leads to RenderPreview, and UpdatePreview takes
 * in the rendered bitmap. BtOkClick checks the input and starts workers; ThreadEnd counts each
 * result and starts the next until the list is empty or the run is stopped, then the summary
 * appears and the window goes. Workers take their items out of FItems, so work on the whole list
 * must come before the first of them starts.
 */
#include "UnitSizeResizerForm.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.LoadingSign.h"
#include "Zarvik.Controls.PathEditor.h"
#include "Zarvik.Controls.SaveWindowPos.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "Zarvik.Controls.ZvProgress.h"
#include "uBitmapUtils.h"
#include "uCollectionEvents.h"
#include "uControlHelpers.h"
#include "uDBManager.h"
#include "uDevicePaths.h"
#include "uDirectoryTrees.h"
#include "uFileAssociations.h"
#include "uFileUtils.h"
#include "uFormCollection.h"
#include "uFormManager.h"
#include "uLogger.h"
#include "uMessageBoxService.h"
#include "uProcessedFiles.h"
#include "uProgramStatistics.h"
#include "uRuntime.h"
#include "uSettings.h"
#include "uThemesUtils.h"
#include "uWatermarkOptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

const QString SettingsSection = QStringLiteral("Convert settings");
// The JPEG options window is opened on this section, apart from the section that holds this
// window's own choices.
const QString JpegSection = QStringLiteral("ConvertImage");
const QString WindowPositionKey = QStringLiteral("Software\\Lumoria\\ConvertForm");
const QString NoPreviewText = QStringLiteral("Preview isn't available. Image can be corrupted or encrypted.");
// Row of the custom size in ResizeEntries: seven fixed boxes (0 to 6) and six percentages (7 to
// 12) come before it. This index and FirstScaleIndex must change together with that table.
constexpr int CustomSizeIndex = 13;
// The warning in BtOkClick spells out 5 and 5000 in its text, so a change to either limit must be
// made there too.
constexpr int MinimumSize = 5;
constexpr int MaximumSize = 5000;
constexpr int FirstScaleIndex = 7;
constexpr int PreviewDelayMs = 200;
// Each wheel notch restarts this wait, so turning quickly past several pictures renders only the
// one it stops at.
constexpr int WheelDelayMs = 100;
constexpr int MinimumWidth = 410;
constexpr int MinimumHeight = 540;
// The paging links show the viewer's previous and next icons.
constexpr int LinkIconSize = 24;
const QString BackIcon = QStringLiteral("Z_PREVIOUS_NORM");
const QString NextIcon = QStringLiteral("Z_NEXT_NORM");

struct TRotateEntry {
    const char* Text;
    int Code;
};
// The list box is filled in this order and RotationCodeOfIndex looks up by the same index, so list
// row and table row are always the same.
const TRotateEntry RotateEntries[] = {{"By EXIF", RotationByExif}, {"Left", 3}, {"Right", 1}, {"180°", 2}};

} // namespace

const std::vector<TResizeEntry>& ResizeEntries() {
    // Built on the first call and kept, so the returned reference stays valid. A row has either a
    // box in pixels or a percentage; the last one has neither, because its size comes from the two
    // fields. FormCreate recognises the scale rows by a Percent other than 0.
    static const std::vector<TResizeEntry> entries = [] {
        std::vector<TResizeEntry> list{
            {QStringLiteral("Full HD (1920x1080)"), QSize(1920, 1080), 0},
            {QStringLiteral("HD (1280x720)"), QSize(1280, 720), 0},
            {QStringLiteral("Big (1024x768)"), QSize(1024, 768), 0},
            {QStringLiteral("Medium (800x600)"), QSize(800, 600), 0},
            {QStringLiteral("Small (640x480)"), QSize(640, 480), 0},
            // The letter between the numbers is the Cyrillic small ha, as the text has always been.
            {QStringLiteral("Pocket PC (240\u0445320)"), QSize(320, 240), 0},
            {QStringLiteral("Thumbnails (128x124)"), QSize(128, 124), 0},
        };
        // Gives rows 7 to 12. The list box builds its own translated text for them from Percent.
        for (const int percent : {25, 50, 75, 150, 200, 400})
            list.push_back({QStringLiteral("Size: %1%").arg(percent), QSize(), percent});
        list.push_back({QStringLiteral("Custom size:"), QSize(), 0});
        return list;
    }();
    return entries;
}

int RotationCodeOfIndex(int index) {
    // A list with nothing selected reports -1, which counts as turning by EXIF.
    if (index < 0 || index >= int(std::size(RotateEntries)))
        return RotationByExif;
    return RotateEntries[index].Code;
}

int ClampSizeText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Empty or unreadable text gives 100, "3" gives 5 and "9000" gives 5000.
    return std::clamp(ok ? value : 100, MinimumSize, MaximumSize);
}

// The strict counterpart of ClampSizeText: it parses the same way but refuses what the other would
// correct. BtOkClick asks it before a run, while a preview makes do with the corrected number.
bool IsSizeText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= MinimumSize && value <= MaximumSize;
}

// Works on plain choices and touches no control. Index 1 gives a box of 1280 by 720, index 8 gives
// 50 percent, and the last index takes width and height from the two texts.
TProcessingParams FillProcessingParams(const TBatchChoices& choices,
                                       const std::function<TWatermarkOptions()>& readWatermark) {
    TProcessingParams params;
    params.Rotate = choices.Rotate;
    params.Rotation = RotationCodeOfIndex(choices.RotateIndex);
    params.Convert = choices.Convert;
    params.GraphicClass = choices.ConvertClass;
    params.Resize = choices.Resize;
    const std::vector<TResizeEntry>& entries = ResizeEntries();
    const int last = int(entries.size()) - 1;
    params.ResizeToSize = choices.ResizeIndex < FirstScaleIndex || choices.ResizeIndex == last;
    if (choices.ResizeIndex == last) {
        params.Width = ClampSizeText(choices.WidthText);
        params.Height = ClampSizeText(choices.HeightText);
    } else if (choices.ResizeIndex >= 0 && choices.ResizeIndex < FirstScaleIndex) {
        params.Width = entries[choices.ResizeIndex].Box.width();
        params.Height = entries[choices.ResizeIndex].Box.height();
    } else {
        // The range test keeps -1, a list with nothing selected, from being used as an index into
        // the table; 100 percent is used then.
        params.PercentResize = choices.ResizeIndex >= FirstScaleIndex && choices.ResizeIndex < last
                                   ? entries[choices.ResizeIndex].Percent
                                   : 100;
    }
    params.AddWatermark = choices.Watermark;
    // The reader is called only when a watermark is wanted. An empty function is allowed and
    // leaves the options at their initial values.
    if (choices.Watermark && readWatermark)
        params.WatermarkOptions = readWatermark();
    params.SaveAspectRatio = choices.AspectRatio;
    // With "processed" and the row "HD (1280x720)" the suffix becomes "_processed_hd_(1280x720)".
    // Without resizing it is just "_processed".
    if (choices.AddSuffix) {
        params.Suffix = u'_' + choices.ProcessedText;
        if (choices.Resize)
            params.Suffix += u'_' + choices.ResizeEntryText.toLower().replace(u' ', u'_');
    }
    params.WorkDirectory = choices.Path;
    return params;
}

// Splits the part of the box outside the preview into at most four rectangles that do not overlap:
// full-width strips above and below, and pieces left and right between them. For a box of 100 by
// 100 at the origin and a preview of 50 by 40 at (20, 30), they are rows 0 to 29, rows 70 to 99,
// and in rows 30 to 69 the columns 0 to 19 and 70 to 99.
std::vector<QRect> PreviewSurroundings(const QRect& box, const QRect& preview) {
    const QRect inside = preview.intersected(box);
    // Clipping first keeps a preview that reaches over the edge from producing areas outside the
    // box. Without any overlap the whole box is surroundings.
    if (inside.isEmpty())
        return {box};
    // QRect built from two points includes both corners, hence the steps of 1 next to the preview.
    const QRect areas[] = {
        QRect(QPoint(box.left(), box.top()), QPoint(box.right(), inside.top() - 1)),
        QRect(QPoint(box.left(), inside.bottom() + 1), QPoint(box.right(), box.bottom())),
        QRect(QPoint(box.left(), inside.top()), QPoint(inside.left() - 1, inside.bottom())),
        QRect(QPoint(inside.right() + 1, inside.top()), QPoint(box.right(), inside.bottom())),
    };
    std::vector<QRect> result;
    // A preview touching an edge leaves an empty rectangle on that side, which is dropped.
    for (const QRect& area : areas)
        if (!area.isEmpty())
            result.push_back(area);
    return result;
}

// Forwards painting and the mouse wheel to the form, which holds the state. The form is also its
// parent, so the box does not outlive it.
class TFormSizeResizer::TPreviewBox : public QWidget {
public:
    // Its painting covers all of it.
    TPreviewBox(TFormSizeResizer* owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
        // Qt no longer erases the background before a paint event, so PaintPreview has to fill
        // every pixel itself.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FOwner->PaintPreview(painter);
    }
    void wheelEvent(QWheelEvent* event) override {
        // During a run the workers take items out of the list, so an index would no longer mean
        // the same picture.
        if (!FOwner->isActiveWindow() || FOwner->FProcessing) {
            QWidget::wheelEvent(event);
            return;
        }
        // A negative delta moves to the next picture, any other to the previous one. At either end
        // of the list the index falls outside the range and nothing changes.
        const int step = event->angleDelta().y() < 0 ? 1 : -1;
        const int index = FOwner->FCurrentIndex + step;
        if (index >= 0 && index < FOwner->ItemCount()) {
            FOwner->SelectIndex(index);
            // The sign appears at once, although rendering waits for the timer; RenderPreview
            // itself would show it only after the delay.
            FOwner->FLoading->show();
            FOwner->FLoading->SetActive(true);
            FOwner->RestartPreview(WheelDelayMs);
        }
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The collection's item menu for the current item opens here once that menu is in the library.
        event->accept();
    }

private:
    TFormSizeResizer* FOwner;
};

TFormSizeResizer::TFormSizeResizer() : FItems(std::make_unique<TMediaItemCollection>()) {
    // Preview and batch both start their workers through this function, so replacing it redirects
    // both.
    FWorkerFactory = &TImageConvertThread::Start;
    // Single shot, and started anew by each change, so a burst of changes ends in one rendering.
    FPreviewTimer.setSingleShot(true);
    connect(&FPreviewTimer, &QTimer::timeout, this, [this] { RenderPreview(); });
    setAttribute(Qt::WA_DeleteOnClose);
}

TFormSizeResizer::~TFormSizeResizer() {
    FPreviewTimer.stop();
    UnRegisterMainForm(this);
    // ThreadEnd takes out each picture it is told about. What is still here was never finished,
    // for example after a stop, and would otherwise stay registered as being processed.
    if (!FProcessingList.isEmpty()) {
        for (const QString& file : std::as_const(FProcessingList))
            ProcessedFilesCollection().RemoveFile(file);
        CollectionEvents().DoIDEvent(this, 0, {cfRefreshLists}, TEventValues());
    }
    if (FSaveWindowPos) {
        // An exception leaving a destructor would end the program, so a failure to store the
        // position is only logged.
        try {
            FSaveWindowPos->SavePosition();
        } catch (const std::exception& e) {
            EventLogException(e);
        }
    }
}

// Builds the controls, connects them, and only then fills in the stored settings and the window
// position. SetInfo and the entry points use these controls, so they need this to have run.
void TFormSizeResizer::FormCreate() {
    FContext = DBManagerInstance().DBContext();
    // A main window: the program stays open while a batch runs.
    RegisterMainForm(this);
    setWindowTitle(L(QStringLiteral("Change Image")));
    setMinimumSize(MinimumWidth, MinimumHeight);
    auto* layout = new QVBoxLayout(this);
    auto* info =
        new QLabel(L(QStringLiteral("You can change image size, convert image to another format, rotate "
                                    "image and add custom watermark.")),
                   this);
    info->setObjectName(QStringLiteral("LbInfo"));
    info->setWordWrap(true);
    layout->addWidget(info);

    FPreviewBox = new TPreviewBox(this, this);
    FPreviewBox->setObjectName(SizeResizerNames::Preview);
    FPreviewBox->setMinimumHeight(200);
    layout->addWidget(FPreviewBox, 1);
    FLoading = new Zarvik::TLoadingSign(FPreviewBox);
    FLoading->setObjectName(QStringLiteral("LsMain"));
    FLoading->SetColor(Theme().GetWindowColor());
    FLoading->resize(32, 32);
    FLoading->hide();

    auto* nameRow = new QHBoxLayout;
    FBack = new Zarvik::TWebLink(this);
    FBack->setObjectName(SizeResizerNames::Back);
    FBack->SetIconWidth(LinkIconSize);
    FBack->SetIconHeight(LinkIconSize);
    FBack->LoadFromResource(BackIcon);
    FBack->setMinimumSize(LinkIconSize, LinkIconSize);
    FImageName = new QLineEdit(this);
    FImageName->setObjectName(SizeResizerNames::ImageName);
    FImageName->setReadOnly(true);
    FImageName->setFocusPolicy(Qt::NoFocus);
    FImageName->setStyleSheet(QStringLiteral("color: grey"));
    FNext = new Zarvik::TWebLink(this);
    FNext->setObjectName(SizeResizerNames::Next);
    FNext->SetIconWidth(LinkIconSize);
    FNext->SetIconHeight(LinkIconSize);
    FNext->LoadFromResource(NextIcon);
    FNext->setMinimumSize(LinkIconSize, LinkIconSize);
    nameRow->addWidget(FBack);
    nameRow->addWidget(FImageName, 1);
    nameRow->addWidget(FNext);
    layout->addLayout(nameRow);

    FProgress = new Zarvik::TZvProgress(this);
    FProgress->setObjectName(SizeResizerNames::Progress);
    FProgress->SetText(L(QStringLiteral("Processing... (&%%)")));
    FProgress->setMinimumHeight(20);
    FProgress->hide();
    layout->addWidget(FProgress);

    FOptions = new QWidget(this);
    FOptions->setObjectName(SizeResizerNames::Options);
    auto* grid = new QGridLayout(FOptions);
    grid->setContentsMargins(0, 0, 0, 0);
    FCbWatermark = new QCheckBox(L(QStringLiteral("Add Watermark")), FOptions);
    FCbWatermark->setObjectName(SizeResizerNames::Watermark);
    FBtWatermarkOptions = new QPushButton(L(QStringLiteral("Watermark Options")), FOptions);
    FBtWatermarkOptions->setObjectName(SizeResizerNames::WatermarkOptions);
    grid->addWidget(FCbWatermark, 0, 0);
    grid->addWidget(FBtWatermarkOptions, 0, 1, 1, 3);

    FCbConvert = new QCheckBox(L(QStringLiteral("Convert")), FOptions);
    FCbConvert->setObjectName(SizeResizerNames::Convert);
    FDdConvert = new QComboBox(FOptions);
    FDdConvert->setObjectName(SizeResizerNames::ConvertList);
    TFileAssociations& associations = TFileAssociations::Instance();
    // Only formats that can be saved get a row, so a list index is not an index into the
    // associations. The class name goes along as item data, and CurrentParams finds the class by
    // it.
    for (int i = 0; i < associations.GetCount(); ++i) {
        const TFileAssociation* row = associations.GetAssociations(i);
        if (!row || !row->CanSave)
            continue;
        FDdConvert->addItem(row->GetDescription() + QStringLiteral("  (*") + row->Extension + u')',
                            QVariant::fromValue(row->GraphicClass.Name()));
    }
    FitComboBoxListToItems(FDdConvert);
    FBtJPEGOptions = new QPushButton(L(QStringLiteral("JPEG Options")), FOptions);
    FBtJPEGOptions->setObjectName(SizeResizerNames::JPEGOptions);
    // Without a registered JPEG options window the button stays disabled.
    FBtJPEGOptions->setEnabled(FormInterfaces().IsRegistered(IJpegOptionsForm::IID));
    grid->addWidget(FCbConvert, 1, 0);
    grid->addWidget(FDdConvert, 1, 1, 1, 2);
    grid->addWidget(FBtJPEGOptions, 1, 3);

    FCbRotate = new QCheckBox(L(QStringLiteral("Rotate")), FOptions);
    FCbRotate->setObjectName(SizeResizerNames::Rotate);
    FDdRotate = new QComboBox(FOptions);
    FDdRotate->setObjectName(SizeResizerNames::RotateList);
    // The code is stored with the row so that RotateImages can find the row for a code with
    // findData.
    for (const TRotateEntry& entry : RotateEntries)
        FDdRotate->addItem(L(QString::fromUtf8(entry.Text)), entry.Code);
    grid->addWidget(FCbRotate, 2, 0);
    grid->addWidget(FDdRotate, 2, 1, 1, 3);

    FCbResize = new QCheckBox(L(QStringLiteral("Resize")), FOptions);
    FCbResize->setObjectName(SizeResizerNames::Resize);
    FDdResizeAction = new QComboBox(FOptions);
    FDdResizeAction->setObjectName(SizeResizerNames::ResizeList);
    FDdResizeAction->setMaxVisibleItems(20);
    // Rows are added in table order, so the list index can be used directly on ResizeEntries. The
    // scale rows share one translated pattern: 25 gives "Size: 25%".
    for (const TResizeEntry& entry : ResizeEntries())
        FDdResizeAction->addItem(entry.Percent
                                     ? L(QStringLiteral("Size: %d%%"))
                                           .replace(QStringLiteral("%d"), QString::number(entry.Percent))
                                           .replace(QStringLiteral("%%"), QStringLiteral("%"))
                                     : L(entry.Text));
    grid->addWidget(FCbResize, 3, 0);
    grid->addWidget(FDdResizeAction, 3, 1, 1, 3);
    FEdWidth = new QLineEdit(QStringLiteral("1024"), FOptions);
    FEdWidth->setObjectName(SizeResizerNames::Width);
    FLbSizeSeparator = new QLabel(L(QStringLiteral("X")), FOptions);
    FLbSizeSeparator->setObjectName(QStringLiteral("LbSizeSeparator"));
    FEdHeight = new QLineEdit(QStringLiteral("768"), FOptions);
    FEdHeight->setObjectName(SizeResizerNames::Height);
    grid->addWidget(FEdWidth, 4, 1);
    grid->addWidget(FLbSizeSeparator, 4, 2);
    grid->addWidget(FEdHeight, 4, 3);
    FCbAspectRatio = new QCheckBox(L(QStringLiteral("Save aspect ratio")), FOptions);
    FCbAspectRatio->setObjectName(SizeResizerNames::AspectRatio);
    FCbAspectRatio->setChecked(true);
    grid->addWidget(FCbAspectRatio, 5, 1, 1, 3);
    FCbAddSuffix = new QCheckBox(L(QStringLiteral("Add filename suffix")), FOptions);
    FCbAddSuffix->setObjectName(SizeResizerNames::AddSuffix);
    FCbAddSuffix->setChecked(true);
    grid->addWidget(FCbAddSuffix, 6, 0, 1, 4);
    FPeSavePath = new Zarvik::TPathEditor(FOptions);
    FPeSavePath->setObjectName(SizeResizerNames::SavePath);
    FPeSavePath->SetOnlyFileSystem(true);
    FPeSavePath->SetLoadingText(L(Zarvik::PathEditorDefaultLoadingText));
    auto* changeDirectory = new QPushButton(QStringLiteral("..."), FOptions);
    changeDirectory->setObjectName(SizeResizerNames::ChangeDirectory);
    grid->addWidget(FPeSavePath, 7, 0, 1, 3);
    grid->addWidget(changeDirectory, 7, 3);
    layout->addWidget(FOptions);

    auto* buttons = new QHBoxLayout;
    FBtSaveAsDefault = new QPushButton(L(QStringLiteral("Save settings by default")), this);
    FBtSaveAsDefault->setObjectName(SizeResizerNames::SaveAsDefault);
    FBtCancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    FBtCancel->setObjectName(SizeResizerNames::Cancel);
    FBtOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FBtOk->setObjectName(SizeResizerNames::Ok);
    FBtOk->setEnabled(false);
    buttons->addWidget(FBtSaveAsDefault);
    buttons->addStretch();
    buttons->addWidget(FBtCancel);
    buttons->addWidget(FBtOk);
    layout->addLayout(buttons);

    // Sends the key presses of both fields through eventFilter, which lets only digits and a few
    // other keys pass.
    for (QLineEdit* edit : {FEdWidth, FEdHeight})
        edit->installEventFilter(this);
    // The suffix box is left out because it changes only the name of the output, not the picture.
    for (QCheckBox* box : {FCbWatermark, FCbConvert, FCbRotate, FCbResize, FCbAspectRatio})
        connect(box, &QCheckBox::toggled, this, [this] {
            UpdateEnabling();
            RestartPreview();
        });
    for (QComboBox* list : {FDdConvert, FDdRotate, FDdResizeAction})
        connect(list, &QComboBox::currentIndexChanged, this, [this] {
            UpdateEnabling();
            RestartPreview();
        });
    connect(FBtWatermarkOptions, &QPushButton::clicked, this, [this] {
        ShowWatermarkOptions();
        RestartPreview();
    });
    connect(FBtJPEGOptions, &QPushButton::clicked, this, [this] {
        if (const auto options = JpegOptionsForm())
            options->Execute(JpegSection);
        // Reached once the options window is closed, whether by OK or by Cancel.
        RestartPreview();
    });
    // Paging by link renders at once, unlike the wheel with its delay.
    connect(FBack, &Zarvik::TWebLink::OnClick, this, [this] {
        SelectIndex(FCurrentIndex - 1);
        RenderPreview();
    });
    connect(FNext, &Zarvik::TWebLink::OnClick, this, [this] {
        SelectIndex(FCurrentIndex + 1);
        RenderPreview();
    });
    connect(changeDirectory, &QPushButton::clicked, this, [this] { ChangeDirectory(); });
    connect(FBtSaveAsDefault, &QPushButton::clicked, this, [this] { SaveSettings(); });
    connect(FBtCancel, &QPushButton::clicked, this, [this] { close(); });
    connect(FBtOk, &QPushButton::clicked, this, [this] { BtOkClick(); });

    // The signals are already connected, so setting the controls would ask for previews while
    // there is no picture yet. With this flag set RestartPreview does nothing.
    FApplyingPreset = true;
    // -1 for an empty list, which BtOkClick reads as no format chosen. These rows also remain if
    // LoadSettings fails while reading.
    FDdConvert->setCurrentIndex(FDdConvert->count() > 0 ? 0 : -1);
    FDdRotate->setCurrentIndex(0);
    FDdResizeAction->setCurrentIndex(0);
    LoadSettings();
    FApplyingPreset = false;
    UpdateEnabling();
    resize(MinimumWidth + 40, MinimumHeight + 60);
    FSaveWindowPos = new Zarvik::TSaveWindowPos(this);
    // As a child of the form it is deleted after the form's destructor body, which still calls
    // SavePosition on it.
    FSaveWindowPos->setParent(this);
    FSaveWindowPos->SetKey(WindowPositionKey);
    try {
        // Nothing stored yet: centred on the screen of the window it was asked from when shown.
        if (!FSaveWindowPos->SetPosition())
            SetPosition(TPosition::poScreenCenter);
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// Restores list rows, sizes and the two boxes for aspect ratio and suffix. Which operations are
// ticked is not stored; the entry points decide that. If reading throws, what was set so far stays
// and the rest keeps its values from FormCreate.
void TFormSizeResizer::LoadSettings() {
    try {
        TAppSettings& settings = AppSettings();
        const auto select = [](QComboBox* list, int index) {
            // A stored index the list no longer has, such as 12 in a list of 10, selects nothing
            // instead of some other row.
            list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
        };
        select(FDdConvert, settings.ReadInteger(SettingsSection, QStringLiteral("Convert"), 0));
        select(FDdRotate, settings.ReadInteger(SettingsSection, QStringLiteral("Rotate"), 0));
        FEdWidth->setText(
            QString::number(settings.ReadInteger(SettingsSection, QStringLiteral("ResizeW"), 1024)));
        FEdHeight->setText(
            QString::number(settings.ReadInteger(SettingsSection, QStringLiteral("ResizeH"), 768)));
        select(FDdResizeAction, settings.ReadInteger(SettingsSection, QStringLiteral("Resize"), 0));
        FCbAspectRatio->setChecked(
            settings.ReadBool(SettingsSection, QStringLiteral("SaveAspectRatio"), true));
        FCbAddSuffix->setChecked(settings.ReadBool(SettingsSection, QStringLiteral("AddSuffix"), true));
    } catch (const std::exception& e) {
        EventLogException(e);
    }
}

// The lists are stored by row number, so the order of the rows is part of the stored format:
// moving a row in RotateEntries or ResizeEntries changes what an existing setting means.
void TFormSizeResizer::SaveSettings() {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(SettingsSection, QStringLiteral("Convert"), FDdConvert->currentIndex());
    settings.WriteInteger(SettingsSection, QStringLiteral("Rotate"), FDdRotate->currentIndex());
    settings.WriteString(SettingsSection, QStringLiteral("ResizeW"), FEdWidth->text());
    settings.WriteString(SettingsSection, QStringLiteral("ResizeH"), FEdHeight->text());
    settings.WriteInteger(SettingsSection, QStringLiteral("Resize"), FDdResizeAction->currentIndex());
    settings.WriteBool(SettingsSection, QStringLiteral("SaveAspectRatio"), FCbAspectRatio->isChecked());
    settings.WriteBool(SettingsSection, QStringLiteral("AddSuffix"), FCbAddSuffix->isChecked());
}

void TFormSizeResizer::UpdateEnabling() {
    FDdConvert->setEnabled(FCbConvert->isChecked());
    FDdRotate->setEnabled(FCbRotate->isChecked());
    FDdResizeAction->setEnabled(FCbResize->isChecked());
    FBtWatermarkOptions->setEnabled(FCbWatermark->isChecked());
    // The list was enabled or disabled just above, so an unticked Resize also disables the fields
    // while the custom row is still selected. This line must stay below that one.
    const bool custom = FDdResizeAction->isEnabled() && FDdResizeAction->currentIndex() == CustomSizeIndex;
    for (QWidget* widget : std::initializer_list<QWidget*>{FEdWidth, FEdHeight, FLbSizeSeparator})
        widget->setEnabled(custom);
    // A run needs at least one operation. Enter depends on this as well, because keyPressEvent
    // asks whether FBtOk is enabled.
    const bool any = FCbConvert->isChecked() || FCbRotate->isChecked() || FCbResize->isChecked() ||
                     FCbWatermark->isChecked();
    FBtOk->setEnabled(any);
    FBtSaveAsDefault->setEnabled(any);
}

// Reads every choice from the controls anew, for the preview, the check for existing files and
// each worker. During a run the option controls are hidden but still hold the values.
TProcessingParams TFormSizeResizer::CurrentParams() const {
    TBatchChoices choices;
    choices.Rotate = FCbRotate->isChecked();
    choices.RotateIndex = FDdRotate->currentIndex();
    choices.Convert = FCbConvert->isChecked();
    // With no row selected the class keeps its initial value.
    if (FDdConvert->currentIndex() >= 0)
        choices.ConvertClass = TPictureFormats::Instance().ClassByName(FDdConvert->currentData().toString());
    choices.Resize = FCbResize->isChecked();
    choices.ResizeIndex = FDdResizeAction->currentIndex();
    choices.WidthText = FEdWidth->text();
    choices.HeightText = FEdHeight->text();
    choices.Watermark = FCbWatermark->isChecked();
    choices.AspectRatio = FCbAspectRatio->isChecked();
    choices.AddSuffix = FCbAddSuffix->isChecked();
    choices.Path = SavePath();
    choices.ProcessedText = L(QStringLiteral("processed"));
    choices.ResizeEntryText = FDdResizeAction->currentText();
    TProcessingParams params = FillProcessingParams(choices);
    // Set only by KeepsOnlyAgreedTurns, after the user accepted the re-encoding.
    params.ReencodeAgreed = FReencodeAgreed;
    return params;
}

void TFormSizeResizer::SetSavePath(const QString& path) {
    FPeSavePath->SetPath(path);
}

QString TFormSizeResizer::SavePath() const {
    return FPeSavePath->Path();
}

int TFormSizeResizer::ItemCount() const {
    return FItems->Count();
}

// Takes copies of the selected items only, so the run can empty FItems without touching the
// caller's collection. The save folder starts as the folder of the current picture.
void TFormSizeResizer::SetInfo(TDBForm* owner, const TMediaItemCollection& items) {
    FOwner = owner;
    FItems->Clear();
    const int current = items.CurrentIndex();
    int newCurrent = 0;
    for (int i = 0; i < items.Count(); ++i) {
        const TMediaItem& item = items.Items(i);
        if (!item.Selected)
            continue;
        // Asked before the item is added, when the count equals the index it is about to get. With
        // items 1, 3 and 4 selected and 3 current, the new index is 1. If the current item is not
        // selected, the first one is shown.
        if (i == current)
            newCurrent = FItems->Count();
        FItems->Add(item.Copy());
    }
    if (FItems->Count() > 0) {
        FItems->SetCurrentIndex(newCurrent);
        SelectIndex(newCurrent);
        SetSavePath(QFileInfo(FItems->Items(newCurrent).FileName).absolutePath());
    }
    UpdateLinks();
    RestartPreview();
}

// Changes the picture but renders nothing; the callers follow it with RenderPreview or
// RestartPreview. An index outside the list is ignored, so the paging links need no test of their
// own.
void TFormSizeResizer::SelectIndex(int index) {
    if (index < 0 || index >= FItems->Count())
        return;
    FCurrentIndex = index;
    FImageName->setText(QFileInfo(FItems->Items(index).FileName).fileName());
    // Must be cleared before AskThumbnail, which returns at once while a picture is present.
    FPreview = QImage();
    AskThumbnail();
    UpdateLinks();
}

// Needs a new call whenever the index, the list or FProcessing changes. With a single picture both
// links are off, since 0 is neither above 0 nor below 1 - 1.
void TFormSizeResizer::UpdateLinks() {
    FBack->setEnabled(!FProcessing && FCurrentIndex > 0);
    FNext->setEnabled(!FProcessing && FCurrentIndex >= 0 && FCurrentIndex < FItems->Count() - 1);
}

void TFormSizeResizer::AskThumbnail() {
    if (FCurrentIndex < 0 || !FPreview.isNull())
        return;
    QImage bitmap;
    int width = 0, height = 0;
    // Fills the box with an image that may already be at hand until the worker delivers the real
    // preview. Its true size is kept with it because PaintPreview needs both; if there is none,
    // the box shows the text instead.
    if (TFormCollection::Instance().GetImage(FOwner.data(), FItems->Items(FCurrentIndex).FileName, bitmap,
                                             width, height)) {
        FPreview = bitmap;
        FPreviewRealSize = QSize(width, height);
    }
    FPreviewBox->update();
}

// Each changed control emits a signal that would restart the preview; the flag holds that back
// until the preset is complete, and the caller renders once. Controls the preset does not mention
// keep their values.
void TFormSizeResizer::ApplyPreset(const std::function<void()>& preset) {
    FApplyingPreset = true;
    preset();
    FApplyingPreset = false;
    UpdateEnabling();
}

void TFormSizeResizer::ExportImages(TDBForm* owner, const TMediaItemCollection& items) {
    SetInfo(owner, items);
    ApplyPreset([this] {
        FCbWatermark->setChecked(true);
        FCbResize->setChecked(true);
        // Row 1 is "HD (1280x720)"; it replaces the row from the settings. Rotation row 0 below is
        // "By EXIF".
        FDdResizeAction->setCurrentIndex(1);
        FCbRotate->setChecked(true);
        FDdRotate->setCurrentIndex(0);
    });
    RenderPreview();
    FixFormPosition();
    Show();
}

void TFormSizeResizer::ResizeImages(TDBForm* owner, const TMediaItemCollection& items) {
    SetInfo(owner, items);
    ApplyPreset([this] {
        // No size row is chosen here, so the one restored from the settings applies.
        FCbResize->setChecked(true);
        FCbRotate->setChecked(true);
        FDdRotate->setCurrentIndex(0);
    });
    RenderPreview();
    FixFormPosition();
    Show();
}

void TFormSizeResizer::ConvertImages(TDBForm* owner, const TMediaItemCollection& items) {
    SetInfo(owner, items);
    ApplyPreset([this] { FCbConvert->setChecked(true); });
    RenderPreview();
    FixFormPosition();
    Show();
}

// Either opens the window with the rotation chosen, or runs it at once without showing the window.
// False means that no picture was left to turn after the question about re-encoding.
bool TFormSizeResizer::RotateImages(TDBForm* owner, const TMediaItemCollection& items, bool runAtOnce,
                                    int code) {
    SetInfo(owner, items);
    ApplyPreset([this, runAtOnce, code] {
        FCbRotate->setChecked(true);
        // A turn run at once adds no suffix to the file name, while the window offers the suffix
        // ticked.
        FCbAddSuffix->setChecked(!runAtOnce);
        FDdRotate->setCurrentIndex(FDdRotate->findData(code));
    });
    if (runAtOnce) {
        FRunAtOnce = true;
        // SetInfo has started the timer, and no preview is wanted for a window that is not shown.
        FPreviewTimer.stop();
        if (!KeepsOnlyAgreedTurns(code)) {
            CloseWindow();
            return false;
        }
        BtOkClick();
        return true;
    }
    RenderPreview();
    FixFormPosition();
    Show();
    return true;
}

// Finds the pictures that cannot be turned without re-encoding and asks about them together. Yes
// keeps them all and sets FReencodeAgreed; any other answer removes just those and lets the rest
// go on. Returns false only when nothing is left after that.
bool TFormSizeResizer::KeepsOnlyAgreedTurns(int code) {
    // Asked here, before the caller shows the turn: once for all, while no worker runs yet.
    QStringList names;
    QList<int> lossy;
    for (int i = 0; i < FItems->Count(); ++i) {
        const TMediaItem& item = FItems->Items(i);
        std::optional<int> exifRotation;
        // The EXIF data is read from the file only when it matters: for a turn by EXIF of an item
        // that has no rotation of its own in the lowest three bits.
        if (code == RotationByExif && !(item.ID > 0 && (item.Rotation & 7) != 0))
            exifRotation = FileExifRotation(item.FileName);
        if (TurnNeedsReencoding(item.FileName,
                                EffectiveRotation(code, item.ID, item.Rotation, exifRotation))) {
            names << QFileInfo(item.FileName).fileName();
            lossy << i;
        }
    }
    if (names.isEmpty())
        return true;
    if (AskMessageBox(ReencodeQuestion(names, isVisible() ? static_cast<QObject*>(this) : FOwner.data())) ==
        ID_YES) {
        FReencodeAgreed = true;
        return true;
    }
    // Deletes from the highest index down, so the remaining indexes stay right. With 1 and 3 in
    // the list, deleting 1 first would move the other picture to 2.
    for (auto it = lossy.crbegin(); it != lossy.crend(); ++it)
        FItems->Delete(*it);
    return FItems->Count() > 0;
}

// Starting a running timer begins the wait again. While a preset is applied or a batch runs, the
// request is dropped, not postponed.
void TFormSizeResizer::RestartPreview(int milliseconds) {
    if (FApplyingPreset || FProcessing)
        return;
    FPreviewTimer.start(milliseconds);
}

void TFormSizeResizer::RenderPreview() {
    // A direct call replaces a waiting one; otherwise the timer would render the same picture a
    // second time.
    FPreviewTimer.stop();
    if (FProcessing || FCurrentIndex < 0 || FCurrentIndex >= FItems->Count())
        return;
    TProcessingParams params = CurrentParams();
    // Has to come before GetStateID below, so that this worker gets the id of the new state and
    // not that of an earlier preview.
    NewFormState();
    params.GeneratePreview = true;
    params.PreviewWidth = FPreviewBox->width() + 1;
    params.PreviewHeight = FPreviewBox->height() + 1;
    FWorkerFactory(this, params, FItems->Items(FCurrentIndex).Copy(), FContext, GetStateID());
    // Centred each time, because the box may have changed its size since the last preview.
    FLoading->move((FPreviewBox->width() - FLoading->width()) / 2,
                   (FPreviewBox->height() - FLoading->height()) / 2);
    FLoading->show();
    FLoading->SetActive(true);
}

void TFormSizeResizer::UpdatePreview(const QImage& bitmap, const QString& fileName, int width, int height) {
    FLoading->SetActive(false);
    FLoading->hide();
    // The size of the real picture, which can differ from that of the bitmap; PaintPreview takes
    // it into account when scaling.
    FPreviewRealSize = QSize(width, height);
    FImageName->setText(QFileInfo(fileName).fileName());
    FPreview = bitmap;
    FPreviewBox->update();
}

void TFormSizeResizer::PaintPreview(QPainter& painter) {
    const QColor window = palette().color(QPalette::Window);
    const QRect box = FPreviewBox->rect();
    if (FPreview.isNull() || FPreviewRealSize.isEmpty()) {
        painter.fillRect(box, window);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, L(NoPreviewText));
        return;
    }
    int width = FPreview.width();
    int height = FPreview.height();
    // The drawn size is worked out in two steps, first against the box less 3 pixels and then
    // against the size of the real picture.
    ProportionalSizeA(box.width() - 3, box.height() - 3, width, height);
    ProportionalSize(FPreviewRealSize.width(), FPreviewRealSize.height(), width, height);
    // Copies of a QImage share their data until one is written to, so work on this one leaves
    // FPreview as it is for the next painting.
    QImage source = FPreview;
    QImage shadow;
    DrawShadowToImage(shadow, source);
    QImage onWindow;
    // TColor holds red in the lowest byte and blue in the third: red 255, green 128, blue 0
    // becomes 0x0080FF.
    Bitmap32To24OnColor(shadow, onWindow, TColor(window.red() | window.green() << 8 | window.blue() << 16));
    // Centred by the computed size, then 4 pixels wider and higher for the image with its shadow.
    // In a box of 400 by 300, a size of 200 by 100 gives 204 by 104 at (100, 100).
    const QRect target((box.width() - width) / 2, (box.height() - height) / 2, width + 4, height + 4);
    // A style's erase leaves the picture's place alone, so the picture does not flicker over it.
    if (Zarvik::StyleServices().Enabled())
        for (const QRect& area : PreviewSurroundings(box, target))
            painter.fillRect(area, window);
    else
        painter.fillRect(box, window);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, onWindow);
}

void TFormSizeResizer::ChangeDirectory() {
    const QString folder =
        SelectFolderEx(this, L(QStringLiteral("Select folder for processed images")), SavePath());
    // An empty result or a folder that does not exist keeps the present path.
    if (!folder.isEmpty() && DirectoryExistsSafe(folder))
        SetSavePath(folder);
}

// Every check that can refuse the run comes before FProcessing is set, so an early return leaves
// the window ready for another try. After that the files are registered, the window switches to
// its progress view and the first workers start.
void TFormSizeResizer::BtOkClick() {
    bool allWritable = true;
    for (int i = 0; i < FItems->Count(); ++i) {
        const QString suffix = QFileInfo(FItems->Items(i).FileName).suffix();
        if (!WritesOwnFormat(u'.' + suffix))
            allWritable = false;
    }
    const auto warn = [this](const QString& text) {
        TMessageBoxRequest request;
        request.Owner = this;
        request.Content = L(text);
        request.Title = L(QStringLiteral("Warning"));
        request.Icon = TD_ICON_WARNING;
        AskMessageBox(request);
    };
    // A picture whose own format cannot be written needs a target format. The test looks at the
    // selected row, not at whether Convert is ticked.
    if (!allWritable && FDdConvert->currentIndex() < 0) {
        warn(QStringLiteral("Please, choose format!"));
        return;
    }
    // A size out of range is refused before anything is written, not quietly made another one.
    if (FCbResize->isChecked() && FDdResizeAction->currentIndex() == CustomSizeIndex)
        for (QLineEdit* edit : {FEdWidth, FEdHeight})
            if (!IsSizeText(edit->text())) {
                warn(QStringLiteral("The width and the height must be whole numbers from 5 to 5000 pixels."));
                edit->setFocus(Qt::OtherFocusReason);
                edit->selectAll();
                return;
            }
    const QString path = SavePath();
    // The order matters: the folder is created only for a path that is neither a device nor empty,
    // and then checked to be really there.
    if (IsDevicePath(path) || path.isEmpty() || !CreateDirectoryTree(path) || !DirectoryExistsSafe(path)) {
        warn(QStringLiteral("Please, choose a valid directory!"));
        ChangeDirectory();
        return;
    }
    // A turn run at once rewrites the pictures the user turned; anything else asks first.
    if (!FRunAtOnce && !MayReplaceExistingFiles())
        return;
    // FProcessingList is this window's own record of what it registered, so ThreadEnd and the
    // destructor can take out exactly these names. It must be filled before the workers start to
    // empty FItems.
    for (int i = 0; i < FItems->Count(); ++i) {
        const QString file = FItems->Items(i).FileName;
        ProcessedFilesCollection().AddFile(file);
        FProcessingList.insert(file);
    }
    CollectionEvents().DoIDEvent(this, 0, {cfRefreshLists}, TEventValues());
    TProgramStatInfo::ConverterUsed();

    // From here on the preview, the wheel and the paging links do nothing, and closing the window
    // becomes a request to stop.
    FProcessing = true;
    FPreviewTimer.stop();
    // The options give their room back: the window shrinks by the panel and its gap.
    const int freed = FOptions->isVisible() ? FOptions->height() + 5 : 0;
    FOptions->hide();
    FBtSaveAsDefault->hide();
    FBtOk->hide();
    FProgress->show();
    if (freed > 0)
        resize(width(), std::max(minimumHeight(), height() - freed));
    UpdateLinks();
    FLoading->show();
    FLoading->SetActive(true);

    // Counted before the first item is taken out; the progress bar and the summary both need the
    // number for the whole run.
    FTotal = FItems->Count();
    FEnded = 0;
    FWritten = 0;
    FSkipped.clear();
    FNotes.clear();
    FProgress->SetMaxValue(FTotal);
    FProgress->SetPosition(0);
    const TProcessingParams params = CurrentParams();
    if (FCbWatermark->isChecked()) {
        if (params.WatermarkOptions.DrawMode == wdmText)
            TProgramStatInfo::WatermarkTextUsed();
        else
            TProgramStatInfo::WatermarkImageUsed();
    }
    // Separates the batch from any preview worker started earlier. StartNextWorker makes no new
    // state, so all workers of a run share this one.
    NewFormState();
    // Never more workers than pictures: 3 pictures on 8 processors start 3, and 20 pictures start
    // 8. At least one is started if there is a picture, even should the processor count be 0.
    const int workers = std::min(FItems->Count(), std::max(1, ProcessorCount()));
    // Without workers no ThreadEnd would ever come to finish the run. FFinished is set first
    // because closeEvent would otherwise take the closing for a stop.
    if (workers == 0) {
        FFinished = true;
        CloseWindow();
        return;
    }
    for (int i = 0; i < workers; ++i)
        StartNextWorker();
}

void TFormSizeResizer::StartNextWorker() {
    // BtOkClick starts several workers in a row and ThreadEnd one for each that ends, so the list
    // may run empty at any of these calls.
    if (FItems->Count() == 0)
        return;
    TProcessingParams params = CurrentParams();
    params.GeneratePreview = false;
    params.PreviewWidth = FPreviewBox->width() + 1;
    params.PreviewHeight = FPreviewBox->height() + 1;
    // Counted before the worker starts, so that even one that ends at once finds itself in the
    // number.
    ++FRunning;
    // Extract removes the item from the list, so each picture goes to one worker only and the
    // count of FItems is the number still waiting.
    FWorkerFactory(this, params, FItems->Extract(0), FContext, GetStateID());
}

// Each worker that ends starts at most one successor, so their number does not grow during the
// run. The last one to end, with nothing left to start, finishes the run.
void TFormSizeResizer::ThreadEnd(const TMediaItem& item, bool aborted, const QString& skipped,
                                 const QString& note) {
    --FRunning;
    // The bar counts the pictures finished, not those handed to a worker.
    ++FEnded;
    FProgress->SetPosition(FEnded);
    // remove tells whether the name was still in the set, so a file is taken out of the shared
    // collection only once by this window.
    if (FProcessingList.remove(item.FileName))
        ProcessedFilesCollection().RemoveFile(item.FileName);
    // No reason means the picture was written. Pictures left out because of a stop or because the
    // user declined are not listed as skipped; the summary counts them as not processed.
    if (skipped.isEmpty())
        ++FWritten;
    else if ((!FStopping || skipped != StoppedReason()) && skipped != DeclinedReason())
        FSkipped << QFileInfo(item.FileName).fileName() + QStringLiteral(": ") + skipped;
    if (!note.isEmpty())
        FNotes << QFileInfo(item.FileName).fileName() + QStringLiteral(": ") + note;
    // Abort on a write error stops the run as Cancel does.
    if (aborted)
        FStopping = true;
    if (FItems->Count() > 0 && !FStopping) {
        StartNextWorker();
        return;
    }
    // A stop waits for the pictures in hand, so that the summary counts what was written.
    if (FRunning <= 0)
        FinishProcessing();
}

// Only sets the flag: ThreadEnd then hands out nothing more, and the last worker to end finishes
// the run. With no worker in hand nobody would do that, so it happens here.
void TFormSizeResizer::StopProcessing() {
    if (FStopping)
        return;
    FStopping = true;
    FBtCancel->setEnabled(false);
    if (FRunning <= 0)
        FinishProcessing();
}

void TFormSizeResizer::FinishProcessing() {
    if (FFinished)
        return;
    // Set before the summary, because its message box can let other events in, and a second call
    // must not show it again. It also lets closeEvent accept the closing.
    FFinished = true;
    ShowSummary();
    CloseWindow();
}

// Asks once for the whole batch, before any picture is handed out. The targets come from the same
// parameters the workers get, and a picture without a target counts as replacing nothing.
bool TFormSizeResizer::MayReplaceExistingFiles() {
    const TProcessingParams params = CurrentParams();
    QStringList existing;
    for (int i = 0; i < FItems->Count(); ++i) {
        const std::optional<TConvertTarget> target = ConvertTarget(params, FItems->Items(i).FileName);
        if (target && FileExistsSafe(target->Output))
            existing << QFileInfo(target->Output).fileName();
    }
    if (existing.isEmpty())
        return true;
    constexpr int Listed = 10;
    // At most ten names are shown: 13 files give ten lines and "and 3 more".
    QString names = existing.mid(0, Listed).join(u'\n');
    if (existing.size() > Listed)
        names += u'\n' + L(QStringLiteral("and %1 more")).arg(existing.size() - Listed);
    TMessageBoxRequest request;
    request.Owner = this;
    // The file names are added after arg has run, so a name containing "%1" is not taken for a
    // place to fill.
    request.Content =
        L(QStringLiteral("These files exist in \"%1\" and would be replaced by the processed pictures:"))
            .arg(SavePath()) +
        u'\n' + names + QStringLiteral("\n\n") + L(QStringLiteral("Do you want to replace them?"));
    request.Title = L(QStringLiteral("Warning"));
    request.Icon = TD_ICON_WARNING;
    request.Buttons = TD_BUTTON_YES | TD_BUTTON_NO;
    return AskMessageBox(request) == ID_YES;
}

void TFormSizeResizer::ShowSummary() {
    // A turn run at once from a menu speaks only when something was left out.
    if (FRunAtOnce && FSkipped.isEmpty() && FNotes.isEmpty())
        return;
    QString text = L(QStringLiteral("%1 of %2 pictures were processed.")).arg(FWritten).arg(FTotal);
    if (FStopping)
        text += u' ' + L(QStringLiteral("The processing was stopped."));
    // What is left are pictures still waiting at a stop and those ThreadEnd did not list. Of 10
    // pictures with 6 written and 1 skipped, 3 are reported here.
    if (const int left = FTotal - FWritten - int(FSkipped.size()); left > 0)
        text += u' ' + L(QStringLiteral("%1 pictures were not processed.")).arg(left);
    if (!FSkipped.isEmpty())
        text += QStringLiteral("\n\n") + L(QStringLiteral("Skipped:")) + u'\n' + FSkipped.join(u'\n');
    if (!FNotes.isEmpty())
        text += QStringLiteral("\n\n") + L(QStringLiteral("Please note:")) + u'\n' + FNotes.join(u'\n');
    TMessageBoxRequest request;
    // A window that was never shown is not used as the owner of the message box.
    request.Owner = isVisible() ? this : nullptr;
    request.Content = text;
    request.Title = L(QStringLiteral("Change Image"));
    request.Icon = FSkipped.isEmpty() ? TD_ICON_INFORMATION : TD_ICON_WARNING;
    request.Buttons = TD_BUTTON_OK;
    AskMessageBox(request);
}

void TFormSizeResizer::CloseWindow() {
    if (isVisible()) {
        close();
        return;
    }
    // A window that was never shown (a turn run at once) gets no close event.
    FPreviewTimer.stop();
    TerminateAllThreads();
    // Deleted later and not at once, because the call may come from one of the form's own methods,
    // such as ThreadEnd, that is still running.
    deleteLater();
}

void TFormSizeResizer::keyPressEvent(QKeyEvent* event) {
    // The path editor's own edit handles Enter and Escape while it is open.
    const bool inPath = FPeSavePath && (FPeSavePath->hasFocus() || FPeSavePath->isAncestorOf(focusWidget()));
    if (event->key() == Qt::Key_Escape && !inPath) {
        // Goes through closeEvent, so during a run Escape asks for a stop instead of closing.
        close();
        return;
    }
    // BtOkClick hides the button when a run starts, so Enter cannot start a second one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !inPath && FBtOk->isVisible() &&
        FBtOk->isEnabled()) {
        BtOkClick();
        return;
    }
    TThreadForm::keyPressEvent(event);
}

bool TFormSizeResizer::eventFilter(QObject* watched, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && (edit == FEdWidth || edit == FEdHeight)) {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
            // These keys carry no digit but have to get through: the arrows and Tab for moving,
            // Enter and Escape so that they can reach keyPressEvent of the form.
            const bool navigation =
                key->key() == Qt::Key_Left || key->key() == Qt::Key_Right || key->key() == Qt::Key_Tab ||
                key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Home || key->key() == Qt::Key_End ||
                key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            if (!digit && !navigation)
                return true; // every other key, backspace included, is dropped
        }
        // Leaving the field keeps what was typed: a number out of range is refused by OK with the
        // reason, not quietly made another size.
    }
    return TThreadForm::eventFilter(watched, event);
}

void TFormSizeResizer::resizeEvent(QResizeEvent* event) {
    TThreadForm::resizeEvent(event);
    // The entry points have already asked for a preview before showing the window, so the resize
    // that is skipped needs none of its own.
    if (FSkipFirstResize) {
        FSkipFirstResize = false;
        return;
    }
    RestartPreview();
}

void TFormSizeResizer::closeEvent(QCloseEvent* event) {
    // Closing while pictures are processed stops the run: nothing more is written, and the window
    // goes once the pictures in hand are done and the summary said what was.
    if (FProcessing && !FFinished) {
        event->ignore();
        StopProcessing();
        return;
    }
    // Reached when no run is in progress or the run is finished. The timer is stopped first, so
    // that it cannot start another preview worker while the window goes.
    FPreviewTimer.stop();
    TerminateAllThreads();
    TThreadForm::closeEvent(event);
}
