#pragma once
// A hyperlink-like label with an optional icon. It renders itself into a buffer of its own size,
// underlines and recolours itself under the mouse and fires OnClick on the button press (not on
// release). Until its first paint it only stores what it is given; the first paint measures and
// renders it once. At most TWebLinkManager::MaxLiveLinks links keep their buffers and drawn
// images; others rebuild theirs when next used. GUI thread only.

#include "Zarvik.Controls.Base.h"
#include "Zarvik.Graphics.LayeredBitmap.h"

#include <QFont>
#include <QImage>

#include <vector>

class TSIImageList;

namespace Zarvik {

class TPathImage;

class TWebLink : public TBaseWinControl {
    Q_OBJECT
public:
    explicit TWebLink(QWidget* parent = nullptr);
    ~TWebLink() override;

    QString Text() const { return FText; }
    void SetText(const QString& value);
    // The text colour when not hovered (the font's colour).
    TColor FontColor() const { return FFontColor; }
    void SetFontColor(TColor value);

    TSIImageList* ImageList() const { return FImageList; }
    void SetImageList(TSIImageList* value);
    int ImageIndex() const { return FImageIndex; } // −1: no glyph
    void SetImageIndex(int value);
    int IconWidth() const { return FIconWidth; }
    void SetIconWidth(int value);
    int IconHeight() const { return FIconHeight; }
    void SetIconHeight(int value);
    bool UseEnterColor() const { return FUseEnterColor; }
    void SetUseEnterColor(bool value) { FUseEnterColor = value; }
    TColor EnterColor() const { return FEnterColor; }
    void SetEnterColor(TColor value) { FEnterColor = value; }
    bool EnterBould() const { return FEnterBould; }
    void SetEnterBould(bool value) { FEnterBould = value; }
    int TopIconIncrement() const { return FTopIconIncrement; }
    void SetTopIconIncrement(int value) { FTopIconIncrement = value; }
    const TGetBackGroundProc& GetBackGround() const { return FGetBackGround; }
    void SetGetBackGround(TGetBackGroundProc value) { FGetBackGround = std::move(value); }
    QImage Icon();
    void SetIcon(const QImage& value);
    bool UseSpecIconSize() const { return FUseSpecIconSize; }
    void SetUseSpecIconSize(bool value) { FUseSpecIconSize = value; }
    bool HightliteImage() const { return FHightliteImage; }
    void SetHightliteImage(bool value);
    bool StretchImage() const { return FStretchImage; }
    void SetStretchImage(bool value);
    bool CanClick() const { return FCanClick; }
    void SetCanClick(bool value) { FCanClick = value; }
    bool UseEndEllipsis() const { return FUseEndEllipsis; }
    void SetUseEndEllipsis(bool value) { FUseEndEllipsis = value; }

    // The program icon `name` at IconWidth; a missing one leaves the link as it is.
    void LoadFromResource(const QString& name);
    // A null icon changes nothing.
    void LoadFromHIcon(const QImage& icon);
    void LoadIcon(const QImage& icon, int width, int height);
    // The drawn image becomes the picture (24- or 32-bit); no redraw.
    void LoadBitmap(const QImage& bitmap);
    // A place's picture: an icon at its own size, else a drawn image; none changes nothing.
    void LoadFromPathImage(const TPathImage* image);

    // Measures and renders; before the first paint only a forced call measures.
    void RefreshBuffer(bool force);
    void ForceRefresh() { RefreshBuffer(true); }
    void ForceRedraw();
    // Back to the unhovered font look.
    void ApplyFontStyle();
    // Drawing waits for the next paint again.
    void DeferRefresh() { FFirstPaintDone = false; }
    void RequestRefresh();
    void ReloadImage();
    // Nothing to pack: the icon holds no system handle.
    void PackIcon() {}
    void FreeResources();
    void EnsureResources();
    void UpdateSize();

    // For tests and owners: what was rendered, how often, and whether resources are released.
    const QImage& Buffer() const { return FBuffer; }
    int RenderCount() const { return FRenderCount; }
    bool ResourcesReleased() const { return FResourcesReleased; }
    bool Hovered() const { return FHovered; }

signals:
    void OnClick(QObject* sender);
    void OnMouseEnter(QObject* sender);
    void OnMouseLeave(QObject* sender);
    void OnMouseDown(QObject* sender);
    void OnMouseUp(QObject* sender);

protected:
    bool PaintToDC(QPainter& painter) override;
    void ColorChanged() override;
    void StyleChanged() override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Stores a changed value and re-renders.
    template <typename T> void SetAndRefresh(T& field, T value);
    void FontChanged();
    void RenderContent();
    void RebuildImage();

    QString FText;
    TColor FFontColor = 0; // black
    TSIImageList* FImageList = nullptr;
    int FImageIndex = 0;
    int FIconWidth = 16;
    int FIconHeight = 16;
    bool FUseEnterColor = false;
    TColor FEnterColor = 0;
    bool FEnterBould = false;
    int FTopIconIncrement = 0;
    TGetBackGroundProc FGetBackGround;
    bool FUseSpecIconSize = true;
    bool FHightliteImage = false;
    bool FStretchImage = true;
    bool FCanClick = true;
    bool FUseEndEllipsis = false;

    QImage FBuffer;
    QFont FBufferFont;
    TColor FBufferFontColor = 0;
    QImage FIcon;
    TLayeredBitmap FImage;
    // How the drawn image was made, so that a released one can be made again.
    enum class TImageSource { None, Icon, Bitmap } FImageSource = TImageSource::None;
    QSize FImageIconSize;
    QImage FImageBitmap;
    bool FReloadImage = false;
    bool FHovered = false;
    QFont FStoredFont; // name, size and style
    TColor FStoredFontColor = 0;
    bool FResourcesReleased = false;
    bool FFirstPaintDone = false;
    bool FRefreshing = false;
    bool FRenderDue = false; // the buffer lost its pixels while released
    int FRenderCount = 0;
    QSize FRenderedSize;
};

// Keeps at most MaxLiveLinks links live, least recently used first.
class TWebLinkManager {
public:
    static constexpr int MaxLiveLinks = 200;
    static constexpr int ReleasedAtOnce = 20;

    // The link becomes the most recent; past MaxLiveLinks the ReleasedAtOnce oldest are released.
    void TouchLink(TWebLink* link);
    void RemoveLink(TWebLink* link);
    int Count() const { return int(FLinks.size()); }
    bool Contains(const TWebLink* link) const;

private:
    std::vector<TWebLink*> FLinks;
};

TWebLinkManager& WebLinkManager();

} // namespace Zarvik
