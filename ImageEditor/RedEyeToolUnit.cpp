/*
 * Recolours red pixels inside an ellipse in the dragged rectangle, with a strength from a slider
 * and a colour from a list or the colour dialog. Both controls end in LevelChanged, which updates
 * FLevel and the caption and asks the editor to rebuild; DoEffect then passes the stored values to
 * RemoveRedEye. FLoading marks the times when code sets the controls: no dialog opens and no
 * rebuild starts.
 */
#include "RedEyeToolUnit.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.Controls.WebLink.h"
#include "uColorDialogService.h"
#include "uEditorTools.h"
#include "uFormatEx.h"
#include "uRedEyeRemoval.h"
#include "uSelectionFrame.h"
#include "uSettings.h"
#include "uToolPanelLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <algorithm>

namespace {

const QString Section = QStringLiteral("Editor");
const QString SizeKey = QStringLiteral("RedEyeToolSize");
const QString ColorKey = QStringLiteral("RedEyeColor");
const QString CustomKey = QStringLiteral("RedEyeColorCustom");

} // namespace

TRedEyeToolPanelClass::TRedEyeToolPanelClass(QWidget* owner) : TCustomSelectToolClass(owner) {
    FValueLabel = new QLabel(this);
    FValueLabel->setGeometry(8, Below(WidthEdit(), 5), 160, FValueLabel->sizeHint().height());
    FValueBar = new QSlider(Qt::Horizontal, this);
    FValueBar->setObjectName(QStringLiteral("ValueBar"));
    FValueBar->setGeometry(8, Below(FValueLabel, 5), 150, 25);
    // Set before the value, which the slider would otherwise limit to its default range.
    FValueBar->setRange(5, 100);
    FValueBar->setValue(50);
    auto* colorLabel = new QLabel(L(QStringLiteral("Eye color")) + QLatin1Char(':'), this);
    colorLabel->setGeometry(8, Below(FValueBar, 5), 160, FValueLabel->height());
    FColorList = new QComboBox(this);
    FColorList->setObjectName(QStringLiteral("EyeColorList"));
    FColorList->setEditable(false);
    // The position in this list is what settings and steps store. The number of entries must agree
    // with RedEyeColorCount, and "Custom" must sit at RedEyeCustomColorIndex.
    for (const char* text : {"Green", "Blue", "Brown", "Black", "Gray", "Custom"})
        FColorList->addItem(L(QString::fromLatin1(text)));
    FColorList->setGeometry(8, Below(colorLabel, 5), 150, FColorList->sizeHint().height());
    FColorList->setCurrentIndex(1);
    connect(FValueBar, &QSlider::valueChanged, this, [this] { LevelChanged(); });
    connect(FColorList, &QComboBox::currentIndexChanged, this, [this] { ColorChanged(); });
    FCustomColor = 0;
    TAppSettings& settings = AppSettings();
    // The handlers are already connected and run during these calls; FLoading is still true, so a
    // stored "Custom" does not open the colour dialog.
    FValueBar->setValue(settings.ReadInteger(Section, SizeKey, 50));
    FCustomColor = TColor(settings.ReadInteger(Section, CustomKey, 0));
    // With nothing stored this selects index 0, "Green", over the 1 set above.
    FColorList->setCurrentIndex(
        std::clamp(settings.ReadInteger(Section, ColorKey, 0), 0, RedEyeColorCount - 1));
    PlaceToolLinks(this, Below(FColorList, 15));
    FLevel = FValueBar->value();
    FLoading = false;
    // The caption runs against the slider: a slider value of 30 shows 70, while FLevel and the
    // stored values keep 30. Set here as well because an unchanged slider emits no signal.
    FValueLabel->setText(FormatIntegers(L(QStringLiteral("Value [%d]")), {100 - FValueBar->value()}));
}

// The colour is written as a signed 32-bit number, the form in which ApplyToolProperties reads it
// back.
QString TRedEyeToolPanelClass::ToolProperties() {
    return QStringLiteral("Level=%1;EyeColor=%2;CustomColor=%3;")
        .arg(FValueBar->value())
        .arg(FColorList->currentIndex())
        .arg(qint32(FCustomColor));
}

QString TRedEyeToolPanelClass::ApplyToolProperties(const QString& action) {
    // Set as while loading: a recorded "Custom" asks for no colour.
    FLoading = true;
    // A value missing from the step leaves the present one; a level outside 5 to 100 is limited by
    // the slider.
    FValueBar->setValue(GetIntProperty(action, QStringLiteral("Level"), FValueBar->value()));
    FCustomColor = TColor(GetIntProperty(action, QStringLiteral("CustomColor"), qint32(FCustomColor)));
    FColorList->setCurrentIndex(
        std::clamp(GetIntProperty(action, QStringLiteral("EyeColor"), FColorList->currentIndex()), 0,
                   RedEyeColorCount - 1));
    // Copied directly, since setValue emits nothing when the value is the same.
    FLevel = FValueBar->value();
    FLoading = false;
    return QString();
}

// Level and caption follow the slider even while loading; just the rebuild is held back.
void TRedEyeToolPanelClass::LevelChanged() {
    FLevel = FValueBar->value();
    FValueLabel->setText(FormatIntegers(L(QStringLiteral("Value [%d]")), {100 - FValueBar->value()}));
    if (!FLoading && Editor())
        Editor()->RecteareImageProc();
}

void TRedEyeToolPanelClass::ColorChanged() {
    if (FColorList->currentIndex() == RedEyeCustomColorIndex && !FLoading) {
        // The dialog starts from the last custom colour, and nothing is returned when the user
        // cancels.
        const std::optional<QColor> chosen =
            AskColor(window(), Zarvik::ToQColor(FCustomColor), L(QStringLiteral("Custom")));
        if (chosen) {
            FCustomColor = Zarvik::ToTColor(*chosen);
        } else {
            // Runs this handler again for "Green".
            FColorList->setCurrentIndex(0);
            // The nested call has already asked for the rebuild.
            return;
        }
    }
    LevelChanged();
}

// The unused flag means the live view and the final run get the same treatment.
void TRedEyeToolPanelClass::DoEffect(QImage& bitmap, const QRect& rect, bool) {
    RemoveRedEye(bitmap, rect, FLevel, FCustomColor, FColorList->currentIndex());
}

void TRedEyeToolPanelClass::DoBorder(QImage& bitmap, const QRect& rect) {
    DrawSelectionFrame(bitmap, rect);
    // Marked after the frame, for the bitmap's size, so the user sees which area the effect
    // covers.
    MarkFramePoints(bitmap, RedEyeEllipsePoints(rect, bitmap.size()));
}

void TRedEyeToolPanelClass::DoSaveSettings() {
    TAppSettings& settings = AppSettings();
    settings.WriteInteger(Section, SizeKey, FValueBar->value());
    settings.WriteInteger(Section, ColorKey, FColorList->currentIndex());
    settings.WriteInteger(Section, CustomKey, qint32(FCustomColor));
}

void RegisterRedEyeTool() {
    TEditorToolInfo info;
    info.Kind = ekRedEye;
    info.ToolID = TRedEyeToolPanelClass::ToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TRedEyeToolPanelClass(parent); };
    info.Replayable = true;
    RegisterEditorTool(info);
}
