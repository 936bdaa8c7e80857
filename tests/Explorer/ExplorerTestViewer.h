/*
 * Lets tests follow what the explorer does with its preview without decoding or drawing an image.
 * InstallTestViewers registers a factory, the explorer obtains its viewer through it, and the test
 * reads the public fields through the pointer it passed in. The viewer holds either an item or a
 * text, as LoadFiles and SetText each clear what the other set.
 */
#pragma once
// A preview viewer for the explorer's tests: it keeps the item it is given, or the text it is told
// to show, and counts what it is asked to do.

#include "uIImageViewer.h"
#include "uMediaItem.h"

#include <QList>
#include <QSize>

#include <memory>

// A preview that keeps what it is given.
class TTestViewer : public IImageViewer {
public:
    QObject* GetObject() override { return nullptr; }
    void UpdateFaces(const QString&, const TFaceDetectionResult*) override {}
    void AttachTo(TDBForm*, QWidget* parent, int, int) override { Parent = parent; }
    void LoadFiles(std::unique_ptr<TMediaItemCollection> items) override {
        Text.clear();
        // The collection is destroyed when the call ends, so the item is copied. A negative
        // current index is raised to 0 and picks the first item; an empty collection leaves no
        // item, yet still counts as a load.
        Item = items->Count() ? items->Items(std::max(0, items->CurrentIndex())).Copy() : nullptr;
        ++Loads;
    }
    void LoadPreviousFile() override { ++Previous; }
    void LoadNextFile() override { ++Next; }
    // The size is kept so that GetWidth and GetHeight report what the explorer last asked for.
    void ResizeTo(int width, int height) override { Size = QSize(width, height); }
    void SetStaticImage(QImage, int, int, int, double, std::shared_ptr<IExifInfo>) override {}
    void SetAnimatedImage(std::unique_ptr<TGraphic>, int, int, int, double,
                          std::shared_ptr<IExifInfo>) override {}
    void FailedToLoadImage(const QString&) override {}
    void ZoomOut() override {}
    void ZoomIn() override {}
    void RotateCW() override {}
    void RotateCCW() override {}
    void SetFaceDetectionControls(QWidget*, QWidget*, QWidget*) override {}
    void FinishDetectingFaces() override {}
    void HighlightPerson(int) override {}
    void ResetPersonHighlight() override {}
    void StartPersonSelection() override { ++PersonSelections; }
    void StopPersonSelection() override {}
    void UpdateFaceDetectionControls() override {}
    void UpdateAvatar(int personID) override { Avatars << personID; }
    int GetWidth() const override { return Size.width(); }
    int GetHeight() const override { return Size.height(); }
    int GetTop() const override { return 2; }
    int GetLeft() const override { return 2; }
    TGUID GetActiveRequestID() const override { return {}; }
    // The result is a reference, so a member stands ready for when there is no item. A reference
    // to a loaded item ends with the next LoadFiles or SetText.
    const TMediaItem& GetItem() const override { return Item ? *Item : Empty; }
    QImage GetDisplayBitmap() const override { return {}; }
    QString GetFileName() const override { return Item ? Item->FileName : QString(); }
    bool GetIsAnimatedImage() const override { return false; }
    QString GetText() const override { return Text; }
    void SetText(const QString& text) override {
        Text = text;
        Item.reset();
    }
    bool GetShowInfo() const override { return false; }
    void SetShowInfo(bool) override {}
    // The handler is stored and not called from this class; a test that wants to report a changed
    // image calls OnChanged itself.
    void SetOnImageChanged(TImageChangedEvent event) override { OnChanged = std::move(event); }
    TImageChangedEvent GetOnImageChanged() const override { return OnChanged; }
    void SetOnNextImage(TImageViewerNotify) override {}
    TImageViewerNotify GetOnNextImage() const override { return {}; }
    void SetOnPreviousImage(TImageViewerNotify) override {}
    TImageViewerNotify GetOnPreviousImage() const override { return {}; }
    void SetOnImageDblClick(TImageViewerNotify) override {}
    TImageViewerNotify GetOnImageDblClick() const override { return {}; }
    void SetOnPersonsFound(TPersonsFoundEvent) override {}
    TPersonsFoundEvent GetOnPersonsFound() const override { return {}; }
    void SetOnStopPersonSelection(TImageViewerNotify) override {}
    TImageViewerNotify GetOnStopPersonSelection() const override { return {}; }
    void SetOnUpdateButtonsState(TUpdateButtonsStateEvent) override {}
    TUpdateButtonsStateEvent GetOnUpdateButtonsState() const override { return {}; }

    QWidget* Parent = nullptr;
    std::unique_ptr<TMediaItem> Item;
    TMediaItem Empty;
    QString Text;
    QSize Size;
    // The counters start at zero with each viewer and are not reset by it, so a test that looks at
    // one step compares with the value before it.
    int Loads = 0;
    int Previous = 0;
    int Next = 0;
    int PersonSelections = 0;
    QList<int> Avatars;
    TImageChangedEvent OnChanged;
};

// Makes every new preview a test viewer while it lives, and tells the last one made.
inline void InstallTestViewers(TTestViewer*& lastMade) {
    // The variable is captured by reference, so it must live for as long as this factory can still
    // be called.
    SetImageViewerFactory([&lastMade] {
        auto viewer = std::make_shared<TTestViewer>();
        // A plain pointer that does not keep the viewer alive: ownership goes to the caller of the
        // factory, and the pointer must not be used once that owner lets go. A later preview
        // overwrites it.
        lastMade = viewer.get();
        return viewer;
    });
}
