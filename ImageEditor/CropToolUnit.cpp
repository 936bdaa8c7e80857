/*
 * Cuts the picture down to a frame that can be held to a proportion. The frame is two corners in
 * FState, which the mouse, the width and height fields and a replayed step all change; the Crop
 * functions do the arithmetic and MakeImage cuts. FShownFirst and FShownSecond hold the corners
 * the fields last showed, which lets DrawOnView notice a change made elsewhere, and FUpdating
 * marks the times when the code itself writes to the fields.
 */
#include "CropToolUnit.h"

#include "Zarvik.Controls.WebLink.h"
#include "uCropGeometry.h"
#include "uEditorTools.h"
#include "uFormatEx.h"
#include "uIconUtils.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cstdlib>

namespace {

const QString Section = QStringLiteral("Editor");
const QString PropSelectKey = QStringLiteral("Crop_Tool_PropSelect");
const QString PropWidthKey = QStringLiteral("Crop_Tool_Prop_W");
const QString PropHeightKey = QStringLiteral("Crop_Tool_Prop_H");
const QString SavePropKey = QStringLiteral("Crop_Tool_Save_Prop");
constexpr int EditWidth = 60;
constexpr int ListWidth = 170;
constexpr int TypedFallback = 15;
// Width over height, read back from the text by CropRatioItem. The settings store the index, so a
// new entry belongs at the end; one put in between would change what a saved index means.
const char* const RatioItems[] = {"1/1", "1/2", "2/3", "3/4",  "8/12", "9/13",  "10/15", "13/18", "20/25",
                                  "2/1", "3/2", "4/3", "12/8", "13/9", "15/10", "18/13", "25/20"};

} // namespace

TCropToolPanelClass::TCropToolPanelClass(QWidget* owner) : TToolsPanelClass(owner) {
    auto* widthLabel = new QLabel(L(QStringLiteral("Width")), this);
    widthLabel->move(10, 10);
    FFrameWidth = new QLineEdit(QStringLiteral("0"), this);
    FFrameWidth->setObjectName(FrameWidthEditName);
    FFrameWidth->setFixedWidth(EditWidth);
    FFrameWidth->move(10, 25);
    FFrameHeight = new QLineEdit(QStringLiteral("0"), this);
    FFrameHeight->setObjectName(FrameHeightEditName);
    FFrameHeight->setFixedWidth(EditWidth);
    FFrameHeight->move(10 + EditWidth + 10, 25);
    auto* heightLabel = new QLabel(L(QStringLiteral("Height")), this);
    heightLabel->move(FFrameHeight->x(), 10);
    // From here on top is where the next row starts: each control adds its own height and a gap,
    // so a larger font moves the rest down.
    int top = 25 + FFrameWidth->sizeHint().height() + 5;
    FKeep = new QCheckBox(L(QStringLiteral("Keep proportions")), this);
    FKeep->setObjectName(KeepProportionsName);
    FKeep->setFixedWidth(150);
    FKeep->move(10, top);
    top += FKeep->sizeHint().height() + 5;
    auto* propWidthLabel = new QLabel(L(QStringLiteral("Width")), this);
    propWidthLabel->move(10, top);
    auto* propHeightLabel = new QLabel(L(QStringLiteral("Height")), this);
    propHeightLabel->move(10 + EditWidth + 10, top);
    top += propWidthLabel->sizeHint().height() + 2;
    FPropWidth = new QLineEdit(this);
    FPropWidth->setObjectName(ProportionWidthEditName);
    FPropWidth->setFixedWidth(EditWidth);
    FPropWidth->move(10, top);
    FPropHeight = new QLineEdit(this);
    FPropHeight->setObjectName(ProportionHeightEditName);
    FPropHeight->setFixedWidth(EditWidth);
    FPropHeight->move(10 + EditWidth + 10, top);
    top += FPropWidth->sizeHint().height() + 5;
    auto* ratioLabel = new QLabel(L(QStringLiteral("Proportions")) + QLatin1Char(':'), this);
    ratioLabel->move(10, top);
    top += ratioLabel->sizeHint().height() + 2;
    FRatios = new QComboBox(this);
    FRatios->setObjectName(RatioListName);
    FRatios->setFixedWidth(ListWidth);
    for (const char* item : RatioItems)
        FRatios->addItem(QString::fromLatin1(item));
    FRatios->move(10, top);
    top += FRatios->sizeHint().height() + 5;
    Zarvik::TWebLink* save = CreateSaveSettingsLink(this, [this] { SaveSettings(); });
    save->move(10, top);
    top += save->height() + 5;
    Zarvik::TWebLink* apply = CreateApplyLink(this);
    apply->move(10, top);
    top += apply->height() + 5;
    Zarvik::TWebLink* close = CreateCloseLink(this, false);
    close->move(10, top);
    setMinimumSize(185, top + close->height() + 5);

    // The saved settings, set without the handlers' side effects.
    TAppSettings& settings = AppSettings();
    const int select = settings.ReadInteger(Section, PropSelectKey, 0);
    // An index outside the list falls back to the first entry. Setting it does not touch the
    // proportion, which has keys of its own below and may be one the list lacks.
    FRatios->setCurrentIndex(select >= 0 && select < FRatios->count() ? select : 0);
    FProportionWidth = settings.ReadInteger(Section, PropWidthKey, 15);
    FProportionHeight = settings.ReadInteger(Section, PropHeightKey, 10);
    FPropWidth->setText(QString::number(FProportionWidth));
    FPropHeight->setText(QString::number(FProportionHeight));
    FKeepProportions = settings.ReadBool(Section, SavePropKey, false);
    FKeep->setChecked(FKeepProportions);
    // The proportion can be edited only while it is kept; ProportionsChecked maintains this later.
    FPropWidth->setEnabled(FKeepProportions);
    FPropHeight->setEnabled(FKeepProportions);

    for (QLineEdit* edit : {FFrameWidth, FFrameHeight, FPropWidth, FPropHeight})
        AcceptDigitsOnly(edit);
    // textEdited comes only from typing, not from setText, so the numbers the code writes do not
    // return as input.
    connect(FFrameWidth, &QLineEdit::textEdited, this, [this] { FrameWidthTyped(); });
    connect(FFrameHeight, &QLineEdit::textEdited, this, [this] { FrameHeightTyped(); });
    // Once the user leaves a field it shows what the frame became (cut at the picture, kept in
    // proportion), not what was typed.
    for (QLineEdit* edit : {FFrameWidth, FFrameHeight})
        connect(edit, &QLineEdit::editingFinished, this, [this] { WriteEdits(); });
    // On leaving, the field shows the number really in use, so text and proportion cannot
    // disagree.
    connect(FPropWidth, &QLineEdit::editingFinished, this,
            [this] { FPropWidth->setText(QString::number(FProportionWidth)); });
    connect(FPropHeight, &QLineEdit::editingFinished, this,
            [this] { FPropHeight->setText(QString::number(FProportionHeight)); });
    // textChanged, unlike textEdited, also follows setText. RatioChosen depends on that: it only
    // fills the two fields, and the numbers are stored here.
    connect(FPropWidth, &QLineEdit::textChanged, this,
            [this](const QString& text) { FProportionWidth = CropEditNumber(text, 1); });
    connect(FPropHeight, &QLineEdit::textChanged, this,
            [this](const QString& text) { FProportionHeight = CropEditNumber(text, 1); });
    connect(FKeep, &QCheckBox::toggled, this, [this](bool checked) { ProportionsChecked(checked); });
    // activated comes only from the user's choice, so setting the saved index never reshapes a
    // frame.
    connect(FRatios, &QComboBox::activated, this, [this](int index) { RatioChosen(index); });
}

QString TCropToolPanelClass::GetProperties() {
    // The rectangle really cut from the picture is recorded, not the raw corners, which may lie in
    // any order.
    const QRect cut = CropApplyRect(FState.FirstPoint, FState.SecondPoint, Image().size());
    return QStringLiteral("FrameLeft=%1;FrameTop=%2;FrameWidth=%3;FrameHeight=%4;KeepProportions=%5;"
                          "ProportionWidth=%6;ProportionHeight=%7;")
        .arg(cut.left())
        .arg(cut.top())
        .arg(cut.width())
        .arg(cut.height())
        .arg(FKeepProportions ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(FProportionWidth)
        .arg(FProportionHeight);
}

void TCropToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    // A size is not negative, so -1 stands for a missing value. A recorded 0 passes here and is
    // left to the check of the cut below.
    const int width = GetIntProperty(action, QStringLiteral("FrameWidth"), -1);
    const int height = GetIntProperty(action, QStringLiteral("FrameHeight"), -1);
    if (width < 0 || height < 0) {
        SetReplayFailure(L(QStringLiteral("the step was recorded without its frame")));
    } else {
        // Set before MakeImage, so that GetProperties already describes this step. A missing
        // proportion keeps the present number.
        FKeepProportions = GetBoolProperty(action, QStringLiteral("KeepProportions"), false);
        FProportionWidth = GetIntProperty(action, QStringLiteral("ProportionWidth"), FProportionWidth);
        FProportionHeight = GetIntProperty(action, QStringLiteral("ProportionHeight"), FProportionHeight);
        const QPoint first(GetIntProperty(action, QStringLiteral("FrameLeft"), 0),
                           GetIntProperty(action, QStringLiteral("FrameTop"), 0));
        FState.FirstPoint = first;
        // The second corner is the first plus the size, which makes the size the plain difference
        // of the two: left 10 and width 100 give x = 110.
        FState.SecondPoint = first + QPoint(width, height);
        // MakeImage returns silently on an empty cut, so the reason has to be reported here.
        if (CropApplyRect(FState.FirstPoint, FState.SecondPoint, Image().size()).isEmpty())
            SetReplayFailure(
                FormatIntegers(L(QStringLiteral("the frame lies outside the picture of %d x %d")),
                               {Image().width(), Image().height()}));
        else
            MakeImage();
    }
    // Kept last, after success and failure alike, so the caller is told of both.
    if (onDone)
        onDone(this);
}

// Worked out on each call from the two numbers. A newly typed proportion therefore applies from
// the next drag or typed size on; typing it does not reshape the frame.
double TCropToolPanelClass::Ratio() const {
    return CropRatio(FProportionWidth, FProportionHeight);
}

// The limits for the frame: the editor's current picture, or Image() when there is no editor.
QSize TCropToolPanelClass::PictureSize() const {
    return Editor() ? Editor()->CurrentImage().size() : Image().size();
}

void TCropToolPanelClass::SetFirstPoint(QPoint point) {
    FState.FirstPoint = point;
    WriteEdits();
}

void TCropToolPanelClass::SetSecondPoint(QPoint point) {
    FState.SecondPoint = point;
    WriteEdits();
}

void TCropToolPanelClass::WriteEdits() {
    // The corners may lie in any order: (110, 20) and (10, 70) show 100 and 50.
    const QString width = QString::number(std::abs(FState.FirstPoint.x() - FState.SecondPoint.x()));
    const QString height = QString::number(std::abs(FState.FirstPoint.y() - FState.SecondPoint.y()));
    // Noted so that the next DrawOnView sees nothing new and leaves the fields alone.
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    FUpdating = true;
    // setText moves the text cursor to the end and clears the undo history, so it is called only
    // when the number differs.
    if (FFrameWidth->text() != width)
        FFrameWidth->setText(width);
    if (FFrameHeight->text() != height)
        FFrameHeight->setText(height);
    FUpdating = false;
}

void TCropToolPanelClass::FrameWidthTyped() {
    const QSize size = PictureSize();
    // Without a picture there are no limits to fit the frame into, so typing changes nothing.
    if (FUpdating || size.isEmpty())
        return;
    // The mouse may have drawn the frame in any direction, so the corners are put in order before
    // the second one is replaced; the first then stays where it is.
    CropNormalizeFrame(FState.FirstPoint, FState.SecondPoint, size);
    const int width = CropEditNumber(FFrameWidth->text(), TypedFallback);
    FState.SecondPoint =
        CropWidthTyped(FState.FirstPoint, FState.SecondPoint, width, FKeepProportions, Ratio(), size);
    // The typed edit keeps what is being typed; the other follows.
    FUpdating = true;
    // With kept proportions the height changes along with the width: at 15 to 10, a width of 300
    // gives a height of 200 where the picture has room.
    FFrameHeight->setText(QString::number(std::abs(FState.FirstPoint.y() - FState.SecondPoint.y())));
    FUpdating = false;
    // Has to come before the redraw. DrawOnView would otherwise see moved corners, call WriteEdits
    // and overwrite the number while it is still being typed.
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    if (Editor())
        Editor()->RecteareImageProc();
}

// The counterpart of FrameWidthTyped with the height leading: at 15 to 10, a height of 200 gives a
// width of 300 where there is room.
void TCropToolPanelClass::FrameHeightTyped() {
    const QSize size = PictureSize();
    if (FUpdating || size.isEmpty())
        return;
    CropNormalizeFrame(FState.FirstPoint, FState.SecondPoint, size);
    const int height = CropEditNumber(FFrameHeight->text(), TypedFallback);
    FState.SecondPoint =
        CropHeightTyped(FState.FirstPoint, FState.SecondPoint, height, FKeepProportions, Ratio(), size);
    FUpdating = true;
    FFrameWidth->setText(QString::number(std::abs(FState.FirstPoint.x() - FState.SecondPoint.x())));
    FUpdating = false;
    // Before the redraw here too, for the same reason as in FrameWidthTyped.
    FShownFirst = FState.FirstPoint;
    FShownSecond = FState.SecondPoint;
    if (Editor())
        Editor()->RecteareImageProc();
}

// Ticking the box reshapes the frame at once; clearing it leaves the frame as it is and free from
// then on.
void TCropToolPanelClass::ProportionsChecked(bool checked) {
    FKeepProportions = checked;
    FPropWidth->setEnabled(checked);
    FPropHeight->setEnabled(checked);
    if (checked)
        ReshapeFrame();
}

void TCropToolPanelClass::RatioChosen(int index) {
    // "4/3" reads width over height, as the list shows it: a frame 4 wide for 3 high.
    int first = 0, second = 0;
    // An entry that cannot be read as two numbers changes nothing.
    if (!CropRatioItem(FRatios->itemText(index), first, second))
        return;
    // Filling the fields also stores the numbers through their textChanged handlers, so Ratio() is
    // already the new one when the frame is reshaped.
    FPropWidth->setText(QString::number(first));
    FPropHeight->setText(QString::number(second));
    // A box already ticked sends no toggled signal, so the frame is reshaped directly. Otherwise
    // ticking it leads there through ProportionsChecked; either way it happens once.
    if (FKeep->isChecked())
        ReshapeFrame();
    else
        FKeep->setChecked(true);
}

void TCropToolPanelClass::ReshapeFrame() {
    // The frame takes the proportion at once, from its first corner and at its width, as a width
    // typed with kept proportions would.
    const QSize size = PictureSize();
    if (size.isEmpty())
        return;
    CropNormalizeFrame(FState.FirstPoint, FState.SecondPoint, size);
    // A width of 0 means there is no frame to reshape yet.
    const int width = std::abs(FState.SecondPoint.x() - FState.FirstPoint.x());
    if (width == 0)
        return;
    // The width stays and the height follows: a frame 120 wide becomes 90 high at 4/3, if the
    // picture has room.
    FState.SecondPoint = CropWidthTyped(FState.FirstPoint, FState.SecondPoint, width, true, Ratio(), size);
    WriteEdits();
    if (Editor())
        Editor()->RecteareImageProc();
}

// Only a frame being newly drawn is constrained here; otherwise the point goes back unchanged.
QPoint TCropToolPanelClass::ConstrainCorner(QPoint fixed, QPoint point) {
    if (!FState.MakingNew)
        return point;
    return CropNewFrameCorner(fixed, FState.SecondPoint, point, FKeepProportions, Ratio(), PictureSize());
}

// False leaves the drag to the caller. True means that FState already holds the new corners and
// the caller must not move them again.
bool TCropToolPanelClass::DragEdges(QPoint point) {
    if (!FKeepProportions)
        return false;
    CropDragEdgesKept(FState, point, Ratio(), PictureSize());
    return true;
}

void TCropToolPanelClass::DrawFrame(QImage& bitmap, const QRect& rect) {
    ::DrawFrame(bitmap, rect);
}

// The two points are where the corners lie on the view and serve only for drawing; the fields are
// compared with FState, which is in picture pixels.
void TCropToolPanelClass::DrawOnView(QImage& view, QPoint first, QPoint second) {
    // The editor moved the corners itself: the edits follow.
    if (FState.FirstPoint != FShownFirst || FState.SecondPoint != FShownSecond)
        WriteEdits();
    DrawFrame(view, QRect(first, second));
}

void TCropToolPanelClass::MakeImage() {
    const QImage& picture = Image();
    const QRect rect = CropApplyRect(FState.FirstPoint, FState.SecondPoint, picture.size());
    // A frame without any area inside the picture applies nothing, and the picture stays.
    if (rect.isEmpty())
        return;
    // copy takes the pixels out before ApplyImage runs, so the result no longer depends on the
    // picture it came from.
    ApplyImage(picture.copy(rect).convertToFormat(QImage::Format_BGR888));
}

// Cuts the alpha with the same frame, so the corners must still be those MakeImage used. If the
// sizes do not match, a null image is returned instead of an alpha that would not fit the result.
QImage TCropToolPanelClass::AlphaAfter(const QImage& alpha, const QImage& result) {
    const QImage cut = alpha.copy(CropApplyRect(FState.FirstPoint, FState.SecondPoint, alpha.size()));
    return cut.size() == result.size() ? cut : QImage();
}

void TCropToolPanelClass::SaveSettings() {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(Section, PropSelectKey, FRatios->currentIndex());
    // The fallbacks 15 and 10 are the defaults the constructor reads with, so both places have to
    // change together.
    settings.WriteInteger(Section, PropWidthKey, CropEditNumber(FPropWidth->text(), 15));
    settings.WriteInteger(Section, PropHeightKey, CropEditNumber(FPropHeight->text(), 10));
    settings.WriteBool(Section, SavePropKey, FKeep->isChecked());
}

void RegisterCropTool() {
    TEditorToolInfo info;
    info.Kind = ekCrop;
    info.ToolID = TCropToolPanelClass::ToolID;
    info.Icon = LoadIconFromResourceEx(QStringLiteral("CROP"), 16);
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TCropToolPanelClass(parent); };
    // A recorded crop can be run again through ExecuteProperties, which needs only the step's text
    // and a picture.
    info.Replayable = true;
    RegisterEditorTool(info);
}
