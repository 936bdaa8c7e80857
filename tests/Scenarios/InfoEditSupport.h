#pragma once
// What the scenarios that give a picture its information share: the collection's value of it, what the
// file holds, the explorer's Info tab, and the item menu's and the viewer's rating and date of a picture.
#include "ExplorerSearchSupport.h"
#include "PropertiesScenarioSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "Zarvik.Controls.Rating.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>

namespace Scenario {

// A photo in `folder` whose camera wrote no date taken: the collection dates it by the file's age.
inline QString PhotoWithoutDateTaken(const QString& folder) {
    const QString photo = MakePhotos(folder, 1).front();
    RealPhoto::EditWithExiv2(photo, [](Exiv2::Image& image) {
        for (const char* key :
             {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized", "Exif.Image.DateTime"}) {
            const auto found = image.exifData().findKey(Exiv2::ExifKey(key));
            if (found != image.exifData().end())
                image.exifData().erase(found);
        }
    });
    return photo;
}

inline QVariant Stored(const QString& photo, const QString& column) {
    return CurrentCollection().Value(
        QStringLiteral("SELECT [%1] FROM ImageTable WHERE FFileName = ?").arg(column), {photo});
}

inline int StoredDay(const QString& photo) {
    return int(Stored(photo, QStringLiteral("DateToAdd")).toDouble());
}

// A Windows text tag (XPKeywords, XPComment) as other programs read it: UTF-16 in bytes.
inline QString WindowsText(const RealPhoto::TReadBack& file, const char* key) {
    QByteArray bytes;
    for (const QString& number : file.Tag(key).split(u' ', Qt::SkipEmptyParts))
        bytes.append(char(number.toInt()));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
        .remove(QChar(0));
}

// The photo's own groups, as another program reads them.
inline QString GroupsInFile(const QString& photo) {
    const RealPhoto::TReadBack file = RealPhoto::ReadBack(photo);
    for (auto it = file.Xmp.cbegin(); it != file.Xmp.cend(); ++it)
        if (it.key().endsWith(QStringLiteral("lumoria_groups")))
            return it.value();
    return {};
}

// A star of a rating control, clicked (0 is the "no rating" cell).
inline void ClickStar(QWidget* rating, int stars) {
    Click(rating, QPoint(stars * Zarvik::TRating::CellSize + Zarvik::TRating::CellSize / 2,
                         Zarvik::TRating::CellSize / 2));
}

// The Info tab's editors of the explorer window.
struct TInfoTab {
    QWidget* Rating = nullptr;
    QPlainTextEdit* KeyWords = nullptr;
    QPlainTextEdit* Comment = nullptr;
    QAbstractButton* Save = nullptr;

    explicit TInfoTab(TExplorer& explorer) {
        QWidget* window = &explorer.Form();
        Rating = Child(window, QStringLiteral("ReRating"));
        KeyWords = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("MemKeyWords")));
        Comment = qobject_cast<QPlainTextEdit*>(Child(window, QStringLiteral("MemComments")));
        Save = qobject_cast<QAbstractButton*>(Child(window, QStringLiteral("BtnSaveInfo")));
    }
    int ShownRating() const { return static_cast<Zarvik::TRating*>(Rating)->Rating(); }
    // Save pressed; done once the button is disabled again.
    void SaveEdits() const {
        ASSERT_TRUE(Save->isEnabled()) << "the edit does not offer Save";
        Click(Save);
        ASSERT_TRUE(WaitFor([&] { return !Save->isEnabled(); }, 10000)) << "Save never ended";
    }
};

// The picture picked and the Info tab shown, its editors filled.
inline void ShowInfoOf(TExplorer& explorer, const QString& name) {
    explorer.Select(name);
    Pause(1000);
    ShowLeftTab(explorer, QStringLiteral("Info"));
    const TInfoTab info(explorer);
    ASSERT_TRUE(WaitFor([&] { return info.Rating->isVisible() && info.Comment->isVisible(); }, 10000))
        << "the Info tab shows no editors";
}

// Collection Item > Rating on the picture of the folder shown, until the collection holds it.
inline void RatePictureThroughItemMenu(TExplorer& explorer, const QString& photo, int stars) {
    // The menu's own pick of the picture comes first, as the user's right click does.
    const auto choice = ChooseForPictureThrough(explorer, QFileInfo(photo).fileName(),
                                                QStringLiteral("Collection Item/Rating/%1").arg(stars));
    ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    ASSERT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Rating")).toInt() == stars; }))
        << "the menu did not rate the picture";
}

// Collection Item > Date on the picture: a week on, as the arrow key steps the calendar, and OK.
inline void DatePictureAWeekOnThroughItemMenu(TExplorer& explorer, const QString& photo) {
    const int before = StoredDay(photo);
    const auto dialog = WhenWindowOpens(QStringLiteral("Change date and time"), [](QWidget* form) {
        auto* calendar = form->findChild<QCalendarWidget*>(QStringLiteral("McDate"));
        auto* days = calendar ? calendar->findChild<QAbstractItemView*>() : nullptr;
        ASSERT_TRUE(days) << "the dialog shows no calendar";
        days->setFocus(Qt::TabFocusReason);
        Key(days, Qt::Key_Down);
        Click(Child(form, QStringLiteral("BtOK")));
    });
    const auto choice = ChooseForPictureThrough(explorer, QFileInfo(photo).fileName(),
                                                QStringLiteral("Collection Item/Date"));
    ASSERT_TRUE(choice->Enabled) << choice->Captions.join(u',').toStdString();
    ASSERT_TRUE(WaitFor([&] { return *dialog; })) << "no date dialog opened";
    ASSERT_TRUE(WaitFor([&] { return StoredDay(photo) == before + 7; }))
        << "the dialog did not date the picture a week on";
}

// The picture picked in the list opened in the viewer (of 800 x 600 pixels), rated with Ctrl and the
// digit, and the viewer closed.
inline void RatePictureInViewer(TExplorer& explorer, const QString& photo, int stars) {
    explorer.Key(Qt::Key_Return);
    QPointer<QWidget> viewer = WaitForWindow(QStringLiteral("TViewer"));
    ASSERT_TRUE(viewer) << "no viewer window opened";
    ASSERT_TRUE(WaitFor([&] {
        return viewer && viewer->windowTitle().contains(QStringLiteral("[800x600]"));
    })) << viewer->windowTitle().toStdString();
    Key(viewer, Qt::Key(Qt::Key_0 + stars), Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Rating")).toInt() == stars; }))
        << "the viewer did not rate the picture";
    Key(viewer, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return !viewer || !viewer->isVisible(); }));
}

} // namespace Scenario
