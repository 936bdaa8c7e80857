/*
 * Checks how a media item is written to and read from an image table row, how it is copied, and
 * how a collection of items answers questions about its members. Most tests insert rows through
 * the fixture, load them in ID order and compare the items, so an item's index equals its
 * insertion order. File names, encryption and thumbnails are settled while a row loads, so fake
 * services must be installed before that. Those services are global to the process, and guards
 * remove them at the end of a scope to keep tests independent.
 */
#include "DatabaseTestSupport.h"
#include "uCollectionEvents.h"
#include "uDBDataSets.h"
#include "uMediaItem.h"
#include "uPathProcessing.h"
#include "uProgramInfo.h"
#include "uRuntime.h"
#include "uSQLiteError.h"
#include "uSpecialFolders.h"
#include "uThumbnailDecrypter.h"

#include <QFile>
#include <QScopeGuard>

namespace {

// The headers of a grey 4 x 3 picture up to its scan: enough for TJPEGImage to take it and read its size.
const QByteArray SmallJpeg = QByteArray::fromHex("FFD8FFC0000B080003000401011100FFDA0008010100003F00FFD9");
// Its length is also the number of bytes the fake strips, so what follows the mark must be a
// complete picture.
const QByteArray EncryptedMark = QByteArrayLiteral("~ENC~");

// Group codes are joined without a separator when an item belongs to several, as in HolidayGroup +
// FamilyGroup.
const QString HolidayGroup = QStringLiteral("${abcd-efgh-ijkl}[#Holiday#]");
const QString FamilyGroup = QStringLiteral("${mnop-qrst-uvwx}[#Family#]");
const QString WorkGroup = QStringLiteral("${aaaa-bbbb-cccc}[#Work#]");

// Blobs that begin with EncryptedMark are encrypted; the rest is the picture when the fake knows the
// password.
class TFakeDecrypter : public IThumbnailDecrypter {
public:
    explicit TFakeDecrypter(bool knowsPassword) : FKnowsPassword(knowsPassword) {}
    // Recognising an encrypted blob does not need the password. This lets an item be marked
    // encrypted and still have no picture.
    bool IsEncryptedBlob(const QByteArray& blob) const override { return blob.startsWith(EncryptedMark); }
    std::optional<QByteArray> DecryptBlobToJPEG(const QByteArray& blob) const override {
        // An absent value means that no password fits, which a caller can tell apart from an empty
        // picture.
        if (!FKnowsPassword)
            return std::nullopt;
        return blob.mid(EncryptedMark.size());
    }

private:
    bool FKnowsPassword;
};

class TFakePathProcessor : public IPathProcessor {
public:
    QString ProcessPath(const QString& path) const override {
        // The prefix "::Disc::" has 8 characters, so ::Disc::Trip/IMG_1.JPG becomes
        // /media/disc/Trip/IMG_1.JPG. Other paths pass through unchanged.
        return path.startsWith(QStringLiteral("::Disc::")) ? QStringLiteral("/media/disc/") + path.mid(8)
                                                           : path;
    }
    // The exact inverse, done in place: "/media/disc/" has 12 characters, and what follows them is
    // put behind the stored prefix.
    void UnProcessPath(QString& path) const override {
        if (path.startsWith(QStringLiteral("/media/disc/")))
            path = QStringLiteral("::Disc::") + path.mid(12);
    }
};

// Installs a service for the test's time only.
template <class TSetter, class TService> class TInstalled {
public:
    TInstalled(TSetter setter, std::shared_ptr<TService> service) : FSetter(setter) {
        FSetter(std::move(service));
    }
    // Clears the service instead of bringing back an earlier one, so two guards for the same
    // setter must not be nested. It also runs when a failed ASSERT leaves the test early.
    ~TInstalled() { FSetter(nullptr); }

private:
    TSetter FSetter;
};
using TInstalledDecrypter = TInstalled<decltype(&SetThumbnailDecrypter), IThumbnailDecrypter>;
using TInstalledPathProcessor = TInstalled<decltype(&SetPathProcessor), IPathProcessor>;

// The explorer's kind of item: its own class, which copies must keep.
class TDerivedItem : public TMediaItem {
public:
    // Copying creates its target through this method, which is how a copy made through a base
    // reference still gets the derived class.
    std::unique_ptr<TMediaItem> CreateEmpty() const override { return std::make_unique<TDerivedItem>(); }
};

// Rows written through TMediaItem::SaveToDataSet and read back through a select of every column.
class MediaItem : public TCollectionTest {
protected:
    // FileName stays unset, because loading derives it from the stored name. The texts stay empty
    // too, unless a test fills them.
    static std::unique_ptr<TMediaItem> SampleItem(int n) {
        auto item = std::make_unique<TMediaItem>();
        item->Name = QStringLiteral("IMG_%1.JPG").arg(n);
        item->StoredFileName = QStringLiteral("/home/Ann/Photos/IMG_%1.JPG").arg(n);
        item->Include = true;
        return item;
    }
    // Appends a row of the item with the given thumbnail blob; returns its ID.
    int InsertRow(const TMediaItem& item, const QByteArray& thumb = SmallJpeg) {
        // The row is appended, filled and then posted, in that order. The item writes its own
        // columns, and the thumbnail, hash checksum and folder checksum are set here. No histogram
        // is stored, so tests that need one add it with an UPDATE.
        auto table = CreateCollectionTable(FFile, tkImageTable);
        OpenDataSet(*table);
        table->Append();
        item.SaveToDataSet(*table);
        table->FieldByName(QStringLiteral("thum")).SetValue(thumb);
        table->FieldByName(QStringLiteral("StrThCrc")).SetValue(0);
        table->FieldByName(QStringLiteral("FolderCRC")).SetValue(FolderPathCRC(item.StoredFileName, true));
        PostDataSet(*table);
        // The posted row is the newest, so the highest ID is its own.
        return ReadValue(FFile, QStringLiteral("SELECT MAX(ID) FROM ImageTable")).toInt();
    }
    // Returns the query opened on its first row. Callers keep it while they still need that row,
    // for example to read the thumbnail after the item.
    TCollectionQuery SelectAll() {
        auto query = CreateCollectionQuery(FFile, false, cmRead);
        SetSQL(*query, QStringLiteral("SELECT * FROM $DB$ ORDER BY ID"));
        OpenDataSet(*query);
        return query;
    }
    // Every row as an item with its thumbnail, in ID order.
    void LoadRows(TMediaItemCollection& items) {
        // Item and thumbnail are read from the same position before the query moves on. Items are
        // appended, so a collection that already has some keeps them.
        auto query = SelectAll();
        for (; !query->Eof(); query->Next()) {
            auto item = TMediaItem::CreateFromDataSet(*query);
            item->LoadThumbnail(*query);
            items.Add(std::move(item));
        }
    }
    // `count` rows, each changed by `change` (given its number from 0), loaded into `items`.
    void MakeCollection(TMediaItemCollection& items, int count,
                        const std::function<void(int, TMediaItem&)>& change = {}) {
        // This reads the whole table back, so both the table and the collection must be empty
        // beforehand or the count check fails. That check is an ASSERT, which needs a void
        // function; hence the collection is passed in by reference.
        for (int i = 0; i < count; ++i) {
            auto item = SampleItem(i);
            if (change)
                change(i, *item);
            InsertRow(*item);
        }
        LoadRows(items);
        ASSERT_EQ(items.Count(), count);
    }
};

// The block reads zero until written; a row without histogram bytes leaves what the item had, and
// bytes past the stored ones stay.
TEST_F(MediaItem, AHistogramBlockIsZeroUntilWrittenAndKeptWithoutStoredBytes) {
    // The const item allows reading only, so the two zeros are seen on a block nothing has written
    // to.
    const TMediaItem fresh;
    EXPECT_EQ(fresh.Histogram[0], 0);
    EXPECT_EQ(fresh.Histogram[HistogramBlockSize - 1], 0);
    InsertRow(*SampleItem(1));
    TMediaItem item;
    item.Histogram[7] = 5;
    // The temporary query lives until the end of the full expression, long enough for the item to
    // read its row.
    item.LoadFromDataSet(*SelectAll());
    EXPECT_EQ(item.Histogram[7], 5) << "no histogram stored";
    // One stored byte replaces only the first entry. The 5 at index 7 was put there by the test
    // and survives this load as well.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Histogram = x'09'")});
    item.LoadFromDataSet(*SelectAll());
    EXPECT_EQ(item.Histogram[0], 9);
    EXPECT_EQ(item.Histogram[7], 5);
    // A fresh item shows what the row alone provides: 9 at index 0 and zeros after it, with
    // nothing carried over from an earlier use.
    TMediaItem other;
    other.LoadFromDataSet(*SelectAll());
    const TMediaItem& loaded = other;
    EXPECT_EQ(loaded.Histogram[0], 9);
    EXPECT_EQ(loaded.Histogram[1], 0);
}

TEST_F(MediaItem, RowRoundTrip) {
    auto item = SampleItem(1);
    item->Comment = QStringLiteral("At the lake");
    item->KeyWords = QStringLiteral("lake sun");
    item->Groups = HolidayGroup;
    item->Links = QStringLiteral("[5]{n}v;");
    item->ImageHash = QStringLiteral("hash");
    item->Colors = QStringLiteral("red");
    // 5 << 30 is 5368709120, above the 4294967296 values of an unsigned 32-bit number, so a
    // narrower column or variable would lose part of it.
    item->FileSize = 5LL << 30;
    item->Rotation = 3;
    item->Rating = 4;
    item->Access = 1;
    item->Attr = 2;
    item->Width = 640;
    item->Height = 480;
    item->ViewCount = 9;
    // Date and time carry different fractions, .75 and .25, so a mix-up would show. Loading keeps
    // 41710 of the first and 0.25 of the second; these values are exact in binary and can be
    // compared with EXPECT_EQ.
    item->Date = 41710.75;
    item->Time = 41710.25;
    item->IsDate = true;
    item->IsTime = true;
    item->DateUpdated = 41711.5;
    const int id = InsertRow(*item);
    // Two bytes only, to see that entries from index 2 on stay zero.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Histogram = x'0102'")});

    auto query = SelectAll();
    auto loaded = TMediaItem::CreateFromDataSet(*query);
    EXPECT_EQ(loaded->ID, id);
    EXPECT_EQ(loaded->Name, item->Name);
    EXPECT_EQ(loaded->StoredFileName, item->StoredFileName);
    EXPECT_EQ(loaded->FileName, item->StoredFileName) << "no disc mapper: the name as stored";
    EXPECT_EQ(loaded->Comment, item->Comment);
    EXPECT_EQ(loaded->KeyWords, item->KeyWords);
    EXPECT_EQ(loaded->Groups, item->Groups);
    EXPECT_EQ(loaded->Links, item->Links);
    EXPECT_EQ(loaded->ImageHash, item->ImageHash);
    EXPECT_EQ(loaded->Colors, item->Colors);
    EXPECT_EQ(loaded->FileSize, item->FileSize) << "sizes of 4 GiB and more survive";
    EXPECT_EQ(loaded->Rotation, 3);
    EXPECT_EQ(loaded->Rating, 4);
    EXPECT_EQ(loaded->Access, 1);
    EXPECT_EQ(loaded->Attr, 2);
    EXPECT_EQ(loaded->Width, 640);
    EXPECT_EQ(loaded->Height, 480);
    EXPECT_EQ(loaded->ViewCount, 9);
    EXPECT_EQ(loaded->Date, 41710.0) << "whole days";
    EXPECT_EQ(loaded->Time, 0.25) << "the fraction only";
    EXPECT_TRUE(loaded->IsDate);
    EXPECT_TRUE(loaded->IsTime);
    EXPECT_TRUE(loaded->Include);
    EXPECT_EQ(loaded->DateUpdated, 41711.5);
    EXPECT_EQ(loaded->Histogram[0], 1);
    EXPECT_EQ(loaded->Histogram[1], 2);
    EXPECT_EQ(loaded->Histogram[2], 0) << "a short blob leaves the rest";
    EXPECT_TRUE(loaded->InfoLoaded);
    EXPECT_TRUE(loaded->Selected);
    EXPECT_FALSE(loaded->Encrypted) << "nothing is encrypted without a decrypter";
    EXPECT_FALSE(loaded->HasThumbnail()) << "the thumbnail is read on its own";
    EXPECT_FALSE(loaded->GeoLocation);
    EXPECT_FALSE(loaded->SearchData);

    // Uses the query still standing on the same row, since creating the item leaves the thumbnail
    // out.
    loaded->LoadThumbnail(*query);
    ASSERT_TRUE(loaded->HasThumbnail());
    EXPECT_EQ(loaded->Image->Width(), 4);
    EXPECT_FALSE(loaded->ImageDecrypted);

    // Loading again drops the old thumbnail.
    loaded->LoadFromDataSet(*query);
    // Without this, an item reused for another row could go on showing the previous row's picture.
    EXPECT_FALSE(loaded->Image);
}

TEST_F(MediaItem, OneBlankStandsForAnEmptyText) {
    auto item = SampleItem(1);
    InsertRow(*item);
    for (const char* column : {"Comment", "KeyWords", "Groups", "Links"})
        EXPECT_EQ(ReadValue(FFile, QStringLiteral("SELECT %1 FROM ImageTable").arg(QLatin1String(column))),
                  QStringLiteral(" "))
            << column << ": an empty text is written as one blank";

    // The blank is set explicitly here, so the reading half of the rule is checked without relying
    // on what the writing half produced.
    Execute(FFile, {QStringLiteral("UPDATE ImageTable SET Comment = ' '")});
    auto query = SelectAll();
    EXPECT_EQ(TMediaItem::CreateFromDataSet(*query)->Comment, QString()) << "one blank reads empty";
}

TEST_F(MediaItem, MappedAndPortableFileNames) {
    auto item = SampleItem(1);
    item->StoredFileName = QStringLiteral("::Disc::Trip/IMG_1.JPG");
    InsertRow(*item);
    {
        // Has to exist before the row is loaded, since that is when FileName is mapped. The block
        // ends its life, and the checks further down run without a mapper.
        const TInstalledPathProcessor mapper(&SetPathProcessor, std::make_shared<TFakePathProcessor>());
        auto query = SelectAll();
        const auto loaded = TMediaItem::CreateFromDataSet(*query);
        EXPECT_EQ(loaded->FileName, QStringLiteral("/media/disc/Trip/IMG_1.JPG"));
        EXPECT_EQ(loaded->StoredFileName, item->StoredFileName);
        QString path = loaded->FileName;
        UnProcessPath(path);
        EXPECT_EQ(path, item->StoredFileName);
    }
    QString unmapped = QStringLiteral("/media/disc/Trip/IMG_1.JPG");
    UnProcessPath(unmapped);
    EXPECT_EQ(unmapped, QStringLiteral("/media/disc/Trip/IMG_1.JPG")) << "no mapper: unchanged";
    EXPECT_EQ(ProcessPath(item->StoredFileName), item->StoredFileName);

    // Declared outside the block so that it can be examined after folder view is off again. Its
    // FileName still has the program directory in front, which shows that the name is fixed at
    // loading time and not worked out on each access.
    std::unique_ptr<TMediaItem> loaded;
    {
        SetFolderView(true);
        // Folder view is a global switch; the guard resets it even if loading throws.
        const auto restore = qScopeGuard([] { SetFolderView(false); });
        auto query = SelectAll();
        loaded = TMediaItem::CreateFromDataSet(*query);
    }
    EXPECT_FALSE(FolderView());
    EXPECT_EQ(loaded->FileName, GetProgramDirectory() + item->StoredFileName);
}

TEST_F(MediaItem, EncryptedThumbnails) {
    // Only the first row carries the mark. The second is a plain picture that must load the same
    // way in each case.
    const int encryptedID = InsertRow(*SampleItem(1), EncryptedMark + SmallJpeg);
    InsertRow(*SampleItem(2), SmallJpeg);
    struct TCase {
        const char* Name;
        std::shared_ptr<IThumbnailDecrypter> Decrypter;
        bool Encrypted;
        bool Opened;
    };
    const TCase cases[] = {
        {"a known password", std::make_shared<TFakeDecrypter>(true), true, true},
        {"no known password", std::make_shared<TFakeDecrypter>(false), true, false},
        {"no decrypter", nullptr, false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Installed anew for each case and before the rows are loaded. A null decrypter is the
        // same as having none: the marked blob is then not called encrypted, but it is no readable
        // picture either.
        const TInstalledDecrypter installed(&SetThumbnailDecrypter, c.Decrypter);
        TMediaItemCollection items;
        LoadRows(items);
        ASSERT_EQ(items.Count(), 2);
        const TMediaItem& encrypted = items.Items(0);
        ASSERT_EQ(encrypted.ID, encryptedID);
        EXPECT_EQ(encrypted.Encrypted, c.Encrypted);
        EXPECT_EQ(encrypted.ImageDecrypted, c.Opened);
        if (c.Opened) {
            ASSERT_TRUE(encrypted.HasThumbnail());
            // The bytes equal the original picture, so the mark was stripped and the decrypted
            // data was taken as it is.
            EXPECT_EQ(encrypted.Image->Bytes(), SmallJpeg);
        } else {
            EXPECT_FALSE(encrypted.HasThumbnail());
        }
        EXPECT_FALSE(items.Items(1).Encrypted);
        EXPECT_TRUE(items.Items(1).HasThumbnail());
    }
}

TEST_F(MediaItem, BadRowsGiveErrorsNotCrashes) {
    // A damaged thumbnail costs the item its picture and adds one log entry, but the item itself
    // remains usable.
    InsertRow(*SampleItem(1), QByteArrayLiteral("no picture"));
    TLogCapture log;
    auto query = SelectAll();
    auto item = TMediaItem::CreateFromDataSet(*query);
    item->LoadThumbnail(*query);
    EXPECT_FALSE(item->HasThumbnail());
    EXPECT_EQ(log.Count(QStringLiteral("TMediaItem::LoadThumbnail()")), 1);

    // The columns missing from this select are a different matter: the row cannot be read as an
    // item, so an exception is thrown instead of filling in defaults.
    SetSQL(*query, QStringLiteral("SELECT ID, Name, FFileName FROM ImageTable"));
    OpenDataSet(*query);
    EXPECT_THROW(TMediaItem::CreateFromDataSet(*query), ESQLiteError);
}

TEST_F(MediaItem, CopyKeepsTheClassAndClonesSearchDataButNotTheThumbnail) {
    InsertRow(*SampleItem(1));
    auto query = SelectAll();
    // Loaded directly because CreateFromDataSet would create the base class.
    TDerivedItem source;
    source.LoadFromDataSet(*query);
    source.LoadThumbnail(*query);
    ASSERT_TRUE(source.HasThumbnail());
    source.SearchData = std::make_unique<TSearchDataExtension>();
    source.SearchData->Value = 7;
    source.SearchData->Bitmap = QImage(2, 2, QImage::Format_BGR888);
    source.SetGeoLocation(51.5, -0.1);
    source.IsCurrent = true;
    source.Histogram[0] = 9;
    source.Attr = 4;

    const std::unique_ptr<TMediaItem> copy = source.Copy();
    // The cast gives null for a plain TMediaItem, so it proves the dynamic type and not just equal
    // contents.
    EXPECT_NE(dynamic_cast<TDerivedItem*>(copy.get()), nullptr) << "a copy of the derived class";
    EXPECT_EQ(copy->ID, source.ID);
    EXPECT_EQ(copy->FileName, source.FileName);
    EXPECT_TRUE(copy->InfoLoaded);
    EXPECT_EQ(copy->Attr, 4);
    EXPECT_FALSE(copy->Image) << "no thumbnail";
    ASSERT_TRUE(copy->SearchData);
    // Separate objects are needed, because each item owns its search data and location and may
    // change or drop them on its own.
    EXPECT_NE(copy->SearchData.get(), source.SearchData.get()) << "a clone, not the same object";
    EXPECT_EQ(copy->SearchData->Value, 7);
    EXPECT_EQ(copy->SearchData->Bitmap.size(), QSize(2, 2));
    ASSERT_TRUE(copy->GeoLocation);
    EXPECT_NE(copy->GeoLocation.get(), source.GeoLocation.get());
    EXPECT_EQ(copy->GeoLocation->Latitude, 51.5);
    EXPECT_EQ(copy->GeoLocation->Longitude, -0.1);
    // The current flag and the histogram are left behind on purpose of the rule tested here: a
    // copy starts as not current, with a zero block.
    EXPECT_FALSE(copy->IsCurrent);
    EXPECT_EQ(copy->Histogram[0], 0);

    // Taking the image moves it; taking one's own keeps it.
    TMediaItem target;
    target.Assign(source, true);
    EXPECT_TRUE(target.HasThumbnail());
    // The source gives its image up, so only one of the two items holds it afterwards.
    EXPECT_FALSE(source.Image);
    // Moving an image onto itself could lose it, so self-assignment has to leave both the image
    // and the location in place.
    target.Assign(target, true);
    EXPECT_TRUE(target.HasThumbnail());
    EXPECT_TRUE(target.GeoLocation);
    // A missing location is copied too: the target's old one is removed rather than kept. With
    // false as the second argument the target also keeps its own image.
    source.GeoLocation.reset();
    target.Assign(source, false);
    EXPECT_FALSE(target.GeoLocation) << "the source has none";
    EXPECT_TRUE(target.HasThumbnail()) << "images untouched";
}

TEST_F(MediaItem, ToEventValuesKeepsThePathsCase) {
    auto item = SampleItem(1);
    item->Comment = QStringLiteral("c");
    item->Time = 41710.5;
    item->Rating = 5;
    item->Groups = HolidayGroup;
    InsertRow(*item);
    auto query = SelectAll();
    const auto loaded = TMediaItem::CreateFromDataSet(*query);
    // Loading has already cut the time to 0.5. Whole days are put back so that the conversion has
    // to take the fraction itself.
    loaded->Time = 41710.5;
    TEventValues values;
    // Filled beforehand to show that the conversion leaves these two members alone.
    values.NewName = QStringLiteral("kept");
    values.Links = QStringLiteral("kept");
    loaded->ToEventValues(values);
    EXPECT_EQ(values.ID, loaded->ID);
    EXPECT_EQ(values.FileName, QStringLiteral("/home/Ann/Photos/IMG_1.JPG"));
    EXPECT_EQ(values.Time, 0.5);
    EXPECT_EQ(values.Rating, 5);
    EXPECT_EQ(values.Comment, QStringLiteral("c"));
    EXPECT_EQ(values.Groups, HolidayGroup);
    EXPECT_TRUE(values.Include);
    EXPECT_EQ(values.NewName, QStringLiteral("kept"));
    EXPECT_EQ(values.Links, QStringLiteral("kept"));
}

TEST_F(MediaItem, FilesAndInMemoryImages) {
    const QString path = Path(QStringLiteral("a.jpg"));
    {
        // The inner block closes the file, which flushes it before its size and existence are
        // checked.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(SmallJpeg);
    }
    auto item = TMediaItem::CreateFromFile(path);
    EXPECT_EQ(item->Name, QStringLiteral("a.jpg"));
    EXPECT_EQ(item->StoredFileName, path);
    EXPECT_TRUE(item->FileExists());
    item->CheckFileExists();
    EXPECT_EQ(item->Exists, 1);
    // Only FileName changes while StoredFileName still names the existing file, so the result
    // shows which of the two is tested on disk.
    item->FileName = Path(QStringLiteral("missing.jpg"));
    EXPECT_FALSE(item->FileExists());
    item->CheckFileExists();
    EXPECT_EQ(item->Exists, -1);
    // This exact name marks a picture held in memory. It counts as existing though there is no
    // such file, and the lower-case spelling below does not qualify.
    item->FileName = QStringLiteral("?.JPEG");
    EXPECT_TRUE(item->IsInMemoryImage());
    EXPECT_TRUE(item->FileExists());
    item->FileName = QStringLiteral("?.jpeg");
    EXPECT_FALSE(item->IsInMemoryImage());

    TMediaItemCollection items;
    const TMediaItem& added = items.AddFile(path);
    EXPECT_EQ(added.FileSize, SmallJpeg.size());
    EXPECT_TRUE(added.Include);
    // A missing file is still added, with size -1, and that -1 goes into the total below
    // unfiltered.
    EXPECT_EQ(items.AddFile(Path(QStringLiteral("missing.jpg"))).FileSize, -1);
    EXPECT_EQ(items.TotalFileSize(), SmallJpeg.size() - 1);
}

TEST_F(MediaItem, CurrentIndexAndSelectionWalks) {
    TMediaItemCollection items;
    MakeCollection(items, 6);
    // Sets both flags on each item, so no state from the previous case remains.
    const auto flag = [&](std::initializer_list<int> current, std::initializer_list<int> selected) {
        for (int i = 0; i < items.Count(); ++i) {
            items.Items(i).IsCurrent = std::find(current.begin(), current.end(), i) != current.end();
            items.Items(i).Selected = std::find(selected.begin(), selected.end(), i) != selected.end();
        }
    };
    flag({}, {});
    EXPECT_EQ(items.CurrentIndex(), 0) << "none flagged";
    flag({0}, {});
    EXPECT_EQ(items.CurrentIndex(), 0);
    flag({2, 5}, {});
    EXPECT_EQ(items.CurrentIndex(), 5) << "the highest flagged";
    EXPECT_EQ(&items.SetCurrentIndex(3), &items.Items(3));
    EXPECT_EQ(items.CurrentIndex(), 3);
    EXPECT_FALSE(items.Items(5).IsCurrent) << "the others cleared";

    struct TCase {
        const char* Name;
        int Current;
        std::initializer_list<int> Selected;
        int AfterNext;
        int AfterPrevious;
    };
    // Next looks upwards and previous downwards, both wrapping round. With item 1 current and 0,
    // 3, 5 selected they reach 3 and 0; from item 0 with 2 and 5 selected, previous wraps to 5.
    // Without a selection the current item stays.
    const TCase cases[] = {
        {"last current, item 1 selected", 5, {1}, 1, 1}, {"after and before the current", 2, {0, 4}, 4, 0},
        {"only the current selected", 3, {3}, 3, 3},     {"nothing selected", 4, {}, 4, 4},
        {"wrapping round", 1, {0, 3, 5}, 3, 0},          {"wrapping round from the start", 0, {2, 5}, 2, 5},
    };
    for (const TCase& c : cases) {
        flag({c.Current}, c.Selected);
        items.NextSelected();
        EXPECT_EQ(items.CurrentIndex(), c.AfterNext) << c.Name;
        // The first walk moved the current item, so the starting point is set again before walking
        // the other way.
        flag({c.Current}, c.Selected);
        items.PreviousSelected();
        EXPECT_EQ(items.CurrentIndex(), c.AfterPrevious) << c.Name;
    }
    flag({}, {1, 2});
    EXPECT_EQ(items.SelectedCount(), 2);

    TMediaItemCollection empty;
    // An empty collection gives -1, unlike a filled one without a current item, which gives 0.
    // Walking through it does nothing.
    EXPECT_EQ(empty.CurrentIndex(), -1);
    empty.NextSelected();
    empty.PreviousSelected();
    EXPECT_EQ(empty.Count(), 0);
}

TEST_F(MediaItem, IndexErrors) {
    TMediaItemCollection items;
    MakeCollection(items, 2);
    // The texts are compared letter for letter, spelling included.
    const QString below = QStringLiteral("Index is out of range - index should be 0 or grater!");
    const QString beyond = QStringLiteral("Index is out of range!");
    // Turns the outcome into text, so a call that fails to throw shows up as "no error" instead of
    // passing unnoticed.
    const auto message = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const EInvalidOperation& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(message([&] { items.GetValueByIndex(-1); }), below);
    // With two items, index 2 equals the count and is the first one beyond the end.
    EXPECT_EQ(message([&] { items.GetValueByIndex(items.Count()); }), beyond);
    EXPECT_EQ(message([&] { items.SetCurrentIndex(2); }), beyond);
    EXPECT_EQ(message([&] { items.Delete(-1); }), below);
    EXPECT_EQ(message([&] { items.Extract(2); }), beyond);
    EXPECT_EQ(message([&] { items.Exchange(0, 2); }), beyond);
    EXPECT_EQ(message([&] { items.SetValueByIndex(-3, std::make_unique<TMediaItem>()); }), below);
    EXPECT_EQ(items.Count(), 2) << "nothing changed";
}

TEST_F(MediaItem, ListOperations) {
    TMediaItemCollection items;
    MakeCollection(items, 3, [](int i, TMediaItem& item) { item.ViewCount = 10 * (i + 1); });
    const int firstID = items.Items(0).ID;
    const int lastID = items.Items(2).ID;
    EXPECT_EQ(items.TotalViewCount(), 60);
    EXPECT_FALSE(items.HasItemsWithoutID());

    // The order is now last, middle, first, so extracting index 2 yields the item that was loaded
    // first. The caller owns it from then on.
    items.Exchange(0, 2);
    EXPECT_EQ(items.Items(0).ID, lastID);
    std::unique_ptr<TMediaItem> extracted = items.Extract(2);
    EXPECT_EQ(extracted->ID, firstID);
    EXPECT_EQ(items.Count(), 2);
    items.Add(nullptr);
    EXPECT_EQ(items.Count(), 2) << "none ignored";
    items.Add(std::make_unique<TMediaItem>());
    EXPECT_TRUE(items.HasItemsWithoutID());
    // The new item without an ID is replaced by the extracted one, and the collection takes
    // ownership back.
    items.SetValueByIndex(2, std::move(extracted));
    EXPECT_EQ(items.Items(2).ID, firstID);
    items.SetValueByIndex(2, nullptr);
    EXPECT_EQ(items.Items(2).ID, firstID) << "none ignored";
    items.Delete(0);
    EXPECT_EQ(items.Count(), 2);

    // Assign makes copies of each item's own class and keeps the current index and list item.
    TMediaItemCollection other;
    other.Add(std::make_unique<TDerivedItem>());
    // After the deletion index 1 holds the item that was loaded first; a copy is needed because
    // the collection owns its items.
    other.Add(items.Items(1).Copy());
    other.SetCurrentIndex(1);
    int listItem = 0;
    other.ListItem = &listItem;
    items.Assign(other);
    ASSERT_EQ(items.Count(), 2);
    EXPECT_NE(dynamic_cast<TDerivedItem*>(&items.Items(0)), nullptr);
    EXPECT_NE(&items.Items(1), &other.Items(1));
    EXPECT_EQ(items.Items(1).ID, firstID);
    EXPECT_EQ(items.CurrentIndex(), 1);
    // The list item is a plain pointer that is passed along, so both collections refer to the same
    // variable.
    EXPECT_EQ(items.ListItem, &listItem);
    items.Assign(items);
    EXPECT_EQ(items.Count(), 2) << "assigning itself changes nothing";

    // Ownership moves to the returned vector: the collection is empty while the items live on.
    std::vector<std::unique_ptr<TMediaItem>> handed = items.ClearWithoutFree();
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(handed.size(), 2u);
    other.Clear();
    EXPECT_EQ(other.Count(), 0);
}

TEST_F(MediaItem, SharedGroups) {
    struct TCase {
        const char* Name;
        QStringList Groups;
        QString Shared;
    };
    // A group is shared when each item has it, so one item without groups empties the result. The
    // order follows the first item, even where the second lists the same groups the other way
    // round.
    const TCase cases[] = {
        {"one code shared", {HolidayGroup + FamilyGroup, WorkGroup + HolidayGroup}, HolidayGroup},
        {"one item without groups", {HolidayGroup, ""}, ""},
        {"the first item without groups", {"", HolidayGroup}, ""},
        {"all shared, the first item's order",
         {HolidayGroup + FamilyGroup, FamilyGroup + HolidayGroup},
         HolidayGroup + FamilyGroup},
        {"nothing shared", {HolidayGroup, FamilyGroup, HolidayGroup}, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rows of the previous case would be loaded along with the new ones and spoil both the
        // count and the result.
        Execute(FFile, {QStringLiteral("DELETE FROM ImageTable")});
        TMediaItemCollection items;
        MakeCollection(items, static_cast<int>(c.Groups.size()),
                       [&](int i, TMediaItem& item) { item.Groups = c.Groups[i]; });
        EXPECT_EQ(items.SharedGroups(), c.Shared);
    }
    EXPECT_EQ(TMediaItemCollection().SharedGroups(), QString());

    Execute(FFile, {QStringLiteral("DELETE FROM ImageTable")});
    TMediaItemCollection items;
    const QStringList groups{HolidayGroup + FamilyGroup, WorkGroup, FamilyGroup};
    MakeCollection(items, 3, [&](int i, TMediaItem& item) { item.Groups = groups[i]; });
    // Loaded items start out selected, so clearing one flag is enough. Items 0 and 2 then have
    // only the family group in common.
    items.Items(1).Selected = false;
    EXPECT_EQ(items.SharedGroups(), QString());
    EXPECT_EQ(items.SharedGroupsOfSelected(), FamilyGroup) << "item 1 not selected";
}

TEST_F(MediaItem, MostFrequentValues) {
    struct TRow {
        int Rating;
        TDateTime Date;
        TDateTime Time;
        bool Include;
        bool IsDate;
    };
    // Ratings, times and flags are tied two to two, and the first value met wins: 3 is the smaller
    // rating but 0.5 the larger time, so size plays no part. The date 41001 wins outright with two
    // of four.
    const TRow rows[] = {
        {3, 41000.0, 0.5, false, true},
        {5, 41001.0, 0.25, true, false},
        {5, 41001.0, 0.25, true, false},
        {3, 41002.0, 0.5, false, true},
    };
    TMediaItemCollection items;
    MakeCollection(items, 4, [&](int i, TMediaItem& item) {
        item.Rating = rows[i].Rating;
        item.Date = rows[i].Date;
        item.Time = rows[i].Time;
        item.Include = rows[i].Include;
        item.IsDate = rows[i].IsDate;
        item.IsTime = true;
    });
    EXPECT_EQ(items.MostFrequentRating(), 3) << "3, 5, 5, 3: the first of the tied";
    EXPECT_EQ(items.MostFrequentDate(), 41001.0);
    EXPECT_EQ(items.MostFrequentTime(), 0.5);
    EXPECT_FALSE(items.MostFrequentInclude());
    EXPECT_TRUE(items.MostFrequentIsDate());
    EXPECT_TRUE(items.MostFrequentIsTime());

    const TMediaItemCollection empty;
    // Without items there is nothing to count, and zero or false is returned.
    EXPECT_EQ(empty.MostFrequentRating(), 0);
    EXPECT_EQ(empty.MostFrequentDate(), 0.0);
    EXPECT_EQ(empty.MostFrequentTime(), 0.0);
    EXPECT_FALSE(empty.MostFrequentInclude());
    EXPECT_FALSE(empty.MostFrequentIsDate());
    EXPECT_FALSE(empty.MostFrequentIsTime());
}

TEST_F(MediaItem, SharedTextsAndDifferences) {
    TMediaItemCollection items;
    MakeCollection(items, 3, [](int i, TMediaItem& item) {
        item.Comment = QStringLiteral("same");
        // Blank, comma and full stop all separate words, so the second text still holds sky and
        // sun. The result keeps the first item's order and leaves out sea, which the others lack.
        item.KeyWords = QStringList{"sun sea, sky", "sky.sun", "sun sky"}[i];
        // Link a has the value 1 in each item, whereas b has 2, 3 and 2. Position does not matter,
        // as the second item lists b first.
        item.Links = QStringList{"[5]{a}1;[5]{b}2;", "[5]{b}3;[5]{a}1;", "[5]{a}1;[5]{b}2;"}[i];
        item.Width = 640;
        item.Height = 480;
        item.StoredFileName = QStringLiteral("/home/Ann/Photos/%1.jpg").arg(i);
    });
    EXPECT_FALSE(items.CommentsDiffer());
    EXPECT_EQ(items.SharedComment(), QStringLiteral("same"));
    EXPECT_EQ(items.SharedKeyWords(), QStringLiteral("sun sky"));
    const TLinksInfo links = items.SharedLinks();
    ASSERT_EQ(links.size(), 2);
    EXPECT_EQ(links[0].LinkName, QStringLiteral("a"));
    EXPECT_EQ(links[0].Tag, LinkTagCommon);
    // A link whose values differ is still listed, with the first item's value and a tag that says
    // so.
    EXPECT_EQ(links[1].LinkValue, QStringLiteral("2"));
    EXPECT_EQ(links[1].Tag, LinkTagDiffering);
    EXPECT_FALSE(items.DatesDiffer());
    EXPECT_FALSE(items.TimesDiffer());
    EXPECT_FALSE(items.WidthsDiffer());
    EXPECT_FALSE(items.HeightsDiffer());
    EXPECT_FALSE(items.IncludeDiffers());
    EXPECT_FALSE(items.FoldersDiffer());

    TMediaItem& last = items.Items(2);
    // Each property of one item is changed, which is enough to make the whole collection differ.
    // Comment and folder change only in letter case.
    last.Comment = QStringLiteral("Same");
    last.Date = 1.0;
    last.Time = 0.5;
    last.Width = 1;
    last.Height = 1;
    last.Include = false;
    last.FileName = QStringLiteral("/home/ann/Photos/2.jpg");
    EXPECT_TRUE(items.CommentsDiffer()) << "texts compare exactly";
    EXPECT_EQ(items.SharedComment(), QString());
    EXPECT_TRUE(items.DatesDiffer());
    EXPECT_TRUE(items.TimesDiffer());
    EXPECT_TRUE(items.WidthsDiffer());
    EXPECT_TRUE(items.HeightsDiffer());
    EXPECT_TRUE(items.IncludeDiffers());
    EXPECT_TRUE(items.FoldersDiffer()) << "folders compare exactly";

    TMediaItemCollection one;
    // A single item has nothing to differ from, so its own comment counts as the shared one.
    one.Add(items.Items(0).Copy());
    EXPECT_FALSE(one.CommentsDiffer()) << "fewer than 2 items";
    EXPECT_FALSE(one.FoldersDiffer());
    EXPECT_EQ(one.SharedComment(), QStringLiteral("same"));
    EXPECT_EQ(TMediaItemCollection().SharedComment(), QString());
    EXPECT_EQ(TMediaItemCollection().SharedKeyWords(), QString());
    EXPECT_TRUE(TMediaItemCollection().SharedLinks().isEmpty());
}

} // namespace
