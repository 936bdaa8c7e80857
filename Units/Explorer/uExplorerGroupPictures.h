#pragma once
// The small pictures of groups in the explorer's link lists: a group's own picture fitted into the
// square, or the default group picture. LoadGroupBitmap reads the collection: call it off the GUI
// thread; both only touch QImage, so any thread may call them.

#include "uColor.h"

#include <QImage>
#include <QString>

class IGroupsRepository;

constexpr int GroupBitmapSize = 16;

// The "GROUPS" icon on the background colour, GroupBitmapSize square.
QImage DefaultGroupBitmap(TColor background);
// The picture of the group of that name fitted into the square over the background; the default one
// when there is no such group, it has no picture or the picture cannot be decoded.
QImage LoadGroupBitmap(IGroupsRepository& groups, const QString& name, TColor background);
