#pragma once
// The colour tool: contrast, brightness and per-channel gains, shown live on a preview of the whole
// picture that stands in for it while the tool is open, applied on Apply. Its steps are replayed.
// GUI thread only.

#include "ToolsUnit.h"

#include "Zarvik.Graphics.Types.h"

#include <QImage>

#include <array>
#include <cstdint>

class QLabel;
class QSlider;
namespace Zarvik {
class TWebLink;
}

inline const QString ColorToolID = QStringLiteral("{E20DDD6C-0E5F-4A69-A689-978763DE8A0A}");

// The contrast handed to ColorAdjust for a bar position: the sign of p times p² / 100.
double ColorToolContrast(int position);

class TColorToolPanelClass : public TToolsPanelClass {
    Q_OBJECT
public:
    enum TBar { cbContrast, cbBrightness, cbRed, cbGreen, cbBlue };

    explicit TColorToolPanelClass(QWidget* owner);

    QString GetName() const override { return QStringLiteral("ColorTool"); }
    QString GetID() const override { return ColorToolID; }
    // The preview (a copy of the picture) shown in its place.
    void Init() override;
    QString GetProperties() override;
    void SetProperties(const QString&) override {}
    void ExecuteProperties(const QString& action, TNotifyEvent onDone) override;
    void ClosePanel() override;
    // Apply: the preview becomes the picture.
    void MakeImage() override;

    QSlider* Bar(TBar bar) const { return FBars[bar]; }
    QLabel* Caption(TBar bar) const { return FCaptions[bar]; }
    Zarvik::TWebLink* ApplyLink() const { return FApplyLink; }
    Zarvik::TWebLink* CloseLink() const { return FCloseLink; }
    // The contrast value of the last adjustment (tests).
    double LastContrast() const { return FLastContrast; }

private:
    void BarChanged();
    void WriteCaptions();

    std::array<QSlider*, 5> FBars{};
    std::array<QLabel*, 5> FCaptions{};
    Zarvik::TWebLink* FApplyLink = nullptr;
    Zarvik::TWebLink* FCloseLink = nullptr;
    // The picture the preview stands in for, and its rows (read only).
    QImage FSource;
    Zarvik::PARGBArray FSourceRows;
    bool FHasPreview = false;
    // Measured on the first adjustment, kept for the others.
    int64_t FLuminanceSum = -1;
    bool FLoading = true;
    bool FReplaying = false;
    double FLastContrast = 0;
};

void RegisterColorTool();
