/*
 * Draws a line of text with an optional icon into an off-screen buffer, which painting then copies
 * out. Setters and events change fields and call RefreshBuffer, which measures, resizes and
 * renders; before the first paint its unforced calls do nothing. The buffer and image of links not
 * used lately can be dropped: the manager keeps links in order of use and releases the oldest past
 * a limit. EnsureResources rebuilds them from the kept icon or bitmap and marks the link as used,
 * so it has to run before either is touched.
 */
#include "Zarvik.Controls.WebLink.h"

#include "Zarvik.Controls.StyleServices.h"
#include "Zarvik.PathProviders.h"
#include "uIconUtils.h"
#include "uImageListUtils.h"
#include "uPixelFormat.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <map>
#include <utility>

namespace Zarvik {

namespace {

// Between the icon box and the text.
constexpr int TextGap = 5;

// The stored font's style, with underline and bold added where asked.
void TakeStyle(QFont& font, const QFont& stored, bool underline, bool bold) {
    // Each flag is computed from the stored font, not from the current one, so repeated hovering
    // adds nothing up. Family and size stay as FontChanged set them.
    font.setBold(stored.bold() || bold);
    font.setItalic(stored.italic());
    font.setUnderline(stored.underline() || underline);
    font.setStrikeOut(stored.strikeOut());
}

} // namespace

template <typename T> void TWebLink::SetAndRefresh(T& field, T value) {
    if (field == value)
        return;
    field = value;
    RefreshBuffer(false);
}

TWebLink::TWebLink(QWidget* parent) : TBaseWinControl(parent) {
    SetParentBackground(true);
    setCursor(Qt::PointingHandCursor);
    FImage.SetIsLayered(true);
    FontChanged(); // also makes the link the most recent one of the manager
}

TWebLink::~TWebLink() {
    // The manager holds plain pointers and would otherwise call FreeResources on a destroyed link.
    WebLinkManager().RemoveLink(this);
}

void TWebLink::SetText(const QString& value) {
    if (FText == value)
        return;
    FText = value;
    RefreshBuffer(false);
}

void TWebLink::SetFontColor(TColor value) {
    FFontColor = value;
    FontChanged();
}

void TWebLink::SetImageList(TSIImageList* value) {
    SetAndRefresh(FImageList, value);
}

void TWebLink::SetImageIndex(int value) {
    SetAndRefresh(FImageIndex, value);
}

void TWebLink::SetIconWidth(int value) {
    SetAndRefresh(FIconWidth, value);
}

void TWebLink::SetIconHeight(int value) {
    SetAndRefresh(FIconHeight, value);
}

void TWebLink::SetHightliteImage(bool value) {
    SetAndRefresh(FHightliteImage, value);
}

void TWebLink::SetStretchImage(bool value) {
    FStretchImage = value;
    RefreshBuffer(false);
}

QImage TWebLink::Icon() {
    EnsureResources();
    return FIcon;
}

void TWebLink::SetIcon(const QImage& value) {
    FIcon = value;
    // The image is rebuilt before the refresh the change asks for, so the refresh shows the new one.
    ReloadImage();
    RequestRefresh();
}

void TWebLink::LoadFromResource(const QString& name) {
    // Decoded once per name and size: windows made over and over (editor panels, import cards by the
    // hundred) show the same few drawings. Widgets live on the GUI thread only.
    static std::map<std::pair<QString, int>, QImage> icons;
    // A failed load is remembered too: its null image stays in the map, so the name is not tried
    // again at that width and the link keeps its present image.
    const auto [found, added] = icons.try_emplace({name, FIconWidth});
    if (added)
        found->second = LoadIconFromResourceEx(name, FIconWidth, 32);
    if (!found->second.isNull())
        LoadFromHIcon(found->second);
}

void TWebLink::LoadFromHIcon(const QImage& icon) {
    if (!icon.isNull())
        LoadIcon(icon, FIconWidth, FIconHeight);
}

void TWebLink::LoadIcon(const QImage& icon, int width, int height) {
    EnsureResources();
    FIcon = icon;
    // The icon's change before the first paint asks for the image to be rebuilt then; after it, the
    // refresh below renders the new image.
    if (!FFirstPaintDone)
        FReloadImage = true;
    FImageSource = TImageSource::Icon;
    // The source, size and bitmap are set before RebuildImage because it reads them, now and again
    // after a release. Clearing the bitmap frees a picture that is no longer the source.
    FImageIconSize = QSize(width, height);
    FImageBitmap = QImage();
    RebuildImage();
    PackIcon();
    RefreshBuffer(false);
}

void TWebLink::LoadBitmap(const QImage& bitmap) {
    EnsureResources();
    FImageSource = TImageSource::Bitmap;
    FImageBitmap = bitmap;
    RebuildImage();
}

void TWebLink::LoadFromPathImage(const TPathImage* image) {
    if (image == nullptr || image->GetGraphic().isNull())
        return;
    const QImage& picture = image->GetGraphic();
    // An icon is loaded at its own size here, not at FIconWidth by FIconHeight.
    if (image->IsIcon())
        LoadIcon(picture, picture.width(), picture.height());
    else
        LoadBitmap(picture);
}

void TWebLink::ReloadImage() {
    EnsureResources();
    FImageSource = TImageSource::Icon;
    FImageIconSize = FUseSpecIconSize ? QSize(FIconWidth, FIconHeight) : QSize(0, 0);
    FImageBitmap = QImage();
    RebuildImage();
    PackIcon();
}

void TWebLink::RebuildImage() {
    switch (FImageSource) {
    case TImageSource::None:
        break;
    case TImageSource::Icon:
        FImage.LoadFromHIcon(FIcon, FImageIconSize.width(), FImageIconSize.height(), 0);
        break;
    case TImageSource::Bitmap:
        FImage.LoadFromBitmap(FImageBitmap);
        break;
    }
}

void TWebLink::RequestRefresh() {
    // Before the first paint only the flag is set; the forced refresh of that paint then reloads
    // the image once, however many requests came before.
    if (!FFirstPaintDone)
        FReloadImage = true;
    else
        RefreshBuffer(true);
}

void TWebLink::ForceRedraw() {
    RefreshBuffer(true);
    update();
}

void TWebLink::ApplyFontStyle() {
    EnsureResources();
    if (FUseEnterColor)
        FBufferFontColor = FEnterColor;
    TakeStyle(FBufferFont, FStoredFont, false, false);
    RefreshBuffer(false);
}

void TWebLink::FreeResources() {
    FBuffer = QImage();
    // Only what can be made again is dropped. FIcon, FImageBitmap, FImageSource and FImageIconSize
    // stay, as RebuildImage needs them.
    FImage.SetImage(QImage());
    FResourcesReleased = true;
}

void TWebLink::EnsureResources() {
    // The rebuild happens once per release; other calls only mark the link as used. FRenderDue
    // outlives this method, so a caller that needs just the icon leaves the rendering to the next
    // paint.
    if (FResourcesReleased) {
        FResourcesReleased = false;
        SetBitmapSize(FBuffer, width(), height());
        RebuildImage();
        FBufferFont = FStoredFont;
        FBufferFontColor = UseStyleColors() ? StyleServices().GetStyleFontColor(TStyleFont::sfPanelTextNormal)
                                            : FStoredFontColor;
        // The buffer's pixels went with it: the next paint renders them again.
        FRenderDue = true;
    }
    WebLinkManager().TouchLink(this);
}

void TWebLink::UpdateSize() {
    // Setters such as SetText arrive without having restored a released link, so its font, image
    // and buffer come back here, before measuring and rendering.
    EnsureResources();
    const QFontMetrics metrics(FBufferFont);
    int newWidth = width();
    // A 16 wide icon box and 80 of text give 16 + 5 + 80 = 101; without an icon box the gap goes
    // too, leaving 80. With the ellipsis the width stays as set from outside and the text is cut
    // instead.
    if (!FUseEndEllipsis)
        newWidth = FIconWidth + (FIconWidth > 0 ? TextGap : 0) + metrics.horizontalAdvance(FText);
    const int newHeight = std::max(FIconHeight, metrics.height());
    const bool wasRefreshing = FRefreshing;
    // resize can call resizeEvent at once, and the flag keeps that from starting a second refresh.
    // The old value is put back because RefreshBuffer calls this with the flag already set.
    FRefreshing = true;
    resize(newWidth, newHeight);
    FRefreshing = wasRefreshing;
    // The buffer follows the size the widget really got, which size limits may have made different
    // from the one asked for.
    SetBitmapSize(FBuffer, width(), height());
}

void TWebLink::RefreshBuffer(bool force) {
    // Unforced requests before the first paint can be dropped because paintEvent forces a full
    // refresh. Calls made during a refresh are dropped as well, which stops recursion.
    if (FRefreshing || (!FFirstPaintDone && !force))
        return;
    FRefreshing = true;
    if (FReloadImage) {
        FReloadImage = false;
        ReloadImage();
    }
    // Measuring comes before rendering, since RenderContent centres by height() and draws into the
    // buffer sized here.
    UpdateSize();
    if (FFirstPaintDone)
        RenderContent();
    FRefreshing = false;
}

void TWebLink::RenderContent() {
    ++FRenderCount;
    // Both marks are set before the check for a null buffer, so a link without area also counts as
    // rendered and does not ask again until its size changes.
    FRenderDue = false;
    FRenderedSize = size();
    if (FBuffer.isNull())
        return;
    if (FGetBackGround)
        FGetBackGround(this, x(), y(), width(), height(), FBuffer);
    else
        DoPaintBackground(FBuffer);

    const bool styled = UseStyleColors();
    // Hovering sets font and colour here, while the other branch resets only the colour; the plain
    // font is put back by leaveEvent.
    if (FHovered) {
        TakeStyle(FBufferFont, FStoredFont, true, FEnterBould);
        if (styled)
            FBufferFontColor = StyleServices().GetStyleFontColor(TStyleFont::sfCheckBoxTextHot);
        else if (FUseEnterColor)
            FBufferFontColor = FEnterColor;
    } else {
        FBufferFontColor =
            styled ? StyleServices().GetStyleFontColor(TStyleFont::sfCheckBoxTextNormal) : FStoredFontColor;
    }
    // A link without an icon shows that it does nothing now by its text alone.
    if (!isEnabled())
        FBufferFontColor = StyleServices().GetStyleFontColor(TStyleFont::sfEditBoxTextDisabled);
    const QFontMetrics metrics(FBufferFont);
    // Top of the text line, centred with integer halves: height 20 and a line of 15 give 10 - 7 =
    // 3.
    const int textTop = height() / 2 - metrics.height() / 2;

    if (FImageList && FImageIndex != -1) {
        QPainter painter(&FBuffer);
        FImageList->Draw(FImageIndex, painter, 0, 0, true);
        painter.setFont(FBufferFont);
        painter.setPen(ToQColor(FBufferFontColor));
        // Drawing at a point takes the baseline, hence the added ascent; the other branch draws
        // into a rectangle and passes the top.
        painter.drawText(QPoint(FImageList->Width() + TextGap, textTop + metrics.ascent()), FText);
    } else {
        // A 16 high image in a link 20 high starts at 10 - 8 = 2, plus the increment. The
        // unstretched enabled image is centred in the icon box instead, not in the link's height.
        const int imageTop = height() / 2 - FImage.Height() / 2 + FTopIconIncrement;
        if (isEnabled()) {
            if (FStretchImage)
                FImage.DoStretchDraw(0, imageTop, FIconWidth, FIconHeight, FBuffer);
            else
                FImage.DoDraw(FIconWidth / 2 - FImage.Width() / 2,
                              FIconHeight / 2 - FImage.Height() / 2 + FTopIconIncrement, FBuffer,
                              FHovered && FHightliteImage);
        } else if (FImage.Width() == FIconWidth && FImage.Height() == FIconHeight) {
            FImage.DoDrawGrayscale(0, imageTop, FBuffer);
        } else {
            FImage.DoStretchDrawGrayscale(0, imageTop, FIconWidth, FIconHeight, FBuffer);
        }
        // Uses the same gap as UpdateSize, so the measured text fits exactly. With the ellipsis, a
        // link 100 wide with a 16 wide icon box leaves 79 for the text; a link narrower than its
        // box would give a negative width, which is raised to 0.
        const int left = FIconWidth == 0 ? 0 : FIconWidth + TextGap;
        const QRect rect(left, textTop, width() - left, height() - textTop);
        const QString text =
            FUseEndEllipsis ? metrics.elidedText(FText, Qt::ElideRight, std::max(rect.width(), 0)) : FText;
        QPainter painter(&FBuffer);
        painter.setFont(FBufferFont);
        painter.setPen(ToQColor(FBufferFontColor));
        // The rectangle's top already centres the line.
        const int align = Qt::TextDontClip | Qt::TextSingleLine | Qt::AlignTop |
                          (FGetBackGround ? Qt::AlignHCenter : Qt::AlignLeft);
        painter.drawText(rect, align, text);
    }
    update();
}

bool TWebLink::PaintToDC(QPainter& painter) {
    // The second condition covers a link that another call, such as Icon(), has already restored:
    // its buffer exists again but has no content yet.
    if (FResourcesReleased || FRenderDue) {
        EnsureResources();
        RefreshBuffer(true);
    }
    painter.drawImage(0, 0, FBuffer, 0, 0, width(), height());
    return true;
}

void TWebLink::paintEvent(QPaintEvent* event) {
    if (!FFirstPaintDone) {
        // Set before the refresh, because RefreshBuffer renders only once this flag is true.
        FFirstPaintDone = true;
        RefreshBuffer(true);
    }
    TBaseWinControl::paintEvent(event);
}

void TWebLink::FontChanged() {
    EnsureResources();
    // The stored font is the base from which hover styles are derived. Replacing the buffer font
    // drops a hover underline, which RenderContent adds again while the link is hovered.
    FStoredFont = font();
    FStoredFontColor =
        UseStyleColors() ? StyleServices().GetStyleFontColor(TStyleFont::sfButtonTextFocused) : FFontColor;
    FBufferFont = font();
    FBufferFontColor = FStoredFontColor;
    RefreshBuffer(false);
}

void TWebLink::ColorChanged() {
    EnsureResources();
    RefreshBuffer(false);
}

void TWebLink::StyleChanged() {
    FontChanged();
}

void TWebLink::changeEvent(QEvent* event) {
    TBaseWinControl::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        FontChanged();
    else if (event->type() == QEvent::EnabledChange)
        RefreshBuffer(false);
}

void TWebLink::resizeEvent(QResizeEvent* event) {
    // A width given from outside lasts only with the ellipsis; otherwise the refresh measures the
    // text and resizes the link back.
    TBaseWinControl::resizeEvent(event);
    // A hidden link hears of its own measuring only later; at the rendered size nothing changed.
    if (size() != FRenderedSize)
        RefreshBuffer(false);
}

void TWebLink::enterEvent(QEnterEvent* event) {
    TBaseWinControl::enterEvent(event);
    // A link that cannot be clicked gets neither the hover look nor the enter signal, though
    // leaveEvent still emits its own.
    if (!FCanClick)
        return;
    EnsureResources();
    FHovered = true;
    // Bold widens the text, so it has to be in the buffer font before the refresh measures;
    // RenderContent would apply it only after the size was fixed.
    if (FEnterBould)
        TakeStyle(FBufferFont, FStoredFont, true, true);
    RefreshBuffer(false);
    emit OnMouseEnter(this);
}

void TWebLink::leaveEvent(QEvent* event) {
    EnsureResources();
    FHovered = false;
    // Taken back before the refresh, so that the link is measured without bold and shrinks again.
    TakeStyle(FBufferFont, FStoredFont, false, false);
    RefreshBuffer(false);
    emit OnMouseLeave(this);
    TBaseWinControl::leaveEvent(event);
}

void TWebLink::mousePressEvent(QMouseEvent* event) {
    emit OnMouseDown(this);
    // The click is sent on the press, not on the release, and after OnMouseDown, which is sent for
    // other buttons and disabled clicks too.
    if (event->button() == Qt::LeftButton && isEnabled() && FCanClick)
        emit OnClick(this);
}

void TWebLink::mouseReleaseEvent(QMouseEvent*) {
    emit OnMouseUp(this);
}

void TWebLinkManager::TouchLink(TWebLink* link) {
    // The list runs from the longest unused link to the latest one. Repeated calls for the same
    // link are frequent, and this spares them the search.
    if (!FLinks.empty() && FLinks.back() == link)
        return;
    // Removing first keeps each link in the list once, and puts the touched one at the end, away
    // from those released below.
    RemoveLink(link);
    FLinks.push_back(link);
    if (int(FLinks.size()) <= MaxLiveLinks)
        return;
    // Releases a batch from the front, so the limit is not hit again by the next new link. With a
    // limit of 3 and a batch of 2, a fourth link would release the two oldest and leave two. The
    // batch must not exceed the limit, or the link just touched would lose its resources.
    for (int i = ReleasedAtOnce - 1; i >= 0; --i)
        FLinks[std::size_t(i)]->FreeResources();
    FLinks.erase(FLinks.begin(), FLinks.begin() + ReleasedAtOnce);
}

void TWebLinkManager::RemoveLink(TWebLink* link) {
    const auto found = std::find(FLinks.begin(), FLinks.end(), link);
    // A released link has already left the list, so its destructor finds nothing to remove.
    if (found != FLinks.end())
        FLinks.erase(found);
}

bool TWebLinkManager::Contains(const TWebLink* link) const {
    return std::find(FLinks.begin(), FLinks.end(), link) != FLinks.end();
}

TWebLinkManager& WebLinkManager() {
    static TWebLinkManager manager;
    return manager;
}

} // namespace Zarvik
