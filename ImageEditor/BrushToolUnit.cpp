/*
 * Paints mouse strokes onto an overlay the editor owns and blends that overlay into the picture.
 * Start puts up a copy of the picture as preview, RebuildBrush makes the stamp and the cursor from
 * the size bar, and StrokeBegin and StrokeMove go through Paint, which draws one segment and has
 * the editor redraw. The points are collected in FStrokes as well, which GetProperties writes as
 * text and ExecuteProperties reads back to paint the strokes again without a mouse. Start has to
 * come first, since FActive gates the stamp and the painting, and MakeImage ends the session by
 * clearing it.
 */
#include "BrushToolUnit.h"

#include "Zarvik.Controls.WebLink.h"
#include "uEditorTools.h"
#include "uFormatEx.h"
#include "uMath.h"
#include "uScreenColorPicker.h"
#include "uSettings.h"
#include "uToolColorSwatch.h"
#include "uToolPanelLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>

#include <algorithm>

namespace {

// The constructor reads these keys and SaveSettings writes them; renaming one loses the value
// saved under it.
const QString Section = QStringLiteral("Editor");
const QString SizeKey = QStringLiteral("BrushToolSize");
const QString TransparencyKey = QStringLiteral("BrushTransparency");
const QString StyleKey = QStringLiteral("BrushToolStyle");
const QString ColorKey = QStringLiteral("BrushToolColor");

// The brush's cursor: a white circle on black filling e x e, the black shown as transparent.
QCursor BrushCursor(int e) {
    QImage image(e, e, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so it is cleared before the rings are drawn.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 1));
    // A one-pixel pen covers one pixel more than the width it is given, so e - 1 fills the side
    // exactly: 30 covers pixels 0 to 29.
    painter.drawEllipse(0, 0, e - 1, e - 1);
    // The white ring lies one pixel inside the black one, which keeps the cursor visible on dark
    // and light parts. At 4 or less it would be at most one pixel wide, so it is left out.
    if (e > 4) {
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(1, 1, e - 3, e - 3);
    }
    painter.end();
    // The hot spot is the middle, so the ring surrounds the point being painted: 15, 15 for a side
    // of 30.
    return QCursor(QPixmap::fromImage(image), e / 2, e / 2);
}

} // namespace

// Places the controls from top to bottom, each measured from the one above, and loads the saved
// values on the way. The signals are connected only near the end, so loading runs no handler, and
// the two captions with numbers are therefore filled in by hand last.
TBrushToolClass::TBrushToolClass(QWidget* owner)
    : TToolsPanelClass(owner), FStamp(std::make_unique<Zarvik::TBrushMask>()) {
    TAppSettings& settings = AppSettings();
    FSizeCaption = new QLabel(this);
    FSizeCaption->setGeometry(8, 5, 170, FSizeCaption->sizeHint().height());
    FSizeBar = new QSlider(Qt::Horizontal, this);
    FSizeBar->setObjectName(QStringLiteral("SizeBar"));
    FSizeBar->setGeometry(8, Below(FSizeCaption, 5), 160, 25);
    FSizeBar->setRange(1, 500);
    // The range has to be set first: a new slider ends at 99 and would cut a saved 300 down to
    // that.
    FSizeBar->setValue(settings.ReadInteger(Section, SizeKey, 30));
    FTransparencyCaption = new QLabel(this);
    FTransparencyCaption->setGeometry(8, Below(FSizeBar, 3), 170, FSizeCaption->height());
    FTransparencyBar = new QSlider(Qt::Horizontal, this);
    FTransparencyBar->setObjectName(QStringLiteral("TransparencyBar"));
    FTransparencyBar->setGeometry(8, Below(FTransparencyCaption, 5), 160, 25);
    FTransparencyBar->setRange(1, 100);
    FTransparencyBar->setValue(settings.ReadInteger(Section, TransparencyKey, 100));
    auto* methodCaption = new QLabel(L(QStringLiteral("Method")) + QLatin1Char(':'), this);
    methodCaption->setGeometry(8, Below(FTransparencyBar, 5), 170, FSizeCaption->height());
    FMethod = new QComboBox(this);
    FMethod->setObjectName(QStringLiteral("MethodList"));
    FMethod->setEditable(false);
    FMethod->addItems({L(QStringLiteral("Normal")), L(QStringLiteral("Color replace"))});
    FMethod->setGeometry(8, Below(methodCaption, 5), 150, std::max(20, FMethod->sizeHint().height()));
    // An index outside the list would leave nothing selected, so a damaged setting is pulled to
    // the nearest entry; 7 becomes 1.
    FMethod->setCurrentIndex(std::clamp(settings.ReadInteger(Section, StyleKey, 0), 0, 1));
    FSwatch = new TToolColorSwatch(this, 20, TColor(settings.ReadInteger(Section, ColorKey, 0)));
    FSwatch->setObjectName(QStringLiteral("BrushColorSwatch"));
    FSwatch->move(10, Below(FMethod, 12));
    auto* colorCaption = new QLabel(L(QStringLiteral("Brush color")), this);
    // right() is the last column inside the swatch, so 1 leads to the first free one and 5 is the
    // gap.
    colorCaption->move(FSwatch->geometry().right() + 1 + 5, Below(FMethod, 15));
    colorCaption->resize(colorCaption->sizeHint());
    FChooseColor = new QPushButton(L(QStringLiteral("Choose color")), this);
    FChooseColor->setObjectName(QStringLiteral("ChooseColorButton"));
    // As wide as its caption needs in the style shown, 80 at the least.
    FChooseColor->setGeometry(8, std::max(Below(colorCaption, 5), Below(FSwatch, 3)),
                              std::max(80, FChooseColor->sizeHint().width()), 21);
    // Held down, the button picks the swatch's colour off the screen; a plain click asks for it.
    auto* picker = new TScreenColorPicker(FChooseColor, [this] { FSwatch->Ask(); });
    picker->OnColor = [this](TColor color) { FSwatch->SetColor(color); };
    FSaveLink = CreateSaveSettingsLink(this, [this] { SaveSettings(); });
    FSaveLink->move(10, Below(FChooseColor, 15));
    FApplyLink = CreateApplyLink(this);
    FApplyLink->move(10, Below(FSaveLink, 5));
    FCloseLink = CreateCloseLink(this, true);
    FCloseLink->move(10, Below(FApplyLink, 5));
    connect(FSizeBar, &QSlider::valueChanged, this, [this] { SizeChanged(); });
    connect(FTransparencyBar, &QSlider::valueChanged, this, [this] { TransparencyChanged(); });
    // A new method changes only how the overlay is blended, just as a new transparency does, so
    // both share a handler.
    connect(FMethod, &QComboBox::currentIndexChanged, this, [this] { TransparencyChanged(); });
    FSizeCaption->setText(FormatIntegers(L(QStringLiteral("Brush size [%d]")), {FSizeBar->value()}));
    FTransparencyCaption->setText(
        FormatIntegers(L(QStringLiteral("Transparency [%d]")), {FTransparencyBar->value()}));
}

TBrushToolClass::~TBrushToolClass() = default;

// The bar's 1 to 100 as the 0.01 to 1.0 that the blending takes; 35 gives 0.35.
double TBrushToolClass::Factor() const {
    return FTransparencyBar->value() / 100.0;
}

// The list index is compared with the constant itself, so the order of the entries is tied to
// these values. Anything else, -1 for no selection included, counts as normal.
int TBrushToolClass::Method() const {
    return FMethod->currentIndex() == Zarvik::BrushMethodColorReplace ? Zarvik::BrushMethodColorReplace
                                                                      : Zarvik::BrushMethodNormal;
}

// A stroke of size 30 and colour 255 through (10, 20) and (11, 20) is written as
// 30,255,10,20,11,20. ReadStrokes depends on this order.
QString TBrushToolClass::GetProperties() {
    QStringList strokes;
    for (const TStroke& stroke : FStrokes) {
        // The colour goes out as a signed 32-bit number because ReadStrokes reads it with toInt,
        // which refuses anything above 2147483647.
        QStringList values{QString::number(stroke.Size), QString::number(qint32(stroke.Color))};
        for (QPoint point : stroke.Points)
            values << QString::number(point.x()) << QString::number(point.y());
        strokes << values.join(u',');
    }
    return QStringLiteral("Transparency=%1;Method=%2;Strokes=%3;")
        .arg(FTransparencyBar->value())
        .arg(Method())
        .arg(strokes.join(u'/'));
}

namespace {

// The strokes of a recorded step; false when one cannot be read.
template <typename TStroke> bool ReadStrokes(const QString& text, std::vector<TStroke>& strokes) {
    // Empty parts are skipped, so a doubled or trailing "/" does no harm. When a later part fails,
    // the strokes read before it stay in the list, and the caller must not use them.
    for (const QString& part : text.split(u'/', Qt::SkipEmptyParts)) {
        const QStringList values = part.split(u',');
        // A stroke needs a size, a colour and at least one point, and its points come in pairs:
        // 30,255,10,20 passes, while 30,255,10 and 30,255,10,20,11 are refused. ExecuteProperties
        // relies on this when it takes the first point unchecked.
        if (values.size() < 4 || values.size() % 2 != 0)
            return false;
        std::vector<int> numbers;
        for (const QString& value : values) {
            bool ok = false;
            numbers.push_back(value.toInt(&ok, 10));
            if (!ok)
                return false;
        }
        TStroke stroke;
        // The limits are those of the size bar: 0 becomes 1 and 9000 becomes 500.
        stroke.Size = std::clamp(numbers[0], 1, 500);
        stroke.Color = TColor(numbers[1]);
        for (size_t i = 2; i + 1 < numbers.size(); i += 2)
            stroke.Points.emplace_back(numbers[i], numbers[i + 1]);
        strokes.push_back(std::move(stroke));
    }
    return !strokes.empty();
}

} // namespace

// Works on Image() and an overlay of its own, so neither Start nor RebuildBrush has to run before
// it. Both outcomes reach onDone; a failed one leaves its reason through SetReplayFailure first.
void TBrushToolClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    // TStroke is private to the class, so the free function ReadStrokes gets it as a template
    // parameter.
    std::vector<TStroke> strokes;
    if (!ReadStrokes(GetProperty(action, QStringLiteral("Strokes")), strokes)) {
        SetReplayFailure(L(QStringLiteral("the step was recorded without its strokes")));
    } else {
        // The overlay as the editor makes it for the tool, painted stroke by stroke as the mouse did.
        QImage overlay(Image().size(), QImage::Format_ARGB32);
        overlay.fill(qRgba(0, 0, 0, 255));
        for (const TStroke& stroke : strokes) {
            // The stamp is at least 2 wide, as in RebuildBrush, while DrawBrushLine below still
            // gets the recorded size, even 1. Strokes may differ in size, so each one builds its
            // own stamp.
            Zarvik::MakeBrushMask(*FStamp, std::max(2, stroke.Size));
            // The first pass draws from the first point to itself, as StrokeBegin does, so a click
            // without any movement is replayed too.
            QPoint previous = stroke.Points.front();
            for (QPoint point : stroke.Points) {
                Zarvik::DrawBrushLine(overlay, *FStamp, previous.x(), previous.y(), point.x(), point.y(),
                                      GetRValue(stroke.Color), GetGValue(stroke.Color),
                                      GetBValue(stroke.Color), stroke.Size);
                previous = point;
            }
        }
        // Factor and Method read the controls, so the recorded values must be in them before the
        // blend below.
        FTransparencyBar->setValue(GetIntProperty(action, QStringLiteral("Transparency"), 100));
        FMethod->setCurrentIndex(std::clamp(GetIntProperty(action, QStringLiteral("Method"), 0), 0, 1));
        // Moved only now, since the loop above still needed them, and before ApplyImage, so that
        // GetProperties already describes this step.
        FStrokes = std::move(strokes);
        // The copy gives the target pixels of its own, so the blend cannot reach the picture
        // behind Image().
        QImage target = Image().convertToFormat(QImage::Format_BGR888).copy();
        Zarvik::DrawBrushMask(0, 0, target.width(), target.height(), overlay, target, Factor(), Method());
        ApplyImage(target);
    }
    // Kept last: nothing of the panel is used once the callback has run.
    if (onDone)
        onDone(this);
}

void TBrushToolClass::ClosePanel() {
    CallOnClosePanel();
}

// Without a picture both flags stay false, and RebuildBrush, Paint and MakeImage then return
// without doing anything.
void TBrushToolClass::Start() {
    if (!Editor() || Editor()->CurrentImage().isNull())
        return;
    SetTempImage(Editor()->CurrentImage().copy());
    FHasPreview = true;
    FActive = true;
}

void TBrushToolClass::SizeChanged() {
    FSizeCaption->setText(FormatIntegers(L(QStringLiteral("Brush size [%d]")), {FSizeBar->value()}));
    if (FActive)
        RebuildBrush();
}

void TBrushToolClass::RebuildBrush() {
    if (!FActive || !Editor())
        return;
    const int position = FSizeBar->value();
    // The stamp is measured in picture pixels and does not depend on the zoom.
    FStampSize = std::max(2, position);
    Zarvik::MakeBrushMask(*FStamp, FStampSize);
    // The cursor is measured on screen, so it is out of date after a zoom change until this runs
    // again. Size 30 at zoom 2 gives 60, size 400 at zoom 2 is held at 500, and very small results
    // are raised to 2.
    FCursorSize = std::clamp(RoundToInt(Editor()->GetZoom() * position), 2, 500);
    // With a virtual cursor the outline kept by the editor is renewed and FCursor stays as it was.
    // The old outline is cleared before the new one is made.
    if (Editor()->VirtualCursor()) {
        ClearBrushOutline(Editor()->VirtualBrushOutline());
        MakeBrushOutline(Editor()->VirtualBrushOutline(), FCursorSize / 2);
        return;
    }
    FCursor = BrushCursor(FCursorSize);
}

void TBrushToolClass::TransparencyChanged() {
    if (!FActive)
        return;
    FTransparencyCaption->setText(
        FormatIntegers(L(QStringLiteral("Transparency [%d]")), {FTransparencyBar->value()}));
    if (Editor()) {
        // The editor needs the new factor before it redraws, or it would show the old one. The
        // method is not handed over here; Method() gives it out.
        Editor()->SetBrushTransparency(Factor());
        Editor()->RecteareImageProc();
    }
}

void TBrushToolClass::StrokeBegin(QPoint imagePoint) {
    FDrawing = true;
    // With both points equal, Paint marks the spot where the button went down.
    FPrevious = FCurrent = imagePoint;
    // The conditions are the ones Paint checks, so a stroke is recorded only when it can also be
    // painted.
    if (FActive && Editor() && Editor()->BrushOverlay())
        FStrokes.push_back({std::max(1, FSizeBar->value()), FSwatch->Color(), {imagePoint}});
    Paint();
}

void TBrushToolClass::StrokeMove(QPoint imagePoint) {
    // Movement without a stroke begun is ignored.
    if (!FDrawing)
        return;
    FPrevious = FCurrent;
    FCurrent = imagePoint;
    // The list can be empty here if there was no overlay when the stroke began, and back() on an
    // empty vector is undefined.
    if (FActive && !FStrokes.empty())
        FStrokes.back().Points.push_back(imagePoint);
    Paint();
}

// The release point is not used; the stroke ends where the last StrokeMove left it.
void TBrushToolClass::StrokeEnd(QPoint) {
    FDrawing = false;
}

// Draws only the segment from FPrevious to FCurrent; the earlier ones are already in the overlay.
void TBrushToolClass::Paint() {
    QImage* overlay = Editor() ? Editor()->BrushOverlay() : nullptr;
    if (!FActive || !overlay)
        return;
    const int s = std::max(1, FSizeBar->value());
    const TColor color = FSwatch->Color();
    Zarvik::DrawBrushLine(*overlay, *FStamp, FPrevious.x(), FPrevious.y(), FCurrent.x(), FCurrent.y(),
                          GetRValue(color), GetGValue(color), GetBValue(color), s);
    const QRect segment = NormalizeRect(FPrevious, FCurrent);
    // The brush reaches half its size beyond the segment. With size 30, a segment whose left end
    // is at x = 10 would start at -5, which is held at 0. All four edges are set, so nothing of
    // the previous rectangle remains.
    const int grow = s / 2;
    FChangedRect.setLeft(std::clamp(segment.left() - grow, 0, overlay->width() - 1));
    FChangedRect.setTop(std::clamp(segment.top() - grow, 0, overlay->height() - 1));
    FChangedRect.setRight(std::clamp(segment.right() + grow, 0, overlay->width() - 1));
    FChangedRect.setBottom(std::clamp(segment.bottom() + grow, 0, overlay->height() - 1));
    Editor()->SetBrushTransparency(Factor());
    Editor()->RecteareImageProc();
}

void TBrushToolClass::MakeImage() {
    QImage* overlay = Editor() ? Editor()->BrushOverlay() : nullptr;
    if (!FHasPreview || !overlay)
        return;
    // The preview is the editor's picture now: blended in place.
    QImage& target = Editor()->CurrentImage();
    Zarvik::DrawBrushMask(0, 0, target.width(), target.height(), *overlay, target, Factor(), Method());
    // target refers to the editor's own picture, which ApplyImage may replace; this shared copy
    // keeps the pixels alive meanwhile.
    const QImage preview = target;
    // Cleared before ApplyImage, so a second Apply cannot blend the overlay in twice.
    FHasPreview = false;
    FActive = false;
    ApplyImage(preview);
}

// Writes what the controls show now, in the form the constructor reads back; the save link calls
// it.
void TBrushToolClass::SaveSettings() {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(Section, SizeKey, FSizeBar->value());
    settings.WriteInteger(Section, TransparencyKey, FTransparencyBar->value());
    settings.WriteInteger(Section, StyleKey, FMethod->currentIndex());
    settings.WriteInteger(Section, ColorKey, qint32(FSwatch->Color()));
}

void RegisterBrushTool() {
    TEditorToolInfo info;
    info.Kind = ekBrush;
    // The same ID as GetID returns; the two have to agree.
    info.ToolID = BrushToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TBrushToolClass(parent); };
    info.Replayable = true;
    RegisterEditorTool(info);
}
