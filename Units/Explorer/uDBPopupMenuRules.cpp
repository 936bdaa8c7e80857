/*
 * Turns a list of items into the rows of the item menu in two steps. ComputeDBMenuTerms reduces
 * the list to plain terms, most of them read from the current item and a few from the whole list.
 * DBMenuRows then goes through the menu from top to bottom and appends a row wherever its terms
 * hold, so the order of its statements is the order on screen. The Shift, shelf, wallpaper and
 * window availability terms are not set by the first step; the caller has to fill them before the
 * second.
 */
#include "uDBPopupMenuRules.h"

#include "uDevicePaths.h"
#include "uDiscMapping.h"
#include "uMediaItem.h"

#include <QFileInfo>

namespace {

// The suffix is what follows the last dot, so "a.b.JPG" is tested as "JPG". A name without a dot
// has an empty suffix and matches no entry of the lists used here.
bool HasExtension(const QString& fileName, std::initializer_list<const char16_t*> extensions) {
    const QString suffix = QFileInfo(fileName).suffix();
    for (const char16_t* extension : extensions)
        if (suffix.compare(QString::fromUtf16(extension), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

bool CanExtractInfoFrom(const QString& fileName) {
    return HasExtension(fileName, {u"bmp", u"png", u"jpg", u"jpeg"});
}

bool IsWallpaperFile(const QString& fileName) {
    // The desktop draws pictures only: the web pages of the other platform's list are left out.
    return HasExtension(fileName, {u"gif", u"jpg", u"jpeg", u"jpe", u"bmp"});
}

// Every "&" is removed before the conversion, so "&3" gives 3, while a caption with letters fails
// to convert and gives -1.
int RatingOfCaption(const QString& caption) {
    bool ok = false;
    const int value = QString(caption).remove(u'&').toInt(&ok);
    return ok ? value : -1;
}

// Only the current item's ID is looked at: three selected files with a current ID of 0 use the
// desktop's sheet, one selected file does not.
bool PropertiesUseDesktop(const TDBMenuFacts& facts) {
    return facts.SelectedCount >= 2 && facts.CurrentID == 0 && !facts.CurrentIsDevice;
}

void ComputeDBMenuTerms(const TMediaItemCollection& items,
                        const std::function<bool(const QString&)>& fileExists, TDBMenuFacts& facts) {
    const int count = items.Count();
    // An empty list leaves the facts as the caller passed them.
    if (count == 0)
        return;
    // A negative current index falls back to the first item, which exists because the empty list
    // has returned above.
    const TMediaItem& current = items.Items(std::max(0, items.CurrentIndex()));
    facts.InCollection = false;
    for (int i = 0; i < count && !facts.InCollection; ++i)
        facts.InCollection = items.Items(i).ID != 0;
    // Both terms can be true together: with IDs 0 and 7 and the first item current, InCollection
    // is set by the second item and NotInCollection by the current one.
    facts.NotInCollection = !facts.InCollection || current.ID == 0;
    facts.CurrentExists = current.Exists == 1 || fileExists(current.FileName);
    facts.AnyExists = facts.CurrentExists;
    // Stops at the first file found, so no more paths are tested than needed.
    for (int i = 0; i < count && !facts.AnyExists; ++i)
        facts.AnyExists = fileExists(items.Items(i).FileName);
    facts.CurrentIsDevice = IsDevicePath(current.FileName);
    facts.CurrentIsStaticPath = DiscMapping::IsStaticPath(current.FileName);
    facts.CurrentID = current.ID;
    facts.SelectedCount = items.SelectedCount();
    facts.Rotation = current.Rotation;
    facts.Access = current.Access;
    facts.Attr = current.Attr;
    facts.Encrypted = current.Encrypted;
    facts.FileName = current.FileName;
    // Empty parts are skipped, so keywords made only of spaces count as none.
    facts.HasKeywords = !current.KeyWords.split(u' ', Qt::SkipEmptyParts).isEmpty();
    facts.Renamable = items.ListItemEditable && items.ListItem != nullptr;
}

std::vector<TDBMenuRow> DBMenuRows(const TDBMenuFacts& f) {
    using C = TDBMenuCommand;
    std::vector<TDBMenuRow> rows;
    const auto add = [&rows](C command, bool enabled = true) { rows.push_back({command, enabled}); };
    // Facts left at their defaults have both terms false, so testing NotInCollection alone would
    // take them for a collection item.
    const bool collectionItem = !f.NotInCollection && f.InCollection;

    if (f.CurrentIsStaticPath && !f.AnyExists)
        add(C::FindFileManually);
    add(C::SlideShow, f.ViewerAvailable);
    if (f.CurrentExists)
        add(C::ApplyActions, f.EditorAvailable);
    if (f.ShiftHeld && f.CurrentExists)
        add(C::Shell);
    add(C::UserTools);
    if (!f.NotInCollection)
        add(C::Refresh);
    if (collectionItem) {
        add(C::Rotate);
        add(C::Rating);
        // An access value other than 0 or 1 gets neither of the two rows.
        if (f.Access == 0)
            add(C::Private);
        if (f.Access == 1)
            add(C::Public);
        add(C::Date, f.DateDialogAvailable);
        add(C::Groups);
    }
    if (f.HasKeywords)
        add(C::Keywords, f.ExplorerAvailable);
    if (!f.CurrentIsDevice) {
        add(C::Encrypting);
        if (f.Encrypted) {
            add(C::EnterPassword, f.PasswordAvailable);
            add(C::Decrypt, f.EncryptAvailable);
        } else {
            add(C::Encrypt, f.EncryptAvailable);
        }
        add(C::HideInfo, f.SteganographyAvailable);
        if (CanExtractInfoFrom(f.FileName))
            add(C::ExtractInfo, f.SteganographyAvailable);
    }
    // Where the desktop cannot set a wallpaper the row is left out, unlike the window commands,
    // which stay visible but disabled.
    if (!f.Encrypted && IsWallpaperFile(f.FileName) && f.CurrentExists && f.WallpaperSupported)
        add(C::Wallpaper);
    if (f.CurrentExists) {
        add(C::ImageEditor, f.EditorAvailable);
        add(C::ConvertImage, f.BatchAvailable);
    }
    if (collectionItem && f.CurrentExists)
        add(C::UpdateInfo);
    if (f.CurrentExists)
        add(C::Print, f.PrintAvailable);
    if (f.Attr == 2) {
        add(C::ShowDuplicates, f.ExplorerAvailable);
        add(C::DeleteDuplicates);
    }
    if (collectionItem) {
        add(C::Delete);
        add(C::DeleteInfo);
        if (f.AnyExists && f.CurrentExists)
            add(C::DeleteFile);
    }
    // Camera items are copied through the device.
    if (f.AnyExists && f.CurrentExists)
        add(C::Copy);
    if (!f.CurrentIsDevice && f.Renamable && f.CurrentExists)
        add(C::Rename);
    add(C::Separator);
    if (f.CurrentExists)
        add(C::OpenInExplorer, f.ExplorerAvailable);
    if (!f.CurrentIsDevice && f.CurrentExists)
        add(f.OnShelf ? C::Unshelve : C::Shelve);
    // Several files outside the collection get the desktop's, which is always there; camera items our
    // window over copies of their files.
    add(C::Properties, PropertiesUseDesktop(f) || f.PropertiesAvailable);
    return rows;
}
