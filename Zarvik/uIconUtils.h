#pragma once
// Icons named by an icon location ("file,index" as the user types it for external programs and links)
// and the program's own icons at an exact size. An icon is a Format_ARGB32 QImage (straight alpha); a
// null image is "no icon". Safe on any thread.

#include <QByteArray>
#include <QImage>
#include <QString>

// True when the text after the last comma (when that comma is not the first character) is a decimal
// integer other than 2147483647, and the extension of the file before it (of the whole text without such
// a comma), in any letter case, is ".ico", ".dll", ".exe", ".ocx" or ".scr".
bool IsValidIconLocation(const QString& location);
// 48 for 48 and up, 32 for 32..47, 16 for 16..31; smaller sizes unchanged.
int SnapIconSize(int size);
// The icon of an ".ico" file at index 0 of the location (no index, or one that is no number, is 0): the
// picture nearest 32 pixels when `large`, else nearest 16. Programs and libraries (".exe", ".dll", ".ocx",
// ".scr") carry no icons here, and no other file does either: null.
QImage LoadIconFromLocation(const QString& location, bool large);

// The program icon `name` exactly size x size: "<name>_<size>.png" among the icon resources when there is
// one of that size, else "<name>.svg" drawn at that size; null when neither gives it. Every program icon
// is 32-bit with alpha, so the bit count asked for is not looked at.
QImage LoadIconFromResourceEx(const QString& name, int size, int bitCount = 32);
// The bytes of the resource LoadIconFromResourceEx decodes for that name and size, without decoding it
// (empty when there is none): what a cache of decoded icons keys itself on.
QByteArray IconResourceData(const QString& name, int size);

// Any picture as Format_ARGB32 exactly width x height, scaled to fit keeping its proportions and centred
// on transparency; null stays null.
QImage FitIconImage(const QImage& image, int width, int height);
