/*
 * Changes contrast, brightness and the three colour channels of a picture with five sliders. Init
 * keeps the untouched picture as source and shows a copy as preview, and each slider move makes
 * BarChanged compute the preview anew from that source, so changes do not pile up. MakeImage hands
 * the preview over, and ExecuteProperties sets the sliders and takes the same path. Init has to
 * run first: without a preview nothing is adjusted or applied.
 */
#include "ColorToolUnit.h"

#include "Effects.h"
#include "Zarvik.Controls.WebLink.h"
#include "uEditorTools.h"
#include "uEditorTypes.h"
#include "uFormatEx.h"

#include <QLabel>
#include <QSlider>

#include <cmath>

namespace {

// In the order of TBar, since GetProperties and ExecuteProperties use the bar's index here.
// Renaming one makes steps already recorded read as 0 for that bar.
const char* const PropertyNames[] = {"Contrast", "Brightness", "RValue", "GValue", "BValue"};

// Rows of a picture that is only read: no detach from the editor's copy.
Zarvik::PARGBArray ReadRows(const QImage& image) {
    // The pointers hold only while the image keeps its pixels, so the caller must keep it
    // unchanged; the cast only fits the type, and the rows must not be written to.
    Zarvik::PARGBArray rows(image.height());
    for (int y = 0; y < image.height(); ++y)
        rows[y] = reinterpret_cast<Zarvik::PARGB>(const_cast<uchar*>(image.constScanLine(y)));
    return rows;
}

} // namespace

// Squaring gives small steps around the middle and large ones at the ends: 10 gives 1, 50 gives
// 25, -50 gives -25 and 100 gives 100.
double ColorToolContrast(int position) {
    const double s = position < 0 ? -1.0 : 1.0;
    const double r = std::abs(position) / 100.0;
    return s * 100 * r * r;
}

TColorToolPanelClass::TColorToolPanelClass(QWidget* owner) : TToolsPanelClass(owner) {
    static const char* const names[] = {"ContrastBar", "BrightnessBar", "RedBar", "GreenBar", "BlueBar"};
    for (int i = 0; i < 5; ++i) {
        FCaptions[i] = new QLabel(this);
        FBars[i] = new QSlider(i <= cbBrightness ? Qt::Horizontal : Qt::Vertical, this);
        FBars[i]->setObjectName(QString::fromLatin1(names[i]));
        FBars[i]->setRange(i == cbBrightness ? -255 : -100, i == cbBrightness ? 255 : 100);
        FBars[i]->setValue(0);
    }
    FCaptions[cbContrast]->move(8, 8);
    FCaptions[cbContrast]->resize(161, FCaptions[cbContrast]->sizeHint().height());
    FBars[cbContrast]->setGeometry(8, FCaptions[cbContrast]->geometry().bottom() + 1 + 5, 161, 25);
    FCaptions[cbBrightness]->setGeometry(8, FBars[cbContrast]->geometry().bottom() + 1 + 5, 161,
                                         FCaptions[cbContrast]->height());
    FBars[cbBrightness]->setGeometry(8, FCaptions[cbBrightness]->geometry().bottom() + 1 + 5, 161, 25);
    const int captionTop = FBars[cbBrightness]->geometry().bottom() + 1 + 5;
    // Each bar is 45 wide with a gap of 5, so the three start at 15, 65 and 115.
    int left = 15;
    for (int i = cbRed; i <= cbBlue; ++i) {
        FBars[i]->setGeometry(left, captionTop + FCaptions[cbContrast]->height() + 5, 45, 150);
        FCaptions[i]->setGeometry(left, captionTop, 45, FCaptions[cbContrast]->height());
        left = FBars[i]->geometry().right() + 1 + 5;
    }
    FApplyLink = CreateApplyLink(this);
    FApplyLink->move(10, FBars[cbBlue]->geometry().bottom() + 1 + 5);
    FCloseLink = CreateCloseLink(this, true);
    FCloseLink->move(10, FApplyLink->geometry().bottom() + 1 + 5);
    for (QSlider* bar : FBars)
        connect(bar, &QSlider::valueChanged, this, [this] { BarChanged(); });
    FLoading = false;
    WriteCaptions();
    FLuminanceSum = -1;
}

void TColorToolPanelClass::Init() {
    if (!Editor() || Editor()->CurrentImage().isNull())
        return;
    // Taken before SetTempImage, after which CurrentImage is the preview. The preview gets a deep
    // copy, so adjusting it leaves the source alone.
    FSource = Editor()->CurrentImage();
    FSourceRows = ReadRows(FSource);
    SetTempImage(FSource.copy());
    FHasPreview = true;
}

void TColorToolPanelClass::WriteCaptions() {
    static const char* const texts[] = {"Contrast: [%d]", "Brightness : [%d]", "R [%d]", "G [%d]", "B [%d]"};
    for (int i = 0; i < 5; ++i)
        FCaptions[i]->setText(FormatIntegers(L(QString::fromLatin1(texts[i])), {FBars[i]->value()}));
}

void TColorToolPanelClass::BarChanged() {
    if (FLoading)
        return;
    FLastContrast = ColorToolContrast(FBars[cbContrast]->value());
    if (FHasPreview && Editor()) {
        QImage& preview = Editor()->CurrentImage();
        // The adjustment walks both pictures with the source's width and height and writes 24-bit
        // rows, so a preview of another size or format is left alone.
        if (preview.size() == FSource.size() && preview.format() == QImage::Format_BGR888) {
            ColorAdjust(FSourceRows, Zarvik::ScanLines24(preview), FSource.width(), FSource.height(),
                        FLastContrast, FLuminanceSum, FBars[cbBrightness]->value(), FBars[cbRed]->value(),
                        FBars[cbGreen]->value(), FBars[cbBlue]->value());
            Editor()->MakeImage(false);
            Editor()->DrawImage();
        }
    }
    WriteCaptions();
}

// Records the bar positions, not the squared contrast, because the replay squares them again.
QString TColorToolPanelClass::GetProperties() {
    QString result;
    for (int i = 0; i < 5; ++i)
        result += QString::fromLatin1(PropertyNames[i]) + QLatin1Char('=') +
                  QString::number(FBars[i]->value()) + QLatin1Char(';');
    return result;
}

void TColorToolPanelClass::MakeImage() {
    if (!FHasPreview || !Editor())
        return;
    // Cleared first, so a second Apply does nothing.
    FHasPreview = false;
    ApplyImage(Editor()->CurrentImage());
}

void TColorToolPanelClass::ClosePanel() {
    CallOnClosePanel();
}

void TColorToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    TNotifyEvent done = std::move(onDone);
    if (FHasPreview) {
        FReplaying = true;
        // Holds BarChanged back while the five bars are set, so the picture is computed once and
        // not for each bar. The direct call afterwards is also needed when no bar changed its
        // value and no signal came.
        FLoading = true;
        for (int i = 0; i < 5; ++i)
            FBars[i]->setValue(GetIntProperty(action, QString::fromLatin1(PropertyNames[i]), 0));
        FLoading = false;
        BarChanged();
        MakeImage();
    }
    // Last: it may free this panel.
    if (done)
        done(this);
}

void RegisterColorTool() {
    TEditorToolInfo info;
    info.Kind = ekColors;
    info.ToolID = ColorToolID;
    info.Create = [](QWidget* parent) -> TToolsPanelClass* { return new TColorToolPanelClass(parent); };
    info.Replayable = true;
    RegisterEditorTool(info);
}
