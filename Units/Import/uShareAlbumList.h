#pragma once
// The share window's album side: the new-album card with its name, date and access parts, one card
// per album of the user, and the albums' thumbnails with their cache. Cards highlight while hovered;
// a click selects one, a double click opens the album's page. GUI thread only; the thumbnail task is
// bound to the window.

#include "uPhotoShareInterfaces.h"

#include <QDate>
#include <QList>
#include <QObject>

class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class TBox;
class TThreadForm;
namespace Zarvik {
class TLoadingSign;
class TWebLink;
} // namespace Zarvik

// The thumbnail cache: "Share/Albums" in the per-user data folder.
QString ShareAlbumCacheFolder();

class TShareAlbumList : public QObject {
    Q_OBJECT
public:
    // The cards go into the box's widget; the window translates and owns the tasks; `albumOptions`
    // is an album card's menu, `access` the access link's (its entries public, protected, private).
    TShareAlbumList(TThreadForm& window, QScrollArea& box, QMenu& albumOptions, QMenu& access);

    // The card for a new album, named and dated by `date`.
    void BuildNewAlbumCard(const QDate& date, int access);
    // Removes the album cards (not the new-album card); a selected album is forgotten.
    void Clear();
    // One card per album below the new-album card, then their thumbnails.
    void Fill(const TPhotoServiceAlbums& albums);
    // Places the cards for the box's present width.
    void Layout();
    // -1: the new album. Nothing changes while locked.
    void Select(int index);
    // While an upload runs: no selection, the new album's parts disabled and "Create new album" hidden.
    void Lock();
    // After the upload: cards can be selected again.
    void Unlock() { FLocked = false; }
    // Puts the name and date being edited on their links.
    void ConfirmEdits();
    void SetNewAlbumName(const QString& name);
    void SetAccess(int access);
    void HideNewAlbum();

    int Count() const { return int(FAlbums.size()); }
    int Access() const { return FAccess; }
    int Selected() const { return FSelected; }
    TPhotoServiceAlbumPtr SelectedAlbum() const;
    // The edit's name, the default date text when it is empty.
    QString NewAlbumName() const;
    QDate NewAlbumDate() const { return FDate; }
    bool HasPicture(int index) const;
    bool IsHovered(int index) const;
    TBox* AlbumCard(int index) const;
    TBox* NewAlbumCard() const { return FNewAlbum; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TAlbumCard {
        TPhotoServiceAlbumPtr Album;
        TBox* Box = nullptr;
        QLabel* Picture = nullptr;
        Zarvik::TLoadingSign* Sign = nullptr;
    };

    int BoxWidth() const;
    void StartNameEdit();
    void ConfirmName();
    void ConfirmDate();
    void LoadThumbnails();

    TThreadForm& FWindow;
    QScrollArea& FBox;
    QWidget* FContent = nullptr;
    QMenu& FAlbumOptions;
    QMenu& FAccessMenu;
    QList<TAlbumCard> FAlbums;
    int FSelected = -2; // -2 none, -1 the new album
    int FAccess = AccessPublic;
    bool FLocked = false;
    QDate FDefaultDate;
    QDate FDate;

    TBox* FNewAlbum = nullptr;
    Zarvik::TWebLink* FWlCreateAlbum = nullptr;
    Zarvik::TWebLink* FWlAlbumName = nullptr;
    QLineEdit* FEdAlbumName = nullptr;
    Zarvik::TWebLink* FWlConfirmName = nullptr;
    Zarvik::TWebLink* FWlAlbumDate = nullptr;
    QDateEdit* FDeAlbumDate = nullptr;
    Zarvik::TWebLink* FWlConfirmDate = nullptr;
    Zarvik::TWebLink* FWlAccess = nullptr;
};
