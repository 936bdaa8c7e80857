/*
 * Shows the text tool's panel and draws its text into the selected rectangle. The constructor
 * stacks the controls by hand from top to bottom, fills them from the settings and only then
 * connects their signals. From there a change in a control asks the editor to build its image
 * anew, and DoEffect reads the controls afresh to draw, so they are the only store of the tool's
 * state. The same values leave by two ways: DoSaveSettings writes them to the program's settings,
 * ToolProperties into a step's text, which ApplyToolProperties reads back. FLoading silences the
 * redraws while code rather than the user sets the controls.
 */
#include "TextToolUnit.h"

#include "EffectsText.h"
#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "uBitmapUtils.h"
#include "uEditorTools.h"
#include "uMath.h"
#include "uSelectionFrame.h"
#include "uSettings.h"
#include "uToolColorSwatch.h"
#include "uToolPanelLayout.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>

namespace {

// The section and key strings name values in the users' stored settings: with a changed string the
// saved value is no longer found and the default takes its place. The constructor and
// DoSaveSettings must use the same key for the same control.
const QString Section = QStringLiteral("Editor");
const QString TextKey = QStringLiteral("TextToolText");
const QString FontNameKey = QStringLiteral("TextToolFontName");
const QString FontSizeKey = QStringLiteral("TextToolFontSize");
const QString FontColorKey = QStringLiteral("TextToolFontColor");
const QString RotationKey = QStringLiteral("TextToolFontRotation");
const QString OrientationKey = QStringLiteral("TextToolFontOrientation");
const QString OutlineKey = QStringLiteral("TextToolEnableOutLine");
const QString OutlineSizeKey = QStringLiteral("TextToolOutLineSize");
const QString OutlineColorKey = QStringLiteral("TextToolOutLineColor");
const QString DefaultFontName = QStringLiteral("Times New Roman");
constexpr int DefaultFontSize = 12;
constexpr int SizeBoxMinWidth = 45;
// The line edit's own margins beside its text.
constexpr int EditTextMargins = 4;

// The size box's width: at least its usual one, and room for the widest size beside the arrow in
// whatever the style draws around it.
int SizeBoxWidth(const QComboBox& box) {
    // Only the shortfall is added to the minimum width. If the widest number takes 24 pixels and
    // the style leaves an edit field of 20 in a 45-pixel box, the result is 45 + (24 + 4 - 20) =
    // 53; a field that is wide enough gives 45.
    int text = 0;
    for (int size : TextToolClass::FontSizes)
        text = std::max(text, box.fontMetrics().horizontalAdvance(QString::number(size)));
    QStyleOptionComboBox option;
    option.initFrom(&box);
    // The option describes an editable box because the style may place the edit field differently
    // in a box that only drops down.
    option.editable = true;
    option.rect = QRect(0, 0, SizeBoxMinWidth, box.sizeHint().height());
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return SizeBoxMinWidth + std::max(0, text + EditTextMargins - field.width());
}
constexpr int DefaultOutlineSize = 5;

// The label gets its final size at once, since the next control is placed from its edges and no
// layout manages this panel.
QLabel* Caption(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->resize(label->sizeHint());
    return label;
}

// The selection's rectangle (right() and bottom() on the larger corner) with its right and bottom
// edges as exclusive ends, as the text routines take it.
QRect EdgesOf(const QRect& rect) {
    // QRect::right() is left + width - 1, so the new width is one less than the old. Corners at 10
    // and 110 make a rectangle 101 wide; the result is 100 wide and ends at 110 without including
    // it.
    return QRect(rect.left(), rect.top(), rect.right() - rect.left(), rect.bottom() - rect.top());
}

} // namespace

// Draws five strokes as lines of text, in a column 12 pixels wide that starts at x = 2. A name
// that is neither the centred nor the right one gives the left-aligned picture.
QImage TextAlignmentPicture(const QString& name) {
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(QPen(QColor(40, 40, 40), 1));
    const int lengths[] = {12, 8, 12, 6, 10};
    for (int i = 0; i < 5; ++i) {
        // The rows fall at y = 3, 5, 8, 10 and 13: the integer half of i widens every second gap
        // by a pixel. A stroke of 8 starts at x = 2 on the left, 4 when centred and 6 on the
        // right.
        const int length = lengths[i], y = 3 + 2 * i + (i > 0 ? i / 2 : 0);
        int left = 2;
        if (name == QStringLiteral("CENTERTEXT"))
            left = 2 + (12 - length) / 2;
        else if (name == QStringLiteral("RIGHTTEXT"))
            left = 14 - length;
        painter.drawLine(left, y, left + length - 1, y);
    }
    // The painter must let go of the image before it is returned; otherwise it would still be
    // active on it at the return.
    painter.end();
    return picture;
}

TextToolClass::TextToolClass(QWidget* owner) : TCustomSelectToolClass(owner) {
    SetFreePlacement(true);
    // The links are looked up by object name and hidden while the panel is built, then shown again
    // at the end. One that is not found is skipped both times.
    auto* save = findChild<Zarvik::TWebLink*>(SaveSettingsLinkName);
    auto* apply = findChild<Zarvik::TWebLink*>(ApplyLinkName);
    auto* close = findChild<Zarvik::TWebLink*>(CloseLinkName);
    for (QWidget* link :
         {static_cast<QWidget*>(save), static_cast<QWidget*>(apply), static_cast<QWidget*>(close)})
        if (link)
            link->hide();

    // L asks the virtual GetName for its scope. Inside this constructor that call already reaches
    // this class's own override, so the captions are translated under "TextTool".
    QLabel* label = Caption(this, L(QStringLiteral("Text")) + QLatin1Char(':'), 8, Below(WidthEdit(), 5));
    FMemo = new QPlainTextEdit(this);
    FMemo->setObjectName(QStringLiteral("TextMemo"));
    FMemo->setGeometry(8, Below(label, 2), 160, 40);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    label = Caption(this, L(QStringLiteral("Font name")) + QLatin1Char(':'), 8, Below(FMemo, 5));
    FFontList = new QComboBox(this);
    FFontList->setObjectName(QStringLiteral("FontList"));
    FFontList->setEditable(true);
    FFontList->addItems(QFontDatabase::families());
    FFontList->setGeometry(8, Below(label, 2), 160, FFontList->sizeHint().height());
    label = Caption(this, L(QStringLiteral("Font size")), 8, Below(FFontList, 3));
    FSizeList = new QComboBox(this);
    FSizeList->setObjectName(QStringLiteral("FontSizeList"));
    FSizeList->setEditable(true);
    for (int size : FontSizes)
        FSizeList->addItem(QString::number(size));
    FSizeList->setGeometry(8, Below(label, 2), SizeBoxWidth(*FSizeList), FSizeList->sizeHint().height());
    FFontColor = new TToolColorSwatch(this, 16, 0);
    FFontColor->setObjectName(QStringLiteral("FontColorSwatch"));
    FFontColor->move(RightOf(FSizeList, 10), FSizeList->y() + (FSizeList->height() - 16) / 2);
    QLabel* colorCaption =
        Caption(this, L(QStringLiteral("Font color")), RightOf(FFontColor, 5), FFontColor->y());

    auto* rotation = new QGroupBox(L(QStringLiteral("Text rotation")), this);
    rotation->setObjectName(QStringLiteral("RotationGroup"));
    // The group starts below whichever reaches further down, the colour caption or the size box,
    // as their heights depend on font and style.
    rotation->setGeometry(8, std::max(Below(colorCaption, 5), Below(FSizeList, 5)), 160, 80);
    // The position in this list is the rotation's value: Rotation() returns it, settings and steps
    // store it and DoEffect switches on it, so the order must stay. The degree sign is why the
    // texts are read as UTF-8.
    const char* const rotations[] = {"Normal", "90°", "180°", "270°"};
    for (int i = 0; i < 4; ++i) {
        FRotation[i] = new QRadioButton(L(QString::fromUtf8(rotations[i])), rotation);
        // Two columns and two rows: button 3 lands at x = 8 + 75 = 83 and y = 22 + 26 = 48 within
        // the group.
        FRotation[i]->setGeometry(8 + (i % 2) * 75, 22 + (i / 2) * 26, 72, 22);
    }
    label = Caption(this, L(QStringLiteral("Text orientation")), 8, Below(rotation, 3));
    FOrientationGroup = new QButtonGroup(this);
    FOrientationGroup->setExclusive(true);
    const char* const pictures[] = {"LEFTTEXT", "CENTERTEXT", "RIGHTTEXT"};
    int left = 8;
    for (int i = 0; i < 3; ++i) {
        FOrientation[i] = new QToolButton(this);
        FOrientation[i]->setCheckable(true);
        FOrientation[i]->setIcon(
            QIcon(QPixmap::fromImage(TextAlignmentPicture(QString::fromLatin1(pictures[i])))));
        FOrientation[i]->setGeometry(left, Below(label, 2), 20, 20);
        // The ids run from 1 to 3 to match the stored orientation. The group itself answers -1
        // when no button is checked, which Orientation() turns into 1.
        FOrientationGroup->addButton(FOrientation[i], i + 1);
        left = RightOf(FOrientation[i], 2);
    }
    FOutline = new QCheckBox(L(QStringLiteral("Use outline color")), this);
    FOutline->setObjectName(QStringLiteral("OutlineBox"));
    FOutline->setGeometry(8, Below(FOrientation[0], 3), 160, FOutline->sizeHint().height());
    label = Caption(this, L(QStringLiteral("Size")) + QLatin1Char(':'), 8, Below(FOutline, 3));
    FOutlineSize = new QSpinBox(this);
    FOutlineSize->setObjectName(QStringLiteral("OutlineSizeEdit"));
    // The spin box also holds values set by code to this range, so a stored size of 0 becomes 1
    // and one of 500 becomes 100.
    FOutlineSize->setRange(1, 100);
    FOutlineSize->setGeometry(8, Below(label, 3), 50, FOutlineSize->sizeHint().height());
    Caption(this, L(QStringLiteral("Color")) + QLatin1Char(':'), RightOf(FOutlineSize, 15),
            Below(FOutline, 3));
    FOutlineColor = new TToolColorSwatch(this, 15, clWhite);
    FOutlineColor->setObjectName(QStringLiteral("OutlineColorSwatch"));
    FOutlineColor->move(RightOf(FOutlineSize, 15), Below(label, 5));

    PlaceToolLinks(this, Below(FOutlineSize, 10));

    // The settings, while loading.
    TAppSettings& settings = AppSettings();
    // An empty stored text counts as none, and the sample text takes its place. A replayed step
    // differs here: ApplyToolProperties keeps an empty text empty.
    const QString text = settings.ReadString(Section, TextKey);
    FMemo->setPlainText(text.isEmpty() ? L(QStringLiteral("My text")) : text);
    const QString fontName = settings.ReadString(Section, FontNameKey);
    FFontList->setCurrentText(fontName.isEmpty() ? DefaultFontName : fontName);
    // Zero stands for a size that was not stored, and -1 below for a colour that was not, because
    // 0 is itself a valid colour.
    const int fontSize = settings.ReadInteger(Section, FontSizeKey, 0);
    FSizeList->setCurrentText(QString::number(fontSize == 0 ? DefaultFontSize : fontSize));
    const int fontColor = settings.ReadInteger(Section, FontColorKey, -1);
    FFontColor->SetColor(fontColor == -1 ? TColor(0) : TColor(fontColor));
    // The value is an array index and must be brought into range first. A stored rotation of 7
    // becomes 3, while an orientation outside 1..3 falls back to the first button.
    FRotation[std::clamp(settings.ReadInteger(Section, RotationKey, 0), 0, 3)]->setChecked(true);
    const int orientation = settings.ReadInteger(Section, OrientationKey, 1);
    FOrientation[orientation >= 1 && orientation <= 3 ? orientation - 1 : 0]->setChecked(true);
    FOutline->setChecked(settings.ReadBool(Section, OutlineKey, false));
    FOutlineSize->setValue(settings.ReadInteger(Section, OutlineSizeKey, DefaultOutlineSize));
    // The swatch was created white, so its own colour serves as the default. Colours go through
    // the settings as signed 32-bit numbers.
    FOutlineColor->SetColor(
        TColor(settings.ReadInteger(Section, OutlineColorKey, qint32(FOutlineColor->Color()))));
    // The toggled signal is not connected yet, so the state of the two outline controls is set
    // here by hand.
    FOutlineSize->setEnabled(FOutline->isChecked());
    FOutlineColor->SetAsking(FOutline->isChecked());

    connect(FMemo, &QPlainTextEdit::textChanged, this, [this] { Changed(); });
    connect(FFontList, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    connect(FSizeList, &QComboBox::currentTextChanged, this, [this] { Changed(); });
    // Choosing another button fires toggled twice, once for the button going off and once for the
    // one going on. Reacting to "on" alone gives one redraw for each choice; the orientation group
    // is handled in the same way.
    for (QRadioButton* button : FRotation)
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Changed();
        });
    connect(FOrientationGroup, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            Changed();
    });
    connect(FOutlineSize, &QSpinBox::valueChanged, this, [this] { Changed(); });
    connect(FOutline, &QCheckBox::toggled, this, [this] { OutlineToggled(); });
    connect(FFontColor, &TToolColorSwatch::ColorChosen, this, [this] { Changed(); });
    connect(FOutlineColor, &TToolColorSwatch::ColorChosen, this, [this] { Changed(); });

    for (QWidget* link :
         {static_cast<QWidget*>(save), static_cast<QWidget*>(apply), static_cast<QWidget*>(close)})
        if (link)
            link->show();
    // From here on a change in a control reaches the editor.
    FLoading = false;
}

QString TextToolClass::ToolProperties() {
    // Joined, not formatted: an encoded text holds "%" followed by digits.
    const auto pair = [](const char* name, const QString& value) {
        // The closing ";" belongs to the format: GetProperty ends a value at it and looks for ";]"
        // as the end of the list.
        return QString::fromLatin1(name) + QLatin1Char('=') + value + QLatin1Char(';');
    };
    // Text and font name are free input and go in encoded: "50%;a" is written as "50%25%3Ba", so
    // it cannot break the pairs apart. The other values are numbers or true and false and need no
    // encoding.
    return pair("Text", TextPropertyValue(FMemo->toPlainText())) +
           pair("FontName", TextPropertyValue(FFontList->currentText())) +
           pair("FontSize", QString::number(FontSizeValue())) +
           pair("FontColor", QString::number(qint32(FFontColor->Color()))) +
           pair("Rotation", QString::number(Rotation())) +
           pair("Orientation", QString::number(Orientation())) +
           pair("Outline", FOutline->isChecked() ? QStringLiteral("true") : QStringLiteral("false")) +
           pair("OutlineSize", QString::number(FOutlineSize->value())) +
           pair("OutlineColor", QString::number(qint32(FOutlineColor->Color())));
}

// Returns an empty string on success, otherwise the reason for refusing the step. The check comes
// before the first control is set, so a refused step leaves the panel as it was.
QString TextToolClass::ApplyToolProperties(const QString& action) {
    // The text itself may be empty; the size never is.
    if (GetProperty(action, QStringLiteral("FontSize")).isEmpty())
        return L(QStringLiteral("the step was recorded without its text"));
    // While this is set, Changed and OutlineToggled return at once, so filling nine controls does
    // not ask for a redraw after each of them.
    FLoading = true;
    FMemo->setPlainText(GetTextProperty(action, QStringLiteral("Text")));
    const QString fontName = GetTextProperty(action, QStringLiteral("FontName"));
    FFontList->setCurrentText(fontName.isEmpty() ? DefaultFontName : fontName);
    // A size that is present but not a number becomes 12 here; one that is absent was refused
    // above.
    FSizeList->setCurrentText(
        QString::number(GetIntProperty(action, QStringLiteral("FontSize"), DefaultFontSize)));
    FFontColor->SetColor(TColor(GetIntProperty(action, QStringLiteral("FontColor"), 0)));
    FRotation[std::clamp(GetIntProperty(action, QStringLiteral("Rotation"), 0), 0, 3)]->setChecked(true);
    const int orientation = GetIntProperty(action, QStringLiteral("Orientation"), 1);
    FOrientation[orientation >= 1 && orientation <= 3 ? orientation - 1 : 0]->setChecked(true);
    FOutline->setChecked(GetBoolProperty(action, QStringLiteral("Outline"), false));
    FOutlineSize->setValue(GetIntProperty(action, QStringLiteral("OutlineSize"), DefaultOutlineSize));
    FOutlineColor->SetColor(TColor(GetIntProperty(action, QStringLiteral("OutlineColor"), qint32(clWhite))));
    FLoading = false;
    return QString();
}

// An editor is needed as well as a finished load, because the panel can exist before it is wired
// to one.
void TextToolClass::Changed() {
    if (!FLoading && Editor())
        Editor()->RecteareImageProc();
}

// The size and colour of the outline can be changed only while the outline is on, and the text is
// redrawn either way.
void TextToolClass::OutlineToggled() {
    if (FLoading)
        return;
    FOutlineSize->setEnabled(FOutline->isChecked());
    FOutlineColor->SetAsking(FOutline->isChecked());
    Changed();
}

// The box is editable, so it can hold anything: "abc", "12.5" and an empty field all give 12. A
// negative number passes through here and is raised to 1 by TextToolFontSize.
int TextToolClass::FontSizeValue() const {
    bool ok = false;
    const int size = FSizeList->currentText().toInt(&ok, 10);
    return ok ? size : DefaultFontSize;
}

// Size 12 at zoom 0.5 is previewed at 6, and 8 at zoom 0.05 rounds to 0 and is raised to 1. The
// final drawing ignores the zoom.
int TextToolFontSize(int size, double zoom, bool final) {
    return std::max(1, RoundToInt(final ? double(size) : size * zoom));
}

// An outline of 5 at zoom 0.25 is previewed at 1, and one of 80 at zoom 2 is held at 100. The
// final value passes unchanged, its range being kept by the spin box.
int TextToolOutlineSize(int value, double zoom, bool final) {
    return final ? value : std::clamp(RoundToInt(value * zoom), 1, 100);
}

int TextToolClass::DrawnOutlineSize(bool final) const {
    return TextToolOutlineSize(FOutlineSize->value(), GetZoom(), final);
}

int TextToolClass::Rotation() const {
    for (int i = 0; i < 4; ++i)
        if (FRotation[i]->isChecked())
            return i;
    return 0;
}

int TextToolClass::Orientation() const {
    const int id = FOrientationGroup->checkedId();
    return id >= 1 && id <= 3 ? id : 1;
}

// Draws the text for both the preview and the final picture; `final` decides only whether font and
// outline sizes follow the zoom. The rectangle is used as given, so it must already be in the
// bitmap's own pixels.
void TextToolClass::DoEffect(QImage& bitmap, const QRect& rect, bool final) {
    if (bitmap.isNull())
        return;
    const QString text = FMemo->toPlainText();
    // A size of 12 becomes 12 * 96 / 72 = 16 pixels.
    TFont font;
    font.Font = QFont(FFontList->currentText());
    // Points at 96 dots per inch, whatever resolution the picture records.
    font.Font.setPixelSize(std::max(1, RoundToInt(DrawnFontSize(final) * 96.0 / 72)));
    font.Color = FFontColor->Color();
    // Left alignment needs no flag of its own, being what remains without the centre or right
    // flag.
    uint32_t flags = DT_WORDBREAK;
    if (Orientation() == 2)
        flags |= DT_CENTER;
    if (Orientation() == 3)
        flags |= DT_RIGHT;
    const QRect box = EdgesOf(rect);
    // The outlined text is drawn whole by one routine, which takes the rotation as its index 0..3;
    // the plain path below passes degrees.
    if (FOutline->isChecked()) {
        DrawTextWithOutline(bitmap, text, font, DrawnOutlineSize(final), FOutlineColor->Color(), box,
                            Rotation(), flags);
        return;
    }
    // The far edges are computed as left + width, because QRect::right() and bottom() would give
    // one pixel less: from left 10 and width 100 the edge is 110, not 109.
    const int width = box.width(), height = box.height();
    const int left = box.left(), top = box.top(), right = left + width, bottom = top + height;
    QPainter painter(&bitmap);
    painter.setPen(Zarvik::ToQColor(font.Color));
    painter.setBrush(Qt::NoBrush);
    switch (Rotation()) {
    case 0:
        DrawRotatedText(0, 0, box, painter, font.Font, text, 0, flags);
        break;
    case 1:
        // For a quarter turn the layout box has width and height swapped, so in a rectangle of 200
        // by 50 the lines wrap at 50. Turned clockwise about the top right corner, that box covers
        // the rectangle exactly; the half turn uses the bottom right corner and 270° the bottom
        // left.
        DrawRotatedText(right, top, QRect(0, 0, height, width), painter, font.Font, text, 90, flags);
        break;
    case 2:
        DrawRotatedText(right, bottom, QRect(0, 0, width, height), painter, font.Font, text, 180, flags);
        break;
    case 3:
        DrawRotatedText(left, bottom, QRect(0, 0, height, width), painter, font.Font, text, 270, flags);
        break;
    }
}

void TextToolClass::DoBorder(QImage& bitmap, const QRect& rect) {
    DrawSelectionFrame(bitmap, rect);
}

// Stores what the getters return rather than the raw state of the controls, so a size box holding
// "abc" is saved as 12.
void TextToolClass::DoSaveSettings() {
    TAppSettings& settings = AppSettings();
    settings.WriteString(Section, TextKey, FMemo->toPlainText());
    settings.WriteString(Section, FontNameKey, FFontList->currentText());
    settings.WriteInteger(Section, FontSizeKey, FontSizeValue());
    settings.WriteInteger(Section, FontColorKey, qint32(FFontColor->Color()));
    settings.WriteInteger(Section, RotationKey, Rotation());
    settings.WriteInteger(Section, OrientationKey, Orientation());
    settings.WriteBool(Section, OutlineKey, FOutline->isChecked());
    settings.WriteInteger(Section, OutlineSizeKey, FOutlineSize->value());
    settings.WriteInteger(Section, OutlineColorKey, qint32(FOutlineColor->Color()));
}

// Create hands out a plain pointer; the panel belongs to the parent widget it is given. ToolID
// must equal what the panel's GetID returns, because that is the ID written into its recorded
// steps.
void RegisterTextTool() {
    TEditorToolInfo info;
    info.Kind = ekText;
    info.ToolID = TextToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TextToolClass(parent); };
    info.Replayable = true;
    RegisterEditorTool(info);
}
