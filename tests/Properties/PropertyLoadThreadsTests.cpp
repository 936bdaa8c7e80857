/*
 * Checks how a properties window fills in its preview, size texts and histogram from work that
 * finishes after ExecuteFile or ExecuteID has returned. Results reach the controls while the test
 * serves events, so the tests wait with ProcessEventsUntil for a sign such as the preview or
 * HistogramDelivered, and call Settle where nothing more may arrive. They cover a second load
 * overtaking the first, a window closed while loading, a broken file, an encrypted one, and one
 * histogram count per load. The last test grabs finished windows and checks the painted pixels.
 */
#include "PropertiesTestSupport.h"
#include "uCryptFileFormat.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSet>
#include <QStyle>

#include <chrono>
#include <thread>

namespace N = PropertiesFormNames;

namespace {

using PropertyLoadThreads = TPropertiesTest;

// A load counts as finished when the label has a pixmap and the loading indicator is hidden. It is
// polled while events are served, so a label without a pixmap just means not yet.
bool PreviewShown(TPropertiesForm* window) {
    const QLabel* picture = window->findChild<QLabel*>(N::ImMain);
    return picture && !picture->pixmap().isNull() &&
           !window->findChild<QWidget*>(N::ImageLoadingFile)->isVisible();
}

// Brought to one format without transparency, so that comparing two previews compares only their
// colours.
QImage Preview(TPropertiesForm* window) {
    return window->findChild<QLabel*>(N::ImMain)->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Serves events for a while, so that late results would have arrived.
void Settle() {
    // The condition never holds, so the wait can end only through its limit.
    ProcessEventsUntil([] { return false; }, 300);
}

QString Range(TPropertiesForm* window) {
    return window->findChild<QLabel*>(N::LbEffectiveRange)->text();
}

// The control's place in the window's picture.
QRect InWindow(TPropertiesForm* window, const QWidget* control) {
    // Grabbed pictures start at the window's corner, so a control nested in pages and panels has
    // to be mapped to the window before its pixels can be found.
    return QRect(control->mapTo(window, QPoint(0, 0)), control->size());
}

// Whether the window's picture shows the preview label's pixmap, pixel for pixel, where the label puts it.
testing::AssertionResult ShowsPreview(const QImage& shot, TPropertiesForm* window) {
    const auto* label = window->findChild<QLabel*>(N::ImMain);
    const QImage preview = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    if (preview.isNull())
        return testing::AssertionFailure() << "no preview";
    // The contents area is given in the label's own coordinates and is moved to the window's here.
    const QRect contents = label->contentsRect().translated(label->mapTo(window, QPoint(0, 0)));
    // Repeats how the label places its pixmap: a centred 104 by 104 preview in a contents area of
    // 110 by 110 starts 3 pixels in from the left and the top.
    const QRect place =
        QStyle::alignedRect(label->layoutDirection(), label->alignment(), preview.size(), contents);
    // Widget coordinates are used as pixel positions, which holds at a device pixel ratio of 1.
    if (shot.convertToFormat(QImage::Format_RGB32).copy(place) != preview)
        return testing::AssertionFailure() << "the preview is not at " << place.x() << "," << place.y();
    // A picture, not a blank square.
    QSet<QRgb> colours;
    // Every fourth pixel each way is enough: a 104 by 104 preview gives 26 by 26, or 676 samples,
    // of which at least 50 must differ in colour.
    for (int y = 0; y < preview.height(); y += 4)
        for (int x = 0; x < preview.width(); x += 4)
            colours.insert(preview.pixel(x, y));
    if (colours.size() < 50)
        return testing::AssertionFailure() << "the preview has " << colours.size() << " colours";
    return testing::AssertionSuccess();
}

} // namespace

TEST_F(PropertyLoadThreads, APreviewShowsTheSizeAndTheNewFileMark) {
    const QString file = WritePicture(QStringLiteral("a.jpg"), 64, 48);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    // No events have been served by the test since the load began, so the placeholder must still
    // stand.
    EXPECT_EQ(window->findChild<QLineEdit*>(N::WidthMemo)->text(), QStringLiteral("Loading..."));
    ASSERT_TRUE(ProcessEventsUntil([&] { return PreviewShown(window); }));
    EXPECT_EQ(window->findChild<QLineEdit*>(N::WidthMemo)->text(), QStringLiteral("64px."));
    EXPECT_EQ(window->findChild<QLineEdit*>(N::HeightMemo)->text(), QStringLiteral("48px."));
    // The 64 by 48 picture sits in a square pixmap, so the size texts above cannot simply repeat
    // the preview's own size.
    EXPECT_EQ(Preview(window).size(), QSize(104, 104));
    EXPECT_TRUE(window->Password().isEmpty());
}

TEST_F(PropertyLoadThreads, AReloadBeforeThePreviewShowsOnlyTheLaterOne) {
    const QString first = WritePicture(QStringLiteral("first.jpg"), 64, 48);
    const QString second = WritePicture(QStringLiteral("second.jpg"), 30, 90);
    TPropertiesForm* window = ForFile(first);
    // The first loader cannot deliver before the test serves events: the second load comes first.
    window->ExecuteFile(first);
    window->ExecuteFile(second);
    ASSERT_TRUE(ProcessEventsUntil([&] { return PreviewShown(window); }));
    // The first load may still deliver after the second preview is up. Without this wait the test
    // could pass before a late 64px. replaced the 30px. checked below.
    Settle();
    EXPECT_EQ(window->findChild<QLineEdit*>(N::WidthMemo)->text(), QStringLiteral("30px."));
    EXPECT_EQ(window->findChild<QLineEdit*>(N::HeightMemo)->text(), QStringLiteral("90px."));
    EXPECT_EQ(window->ItemFileName(), second);
}

TEST_F(PropertyLoadThreads, AClosedWindowDropsTheResults) {
    const QString file = WritePicture(QStringLiteral("a.jpg"), 64, 48);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    window->close();
    Flush();
    // Shows that closing and flushing really destroyed the window; from here on the raw pointer
    // must not be used.
    ASSERT_TRUE(FWindows.first().isNull());
    Settle(); // the loader ends without touching the freed window (the sanitizer would tell)
}

TEST_F(PropertyLoadThreads, AFailedLoadShowsNotAvailable) {
    const QString file = Path(QStringLiteral("broken.jpg"));
    // The data begins with the JPEG start marker FF D8, but no picture follows. The length of 22
    // is the two marker bytes, 19 characters of text and the closing zero.
    ASSERT_TRUE(WriteBytes(file, QByteArray("\xFF\xD8 this is no picture", 22)));
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    // The window is up before the load has failed, so a broken file does not keep it from opening.
    ASSERT_TRUE(window->isVisible());
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return window->findChild<QLineEdit*>(N::WidthMemo)->text() == QStringLiteral("Not available");
    }));
    EXPECT_EQ(window->findChild<QLineEdit*>(N::HeightMemo)->text(), QStringLiteral("Not available"));
    EXPECT_FALSE(window->findChild<QWidget*>(N::ImageLoadingFile)->isVisible());
}

TEST_F(PropertyLoadThreads, AnEncryptedFileGetsTheKeyMarkAndItsPasswordReachesTheHistogram) {
    const QString password = QStringLiteral("secret words");
    const QString plain = WritePicture(QStringLiteral("plain.jpg"), 64, 48, {}, 5);
    const QString encrypted = Path(QStringLiteral("locked.jpg"));
    {
        // The enclosing block closes both files, so the encrypted one is fully written before a
        // window reads it.
        QFile in(plain);
        QFile out(encrypted);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_TRUE(EncryptStreamV3(in, out, password));
    }
    auto question = std::make_shared<TFixedImagePassword>(password);
    SetImagePasswordRequest(question);
    // The same picture is opened plain and encrypted, so any difference between the two previews
    // comes from the encryption and not from the picture.
    TPropertiesForm* open = ForFile(plain);
    open->ExecuteFile(plain);
    TPropertiesForm* locked = ForFile(encrypted);
    locked->ExecuteFile(encrypted);
    ASSERT_TRUE(ProcessEventsUntil([&] { return PreviewShown(open) && PreviewShown(locked); }));
    EXPECT_EQ(locked->Password(), password);
    // At least one, as the number of times a load asks is not fixed here.
    EXPECT_GE(question->Asked.load(), 1);
    const QImage withKey = Preview(locked);
    const QImage withoutKey = Preview(open);
    // Covers columns 20 to 37 and rows 0 to 17. The right and bottom of a QRect are the last
    // pixels inside it, hence the <= in the loops.
    const QRect key(20, 0, 18, 18);
    bool keyDiffers = false;
    for (int y = key.top(); y <= key.bottom(); ++y)
        for (int x = key.left(); x <= key.right(); ++x)
            keyDiffers = keyDiffers || withKey.pixel(x, y) != withoutKey.pixel(x, y);
    EXPECT_TRUE(keyDiffers) << "the key mark at (20, 0)";
    EXPECT_EQ(withKey.copy(0, 0, 18, 18), withoutKey.copy(0, 0, 18, 18)) << "the new-file mark on both";
    // Rows 40 to 103 lie below both marks. Equal pixels there show that the decrypted picture
    // matches the plain one.
    EXPECT_EQ(withKey.copy(0, 40, 104, 64), withoutKey.copy(0, 40, 104, 64)) << "the same picture below";

    // No question any more: only the window's password can open the file for the counting.
    SetImagePasswordRequest(nullptr);
    locked->findChild<QTabWidget*>(N::PcMain)->setCurrentIndex(ppGistogramm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return locked->HistogramDelivered(); }));
    // A histogram could be delivered with nothing in it. A sum above zero proves that the file was
    // opened and its pixels counted.
    qint64 counted = 0;
    for (int value : locked->Histogram().Gray)
        counted += value;
    EXPECT_GT(counted, 0);
}

TEST_F(PropertyLoadThreads, OneCountingPerLoad) {
    const QString file = WritePicture(QStringLiteral("a.jpg"), 64, 48);
    TPropertiesForm* window = ForFile(file);
    window->ExecuteFile(file);
    auto* pages = window->findChild<QTabWidget*>(N::PcMain);
    pages->setCurrentIndex(ppGistogramm);
    EXPECT_EQ(Range(window), QStringLiteral("Effective range: 0..0")) << "drawn at once, still empty";
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->HistogramDelivered(); }));
    // Kept as the reference for the return to this page, where the text must match at once,
    // without any events served in between.
    const QString counted = Range(window);
    EXPECT_NE(counted, QStringLiteral("Effective range: 0..0"));
    // Back and forth: a second counting would first draw the empty data again.
    pages->setCurrentIndex(ppGeneral);
    pages->setCurrentIndex(ppGistogramm);
    EXPECT_EQ(Range(window), counted);
    EXPECT_TRUE(window->HistogramDelivered());
    // Another load counts afresh.
    const QString other = WritePicture(QStringLiteral("b.jpg"), 32, 32, {}, 8);
    window->ExecuteFile(other);
    // The flag drops as soon as the new load starts, so the wait below is for the count of b.jpg
    // and cannot be met by the old one.
    EXPECT_FALSE(window->HistogramDelivered());
    pages->setCurrentIndex(ppGistogramm);
    ASSERT_TRUE(ProcessEventsUntil([&] { return window->HistogramDelivered(); }));
}

TEST_F(PropertyLoadThreads, AChannelChosenBeforeAnyCountingDrawsAnEmptyHistogram) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("a.jpg"), 64, 48));
    TPropertiesForm* window = ForID(id);
    window->ExecuteID(id);
    // The text before anything is drawn is worded differently from the drawn one, so the change
    // below proves that choosing a channel draws.
    EXPECT_EQ(Range(window), QStringLiteral("Effective Range - 0..255"));
    window->SetHistogramChannel(2);
    EXPECT_EQ(Range(window), QStringLiteral("Effective range: 0..0"));
    const QImage picture = window->findChild<QLabel*>(N::GistogrammImage)
                               ->pixmap()
                               .toImage()
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(256, 130));
    // Rows count from 0, so 129 is the bottom one of 130. The mask drops the alpha byte, which
    // would otherwise be FF and spoil the comparison.
    EXPECT_EQ(picture.pixel(128, 129) & 0xFFFFFF, 0x808080u);
    // Drawing the empty data must not pass for a finished count.
    EXPECT_FALSE(window->HistogramDelivered());
}

TEST_F(PropertyLoadThreads, Screenshots) {
    const qint32 id = AddPicture(WritePicture(QStringLiteral("harbour.jpg"), 64, 48, {}, 4),
                                 {{QStringLiteral("Comment"), QStringLiteral("Boats in the harbour")},
                                  {QStringLiteral("KeyWords"), QStringLiteral("sea boats harbour")},
                                  {QStringLiteral("Rating"), 4},
                                  {QStringLiteral("DateToAdd"), 45000.0},
                                  {QStringLiteral("aTime"), 0.5},
                                  {QStringLiteral("IsDate"), 1},
                                  {QStringLiteral("IsTime"), 1},
                                  {QStringLiteral("ViewCount"), 12},
                                  {QStringLiteral("FileSize"), 123456},
                                  {QStringLiteral("Colors"), QStringLiteral("0000FF#FF0000#BW")}});
    TPropertiesForm* item = ForID(id);
    item->ExecuteID(id);
    auto* keyWords = item->findChild<QPlainTextEdit*>(N::KeyWordsMemo);
    // Edited but not saved, so the picture shows the window with a change pending.
    keyWords->setPlainText(QStringLiteral("sea boats harbour quay"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return PreviewShown(item); }));
    item->ensurePolished();
    const QImage itemShot = item->grab().toImage();
    SaveScreenshot(itemShot, QStringLiteral("properties-item"));
    EXPECT_TRUE(ShowsPreview(itemShot, item));
    auto* comment = item->findChild<QPlainTextEdit*>(N::CommentMemo);
    EXPECT_EQ(comment->toPlainText(), QStringLiteral("Boats in the harbour"));
    // The control holding the text does not prove that it was painted, so the strokes are looked
    // for in the grabbed picture, inside the area where the text is drawn.
    EXPECT_GT(StrokesIn(itemShot, InWindow(item, comment->viewport())), 30) << "the comment";
    EXPECT_GT(StrokesIn(itemShot, InWindow(item, keyWords->viewport())), 30) << "the key words";
    // One square a colour of the record (its black-and-white mark is none), in that colour.
    const QList<QFrame*> squares = item->findChildren<QFrame*>(N::ColorSquare);
    // Fatal on a mismatch, because the loop below indexes both squares.
    ASSERT_EQ(squares.size(), 2);
    // The stored text has red in its last two digits: 0000FF must appear as red and FF0000 as
    // blue, the reverse of the usual web notation.
    const QRgb expected[] = {qRgb(255, 0, 0), qRgb(0, 0, 255)};
    for (int i = 0; i < 2; ++i) {
        const QRect square = InWindow(item, squares[i]);
        // Sets the alpha byte to FF, as qRgb does, so that only the colour is compared.
        EXPECT_EQ(itemShot.pixel(square.center()) | 0xFF000000u, expected[i]) << "colour square " << i;
    }
    // The squares must also stand from left to right in the order of the stored text, without
    // overlapping.
    EXPECT_LT(InWindow(item, squares[0]).right(), InWindow(item, squares[1]).left());

    // Carries an EXIF date, and its seed differs from the first picture's, so that the two
    // previews compared below cannot be alike.
    const QString file = WritePicture(QStringLiteral("dated.jpg"), 64, 48, "2019:05:04 10:20:30", 6);
    TPropertiesForm* single = ForFile(file);
    single->ExecuteFile(file);
    ASSERT_TRUE(ProcessEventsUntil([&] { return PreviewShown(single); }));
    single->ensurePolished();
    const QImage fileShot = single->grab().toImage();
    SaveScreenshot(fileShot, QStringLiteral("properties-file"));
    EXPECT_TRUE(ShowsPreview(fileShot, single));
    EXPECT_NE(Preview(single), Preview(item)) << "each window its own picture";
    for (const QString& name : {N::WidthMemo, N::HeightMemo}) {
        const auto* size = single->findChild<QLineEdit*>(name);
        // Two pixels are cut off each side so that the edge of the box is not counted as strokes
        // of the text.
        EXPECT_GT(StrokesIn(fileShot, InWindow(single, size).adjusted(2, 2, -2, -2)), 10)
            << name.toStdString();
    }
}
