/*
 * Holds the decisions of the explorer window that need no widget: which buttons fit, which menu
 * items apply, how the map starts, what follows a drive change, and where to go when a folder is
 * gone. Each function works from its arguments alone and returns a value or a small plan for the
 * caller to carry out.
 */
#include "uExplorerFrameRules.h"

#include "uExplorerTypes.h"

#include <QDir>
#include <QUrl>

// A negative `available` is the shortfall. Each hidden button gives its width back until the rest
// fits: -50 with widths 30, 30, 40 goes to -20, then 10, so the first two hide and the third
// shows. Order the widths by who gives way first.
std::vector<bool> GiveWay(int available, const std::vector<int>& widths) {
    std::vector<bool> shown;
    shown.reserve(widths.size());
    for (const int width : widths) {
        shown.push_back(available >= 0);
        available += width;
    }
    return shown;
}

int MainToolBarSpace(int panelWidth, int allButtonsWidth, int collectionPanelWidth) {
    return panelWidth - allButtonsWidth - collectionPanelWidth;
}

// Buttons with a non-zero tag take no space here unless AlwaysCounts is set.
int BottomToolBarSpace(int barWidth, const std::vector<TBottomButton>& buttons) {
    int used = 0;
    for (const TBottomButton& button : buttons)
        if (button.Tag == 0 || button.AlwaysCounts)
            used += button.Width;
    return barWidth - used;
}

bool PasteEnabled(bool clipboardHasFiles, int placeType) {
    if (!clipboardHasFiles)
        return false;
    switch (placeType) {
    case EXPLORER_ITEM_FOLDER:
    case EXPLORER_ITEM_DRIVE:
    case EXPLORER_ITEM_SHARE:
    case EXPLORER_ITEM_DEVICE_STORAGE:
    case EXPLORER_ITEM_DEVICE_DIRECTORY:
        return true;
    default:
        return false;
    }
}

TListMenuState ListMenuState(int placeType, bool portable, bool insideCollection, bool clipboardHasFiles) {
    // Device places are not in this set, so this menu offers them no Paste, although PasteEnabled
    // accepts them.
    const bool fileSystem = placeType == EXPLORER_ITEM_FOLDER || placeType == EXPLORER_ITEM_DRIVE ||
                            placeType == EXPLORER_ITEM_SHARE;
    TListMenuState state;
    state.MakePortable = fileSystem && !portable;
    state.Paste = fileSystem && clipboardHasFiles;
    state.MakeNew = fileSystem;
    state.AddFolder = fileSystem && !portable && !insideCollection;
    return state;
}

// For height 120 and bottomY 700 the top is 580.
QRect MenuAboveButton(const QRect& menuBounds, int bottomY) {
    return QRect(menuBounds.left(), bottomY - menuBounds.height(), menuBounds.width(), menuBounds.height());
}

// Acts only on tag 1 and asks for its reset, so the start is done once. A held location wins over
// everything else.
TMapStartPlan MapStartPlan(int browserTag, bool holdsLocation, int mapZoom) {
    TMapStartPlan plan;
    if (browserTag != 1)
        return plan;
    plan.ResetTag = true;
    if (holdsLocation) {
        plan.ShowLocation = true;
        return plan;
    }
    plan.SendItem = true;
    plan.RequestLocation = mapZoom <= 1;
    return plan;
}

QString IPLocationAddress(const QString& root, const QString& languageCode, const QString& version) {
    QUrl url(root.trimmed());
    if (!url.isValid() || url.scheme().compare(QStringLiteral("https"), Qt::CaseInsensitive) != 0 ||
        url.host().isEmpty())
        return {};
    QString path = url.path();
    // "/api//" becomes "/api", so the join below gives exactly one slash.
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/iplocation.ashx"));
    // Encoded here, so no text of ours can add a parameter.
    url.setQuery(QStringLiteral("lng=") +
                 QString::fromLatin1(QUrl::toPercentEncoding(languageCode.toLower())) +
                 QStringLiteral("&v=") + QString::fromLatin1(QUrl::toPercentEncoding(version)));
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

QString IPLocationReplyForPage(const QString& reply) {
    QString text = reply;
    text.replace(u'"', u'\'');
    return text;
}

TMountAction MountAction(bool added, int placeType, bool treeExists) {
    TMountAction action;
    if (placeType == EXPLORER_ITEM_MYCOMPUTER) {
        action.Reload = added;
        action.RemoveItem = !added;
    }
    // The tree reloads whatever place is shown; the list changes only in My Computer.
    action.ReloadTree = treeExists;
    return action;
}

bool WatchEndClosesWindow(const TGUID& watchState, const TGUID& state, const TGUID& subState) {
    // Without this, an unset watch would match an equally unset state.
    if (watchState.isNull())
        return false;
    return watchState == state || watchState == subState;
}

// The folder itself is never tested, only its parents: "/a/b/c" tries "/a/b", "/a", then "/".
// Empty if none exists.
QString NearestExistingFolder(const QString& folder, const std::function<bool(const QString&)>& exists) {
    QString path = QDir::cleanPath(folder);
    while (!path.isEmpty()) {
        const qsizetype slash = path.lastIndexOf(u'/');
        if (slash < 0 || path == QStringLiteral("/"))
            return {};
        path = slash == 0 ? QStringLiteral("/") : path.left(slash);
        if (exists(path))
            return path;
    }
    return {};
}
