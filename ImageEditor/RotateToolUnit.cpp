/*
 * Turns the panel's controls into one rotation request and applies the same turn to the alpha
 * channel. A click on an item, a changed angle, a new background colour and a replayed step all
 * end in StartComputation, which resolves the chosen item, takes a request number and starts a
 * worker. The spin box and the angle picker show one angle, so whichever changes updates the other
 * with its signals blocked. GetProperties writes the settings as text and ExecuteProperties reads
 * the same keys back.
 */
#include "RotateToolUnit.h"

#include "EffectsGeometry.h"
#include "Zarvik.Controls.Angle.h"
#include "Zarvik.Controls.WebLink.h"
#include "uColorDialogService.h"
#include "uEditorAlpha.h"
#include "uEditorTools.h"
#include "uEditorTypes.h"
#include "uExifData.h"
#include "uExifUtils.h"
#include "uIconUtils.h"
#include "uMath.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int GroupSide = 180;
constexpr int PickerSide = 50;
constexpr int SwatchSide = 20;

// The order is tied to TRotateItem: the text at index i gets button id i + 1, so "Rotate left" at
// index 1 is riLeft, 2. riChoose has its own text and is added separately.
const char* const ItemTexts[] = {"Auto (EXIF)",     "Rotate left",   "Rotate right", "Rotate on 180 degree",
                                 "Flip horizontal", "Flip vertical", "Custom angle"};

void PaintSwatch(QToolButton* swatch, const QColor& color) {
    swatch->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; border: 1px solid gray; }").arg(color.name()));
}

} // namespace

int RotateItemForExif(bool hasExif, qint32 orientation) {
    if (!hasExif)
        return riChoose;
    switch (ExifOrientationToRotation(orientation)) {
    case 1:
        return riRight;
    case 2:
        return riHalf;
    case 3:
        return riLeft;
    default:
        return riChoose;
    }
}

TRotateRoutine RotateRoutineForItem(int item) {
    switch (item) {
    case riLeft:
        // A quarter turn left is the same as 270 degrees to the right.
        return [](QImage& s, QImage& d, const TEffectProgressCallback& p) { RotateCopy270(s, d, p); };
    case riRight:
        return [](QImage& s, QImage& d, const TEffectProgressCallback& p) { RotateCopy90(s, d, p); };
    case riHalf:
        return [](QImage& s, QImage& d, const TEffectProgressCallback& p) { RotateCopy180(s, d, p); };
    case riFlipHorizontal:
        return [](QImage& s, QImage& d, const TEffectProgressCallback& p) { FlipHorizontal(s, d, p); };
    case riFlipVertical:
        return [](QImage& s, QImage& d, const TEffectProgressCallback& p) { FlipVertical(s, d, p); };
    default:
        // An empty routine tests false, which sends both the worker and AlphaAfter to RotateImage.
        // riChoose and riAuto land here too, so callers resolve them through TurnItem first.
        return {};
    }
}

TColor ToTColor(const QColor& color) {
    // Red sits in the lowest byte: red 255, green 128, blue 0 gives 255 + 128 * 256 = 33023. The
    // colour's own alpha is dropped.
    return TColor(color.red()) | (TColor(color.green()) << 8) | (TColor(color.blue()) << 16);
}

QColor FromTColor(TColor color) {
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TRotateToolPanelClass::TRotateToolPanelClass(QWidget* owner) : TPreviewToolPanelClass(owner) {
    auto* group = new QGroupBox(L(QStringLiteral("Actions")), this);
    group->setObjectName(ActionsGroupName);
    group->setGeometry(5, 5, GroupSide, GroupSide);
    auto* layout = new QVBoxLayout(group);
    layout->setSpacing(0);
    FItems = new QButtonGroup(this);
    auto addItem = [&](const QString& text, int id) {
        auto* button = new QRadioButton(text, group);
        layout->addWidget(button);
        FItems->addButton(button, id);
    };
    // The first text begins with the Cyrillic capital Es: translations are keyed by it.
    addItem(L(QStringLiteral("\u0421hoose action")), riChoose);
    for (int i = 0; i < int(std::size(ItemTexts)); ++i)
        addItem(L(QString::fromLatin1(ItemTexts[i])), i + 1);
    FItems->button(riChoose)->setChecked(true);

    const int below = 5 + GroupSide + 5;
    FAngle = new Zarvik::TAngle(this);
    FAngle->setObjectName(AngleName);
    FAngle->setGeometry(5, below, PickerSide, PickerSide);
    FAngleEdit = new QSpinBox(this);
    FAngleEdit->setObjectName(AngleEditName);
    // A negative angle turns the other way, as typed.
    FAngleEdit->setRange(-360, 360);
    FAngleEdit->setFixedWidth(50);
    FAngleEdit->move(5 + PickerSide + 20, below);
    FSwatch = new QToolButton(this);
    FSwatch->setObjectName(SwatchName);
    FSwatch->setFixedSize(SwatchSide, SwatchSide);
    FSwatch->move(FAngleEdit->x(), 5 + GroupSide + 35);
    PaintSwatch(FSwatch, FBackground);
    auto* swatchLabel = new QLabel(L(QStringLiteral("Background color")), this);
    // Wrapped within the tool area's width.
    swatchLabel->setWordWrap(true);
    // The swatch stands at x = 75, so the label is 180 - 95 = 85 wide and starts at 100, ending at
    // 185, level with the group's right edge.
    swatchLabel->setFixedWidth(GroupSide - (FSwatch->x() + SwatchSide));
    swatchLabel->move(FSwatch->x() + SwatchSide + 5, FSwatch->y());
    const int linksTop = below + PickerSide + 10;
    Zarvik::TWebLink* apply = CreateApplyLink(this);
    apply->move(10, linksTop);
    Zarvik::TWebLink* close = CreateCloseLink(this, true);
    close->move(10, linksTop + apply->height() + 5);
    setMinimumSize(GroupSide + 10, close->y() + close->height() + 5);

    // idClicked comes from user clicks only, so SetItemIndex can check a button without starting a
    // worker.
    connect(FItems, &QButtonGroup::idClicked, this, [this] { StartComputation(); });
    connect(FAngle, &Zarvik::TAngle::OnChange, this, [this] { PickerChanged(); });
    connect(FAngleEdit, &QSpinBox::valueChanged, this, [this](int value) {
        // The picker follows what was typed without writing its own reading of it back.
        {
            const QSignalBlocker block(FAngle);
            FAngle->SetAngle(value);
        }
        AngleChosen();
    });
    connect(FSwatch, &QToolButton::clicked, this, [this] { SwatchClicked(); });
}

int TRotateToolPanelClass::ItemIndex() const {
    // checkedId is -1 when no button is checked; that reads as riChoose.
    return std::max(0, FItems->checkedId());
}

void TRotateToolPanelClass::SetItemIndex(int item) {
    // An id without a button leaves the current choice as it was.
    if (QAbstractButton* button = FItems->button(item))
        button->setChecked(true);
}

int TRotateToolPanelClass::AngleValue() const {
    return FAngleEdit->value();
}

void TRotateToolPanelClass::SetBackground(const QColor& color) {
    FBackground = color;
    PaintSwatch(FSwatch, color);
}

QString TRotateToolPanelClass::GetProperties() {
    return QStringLiteral("Angle=%1;Action=%2;BkColor=%3;")
        .arg(FAngleEdit->value())
        .arg(ItemIndex())
        .arg(ToTColor(FBackground));
}

// Brings the picker's angle into the spin box as whole degrees from 0 up: -90 is shown as 270. The
// block keeps the spin box from answering with its own handler, which would set the picker to the
// rounded value and start a second computation.
void TRotateToolPanelClass::PickerChanged() {
    int degrees = RoundToInt(FAngle->Angle());
    if (degrees < 0)
        degrees += 360;
    {
        const QSignalBlocker block(FAngleEdit);
        FAngleEdit->setValue(degrees);
    }
    AngleChosen();
}

void TRotateToolPanelClass::AngleChosen() {
    if (ItemIndex() != riCustom)
        SetItemIndex(riCustom);
    StartComputation();
}

void TRotateToolPanelClass::SwatchClicked() {
    const std::optional<QColor> color = AskColor(this, FBackground);
    // A dialog closed without a colour changes nothing and starts nothing.
    if (!color)
        return;
    SetBackground(*color);
    StartComputation();
}

void TRotateToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    // Comes first because StartComputation may finish the replay at once, and asks IsReplay how to
    // run the worker.
    BeginReplay(std::move(onDone));
    {
        // Unblocked, setting the angle would run AngleChosen, selecting the custom item and
        // starting a worker before the stored action and colour are read.
        const QSignalBlocker blockEdit(FAngleEdit);
        const QSignalBlocker blockPicker(FAngle);
        FAngleEdit->setValue(GetIntProperty(action, QStringLiteral("Angle"), 0));
        // Taken from the spin box rather than the text, so both hold the value after its range
        // limit: a stored 400 becomes 360 in each.
        FAngle->SetAngle(FAngleEdit->value());
    }
    SetItemIndex(GetIntProperty(action, QStringLiteral("Action"), 0));
    SetBackground(FromTColor(TColor(GetIntProperty(action, QStringLiteral("BkColor"), 0))));
    StartComputation();
}

int TRotateToolPanelClass::TurnItem() const {
    const int item = ItemIndex();
    if (item != riAuto)
        return item;
    TExifData* exif = Editor() ? Editor()->GetExifData() : nullptr;
    return RotateItemForExif(exif != nullptr, exif ? exif->Orientation() : 0);
}

QImage TRotateToolPanelClass::AlphaAfter(const QImage& alpha, const QImage& result) {
    const int item = TurnItem();
    // Nothing is turned for this item, so the alpha is kept only if it still fits the result.
    if (item == riChoose)
        return alpha.size() == result.size() ? alpha : QImage();
    const TRotateRoutine routine = RotateRoutineForItem(item);
    const double angle = FAngle->Angle();
    const TEffectProgressCallback quiet = [](int, bool&) {};
    const QImage moved = MovedAlpha(alpha, [&](QImage grey) {
        QImage turned;
        // The fill of 0 is what makes the opened corners transparent in the alpha.
        if (routine)
            routine(grey, turned, quiet);
        else
            RotateImage(grey, turned, TColor(0), angle, quiet);
        return turned;
    });
    // An alpha of another size could not be matched to the pixels, so a null image is returned
    // instead.
    return moved.size() == result.size() ? moved : QImage();
}

void TRotateToolPanelClass::StartComputation() {
    const int item = TurnItem();
    const QImage& picture = Image();
    // Auto also ends up here when the orientation calls for no turn, since TurnItem then gives
    // riChoose.
    if (item == riChoose || picture.isNull() || !Editor()) {
        CancelTempImage(true);
        ForgetPreview();
        // A replayed step with nothing to do is done at once, the picture unchanged.
        if (IsReplay())
            FinishReplay();
        return;
    }
    // The number ties the worker to this start; its IsCurrent check decides by it whether the work
    // is still wanted.
    const int request = NewPreviewRequest();
    // Shared, not copied: the worker only reads it, and whoever writes to the picture detaches first.
    QImage source = picture.convertToFormat(QImage::Format_BGR888);
    // The item is already resolved and riChoose has returned above, so only riCustom passes an
    // empty routine and gets the free rotation.
    Editor()->StartWorker(CreateSuspendedThread<TRotateEffectThread>(
        this, Editor(), request, ToTColor(FBackground), FAngle->Angle(), std::move(source),
        RotateRoutineForItem(item), IsReplay()));
}

void RegisterRotateTool() {
    TEditorToolInfo info;
    info.Kind = ekRotate;
    info.ToolID = TRotateToolPanelClass::ToolID;
    info.Icon = LoadIconFromResourceEx(QStringLiteral("ROTATE_90"), 16);
    // Registering builds no panel; one is made each time Create is called.
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TRotateToolPanelClass(parent); };
    info.Replayable = true;
    RegisterEditorTool(info);
}
