// Keywords and comments travel between the program and the other photo programs as those read and write
// them (exiftool stands for them here): the Windows keyword field parts its keywords with ';', a keyword
// of two words stays one, differing comments are all kept, keywords or a comment another program removed
// leave the record, and the record knows the size a write of the program left the file with.
#include "CollectionRecordsSupport.h"
#include "InfoEditSupport.h"

#include "uExifPatchThread.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstring>
#include <optional>

using namespace Scenario;

namespace {

const QString Trip = QStringLiteral("Pictures/Trip");

QString ExifToolProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

// Another program's edit of the file in place, as a user runs it.
bool EditWithExifTool(const QString& file, const QStringList& assignments) {
    QProcess process;
    process.start(ExifToolProgram(),
                  QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + assignments +
                      QStringList{file});
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// The tag's value as exiftool prints it alone ("-s3"): lists joined by ", ".
QString ExifToolValue(const QString& file, const QString& tag) {
    QProcess process;
    process.start(ExifToolProgram(), {QStringLiteral("-s3"), u'-' + tag, file});
    if (!process.waitForFinished(60000))
        return QStringLiteral("<exiftool did not end>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A column of the file's record while another process writes the collection; none while it cannot be read.
std::optional<QString> StoredOutside(const QString& photo, const char* column) {
    sqlite3* db = nullptr;
    std::optional<QString> value;
    if (sqlite3_open_v2(QFile::encodeName(DocumentsCollection()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        const QByteArray sql = QByteArray("SELECT ") + column + " FROM ImageTable WHERE FFileName = ?";
        const QByteArray name = photo.toUtf8();
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

class OutsideMetadataScenario : public TScenario {
protected:
    void SetUp() override {
        TScenario::SetUp();
        if (ExifToolProgram().isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
    }
};

// The text typed into a box of the Info tab replaces the photo's.
void GiveText(TExplorer& explorer, const QString& photo, QPlainTextEdit* TInfoTab::*box,
              const QString& text) {
    ShowInfoOf(explorer, QFileInfo(photo).fileName());
    const TInfoTab info(explorer);
    Click(info.*box);
    (info.*box)->selectAll();
    Key(info.*box, Qt::Key_Backspace);
    Type(info.*box, text);
    info.SaveEdits();
}

void GiveKeywords(TExplorer& explorer, const QString& photo, const QString& keywords) {
    GiveText(explorer, photo, &TInfoTab::KeyWords, keywords);
}

bool WrittenBack() {
    return WaitFor([] { return ExifPatchManager().QueuedCount() == 0; }) && WaitForCollectionToSettle();
}

// Keywords given in the program reach the Windows field with ';' between them, as Windows and exiftool
// read it; a keyword of two words that the Windows field held stays one keyword in it and in the fields
// written with it.
TEST_F(OutsideMetadataScenario, KeywordsReachTheWindowsFieldPartedBySemicolonsAndAPhraseStaysOne) {
    const QStringList photos = MakePhotos(HomePath(Trip), 2);
    ASSERT_TRUE(EditWithExifTool(photos[1], {QStringLiteral("-XPKeywords=Old Town;kite")}));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        EXPECT_EQ(Stored(photos[1], QStringLiteral("KeyWords")).toString(), QStringLiteral("Old Town kite"));

        GiveKeywords(explorer, photos[0], QStringLiteral("harbour boats"));
        EXPECT_TRUE(WaitFor([&] { return ExifToolValue(photos[0], QStringLiteral("XPKeywords")) != u""; }));
        ASSERT_TRUE(WrittenBack());
        EXPECT_EQ(ExifToolValue(photos[0], QStringLiteral("XPKeywords")), QStringLiteral("harbour;boats"));

        // A keyword added to the photo whose phrase came from the Windows field.
        ShowInfoOf(explorer, QFileInfo(photos[1]).fileName());
        const TInfoTab info(explorer);
        Click(info.KeyWords);
        info.KeyWords->moveCursor(QTextCursor::End);
        Type(info.KeyWords, QStringLiteral(" dog"));
        info.SaveEdits();
        ASSERT_TRUE(
            WaitFor([&] { return ExifToolValue(photos[1], QStringLiteral("XPKeywords")).contains(u"dog"); }));
        ASSERT_TRUE(WrittenBack());
    });
    EXPECT_EQ(code, 0);
    const struct {
        QString Photo;
        const char* Tag;
        QString Expected;
    } tags[] = {
        {photos[0], "XPKeywords", QStringLiteral("harbour;boats")},
        {photos[0], "XMP-dc:Subject", QStringLiteral("harbour, boats")},
        {photos[1], "XPKeywords", QStringLiteral("Old Town;kite;dog")},
        {photos[1], "XMP-dc:Subject", QStringLiteral("Old Town, kite, dog")},
    };
    for (const auto& tag : tags)
        EXPECT_EQ(ExifToolValue(tag.Photo, QString::fromLatin1(tag.Tag)), tag.Expected)
            << QFileInfo(tag.Photo).fileName().toStdString() << " " << tag.Tag;
}

// Photos whose comment fields other programs filled with different texts: the record joins the EXIF
// comment, IPTC Caption-Abstract, XMP dc:description and ImageDescription in that order, so that none is
// lost; a comment given in the program then stands in all of them alike.
TEST_F(OutsideMetadataScenario, DifferingCommentsAreJoinedAndWrittenBackAlike) {
    const QStringList photos = MakePhotos(HomePath(Trip), 3);
    const struct {
        QString Photo;
        QStringList Assignments;
        QString Taken;
    } cases[] = {
        {photos[0],
         {QStringLiteral("-XPComment=From Windows"), QStringLiteral("-IPTC:Caption-Abstract=From IPTC"),
          QStringLiteral("-XMP-dc:Description=From XMP"), QStringLiteral("-ImageDescription=From EXIF")},
         QStringLiteral("From Windows\n\nFrom IPTC\n\nFrom XMP\n\nFrom EXIF")},
        {photos[1],
         {QStringLiteral("-IPTC:Caption-Abstract=From IPTC"), QStringLiteral("-XMP-dc:Description=From XMP")},
         QStringLiteral("From IPTC\n\nFrom XMP")},
        {photos[2],
         {QStringLiteral("-XMP-dc:Description=From XMP"), QStringLiteral("-ImageDescription=A description")},
         QStringLiteral("From XMP\n\nA description")},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(EditWithExifTool(c.Photo, c.Assignments));
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        for (const auto& c : cases)
            EXPECT_EQ(Stored(c.Photo, QStringLiteral("Comment")).toString(), c.Taken)
                << QFileInfo(c.Photo).fileName().toStdString();

        ShowInfoOf(explorer, QFileInfo(photos[0]).fileName());
        const TInfoTab info(explorer);
        Click(info.Comment);
        info.Comment->selectAll();
        Key(info.Comment, Qt::Key_Backspace);
        Type(info.Comment, QStringLiteral("Harbour at dawn"));
        info.SaveEdits();
        EXPECT_TRUE(WaitFor([&] {
            return ExifToolValue(photos[0], QStringLiteral("XMP-dc:Description")) == u"Harbour at dawn";
        }));
        ASSERT_TRUE(WrittenBack());
    });
    EXPECT_EQ(code, 0);
    for (const char* tag :
         {"XPComment", "UserComment", "IPTC:Caption-Abstract", "XMP-dc:Description", "ImageDescription"})
        EXPECT_EQ(ExifToolValue(photos[0], QString::fromLatin1(tag)), QStringLiteral("Harbour at dawn"))
            << tag;
    // The photos whose comment was not edited keep what the other programs wrote.
    EXPECT_EQ(ExifToolValue(photos[1], QStringLiteral("XMP-dc:Description")), QStringLiteral("From XMP"));
    EXPECT_EQ(ExifToolValue(photos[2], QStringLiteral("ImageDescription")), QStringLiteral("A description"));
}

// A comment another program wrote into one of the two EXIF comment tags only: the record takes it, and
// the write that follows, of the comment or of keywords only, leaves every comment field of the file with
// that one text, which a refresh then reads back unchanged.
struct TOneTagComment {
    const char* Name;
    const char* Tag;
    bool KeywordsSaved;
};

void PrintTo(const TOneTagComment& edit, std::ostream* out) {
    *out << edit.Name;
}

class OneTagCommentScenario : public OutsideMetadataScenario,
                              public testing::WithParamInterface<TOneTagComment> {};

TEST_P(OneTagCommentScenario, EveryCommentFieldEndsWithTheOtherProgramsText) {
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    const QString outside = QStringLiteral("outside comment");
    const QStringList fields{QStringLiteral("XPComment"), QStringLiteral("UserComment"),
                             QStringLiteral("XMP-dc:Description")};
    const auto fileSays = [&](const QString& text) {
        for (const QString& field : fields)
            if (ExifToolValue(photo, field) != text)
                return false;
        return true;
    };
    const auto fileTexts = [&] {
        QStringList texts;
        for (const QString& field : fields)
            texts << field + u'=' + ExifToolValue(photo, field);
        return texts.join(QStringLiteral("; ")).toStdString();
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        GiveText(explorer, photo, &TInfoTab::Comment, QStringLiteral("Boats at dawn"));
        ASSERT_TRUE(WaitFor([&] { return fileSays(QStringLiteral("Boats at dawn")); })) << fileTexts();
        ASSERT_TRUE(WrittenBack());
        Pause(1500);
        ASSERT_TRUE(EditWithExifTool(
            photo, {QStringLiteral("-%1=%2").arg(QString::fromLatin1(GetParam().Tag), outside)}));
        if (GetParam().KeywordsSaved)
            GiveKeywords(explorer, photo, QStringLiteral("harbour"));
        EXPECT_TRUE(WaitFor([&] { return Stored(photo, QStringLiteral("Comment")).toString() == outside; }))
            << "the record holds [" << Stored(photo, QStringLiteral("Comment")).toString().toStdString()
            << "]";
        ASSERT_TRUE(WrittenBack());
        EXPECT_TRUE(WaitFor([&] { return fileSays(outside); })) << fileTexts();
        if (GetParam().KeywordsSaved)
            EXPECT_EQ(ExifToolValue(photo, QStringLiteral("XPKeywords")), QStringLiteral("harbour"));

        const auto refresh =
            ChooseForPicture(explorer, QFileInfo(photo).fileName(), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
        EXPECT_EQ(Stored(photo, QStringLiteral("Comment")).toString(), outside);
    });
    EXPECT_EQ(code, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenario, OneTagCommentScenario,
                         testing::Values(TOneTagComment{"UserComment", "UserComment", false},
                                         TOneTagComment{"UserCommentThenKeywordsSaved", "UserComment", true},
                                         TOneTagComment{"XPComment", "XPComment", false}),
                         [](const testing::TestParamInfo<TOneTagComment>& info) {
                             return std::string(info.param.Name);
                         });

// Keywords, a comment or a rating another program takes out of a photo go from its record too, while the
// program runs or while it is closed, some keywords or all, also when the file is left with no metadata.
enum class TText { Keywords, Comment, Rating };

struct TRemoval {
    const char* Name;
    TText Text;
    bool WhileClosed;
    QStringList Assignments;
    QString Left;
};

void PrintTo(const TRemoval& removal, std::ostream* out) {
    *out << removal.Name;
}

class TextRemovalScenario : public OutsideMetadataScenario, public testing::WithParamInterface<TRemoval> {};

TEST_P(TextRemovalScenario, WhatAnotherProgramRemovedLeavesTheRecord) {
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    const TText text = GetParam().Text;
    const bool keywords = text == TText::Keywords;
    const QString column = keywords                 ? QStringLiteral("KeyWords")
                           : text == TText::Comment ? QStringLiteral("Comment")
                                                    : QStringLiteral("Rating");
    const QString probe = keywords                 ? QStringLiteral("XMP-dc:Subject")
                          : text == TText::Comment ? QStringLiteral("XMP-dc:Description")
                                                   : QStringLiteral("XMP-xmp:Rating");
    const auto given = [&](TExplorer& explorer) {
        if (keywords)
            GiveKeywords(explorer, photo, QStringLiteral("beach sea"));
        else if (text == TText::Comment)
            GiveText(explorer, photo, &TInfoTab::Comment, QStringLiteral("Boats at dawn"));
        else
            RatePictureThroughItemMenu(explorer, photo, 4);
        const QString written = keywords                 ? QStringLiteral("beach, sea")
                                : text == TText::Comment ? QStringLiteral("Boats at dawn")
                                                         : QStringLiteral("4");
        ASSERT_TRUE(WaitFor([&] { return ExifToolValue(photo, probe) == written; }));
        ASSERT_TRUE(WrittenBack());
    };
    const auto removed = [&] {
        ASSERT_TRUE(EditWithExifTool(photo, GetParam().Assignments));
        const QString inFile = keywords ? GetParam().Left.split(u' ').join(QStringLiteral(", "))
                               : text == TText::Rating ? QString()
                                                       : GetParam().Left;
        ASSERT_EQ(ExifToolValue(photo, probe), inFile);
    };
    const auto followed = [&] {
        EXPECT_TRUE(WaitFor([&] { return Stored(photo, column).toString().trimmed() == GetParam().Left; }))
            << "the record holds [" << Stored(photo, column).toString().toStdString() << "]";
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        given(explorer);
        if (HasFatalFailure() || GetParam().WhileClosed)
            return;
        Pause(1500);
        removed();
        Pause(3000);
        ASSERT_TRUE(WaitForCollectionToSettle());
        followed();
        // Read again from the file, it stays out.
        const auto refresh =
            ChooseForPicture(explorer, QFileInfo(photo).fileName(), QStringLiteral("Refresh info"));
        ASSERT_TRUE(refresh->Enabled);
        Pause(1500);
        ASSERT_TRUE(WaitForCollectionToSettle());
        followed();
    });
    ASSERT_EQ(code, 0);
    if (!GetParam().WhileClosed)
        return;
    Pause(1500);
    removed();
    // The next start, as a process of its own.
    TProgramProcess next;
    ASSERT_TRUE(next.Started()) << std::strerror(next.Error());
    const QByteArray name = column.toLatin1();
    // Well within the time the closed program's guard leaves this process.
    EXPECT_TRUE(WaitOutside(
        [&] {
            return StoredOutside(photo, name.constData()).value_or(QStringLiteral("?")).trimmed() ==
                   GetParam().Left;
        },
        30000))
        << "the record holds ["
        << StoredOutside(photo, name.constData()).value_or(QStringLiteral("?")).toStdString() << "], of "
        << StoredOutside(photo, "FileSize").value_or(QStringLiteral("?")).toStdString() << " bytes, read "
        << StoredOutside(photo, "DateUpdated").value_or(QStringLiteral("?")).toStdString()
        << "; the file has " << QFileInfo(photo).size() << " bytes, written "
        << QFileInfo(photo).lastModified().toString(Qt::ISODateWithMs).toStdString();
}

const QStringList OneKeywordRemoved{QStringLiteral("-XPKeywords=beach"),
                                    QStringLiteral("-IPTC:Keywords-=sea"),
                                    QStringLiteral("-XMP-dc:Subject-=sea")};
const QStringList AllKeywordsRemoved{QStringLiteral("-XPKeywords="), QStringLiteral("-IPTC:Keywords="),
                                     QStringLiteral("-XMP-dc:Subject=")};
const QStringList CommentRemoved{QStringLiteral("-XPComment="), QStringLiteral("-UserComment="),
                                 QStringLiteral("-IPTC:Caption-Abstract="),
                                 QStringLiteral("-XMP-dc:Description=")};
const QStringList RatingRemoved{QStringLiteral("-Rating="), QStringLiteral("-RatingPercent=")};
const QStringList AllMetadataRemoved{QStringLiteral("-all=")};

INSTANTIATE_TEST_SUITE_P(
    Scenario, TextRemovalScenario,
    testing::Values(
        TRemoval{"OneKeywordWhileRunning", TText::Keywords, false, OneKeywordRemoved,
                 QStringLiteral("beach")},
        TRemoval{"AllKeywordsWhileRunning", TText::Keywords, false, AllKeywordsRemoved, QString()},
        TRemoval{"OneKeywordWhileClosed", TText::Keywords, true, OneKeywordRemoved, QStringLiteral("beach")},
        TRemoval{"AllKeywordsWhileClosed", TText::Keywords, true, AllKeywordsRemoved, QString()},
        TRemoval{"CommentWhileRunning", TText::Comment, false, CommentRemoved, QString()},
        TRemoval{"CommentWhileClosed", TText::Comment, true, CommentRemoved, QString()},
        TRemoval{"RatingWhileRunning", TText::Rating, false, RatingRemoved, QStringLiteral("0")},
        TRemoval{"RatingWhileClosed", TText::Rating, true, RatingRemoved, QStringLiteral("0")},
        TRemoval{"KeywordsWithAllMetadataWhileRunning", TText::Keywords, false, AllMetadataRemoved,
                 QString()},
        TRemoval{"KeywordsWithAllMetadataWhileClosed", TText::Keywords, true, AllMetadataRemoved, QString()},
        TRemoval{"CommentWithAllMetadataWhileRunning", TText::Comment, false, AllMetadataRemoved, QString()},
        TRemoval{"RatingWithAllMetadataWhileClosed", TText::Rating, true, AllMetadataRemoved,
                 QStringLiteral("0")}),
    [](const testing::TestParamInfo<TRemoval>& info) { return std::string(info.param.Name); });

// What the program writes into a photo changes its size: the record takes the new size, and its date of
// refresh, so that the next start finds the file as the record knows it.
TEST_F(OutsideMetadataScenario, TheRecordTakesTheSizeTheProgramsWriteLeftTheFileWith) {
    const QString photo = MakePhotos(HomePath(Trip), 1).front();
    const auto sizeFollows = [&](const char* step) {
        EXPECT_TRUE(WaitFor([&] {
            return Stored(photo, QStringLiteral("FileSize")).toLongLong() == QFileInfo(photo).size();
        })) << step
            << ": the record says " << Stored(photo, QStringLiteral("FileSize")).toLongLong()
            << " bytes, the file has " << QFileInfo(photo).size();
    };
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        explorer.Open(HomePath(Trip));
        const qint64 before = QFileInfo(photo).size();
        const double refreshed = Stored(photo, QStringLiteral("DateUpdated")).toDouble();
        Pause(1500);

        GiveKeywords(explorer, photo, QStringLiteral("harbour boats at dawn with a long list of keywords"));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(photo).size() != before; })) << "the file was not written";
        ASSERT_TRUE(WrittenBack());
        sizeFollows("keywords");
        EXPECT_GT(Stored(photo, QStringLiteral("DateUpdated")).toDouble(), refreshed)
            << "the record's date of refresh stayed";

        const qint64 second = QFileInfo(photo).size();
        ShowInfoOf(explorer, QFileInfo(photo).fileName());
        const TInfoTab info(explorer);
        Click(info.Comment);
        Type(info.Comment, QStringLiteral("A comment long enough to make the file grow by some bytes"));
        info.SaveEdits();
        ASSERT_TRUE(WaitFor([&] { return QFileInfo(photo).size() != second; })) << "the file was not written";
        ASSERT_TRUE(WrittenBack());
        sizeFollows("comment");
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Stored(photo, QStringLiteral("FileSize")).toLongLong(), QFileInfo(photo).size());
}

} // namespace
