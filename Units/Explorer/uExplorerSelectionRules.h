#pragma once
// What the explorer shows for a selection, free of widgets: the name and type text by kind, the state
// of the bottom tool bar and of Copy, Cut and Delete, and the choice of the left and right panel tabs.
// Pure; any thread.

#include <QList>
#include <QString>

#include <functional>

// Translates a text in a scope ("" for the window's own).
using TScopedTranslate = std::function<QString(const QString& text, const QString& scope)>;

struct TSelectionTexts {
    QString Name;
    QString TypeText;
};

// The name and type text a kind gives (the table of the Info header). `name` and `typeText` are kept
// where the kind does not replace them; `path` is the place's path (the calendar reads its last parts).
TSelectionTexts SelectionKindTexts(int kind, const QString& name, const QString& typeText,
                                   const QString& path, const TScopedTranslate& translate);

// What the bottom tool bar decides from.
struct TBottomBarInput {
    int Kind = 0;      // the selection kind
    int PlaceType = 0; // the kind of the place shown
    int Count = 0;     // selected items
    bool Portable = false;
    bool Encrypted = false;        // the single item is encrypted
    bool EncryptableMedia = false; // a file kind whose extension can be encrypted
    bool MapFiles = false;         // image files not on a device whose format stores EXIF
    bool LocationHeld = false;
    bool ImageOrVideo = false; // the selection (one item: its name; several: any) is an image or video
    bool Unreadable = false;   // the single picture could not be read
    bool Missing = false;      // the files of the selected pictures are gone: only their records are left
};

struct TBottomBarState {
    bool Resize = false, Convert = false, Crop = false, Print = false, Editor = false;
    bool Encrypt = false;
    int EncryptTag = 1; // 1 encrypt, 2 decrypt
    int EncryptImage = 76;
    QString EncryptCaption;
    bool Map = false;
    QString MapCaption;
    bool Share = false;
    bool Play = false;
    bool CreateObject = false; // "New group" shown (Tag 0)
    bool Duplicates = false;   // "Remove duplicates" shown
    bool Rename = false;
    bool Properties = false;
    bool Clear = false; // shown
};

TBottomBarState BottomBarState(const TBottomBarInput& input);

struct TEditButtons {
    bool Copy = false, Cut = false, Delete = false;
};
TEditButtons EditButtonsState(int kind, int count);

// The tab a Select*Tab call ends on: `wanted` when visible, else the saved one, else 0.
int ChooseTab(int wanted, const QList<bool>& visible, int saved);
