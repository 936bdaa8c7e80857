#pragma once
// The program's set of 132 small icons, 16 x 16, addressed everywhere by index: the index of an icon is
// its position in the name table below, so that table is the contract with every window. Loaded once on
// the icon thread at start-up (from two cache files when they are sound, else from the resources, then
// cached), and read by any thread afterwards.
//
// Icons are Format_ARGB32 images. The 132 program icons never change after LoadIcons, so GetIconByIndex
// hands them to any thread without a lock. Images appended to ImageList later (beyond 131) are added and
// read on the GUI thread only; they have no grey copy.

#include "Zarvik.Graphics.LayeredBitmap.h"
#include "uImageListUtils.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The one name table; each name is also the icon's resource name.
// clang-format off
#define LUMORIA_DB_ICON_NAMES(X) \
    /*   0 */ X(SHELL) X(SLIDE_SHOW) X(REFRESH_THUM) X(RATING_STAR) X(DELETE_INFO) X(DELETE_FILE) \
    /*   6 */ X(COPY_ITEM) X(PROPERTIES) X(PRIVATE) X(COMMON) X(SEARCH) X(EXIT) \
    /*  12 */ X(FAVORITE) X(DESKTOP) X(RELOAD) X(NOTES) X(NOTEPAD) X(TRATING_1) \
    /*  18 */ X(TRATING_2) X(TRATING_3) X(TRATING_4) X(TRATING_5) X(Z_NEXT_NORM) X(Z_PREVIOUS_NORM) \
    /*  24 */ X(TH_NEW) X(ROTATE_0) X(ROTATE_90) X(ROTATE_180) X(ROTATE_270) X(PLAY) \
    /*  30 */ X(PAUSE) X(COPY) X(PASTE) X(LOADFROMFILE) X(SAVETOFILE) X(PANEL) \
    /*  36 */ X(SELECTALL) X(OPTIONS) X(ADMINTOOLS) X(ADDTODB) X(HELP) X(RENAME) \
    /*  42 */ X(EXPLORER) X(SEND) X(SENDTO) X(NEW) X(NEWDIRECTORY) X(SHELLPREVIOUS) \
    /*  48 */ X(SHELLNEXT) X(SHELLUP) X(KEY) X(FOLDER) X(ADDFOLDER) X(BOX) \
    /*  54 */ X(DIRECTORY) X(THFOLDER) X(CUT) X(NEWWINDOW) X(ADDSINGLEFILE) X(MANYFILES) \
    /*  60 */ X(MYCOMPUTER) X(EXPLORERPANEL) X(INFOPANEL) X(SAVEASTABLE) X(EDITDATE) X(GROUPS) \
    /*  66 */ X(WALLPAPER) X(NETWORK) X(WORKGROUP) X(COMPUTER) X(SHARE) X(Z_ZOOMIN_NORM) \
    /*  72 */ X(Z_ZOOMOUT_NORM) X(Z_FULLSIZE_NORM) X(Z_BESTSIZE_NORM) X(E_MAIL) X(CRYPTFILE) X(DECRYPTFILE) \
    /*  78 */ X(PASSWORD) X(EXEFILE) X(SIMPLEFILE) X(CONVERT) X(RESIZE) X(REFRESHID) \
    /*  84 */ X(DUPLICAT) X(DELDUPLICAT) X(UPDATING) X(Z_FULLSCREEN_NORM) X(MYDOCUMENTS) X(MYPICTURES) \
    /*  90 */ X(DESKTOPLINK) X(IMEDITOR) X(OTHER_TOOLS) X(EXPORT_IMAGES) X(PRINTER) X(EXIF) \
    /*  96 */ X(GET_USB) X(USB) X(TXTFILE) X(DOWN) X(UP) X(CDROM) \
    /* 102 */ X(TREE) X(CANCELACTION) X(XDB) X(XMDB) X(SORT) X(FILTER) \
    /* 108 */ X(CLOCK) X(ATYPE) X(MAINICON) X(APPLY_ACTION) X(RELOADING) X(STENO) \
    /* 114 */ X(DESTENO) X(SPLIT) X(CD_EXPORT) X(CD_MAPPING) X(CD_IMAGE) X(MAGIC_ROTATE) \
    /* 120 */ X(PERSONS) X(CAMERA) X(CROP) X(PIC_IMPORT) X(BACKUP) X(MAP_MARKER) \
    /* 126 */ X(SHELF) X(PHOTO_SHARE) X(EDIT_PROFILE) X(AAA) X(LINK) X(VIEW_COUNT)
// clang-format on

enum : int {
#define LUMORIA_DB_ICON_INDEX(name) DB_IC_##name,
    LUMORIA_DB_ICON_NAMES(LUMORIA_DB_ICON_INDEX)
#undef LUMORIA_DB_ICON_INDEX
};
constexpr int DBIconCount = 132;
static_assert(DB_IC_VIEW_COUNT + 1 == DBIconCount && DB_IC_RATING_STAR == 3);

// The names in index order.
const std::array<QString, DBIconCount>& DBIconNames();

// One icon as a layered bitmap, with its grey copy made on first request. Any thread.
class TIconEx {
public:
    TIconEx(int index, const QImage& icon);
    int Index() const { return FIndex; }
    const Zarvik::TLayeredBitmap& Icon() const { return FIcon; }
    const Zarvik::TLayeredBitmap& GetGrayIcon();

private:
    int FIndex;
    Zarvik::TLayeredBitmap FIcon;
    std::unique_ptr<Zarvik::TLayeredBitmap> FGrayIcon;
    std::once_flag FGrayMade;
};

class TDBIcons {
public:
    static inline const QString ImagesCacheName = QStringLiteral("Images1_4");
    static inline const QString GrayCacheName = QStringLiteral("ImGray1_4");

    // Where the icons come from: the bytes a resource holds (for the cache key, without decoding) and the
    // resource decoded at 16 x 16 (null when missing).
    struct TResources {
        std::function<QByteArray(const QString& name)> Bytes;
        std::function<QImage(const QString& name)> Decode;
    };
    static TResources ProgramResources();

    TDBIcons();
    explicit TDBIcons(TResources resources);

    // Blocking; on the icon thread, once, before anyone else reads the icons.
    void LoadIcons();
    // The checksum of the names and resource bytes the icons are made from.
    quint32 ResourcesKey() const;

    // Any thread for 0..131 (the same image, same cacheKey, on every call; null before LoadIcons); the GUI
    // thread for appended ones. Null outside the list.
    QImage GetIconByIndex(int index) const;
    // Any thread: the one TIconEx of that index, owned here; nullptr outside the list.
    TIconEx* IconsExByIndex(int index);
    // GUI thread: the icon with its grey image for QIcon::Disabled.
    QIcon GetQIcon(int index) const;

    // GUI thread after the load.
    TSIImageList& ImageList() { return FImageList; }
    const TSIImageList& GrayImageList() const { return FGrayImageList; }

private:
    void BuildFromResources();

    TResources FResources;
    std::mutex FIconsExLock;
    std::vector<std::unique_ptr<TIconEx>> FIconsEx;
    TSIImageList FImageList;
    TSIImageList FGrayImageList;
    std::array<QImage, DBIconCount> FIcons;
};

// The program's icon set, made on first use.
TDBIcons& Icons();
