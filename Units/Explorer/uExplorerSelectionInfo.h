#pragma once
// The summary of the explorer list's selection: the Info tab's name, type, dimensions and size, its
// square picture (made here or by the thumbnail creator), the EXIF tab, the bottom tool bar and Copy,
// Cut and Delete. Rebuilt 55 ms after the last selection change. GUI thread only.
//
// Drop rule: a picture, EXIF or icon result is shown only when it carries the current request GUID
// (every new summary takes a new one); the creator itself delivers only while the window is a
// registered explorer.

#include "UnitExplorerThumbnailCreatorThread.h"
#include "uGUIDUtils.h"

#include <QImage>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QLabel;
class QTimer;
class TExplorerForm;
class TExplorerPanelTabs;
class TExplorerToolBars;
class TGeoLocation;

class TExplorerSelectionInfo : public QObject, public IExplorerPreviewReceiver {
    Q_OBJECT
public:
    static constexpr int SelectTimerMs = 55;
    static inline const QString DrawErrorPrefix =
        QStringLiteral(":TExplorerForm::DoSelectItem() throw exception: ");

    TExplorerSelectionInfo(TExplorerForm& form, TExplorerToolBars& bars, TExplorerPanelTabs& tabs);
    ~TExplorerSelectionInfo() override;

    QTimer* SelectTimer() const { return FSelectTimer; }
    void SelectTimerTimer();
    void DoSelectItem();
    void ReallignInfo();
    void UpdateEditButtons();

    // The creator's results (IExplorerPreviewReceiver).
    void SetPreviewImage(const QImage& bitmap, const TGUID& requestGUID) override {
        SetInfoPicture(requestGUID, bitmap);
    }
    void ShowPreviewInfo(const TExplorerFileInfo& item, const TExifInfoLines& exifLines,
                         const TGUID& requestGUID, const QImage& histogram) override {
        SetInfoExif(&item, &exifLines, requestGUID, histogram);
    }
    void ShowPreviewIcon(const QImage& icon, const TGUID& requestGUID) override {
        SetInfoIcon(requestGUID, icon);
    }
    void ShowPreviewUnreadable(const TGUID& requestGUID) override;
    void ClearHistogram(const TGUID& requestGUID) override;
    void SetInfoPicture(const TGUID& requestGUID, const QImage& bitmap);
    void SetInfoIcon(const TGUID& requestGUID, const QImage& icon);
    void SetInfoExif(const TExplorerFileInfo* info, const TExifInfoLines* lines, const TGUID& requestGUID,
                     const QImage& histogram);

    // The selected picture's thumbnail is drawn again, with the rating, access and turn its record has now.
    void RedrawPicture();

    void ImPreviewDblClick();
    void ImPreviewContextPopup(const QPoint& global);
    void MiDisplayOnMapClick();

    int SelectionKind() const { return FKind; }
    // The one selected item is an image no picture could be read from (known once its summary tried).
    bool SelectedPictureUnreadable() const { return FUnreadable && FCount == 1; }
    int SelectedCount() const { return FCount; }
    QString SelectionName() const { return FName; }
    QString SelectionTypeText() const { return FTypeText; }
    qint64 SelectionSize() const { return FSize; }
    TGUID InfoRequestGUID() const { return FInfoRequestGUID; }
    TGUID IconRequestGUID() const { return FIconRequestGUID; }
    const TGeoLocation* HeldLocation() const { return FLocation.get(); }
    // The single selected item's file (empty for several) and its date plus time, for the map.
    QString SelectionFileName() const { return FFileName; }
    double SelectionDateTime() const { return FDate + FTime; }
    const QImage& InfoPicture() const { return FPicture; }
    QLabel* NameLabel() const { return FNameLabel; }
    QLabel* TypeLabel() const { return FTypeLabel; }
    QLabel* DimensionsLabel() const { return FDimensionsLabel; }
    QLabel* SizeLabel() const { return FSizeLabel; }

    // What other parts of the window do; unset ones do nothing.
    std::function<void()> FillInfoTab;   // the Info tab's editors read the selection again
    // Before a new selection is shown; false defers the showing (a question about it is open).
    std::function<bool()> SelectionChanging;
    std::function<void()> UpdatePreview; // the right panel's preview follows
    std::function<bool()> MapTabVisible;
    // The map: show the held location, or send the item's name and date; clear the markers; enable
    // "Delete location".
    std::function<void(const TGeoLocation* location, const QString& name, double dateTime)> ShowOnMap;
    std::function<void()> ClearMapMarkers;
    std::function<void(bool enabled)> EnableDeleteLocation;
    std::function<void()> DisplayOnMap; // the item menu's map command
    // Starts the thumbnail creator; tests replace it.
    std::function<void(TPreviewRequest request)> StartCreator;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyKindTexts();
    void SummariseSeveral(const QList<int>& rows);
    bool SummariseOne(int row);
    void SummariseNone();
    void DrawPicture(int row);
    void DrawKindIcon();
    void StartPictureRequest(const QString& name, bool picture, const TGUID& guid);
    QImage BlankPicture() const;
    void CenterOn(QImage& picture, const QImage& icon) const;
    void ShowPicture(const QImage& picture);
    void UpdateExifTab();
    void UpdateMap(bool anyLocation);
    QList<int> SelectedRows() const;

    TExplorerForm& FForm;
    TExplorerToolBars& FBars;
    TExplorerPanelTabs& FTabs;
    bool FUnreadable = false; // the single selected picture could not be read
    QTimer* FSelectTimer = nullptr;
    QLabel* FNameLabel = nullptr;
    QLabel* FTypeLabel = nullptr;
    QLabel* FDimensionsLabel = nullptr;
    QLabel* FSizeLabel = nullptr;
    QImage FPicture;
    int FKind = 0;
    int FCount = 0;
    QString FName;
    QString FTypeText;
    qint64 FSize = -1;
    qint32 FID = 0;
    qint32 FWidth = 0;
    qint32 FHeight = 0;
    qint32 FRating = 0;
    qint32 FAccess = 0;
    bool FEncrypted = false;
    double FDate = 0;
    double FTime = 0;
    QString FFileName; // the single item's, else empty
    std::unique_ptr<TGeoLocation> FLocation;
    TGUID FInfoRequestGUID;
    TGUID FIconRequestGUID;
};
