#include "ColorToolUnit.h"

#include "Effects.h"
#include "ImageHistoryUnit.h"
#include "Zarvik.Controls.WebLink.h"
#include "uEditorTools.h"
#include "uEditorTypes.h"
#include "uFormatEx.h"
#include "uTranslate.h"

#include <QLabel>
#include <QSlider>

#include <cmath>

namespace {

QString Action(const QString& id, const QString& properties) {
    return QStringLiteral("{") + id + QStringLiteral("}[") + properties + QStringLiteral("]");
}

// Rows of a picture that is only read: no detach from the editor's copy.
Zarvik::PARGBArray ReadRows(const QImage& image) {
    Zarvik::PARGBArray rows(image.height());
    for (int y = 0; y < image.height(); ++y)
        rows[y] = reinterpret_cast<Zarvik::PARGB>(const_cast<uchar*>(image.constScanLine(y)));
    return rows;
}

// Until the tool base's property readers land.
int GetIntProperty(const QString& action, const QString& name, int defaultValue) {
    const int p = action.indexOf(QLatin1Char('['));
    const int q = action.indexOf(QStringLiteral(";]"), p);
    if (p < 0 || q < 0)
        return defaultValue;
    const QString part = action.mid(p, q - p + 1);
    const int k = part.indexOf(name + QLatin1Char('='));
    if (k < 0)
        return defaultValue;
    const int start = k + name.size() + 1;
    bool ok = false;
    const int value = part.mid(start, part.indexOf(QLatin1Char(';'), start) - start).toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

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
    int left = 15;
    for (int i = cbRed; i <= cbBlue; ++i) {
        FBars[i]->setGeometry(left, captionTop + FCaptions[cbContrast]->height() + 5, 45, 150);
        FCaptions[i]->setGeometry(left, captionTop, 45, FCaptions[cbContrast]->height());
        left = FBars[i]->geometry().right() + 1 + 5;
    }
    auto link = [this](const QString& name, const QString& text, const QString& icon, int top) {
        auto* result = new Zarvik::TWebLink(this);
        result->setObjectName(name);
        result->SetText(text);
        result->LoadFromResource(icon);
        result->ForceRefresh();
        result->move(10, top);
        return result;
    };
    FApplyLink = link(QStringLiteral("ApplyLink"), L(QStringLiteral("Apply")), QStringLiteral("DOIT"),
                      FBars[cbBlue]->geometry().bottom() + 1 + 5);
    FCloseLink = link(QStringLiteral("CloseToolLink"), L(QStringLiteral("Close tool")),
                      QStringLiteral("CANCELACTION"), FApplyLink->geometry().bottom() + 1 + 5);
    connect(FApplyLink, &Zarvik::TWebLink::OnClick, this, [this] { MakeImage(); });
    connect(FCloseLink, &Zarvik::TWebLink::OnClick, this, [this] { CloseTool(); });
    for (QSlider* bar : FBars)
        connect(bar, &QSlider::valueChanged, this, [this] { BarChanged(); });
    FLoading = false;
    WriteCaptions();
    FLuminanceSum = -1;
}

QString TColorToolPanelClass::L(const QString& text) const {
    return TranslateText(text, GetName());
}

void TColorToolPanelClass::Init() {
    if (!Editor() || Editor()->CurrentImage().isNull())
        return;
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

QString TColorToolPanelClass::GetProperties() {
    static const char* const names[] = {"Contrast", "Brightness", "RValue", "GValue", "BValue"};
    QString result;
    for (int i = 0; i < 5; ++i)
        result += QString::fromLatin1(names[i]) + QLatin1Char('=') + QString::number(FBars[i]->value()) +
                  QLatin1Char(';');
    return result;
}

void TColorToolPanelClass::MakeImage() {
    if (!FHasPreview || !Editor())
        return;
    const QImage preview = Editor()->CurrentImage();
    if (ImageHistory())
        ImageHistory()->Add(preview, Action(GetID(), GetProperties()));
    FHasPreview = false;
    SetImagePointer(preview);
    ClosePanel();
}

void TColorToolPanelClass::CloseTool() {
    FHasPreview = false;
    CancelTempImage(true);
    ClosePanel();
}

void TColorToolPanelClass::ClosePanel() {
    CallOnClosePanel();
}

void TColorToolPanelClass::ExecuteProperties(const QString& action, TNotifyEvent onDone) {
    TNotifyEvent done = std::move(onDone);
    if (FHasPreview) {
        static const char* const names[] = {"Contrast", "Brightness", "RValue", "GValue", "BValue"};
        FReplaying = true;
        FLoading = true;
        for (int i = 0; i < 5; ++i)
            FBars[i]->setValue(GetIntProperty(action, QString::fromLatin1(names[i]), 0));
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
