#pragma once
// The share windows' pure rules: which items are taken, the access coding of the settings, the card
// layouts, the thumbnail cache's names, percent texts, the settings' size presets and the stored
// service link. Safe from any thread.

#include "UnitLinksSupport.h"

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

inline constexpr int MaxShareItems = 100;
inline constexpr qint64 MaxShareFileSize = 104857600; // 100 MiB
inline constexpr int AlbumsSplitterMin = 161;
inline constexpr int AlbumsSplitterMax = 399;
inline constexpr int AlbumsSplitterDefault = 250;

struct TShareCandidate {
    QString FileName;
    qint64 Size = 0;
    bool EncryptedPicture = false; // a picture file that is encrypted
};

struct TShareTaking {
    QList<int> Taken;          // indices of the candidates, in order
    bool Cancelled = false;    // the user cancelled at a too big file: the window closes
    bool ForcePrivate = false; // an encrypted picture was taken
};

// `warn(text)` shows a warning; `askOkCancel(text)` one with OK and Cancel, true for OK. Texts come
// from `translate`, formats filled.
TShareTaking TakeShareItems(const QList<TShareCandidate>& candidates,
                            const std::function<QString(QString)>& translate,
                            const std::function<void(const QString&)>& warn,
                            const std::function<bool(const QString&)>& askOkCancel);

// The settings' "AlbumAccess" 0/1/2 and the album access 1/2/3.
int AlbumAccessFromSetting(int setting);
int SettingFromAlbumAccess(int access);

// A card's place in its scroll box: the album cards sit below the 60-pixel new-album card, 5 pixels
// apart, 41 high; the item cards 3 pixels apart from the top, 41 high; both as wide as the box less 5.
inline constexpr int NewAlbumCardHeight = 60;
inline constexpr int ShareCardHeight = 41;
QRect AlbumCardRect(int index, int boxWidth);
QRect NewAlbumCardRect(int boxWidth);
QRect ItemCardRect(int index, int boxWidth);
int ClampAlbumsSplitter(int width);

// The thumbnail cache's file for the album, "" when the id may not name a file (only letters, digits,
// "-" and "_").
QString AlbumCacheFileName(const QString& albumID);

// 100 x done / total to the nearest whole number and "%"; "" for a total of 0.
QString WholePercentText(qint64 done, qint64 total);
// One decimal at most: "12.5", "12".
QString PercentWithDecimal(qint64 done, qint64 total);

// The settings' size presets: width and height of the first five entries; the sixth is custom.
inline constexpr int ShareSizeCustom = 5;
QSize ShareSizePreset(int index);
// The index the size list shows for a stored value.
int ShareSizeIndex(int stored);
struct TShareSizeState {
    bool ListEnabled = false;
    bool FieldsEnabled = false;
};
TShareSizeState ShareSizeState(bool resize, int index);

// The album service's link in an item's links: type 6 under this stored name.
inline constexpr quint8 ServiceLinkType = 6;
inline const QString ServiceLinkName = QStringLiteral("Picasa");
// The stored address of the service link; "" without one.
QString GetServiceLink(const QString& links);
// Replaces the value of the service link, else appends one.
QString SetServiceLink(const QString& links, const QString& address);
// Whether an address from the service may be opened or stored: http(s), and for storing no ";".
bool IsOpenableServiceAddress(const QString& address);
bool IsStorableServiceAddress(const QString& address);
