/*
 * Lets the user choose a picture or text watermark and stores the choice in the settings.
 * TWatermarkArea holds two corners in preview pixels and turns press, move and release into
 * drawing, moving or resizing, optionally at the picture's ratio. The preview box passes its mouse
 * events to that object and repaints through the form, so both work on the same area. The area is
 * stored as whole percentages of the box, which makes it independent of the preview's size.
 * Widgets and area are filled from the settings when the form is built, and only the Ok button
 * writes them back.
 */
#include "uWatermarkOptions.h"

#include "UnitDBFileDialogs.h"
#include "Zarvik.Controls.WatermarkedEdit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapResample.h"
#include "uBitmapUtils.h"
#include "uFileAssociations.h"
#include "uImageConvertThread.h"
#include "uImageLoading.h"
#include "uMath.h"
#include "uPixelFormat.h"
#include "uSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Pixels on either side of an edge that still count as grabbing it.
constexpr int Tolerance = 5;
// Size of both the preview widget and the area's box. Mouse positions go to the area unscaled, so
// the two must stay equal.
const QSize DesignBox(401, 329);
const QString& Section = WatermarkSettingsSection;

int RoundHalfEven(double value) {
    return RoundToInt(value);
}

// Turns the number from TWatermarkArea::CursorAt into a Qt cursor. Numbers without a case, such as
// the 0 given for a point outside the box, become the arrow.
QCursor CursorOf(int number) {
    switch (number) {
    case crUpDown:
        return Qt::SizeVerCursor;
    case crLeftRight:
        return Qt::SizeHorCursor;
    case crTopLeftBottomRight:
        return Qt::SizeFDiagCursor;
    case crTopRightLeftBottom:
        return Qt::SizeBDiagCursor;
    case crHand:
        return Qt::PointingHandCursor;
    case crCrop: {
        // Loaded at the first request and kept, because this runs on every mouse move without a
        // button. If the resource cannot be loaded, the plain cross stands in.
        static const QPixmap crop(QStringLiteral(":/Cursors/CROP.svg"));
        return crop.isNull() ? QCursor(Qt::CrossCursor) : QCursor(crop, 8, 8);
    }
    default:
        return Qt::ArrowCursor;
    }
}

struct TNamedColor {
    // The English text, passed through L when the colour list is filled.
    const char* Name;
    TColor Color;
};

// The standard and extended colours with their names; TColor is $00BBGGRR.
const TNamedColor NamedColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x000080},   {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},        {"Purple", 0x800080},   {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0x0000FF},      {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

// Red is in the lowest byte, so the bytes are taken in reverse of the usual RRGGBB order: Maroon,
// 0x000080, gives red 128, green 0, blue 0.
QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

} // namespace

// Starts with the middle half of the box. For 401 x 329 the integer divisions give the corners
// (100, 82) and (300, 246).
TWatermarkArea::TWatermarkArea(QSize box)
    : FBox(box), FFirst(box.width() / 4, box.height() / 4),
      FSecond(box.width() * 3 / 4, box.height() * 3 / 4) {}

// The corners in order, whichever way the area was drawn. Both corners belong to the rectangle, so
// equal corners give an area of 1 x 1 and it is never empty.
QRect TWatermarkArea::Area() const {
    // Not QRect::normalized: for corners in reverse order it moves them by a pixel.
    return QRect(QPoint(std::min(FFirst.x(), FSecond.x()), std::min(FFirst.y(), FSecond.y())),
                 QPoint(std::max(FFirst.x(), FSecond.x()), std::max(FFirst.y(), FSecond.y())));
}

void TWatermarkArea::SetCorners(QPoint first, QPoint second) {
    FFirst = Clamp(first);
    FSecond = Clamp(second);
}

// The last valid coordinate is the size minus 1, thus 400 for a width of 401. The inner max keeps
// the upper bound from falling below 0 for an empty box, which std::clamp does not allow.
QPoint TWatermarkArea::Clamp(QPoint point) const {
    return QPoint(std::clamp(point.x(), 0, std::max(0, FBox.width() - 1)),
                  std::clamp(point.y(), 0, std::max(0, FBox.height() - 1)));
}

// Tells which edges lie within the tolerance of the point, or whether the point is inside. Two
// neighbouring edges together mean a corner. In a very small area opposite edges can be hit at the
// same time.
TWatermarkArea::THits TWatermarkArea::HitsAt(QPoint point) const {
    const QRect area = Area();
    THits hits;
    // Tested first because the distances below are measured to the endless line through each edge.
    // Without it a point far below the area but level with its left edge would count as a left
    // hit.
    if (area.adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance).contains(point)) {
        hits.Left = std::abs(point.x() - area.left()) < Tolerance + 1;
        hits.Top = std::abs(point.y() - area.top()) < Tolerance + 1;
        hits.Right = std::abs(point.x() - area.right()) < Tolerance + 1;
        hits.Bottom = std::abs(point.y() - area.bottom()) < Tolerance + 1;
    }
    // The shrunken rectangle still overlaps the edge zone by one pixel: a point exactly 5 pixels
    // in satisfies both tests, and the check below settles it for the edge.
    hits.Inside = area.adjusted(Tolerance, Tolerance, -Tolerance, -Tolerance).contains(point);
    // An edge wins over the inside of a small area.
    if (hits.Left || hits.Top || hits.Right || hits.Bottom)
        hits.Inside = false;
    return hits;
}

// The corner opposite FFirst while drawing: the point limited to the box and, with proportions
// kept, moved so that width / height equals FRatio. FFirst stays fixed, and the signs keep the
// direction in which the user draws.
QPoint TWatermarkArea::ProportionalCorner(QPoint point) const {
    point = Clamp(point);
    if (!FKeep)
        return point;
    int width = point.x() - FFirst.x();
    int height = point.y() - FFirst.y();
    // A motion along one axis only has no direction on the other, so no ratio is applied and the
    // area stays a line one pixel thick.
    if (width == 0 || height == 0)
        return point;
    const int signX = width < 0 ? -1 : 1;
    const int signY = height < 0 ? -1 : 1;
    // The motion larger relative to the ratio drives the other side.
    if (std::abs(width) / FRatio > std::abs(height))
        height = signY * RoundHalfEven(std::abs(width) / FRatio);
    else
        width = signX * RoundHalfEven(std::abs(height) * FRatio);
    // With ratio 2 and FFirst (100, 100), the point (200, 120) has width 100 and height 20. 100 /
    // 2 is more than 20, so the height becomes 50 and the corner (200, 150).
    QPoint corner(FFirst.x() + width, FFirst.y() + height);
    // A side the box limits shrinks the other by the ratio.
    const QPoint clamped = Clamp(corner);
    // With ratio 2 in a box 401 wide, FFirst (300, 100) and the point (400, 328) ask for a width
    // of 456. x is cut to 400, which leaves width 100, height 50 and the corner (400, 150).
    if (clamped.x() != corner.x()) {
        width = clamped.x() - FFirst.x();
        height = signY * RoundHalfEven(std::abs(width) / FRatio);
        corner = QPoint(clamped.x(), FFirst.y() + height);
    }
    // Checked on the corner as the x step left it. Both steps only shorten the sides, so this one
    // cannot push x out of the box again.
    const QPoint clampedY = Clamp(corner);
    if (clampedY.y() != corner.y()) {
        height = clampedY.y() - FFirst.y();
        width = signX * RoundHalfEven(std::abs(height) * FRatio);
        corner = QPoint(FFirst.x() + width, clampedY.y());
    }
    return corner;
}

// Decides what the whole gesture does until the release: a hit on the area starts a drag, any
// other point in the box starts a new area there, and a point outside the box starts nothing.
void TWatermarkArea::Press(QPoint point) {
    if (!QRect(QPoint(0, 0), FBox).contains(point)) {
        FMode = TMode::None;
        return;
    }
    // Remembered for the whole drag, so the grabbed edges stay the same even when the pointer
    // leaves their zone.
    FHits = HitsAt(point);
    if (FHits.Any()) {
        FMode = TMode::Dragging;
        FStartPoint = point;
        FStartArea = Area();
    } else {
        FMode = TMode::Drawing;
        FFirst = FSecond = Clamp(point);
    }
}

void TWatermarkArea::Move(QPoint point) {
    if (FMode == TMode::Drawing)
        FSecond = ProportionalCorner(point);
    else if (FMode == TMode::Dragging)
        Drag(point);
}

// Moves or resizes the area. Each call starts again from the area and point saved by Press instead
// of adding to the last result, so a pointer that runs into the border and comes back does not
// leave an offset behind.
void TWatermarkArea::Drag(QPoint point) {
    point = Clamp(point);
    QRect area = FStartArea;
    const QPoint offset = point - FStartPoint;
    if (FHits.Inside) {
        // Limits the shift so the area keeps its size at the border. An area from 100 to 300 in a
        // width of 401 can move by -100 to 100. The area lies in the box, so the lower bound is
        // never above the upper one.
        const int dx = std::clamp(offset.x(), -area.left(), FBox.width() - 1 - area.right());
        const int dy = std::clamp(offset.y(), -area.top(), FBox.height() - 1 - area.bottom());
        area.translate(dx, dy);
    } else {
        // An edge stops at the opposite one and cannot cross it, which leaves at least one pixel
        // between them.
        if (FHits.Left)
            area.setLeft(std::min(point.x(), area.right()));
        if (FHits.Right)
            area.setRight(std::max(point.x(), area.left()));
        if (FHits.Top)
            area.setTop(std::min(point.y(), area.bottom()));
        if (FHits.Bottom)
            area.setBottom(std::max(point.y(), area.top()));
        if (FKeep) {
            // A horizontal edge (or a corner) sets the width and the height follows; a vertical edge
            // alone sets the height and the width follows. Then the area is kept inside the box.
            if (FHits.Left || FHits.Right) {
                const int height = RoundHalfEven(area.width() / FRatio);
                // The edge opposite the grabbed one stays in place. The 1 is there because right
                // and bottom belong to the rectangle: top 10 and height 50 give bottom 59.
                if (FHits.Top)
                    area.setTop(area.bottom() - height + 1);
                else
                    area.setBottom(area.top() + height - 1);
            } else {
                const int width = RoundHalfEven(area.height() * FRatio);
                area.setRight(area.left() + width - 1);
            }
            const QRect box(QPoint(0, 0), FBox);
            // Only the side derived from the ratio can reach outside, since the pointer itself was
            // clamped.
            if (!box.contains(area)) {
                const QRect inside = area.intersected(box);
                // The smaller visible share scales both sides, which keeps the ratio. An area 200
                // x 100 with left 301 shows 100 of its 200 columns in a width of 401, so the scale
                // is 0.5 and the result 100 x 50.
                const double scale =
                    std::min(double(inside.width()) / area.width(), double(inside.height()) / area.height());
                const int width = std::max(1, RoundHalfEven(area.width() * scale));
                const int height = std::max(1, RoundHalfEven(area.height() * scale));
                // Shrinks towards the edge that was not grabbed, so that edge does not jump while
                // the other is dragged.
                const int left = FHits.Left ? area.right() - width + 1 : area.left();
                const int top = FHits.Top ? area.bottom() - height + 1 : area.top();
                // The intersection removes a pixel that rounding may have left outside.
                area = QRect(left, top, width, height).intersected(box);
            }
        }
    }
    // After a drag the first corner is the top left one, even if the area was drawn from another
    // corner.
    FFirst = area.topLeft();
    FSecond = area.bottomRight();
}

// A drawing takes its final corner from the release point. A drag keeps the result of its last
// move.
void TWatermarkArea::Release(QPoint point) {
    if (FMode == TMode::Drawing)
        FSecond = ProportionalCorner(point);
    FMode = TMode::None;
}

// Shows what a press at this point would do, using the same hit test as Press. Corners are tested
// before single edges, because a corner hit also sets both of its edges. The crop cursor means
// that a press would start a new area.
int TWatermarkArea::CursorAt(QPoint point) const {
    if (!QRect(QPoint(0, 0), FBox).contains(point))
        return 0;
    const THits hits = HitsAt(point);
    if ((hits.Top && hits.Left) || (hits.Bottom && hits.Right))
        return crTopLeftBottomRight;
    if ((hits.Top && hits.Right) || (hits.Bottom && hits.Left))
        return crTopRightLeftBottom;
    if (hits.Left || hits.Right)
        return crLeftRight;
    if (hits.Top || hits.Bottom)
        return crUpDown;
    if (hits.Inside)
        return crHand;
    return crCrop;
}

// The corners as whole percentages of the box, carried in a QRect only for its four coordinates.
// The starting area (100, 82) to (300, 246) in 401 x 329 becomes 25, 25, 75, 75.
QRect TWatermarkArea::PercentArea() const {
    const QRect area = Area();
    const auto percent = [](int value, int size) {
        // A box without extent gives 0 instead of a division by zero.
        return size > 0 ? RoundHalfEven(value * 100.0 / size) : 0;
    };
    return QRect(QPoint(percent(area.left(), FBox.width()), percent(area.top(), FBox.height())),
                 QPoint(percent(area.right(), FBox.width()), percent(area.bottom(), FBox.height())));
}

// The reverse of PercentArea, exact only to the rounding: 300 of 401 is stored as 75 and comes
// back as 301. SetCorners clamps the result, so 100 percent gives 400 and not 401.
void TWatermarkArea::SetPercentCorners(QPoint first, QPoint second) {
    const auto pixels = [](int percent, int size) { return RoundHalfEven(percent * double(size) / 100.0); };
    SetCorners(QPoint(pixels(first.x(), FBox.width()), pixels(first.y(), FBox.height())),
               QPoint(pixels(second.x(), FBox.width()), pixels(second.y(), FBox.height())));
}

// The widget that shows the area and feeds it the mouse. It keeps no state of its own: each event
// goes to the form's area, and a repaint follows whenever the area may have changed.
class TFrmWatermarkOptions::TPreviewBox : public QWidget {
public:
    TPreviewBox(TFrmWatermarkOptions* owner, QWidget* parent) : QWidget(parent), FOwner(owner) {
        // Without tracking, Qt sends moves only while a button is down, and the cursor could not
        // follow the edges.
        setMouseTracking(true);
        setFixedSize(DesignBox);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        FOwner->PaintPreview(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!rect().contains(event->position().toPoint())) {
            unsetCursor();
            return;
        }
        FOwner->Area().Press(event->position().toPoint());
        update();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint point = event->position().toPoint();
        // Qt keeps sending moves to the pressed widget when the pointer leaves it, so the point
        // may lie outside the box here; the area clamps it. The cursor is left alone during the
        // gesture.
        if (event->buttons() & Qt::LeftButton) {
            FOwner->Area().Move(point);
            update();
        } else {
            setCursor(CursorOf(FOwner->Area().CursorAt(point)));
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        FOwner->Area().Release(event->position().toPoint());
        update();
    }

private:
    // Not owned. The box sits in the form's own widget tree.
    TFrmWatermarkOptions* FOwner;
};

// The area exists from construction on, because FormCreate reads the settings into it and the
// preview paints from it.
TFrmWatermarkOptions::TFrmWatermarkOptions() : FArea(std::make_unique<TWatermarkArea>(DesignBox)) {
    SetPosition(TPosition::poScreenCenter);
}

// Builds both pages and the buttons, then connects the signals, then reads the settings. The
// handlers use FOk and FPreview, so they are connected only when all widgets exist; adding the
// first tab already changes the current page.
void TFrmWatermarkOptions::FormCreate() {
    setWindowTitle(L(QStringLiteral("Watermark options")));
    auto* layout = new QVBoxLayout(this);
    FPages = new QTabWidget(this);
    FPages->setObjectName(WatermarkNames::Pages);
    layout->addWidget(FPages);

    auto* imagePage = new QWidget;
    imagePage->setObjectName(QStringLiteral("TsImage"));
    auto* imageLayout = new QVBoxLayout(imagePage);
    auto* info = new QLabel(L(QStringLiteral("Use mouse to select area with watermark image")), imagePage);
    info->setObjectName(QStringLiteral("LbInfo"));
    imageLayout->addWidget(info);
    FPreview = new TPreviewBox(this, imagePage);
    FPreview->setObjectName(WatermarkNames::Preview);
    imageLayout->addWidget(FPreview);
    FImageLink = new Zarvik::TWebLink(imagePage);
    FImageLink->setObjectName(WatermarkNames::ImageLink);
    FImageLink->SetText(L(QStringLiteral("Click to select watermark image")));
    FImageLink->setMinimumSize(200, 20);
    imageLayout->addWidget(FImageLink);
    auto* imageRow = new QHBoxLayout;
    FKeepProportions = new QCheckBox(L(QStringLiteral("Keep proportions")), imagePage);
    FKeepProportions->setObjectName(WatermarkNames::KeepProportions);
    auto* imageTransparencyLabel = new QLabel(L(QStringLiteral("Transparency")), imagePage);
    imageTransparencyLabel->setObjectName(QStringLiteral("LbImageTransparency"));
    FImageTransparency = new QSpinBox(imagePage);
    FImageTransparency->setObjectName(WatermarkNames::ImageTransparency);
    FImageTransparency->setRange(0, 100);
    imageRow->addWidget(FKeepProportions);
    imageRow->addStretch();
    imageRow->addWidget(imageTransparencyLabel);
    imageRow->addWidget(FImageTransparency);
    imageLayout->addLayout(imageRow);
    FPages->addTab(imagePage, L(QStringLiteral("Image")));

    auto* textPage = new QWidget;
    textPage->setObjectName(QStringLiteral("TsText"));
    auto* form = new QFormLayout(textPage);
    FText = new Zarvik::TWatermarkedEdit(textPage);
    FText->setObjectName(WatermarkNames::Text);
    FText->SetWatermarkText(L(QStringLiteral("Sample text")));
    FBlocksX = new QSpinBox(textPage);
    FBlocksX->setObjectName(WatermarkNames::BlocksX);
    FBlocksX->setRange(1, 10);
    FBlocksY = new QSpinBox(textPage);
    FBlocksY->setObjectName(WatermarkNames::BlocksY);
    FBlocksY->setRange(1, 10);
    FColor = new QComboBox(textPage);
    FColor->setObjectName(WatermarkNames::Color);
    for (const TNamedColor& named : NamedColors) {
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(named.Color));
        // The colour is stored as uint in the item data. ReadSettings searches for it and Save
        // reads it back with the same type, so the three must change together.
        FColor->addItem(QIcon(swatch), L(QString::fromLatin1(named.Name)),
                        QVariant::fromValue(uint(named.Color)));
    }
    FFonts = new QFontComboBox(textPage);
    FFonts->setObjectName(WatermarkNames::Fonts);
    FTextTransparency = new QSpinBox(textPage);
    FTextTransparency->setObjectName(WatermarkNames::TextTransparency);
    FTextTransparency->setRange(0, 100);
    form->addRow(L(QStringLiteral("Watermark text")) + u':', FText);
    form->addRow(L(QStringLiteral("Blocks horizontally")) + u':', FBlocksX);
    form->addRow(L(QStringLiteral("Blocks vertically")) + u':', FBlocksY);
    form->addRow(L(QStringLiteral("Text color")) + u':', FColor);
    form->addRow(L(QStringLiteral("Font Name")) + u':', FFonts);
    form->addRow(L(QStringLiteral("Transparency")) + u':', FTextTransparency);
    FPages->addTab(textPage, L(QStringLiteral("Text")));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(L(QStringLiteral("Cancel")), this);
    cancel->setObjectName(WatermarkNames::Cancel);
    FOk = new QPushButton(L(QStringLiteral("Ok")), this);
    FOk->setObjectName(WatermarkNames::Ok);
    FOk->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addWidget(FOk);
    layout->addLayout(buttons);
    setFixedSize(sizeHint());

    connect(FPages, &QTabWidget::currentChanged, this, [this] { UpdateOkButton(); });
    connect(FImageTransparency, &QSpinBox::valueChanged, this, [this] { FPreview->update(); });
    connect(FKeepProportions, &QCheckBox::toggled, this, [this](bool on) { FArea->SetKeepProportions(on); });
    connect(FImageLink, &Zarvik::TWebLink::OnClick, this, [this] {
        DBOpenPictureDialog dialog(this);
        dialog.SetFilter(TFileAssociations::Instance().GetFullFilter());
        if (dialog.Execute())
            LoadPicture(dialog.FileName());
    });
    // Saves before closing, so the new settings are in place when ShowModal returns.
    connect(FOk, &QPushButton::clicked, this, [this] {
        Save();
        SetModalResult(mrOk);
        close();
    });
    connect(cancel, &QPushButton::clicked, this, [this] {
        SetModalResult(mrCancel);
        close();
    });
    ReadSettings();
}

// Fills the widgets and the area from the settings, with a default for each missing key. The spin
// boxes limit stored numbers to their own ranges, so a stored block count of 50 shows as 10.
void TFrmWatermarkOptions::ReadSettings() {
    TAppSettings& settings = AppSettings();
    // 0 is the image page; every other value opens the text page.
    FPages->setCurrentIndex(settings.ReadInteger(Section, QStringLiteral("Mode"), 1) == 0 ? 0 : 1);
    FText->setText(settings.ReadString(Section, QStringLiteral("Text"), L(QStringLiteral("Sample text"))));
    FBlocksX->setValue(settings.ReadInteger(Section, QStringLiteral("BlocksX"), 3));
    FBlocksY->setValue(settings.ReadInteger(Section, QStringLiteral("BlocksY"), 3));
    const TColor color =
        static_cast<TColor>(settings.ReadInteger(Section, QStringLiteral("Color"), 0xFFFFFF));
    int colorIndex = FColor->findData(QVariant::fromValue(uint(color)));
    // A stored colour that is not in the table gets an entry of its own, so that saving again does
    // not replace it.
    if (colorIndex < 0) {
        QPixmap swatch(12, 12);
        swatch.fill(ToQColor(color));
        FColor->addItem(QIcon(swatch), L(QStringLiteral("Custom")), QVariant::fromValue(uint(color)));
        colorIndex = FColor->count() - 1;
    }
    FColor->setCurrentIndex(colorIndex);
    FTextTransparency->setValue(settings.ReadInteger(Section, QStringLiteral("TextTransparency"), 25));
    FImageTransparency->setValue(settings.ReadInteger(Section, QStringLiteral("ImageTransparency"), 50));
    // The first font stays selected when the stored one is not in the list.
    FFonts->setCurrentIndex(0);
    const QString font = settings.ReadString(Section, QStringLiteral("Font"), QStringLiteral("Arial"));
    for (int i = 0; i < FFonts->count(); ++i)
        if (FFonts->itemText(i).compare(font, Qt::CaseInsensitive) == 0)
            FFonts->setCurrentIndex(i); // the last match wins
    FKeepProportions->setChecked(settings.ReadBool(Section, QStringLiteral("KeepProportions"), true));
    // A new check box is off, so setChecked(false) changes nothing and emits no toggled signal.
    // The area is therefore told directly.
    FArea->SetKeepProportions(FKeepProportions->isChecked());
    // The present area supplies the default for each missing coordinate: 25, 25, 75, 75 at the
    // first start.
    const QRect current = FArea->PercentArea();
    FArea->SetPercentCorners(
        QPoint(settings.ReadInteger(Section, QStringLiteral("ImageStartX"), current.left()),
               settings.ReadInteger(Section, QStringLiteral("ImageStartY"), current.top())),
        QPoint(settings.ReadInteger(Section, QStringLiteral("ImageEndX"), current.right()),
               settings.ReadInteger(Section, QStringLiteral("ImageEndY"), current.bottom())));
    const QString picture = settings.ReadString(Section, QStringLiteral("WatermarkImage"), QString());
    if (!picture.isEmpty())
        LoadPicture(picture);
    // Needed even after the calls above: the page signal comes only when the index changes, and
    // LoadPicture returns early when it fails.
    UpdateOkButton();
}

// Loads the watermark picture and takes over its ratio, name and path. On any failure it returns
// false and the previous picture, path and ratio stay as they were, because the members are set
// only after all checks.
bool TFrmWatermarkOptions::LoadPicture(const QString& fileName) {
    auto item = TMediaItem::CreateFromFile(fileName);
    std::shared_ptr<ILoadImageInfo> info;
    try {
        if (!LoadImageFromPath(*item, -1, QString(),
                               ilfGraphic | ilfICCProfile | ilfPassword | ilfAskUserPassword, info) ||
            !info)
            return false;
        QImage picture = info->GenerateBitmap(*item, 0, 0, TPixelFormat::pf32bit, 0, 0);
        // The height is the divisor of the ratio below.
        if (picture.isNull() || picture.height() == 0)
            return false;
        FPicture = picture;
    } catch (const std::exception&) {
        return false;
    }
    // Width over height, as the area's arithmetic expects: 800 x 400 gives 2.
    FArea->SetAspectRatio(double(FPicture.width()) / FPicture.height());
    FPictureFile = fileName;
    FImageLink->SetText(QFileInfo(fileName).fileName());
    FImageLink->setToolTip(fileName);
    UpdateOkButton();
    FPreview->update();
    return true;
}

// The image page needs a loaded picture before Ok is possible; the text page has no such
// condition.
void TFrmWatermarkOptions::UpdateOkButton() {
    FOk->setEnabled(FPages->currentIndex() != 0 || !FPictureFile.isEmpty());
}

// Composes the preview in a 24-bit image and draws it in one go. The order matters: checkerboard,
// tint of the area, picture, outline, each over the one before.
void TFrmWatermarkOptions::PaintPreview(QPainter& painter) {
    const QSize box = FArea->Box();
    QImage bitmap(box, QImage::Format_BGR888);
    for (int y = 0; y < box.height(); ++y) {
        uchar* row = bitmap.scanLine(y);
        for (int x = 0; x < box.width(); ++x) {
            // Squares of 10 pixels in two greys: x = 0 to 9 in the first row is 170, x = 10 to 19
            // is 128.
            const uchar grey = (x / 10 + y / 10) % 2 == 0 ? 170 : 128;
            row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = grey;
        }
    }
    const QRect area = FArea->Area();
    FillTransparentColorRect(bitmap, 0x0000FF, area.x(), area.y(), area.width(), area.height(), 32);
    if (!FPicture.isNull() && area.width() > 0 && area.height() > 0) {
        // The copy shares its pixels with FPicture until one of them is written to, so FPicture
        // keeps its full size and each repaint scales from the original.
        QImage source = FPicture;
        QImage resized;
        DoResize(area.width(), area.height(), source, resized);
        // Transparency in percent becomes opacity from 0 to 255: 0 gives 255, 20 gives 204, 100
        // gives 0. The spin box range of 0 to 100 keeps the cast in bounds.
        const auto opacity =
            static_cast<uint8_t>(255 - RoundHalfEven(FImageTransparency->value() * 255 / 100.0));
        if (PixelFormatOf(resized) == TPixelFormat::pf32bit)
            DrawImage32To24Transparent(bitmap, resized, area.x(), area.y(), opacity);
        else
            DrawImage24To24Transparent(bitmap, resized, area.x(), area.y(), opacity);
    }
    QPainter onBitmap(&bitmap);
    onBitmap.setPen(QPen(Qt::white, 1, Qt::DotLine));
    // With a pen one pixel wide, drawRect covers one pixel more than the rectangle's width and
    // height, so the -1 puts the white line on the area's own border pixels. The black line runs
    // one pixel outside it, and the pair shows on light and dark pictures alike.
    onBitmap.drawRect(area.adjusted(0, 0, -1, -1));
    onBitmap.setPen(QPen(Qt::black, 1, Qt::DotLine));
    onBitmap.drawRect(area.adjusted(-1, -1, 0, 0));
    // The image must be free of its own painter before another one draws it.
    onBitmap.end();
    painter.drawImage(0, 0, bitmap);
}

// Writes the values of both pages, whichever is current, so the settings of the other kind are
// kept too. The keys must match those in ReadSettings.
void TFrmWatermarkOptions::Save() {
    TAppSettings& settings = AppSettings();
    settings.WriteString(Section, QStringLiteral("Text"), FText->text());
    settings.WriteInteger(Section, QStringLiteral("BlocksX"), FBlocksX->value());
    settings.WriteInteger(Section, QStringLiteral("BlocksY"), FBlocksY->value());
    settings.WriteInteger(Section, QStringLiteral("Color"),
                          static_cast<qint32>(FColor->currentData().toUInt()));
    settings.WriteInteger(Section, QStringLiteral("TextTransparency"), FTextTransparency->value());
    settings.WriteInteger(Section, QStringLiteral("ImageTransparency"), FImageTransparency->value());
    settings.WriteString(Section, QStringLiteral("Font"), FFonts->currentText());
    settings.WriteBool(Section, QStringLiteral("KeepProportions"), FKeepProportions->isChecked());
    // The corners come ordered, so the start values are never greater than the end values.
    const QRect percent = FArea->PercentArea();
    settings.WriteInteger(Section, QStringLiteral("ImageStartX"), percent.left());
    settings.WriteInteger(Section, QStringLiteral("ImageStartY"), percent.top());
    settings.WriteInteger(Section, QStringLiteral("ImageEndX"), percent.right());
    settings.WriteInteger(Section, QStringLiteral("ImageEndY"), percent.bottom());
    settings.WriteString(Section, QStringLiteral("WatermarkImage"), FPictureFile);
    settings.WriteInteger(Section, QStringLiteral("Mode"), FPages->currentIndex());
    settings.ClearCache();
}

// Escape cancels, and Enter goes through the Ok button, so saving and closing happen in one place.
// While Ok is disabled, Enter passes on to the base class.
void TFrmWatermarkOptions::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        SetModalResult(mrCancel);
        close();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && FOk->isEnabled()) {
        FOk->click();
        return;
    }
    TDBForm::keyPressEvent(event);
}

// Runs the dialog and deletes it on return. The modal result is not needed here, because the Ok
// handler has already saved.
void ShowWatermarkOptions() {
    std::unique_ptr<TFrmWatermarkOptions> form(CreateForm<TFrmWatermarkOptions>());
    // Centred on the screen of the window it was asked from, not where the window system drops it.
    form->FixFormPosition();
    form->ShowModal();
}
