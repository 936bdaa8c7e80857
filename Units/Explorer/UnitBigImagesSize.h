#pragma once
// The small tool window that picks the edge length of the explorer's thumbnails: a vertical slider
// for any size from 85 to 570 pixels and seven choices (the slider's own size and six presets). It
// opens with the slider's thumb under the cursor, so that a held button goes on into dragging the
// thumb; every change is reported at once through the callback, and the window goes when it loses
// the focus (not in its first 200 ms), on Escape or on "Close". GUI thread only; the mapping and
// placement rules below are pure.

#include "uDBForm.h"

#include <QPoint>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <memory>

// Slider positions 1 (top) to 50 (bottom).
constexpr int ThumbnailSliderMin = 1;
constexpr int ThumbnailSliderMax = 50;
constexpr int ThumbnailSizeMin = 85;
// 580 - 10 p, never below 85.
int ThumbnailSizeOfPosition(int position);
// 58 - s div 10.
int PositionOfThumbnailSize(int size);
// The preset sizes of items 1 to 6.
constexpr std::array<int, 6> ThumbnailPresets{300, 250, 200, 150, 100, 85};
// The item of a size: its preset, else 0.
int ThumbnailItemOfSize(int size);

// Where the window opens: its frame's top-left, and whether the cursor must move to the client
// point CursorClientPoint so that it rests on the thumb again.
struct TThumbnailWindowPlacement {
    QPoint TopLeft;
    bool MoveCursor = false;
    QPoint CursorClientPoint;
};
// cursor: the cursor position; sliderHeight: the slider's height; screenTop: the top of the screen;
// frameHeight, captionHeight: of the window's frame.
TThumbnailWindowPlacement ThumbnailWindowPlacement(const QPoint& cursor, int sliderHeight, int position,
                                                   int screenTop, int frameHeight, int captionHeight);

class TBigImagesSizeForm : public TDBForm {
    Q_OBJECT
public:
    // (sender, width, height) after each change of the size.
    using TChangeCallback = std::function<void(QObject* sender, int width, int height)>;

    // Object names the tests share.
    static inline const QString SliderName = QStringLiteral("TrbImageSize");
    static inline const QString GroupName = QStringLiteral("RgPictureSize");
    static inline const QString CloseLinkName = QStringLiteral("LnkClose");
    static inline const QString TimerActivateName = QStringLiteral("TimerActivate");
    static constexpr int ItemCount = 7;

    TBigImagesSizeForm();
    ~TBigImagesSizeForm() override;
    QString GetFormID() const override { return QStringLiteral("ThumbnailsSize"); }

    // Places the window at the cursor with the thumb under it and shows it.
    void Execute(QWidget* owner, int currentSize, TChangeCallback callback);

    int CurrentSize() const { return FSize; }
    int SelectedItem() const;
    QString ItemText(int item) const;
    int SliderPosition() const;
    bool IsReleased() const { return FReleased; }

protected:
    void FormCreate() override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TWidgets;
    void LoadLanguage();
    void TrbImageSizeChange();
    void RgPictureSizeClick(int item);
    void FormDeactivate();
    void Release();
    void SetItem0Text(int size);
    void FitGroupToTexts();
    void SelectItem(int item);

    std::unique_ptr<TWidgets> W;
    int FSize = 0;
    TChangeCallback FCallback;
    QPointer<QWidget> FOwner;
    bool FChangeInProgress = false;
    bool FActivated = false;
    bool FReleased = false;
    bool FDraggingThumb = false;
};
