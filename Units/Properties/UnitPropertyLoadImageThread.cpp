/*
 * Loads one file on a worker thread and hands the window its results in steps: first the size,
 * then the password if the file was encrypted, and last the finished preview. Every step passes
 * through SynchronizeStep, which tests the request again in the GUI thread. The size and password
 * steps also decide whether the thread goes on to make the bitmap. A load that fails takes a path
 * of its own and leaves the window with a message.
 */
#include "UnitPropertyLoadImageThread.h"

#include "PropertyForm.h"
#include "uBitmapUtils.h"
#include "uImageLoading.h"
#include "uPropertyManager.h"
#include "uThemesUtils.h"

bool IsCurrentPropertyRequest(const QPointer<TPropertiesForm>& owner, const TGUID& stateGUID) {
    return owner && PropertyManager().IsPropertyForm(owner.data()) && owner->StateGUID() == stateGUID;
}

TPropertyLoadImageThread::TPropertyLoadImageThread(const TPropertyLoadImageThreadOptions& options)
    : TDBThread(options.Owner.data()), FOptions(options) {}

// The request is tested inside the synchronized lambda, so the window cannot be reloaded between
// the test and the step. The result is the one SynchronizeEx gives, not that of the test.
bool TPropertyLoadImageThread::SynchronizeStep(const std::function<void(TPropertiesForm&)>& step) {
    const QPointer<TPropertiesForm> owner = FOptions.Owner;
    const TGUID state = FOptions.StateGUID;
    return SynchronizeEx([&] {
        if (IsCurrentPropertyRequest(owner, state))
            step(*owner);
    });
}

void TPropertyLoadImageThread::Execute() {
    std::unique_ptr<TMediaItem> item = TMediaItem::CreateFromFile(FOptions.FileName);
    std::shared_ptr<ILoadImageInfo> info;
    const TImageLoadFlags flags = ilfGraphic | ilfICCProfile | ilfEXIF | ilfPassword | ilfAskUserPassword;
    bool loaded = false;
    try {
        loaded = LoadImageFromPath(*item, -1, QString(), flags, info, PreviewSize, PreviewSize, this);
    } catch (...) {
        // A throwing loader counts as a failed load, so the window still gets its message below.
        loaded = false;
    }
    if (!loaded || !info) {
        // Tell the window, or it would show "Loading..." for a load that has ended.
        SynchronizeStep([](TPropertiesForm& window) { window.ShowPreviewFailed(); });
        return;
    }
    const int width = info->GetGraphicWidth();
    const int height = info->GetGraphicHeight();
    if (!SynchronizeStep([&](TPropertiesForm& window) { window.ShowSize(width, height); }))
        return;
    const bool encrypted = info->GetIsImageEncrypted();
    if (encrypted) {
        const QString password = info->GetPassword();
        if (!SynchronizeStep([&](TPropertiesForm& window) { window.ShowPassword(password); }))
            return;
    }
    const TColor background = Theme().GetWindowColor();
    QImage display = info->GenerateBitmap(*item, PreviewSize, PreviewSize, TPixelFormat::pf32bit, background,
                                          GenerateBitmapFreeGraphic | GenerateBitmapShadow |
                                              GenerateBitmapRotate | GenerateBitmapColorManage);
    if (display.isNull())
        return;
    constexpr int box = TPropertiesForm::PictureSize;
    QImage preview(box, box, QImage::Format_BGR888);
    FillBitmapColor(preview, background);
    // Centres the bitmap: in a box of 104, a display 100 wide starts at 52 - 50 = 2.
    const int x = box / 2 - display.width() / 2;
    const int y = box / 2 - display.height() / 2;
    if (display.format() == QImage::Format_ARGB32)
        DrawImage32To24(preview, display, x, y);
    else
        DrawImage24To24(preview, display, x, y);
    SynchronizeStep([&](TPropertiesForm& window) { window.SetPreview(preview, encrypted); });
}
