/*
 * Builds a small frameless window with a toolbar of five actions and passes their clicks to the
 * current viewer; it keeps no show state beyond which of play and pause is down. FormCreate makes
 * the actions first and then their icons, because the icon step writes into the actions.
 * SetPosition must run before Show for the panel to have an owner window to stay above. The viewer
 * is looked up at each click, so a click without a viewer does nothing.
 */
#include "FloatPanelFullScreen.h"

#include "Zarvik.Graphics.LayeredBitmap.h"
#include "Zarvik.Graphics.Utils.h"
#include "uIconUtils.h"
#include "uThemesUtils.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLayout>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

constexpr int IconSize = 16;
// Five buttons of 27 and two gaps of 8 make 151 pixels, which fits the panel's width of 153; a
// wider gap or another button needs a larger PanelWidth.
constexpr int SeparatorWidth = 8;

// The order is play, pause, previous, next, close. HotIcons and the action list in RecreateImLists
// follow the same order, since they are matched by index.
const QStringList NormalIcons = {QStringLiteral("Z_PLAY_NORM"), QStringLiteral("Z_PAUSE_NORM"),
                                 QStringLiteral("Z_PREVIOUS_NORM"), QStringLiteral("Z_NEXT_NORM"),
                                 QStringLiteral("Z_CLOSE_NORM")};
const QStringList HotIcons = {QStringLiteral("Z_PLAY_HOT"), QStringLiteral("Z_PAUSE_HOT"),
                              QStringLiteral("Z_PREVIOUS_HOT"), QStringLiteral("Z_NEXT_HOT"),
                              QStringLiteral("Z_CLOSE_HOT")};

// The icon greyed over the panel colour, as disabled buttons show it.
QImage DisabledIcon(const QImage& icon) {
    // The panel colour becomes part of the image, so these icons have to be made again when the
    // theme's panel colour changes.
    Zarvik::TLayeredBitmap layered;
    layered.LoadFromHIcon(icon, IconSize, IconSize, Theme().GetPanelColor());
    layered.GrayScale();
    QImage image(IconSize, IconSize, QImage::Format_BGR888);
    Zarvik::FillColor24(image, Theme().GetPanelColor());
    layered.DoDraw(0, 0, image);
    return image;
}

} // namespace

TFloatPanel::TFloatPanel() {
    // An X11 window manager puts a focused full-screen window above its own transients; unmanaged, the
    // panel stays where it is raised. Wayland ignores the hint and keeps the panel above its owner.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::X11BypassWindowManagerHint);
    setFixedSize(PanelWidth, PanelHeight);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
}

void TFloatPanel::FormCreate() {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FButtons = new QToolBar(this);
    FButtons->setObjectName(QStringLiteral("TbButtons"));
    FButtons->setIconSize(QSize(IconSize, IconSize));
    // No handle and no gaps: the five buttons and two separators fill the panel, none in an overflow.
    FButtons->setMovable(false);
    FButtons->setFloatable(false);
    FButtons->setContentsMargins(0, 0, 0, 0);
    if (FButtons->layout()) {
        FButtons->layout()->setSpacing(0);
        FButtons->layout()->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(FButtons);
    // Buttons stand in the order of these calls. The tool button exists only once its action is in
    // the toolbar, so the width is set afterwards.
    auto add = [this](const QString& name) {
        auto* action = FButtons->addAction(QString());
        action->setObjectName(name);
        if (auto* button = qobject_cast<QToolButton*>(FButtons->widgetForAction(action)))
            button->setFixedWidth(ButtonWidth);
        return action;
    };
    auto separator = [this] {
        auto* gap = new QWidget(FButtons);
        gap->setFixedWidth(SeparatorWidth);
        FButtons->addWidget(gap);
    };
    FPlay = add(FloatPanelNames::TbPlay);
    FPause = add(FloatPanelNames::TbPause);
    separator();
    FPrev = add(FloatPanelNames::TbPrev);
    FNext = add(FloatPanelNames::TbNext);
    separator();
    FClose = add(FloatPanelNames::TbClose);
    // The group is exclusive: checking play releases pause and the other way round, which
    // SetPlaying relies on.
    auto* group = new QActionGroup(this);
    for (QAction* action : {FPlay, FPause}) {
        action->setCheckable(true);
        group->addAction(action);
    }
    FPlay->setChecked(true);
    // Clicks emit triggered but setChecked does not, so SetPlaying can move the mark without
    // calling back into the viewer.
    connect(FPlay, &QAction::triggered, this, [this] { TbPlayClick(); });
    connect(FPause, &QAction::triggered, this, [this] { TbPlayClick(); });
    connect(FPrev, &QAction::triggered, this, [this] { TbPrevClick(); });
    connect(FNext, &QAction::triggered, this, [this] { TbNextClick(); });
    connect(FClose, &QAction::triggered, this, [this] { TbCloseClick(); });
    RecreateImLists();
    const std::shared_ptr<IViewerForm> viewer = CurrentViewer();
    // With fewer than two pictures there is nothing to step through or play.
    SetButtonsEnabled(viewer && viewer->GetImagesCount() > 1);
    show();
}

void TFloatPanel::RecreateImLists() {
    FNormal.clear();
    FHot.clear();
    FDisabled.clear();
    for (int i = 0; i < NormalIcons.size(); ++i) {
        const QImage normal = LoadIconFromResourceEx(NormalIcons[i], IconSize);
        const QImage hot = LoadIconFromResourceEx(HotIcons[i], IconSize);
        FNormal << normal;
        FHot << hot;
        // A missing icon still gets an empty entry, so the three lists stay aligned by index.
        FDisabled << (normal.isNull() ? QImage() : DisabledIcon(normal));
    }
    const QList<QAction*> actions = {FPlay, FPause, FPrev, FNext, FClose};
    for (int i = 0; i < actions.size(); ++i) {
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(FNormal[i]), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(FHot[i]), QIcon::Active);
        icon.addPixmap(QPixmap::fromImage(FDisabled[i]), QIcon::Disabled);
        actions[i]->setIcon(icon);
    }
}

bool TFloatPanel::HasMouse() {
    return rect().contains(mapFromGlobal(QCursor::pos()));
}

void TFloatPanel::SetPosition(QWidget* form) {
    if (!form)
        return;
    // Only a top-level window can be the owner, so a child widget is replaced by the window it
    // sits in.
    FOwner = form->window();
    const QPoint clientLeft = form->mapToGlobal(QPoint(0, 0));
    // The right edges are aligned: a form at x 0 and 1920 wide puts the panel at 1920 - 153 =
    // 1767.
    move(clientLeft.x() + form->width() - width(), 0);
    if (isVisible())
        KeepAboveOwner();
}

void TFloatPanel::Show() {
    show();
    KeepAboveOwner();
}

void TFloatPanel::KeepAboveOwner() {
    if (FOwner) {
        // Asking for the id creates the native window; before that windowHandle() may be null and
        // no owner could be set.
        FOwner->winId();
        winId();
        QWindow* owner = FOwner->windowHandle();
        if (owner && windowHandle() && windowHandle()->transientParent() != owner) {
            // The window system takes the owner when the panel is mapped: a shown panel maps again.
            const bool shown = isVisible();
            if (shown)
                hide();
            windowHandle()->setTransientParent(owner);
            if (shown)
                show();
        }
    }
    raise();
}

// Close is left out, so the show can be left even with a single picture.
void TFloatPanel::SetButtonsEnabled(bool value) {
    for (QAction* action : {FPrev, FNext, FPlay, FPause})
        action->setEnabled(value);
}

void TFloatPanel::SetPlaying(bool value) {
    (value ? FPlay : FPause)->setChecked(true);
}

void TFloatPanel::closeEvent(QCloseEvent* event) {
    // Closing only hides; the last reference frees the panel.
    event->ignore();
    hide();
}

// Both play and pause end here, as the viewer's command is a toggle. The local pointer keeps the
// viewer alive until the call returns.
void TFloatPanel::TbPlayClick() {
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer())
        viewer->PlayPause();
}

// The show is paused before the step, so the picture the user asked for is not replaced by the
// running show.
void TFloatPanel::TbPrevClick() {
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer()) {
        viewer->PauseShow();
        viewer->PreviousImage();
    }
}

void TFloatPanel::TbNextClick() {
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer()) {
        viewer->PauseShow();
        viewer->NextImage();
    }
}

void TFloatPanel::TbCloseClick() {
    if (const std::shared_ptr<IViewerForm> viewer = CurrentViewer())
        viewer->ExitView();
}
