/*
 * Checks the 292-byte disc index DBCDMap.map: building its bytes, writing it into a folder named
 * after the label, reading it back and finding it in a folder tree. ExpectedLayout assembles the
 * same bytes without the code under test, and several tests damage a copy of its result. The
 * fixture gives each test its own temporary directory.
 */
#include "uCDIndexFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

class CDIndexFileTest : public testing::Test {
protected:
    QString Path(const QString& relative) const { return FDir.filePath(relative); }
    // The ASSERT macros leave only this helper, not the calling test, which goes on after a failed
    // write.
    void Write(const QString& relative, const QByteArray& data) const {
        // QFile creates the file but not its folders.
        QDir().mkpath(QFileInfo(Path(relative)).path());
        QFile file(Path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(data), data.size());
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
};

// The layout as a reader on another machine expects it, built field by field.
QByteArray ExpectedLayout(const QByteArray& label, double date) {
    QByteArray data;
    // Offsets that the tests below index directly: length byte 0, magic 1 to 16, format byte 21,
    // format number 24 to 27, label length 28, label 29 to 283, date 284 to 291.
    data.append(char(16)).append("LUMORIA_CD_INDEX");
    data.append(4, '\0').append(char(1)).append(2, '\0');
    char number[4];
    qToLittleEndian<qint32>(14, number);
    data.append(number, 4);
    // Zeros fill the label up to 255 bytes, so the date stays at 284: "Holiday" gives the length
    // 7, seven letters and 248 zeros. A label over 255 bytes would not fit here.
    data.append(char(label.size())).append(label).append(255 - label.size(), '\0');
    quint64 bits;
    std::memcpy(&bits, &date, 8);
    char dateBytes[8];
    qToLittleEndian<quint64>(bits, dateBytes);
    data.append(dateBytes, 8);
    return data;
}

TEST_F(CDIndexFileTest, WritesTheLayoutByteForByte) {
    const double date = 46000.5;
    EXPECT_EQ(BuildCDIndexData(QStringLiteral("Holiday"), date), ExpectedLayout("Holiday", date));

    ASSERT_TRUE(WriteCDMapFile(FDir.path(), QStringLiteral("Holiday")));
    const QByteArray written = Read(Path(QStringLiteral("Holiday/DBCDMap.map")));
    ASSERT_EQ(written.size(), 292);
    double writtenDate;
    quint64 bits = qFromLittleEndian<quint64>(written.constData() + 284);
    std::memcpy(&writtenDate, &bits, 8);
    // The date comes from the clock, so it is taken out of the file first and only then compared
    // with Now(), with some tolerance.
    EXPECT_EQ(written, ExpectedLayout("Holiday", writtenDate));
    EXPECT_NEAR(writtenDate, Now(), 1.0 / 24);

    const TCDIndexInfo info = ReadCDMapFile(Path(QStringLiteral("Holiday/DBCDMap.map")));
    EXPECT_TRUE(info.Loaded);
    EXPECT_EQ(info.CDLabel, QStringLiteral("Holiday"));
    EXPECT_EQ(info.FormatNumber, 14);
    EXPECT_EQ(info.Date, writtenDate);
}

TEST_F(CDIndexFileTest, ChecksOnlyTheMagicAndTheSize) {
    QByteArray odd = ExpectedLayout("Rome", 1.0);
    odd[21] = 7;
    qToLittleEndian<qint32>(99, odd.data() + 24);
    QByteArray lowerMagic = ExpectedLayout("Rome", 1.0);
    // Starts at 1 to keep the length byte, so that nothing but the letter case differs.
    lowerMagic.replace(1, 16, "lumoria_cd_index");
    const struct {
        const char* Name;
        QByteArray Data;
        bool Loaded;
    } cases[] = {
        {"other format byte and number", odd, true},
        {"magic in another case", lowerMagic, false},
        {"one byte short", ExpectedLayout("Rome", 1.0).left(291), false},
        {"empty", QByteArray(), false},
        {"longer than the layout", ExpectedLayout("Rome", 1.0) + "tail", true},
    };
    for (const auto& c : cases) {
        // WriteOnly truncates, so a short case keeps no tail of a longer one before it.
        Write(QStringLiteral("index.map"), c.Data);
        const TCDIndexInfo info = ReadCDMapFile(Path(QStringLiteral("index.map")));
        EXPECT_EQ(info.Loaded, c.Loaded) << c.Name;
        if (info.Loaded) {
            EXPECT_EQ(info.CDLabel, QStringLiteral("Rome")) << c.Name;
        }
    }
    Write(QStringLiteral("odd.map"), odd);
    // The number is handed back as found, not compared with 14.
    EXPECT_EQ(ReadCDMapFile(Path(QStringLiteral("odd.map"))).FormatNumber, 99);
    EXPECT_FALSE(ReadCDMapFile(Path(QStringLiteral("missing.map"))).Loaded);
}

TEST_F(CDIndexFileTest, CutsALongLabelOnACharacterBoundary) {
    const QString ascii(300, u'a');
    // Through quint8, because a signed char would turn 255 into -1.
    EXPECT_EQ(static_cast<quint8>(BuildCDIndexData(ascii, 0).at(28)), 255);
    // "é" takes two bytes: 127 of them fill 254, the 128th would cross the limit.
    const QString accented(200, QChar(0xE9));
    const QByteArray data = BuildCDIndexData(accented, 0);
    EXPECT_EQ(static_cast<quint8>(data.at(28)), 254);
    Write(QStringLiteral("long.map"), data);
    // A cut at 255 would leave half a letter, and the label would no longer be valid UTF-8.
    EXPECT_EQ(ReadCDMapFile(Path(QStringLiteral("long.map"))).CDLabel, QString(127, QChar(0xE9)));
}

TEST_F(CDIndexFileTest, ReadsALabelThatIsNoUtf8AsWindows1252) {
    // 0xE9 followed by a blank is no UTF-8 sequence; in Windows-1252 it is é, and 0x80 is €.
    QByteArray data = ExpectedLayout("Caf\xe9 \x80", 0);
    Write(QStringLiteral("ansi.map"), data);
    EXPECT_EQ(ReadCDMapFile(Path(QStringLiteral("ansi.map"))).CDLabel, QStringLiteral(u"Café €"));
}

TEST_F(CDIndexFileTest, FindsTheIndexDepthFirstAndEndsDespiteALinkLoop) {
    ASSERT_TRUE(WriteCDMapFile(Path(QStringLiteral("E")), QStringLiteral("Holiday")));
    QDir().mkpath(Path(QStringLiteral("E/Empty")));
    // Has the right name but no valid content, so the search from E has to pass over it.
    Write(QStringLiteral("E/Broken/DBCDMap.map"), "not an index");
    ASSERT_TRUE(QFile::link(Path(QStringLiteral("E")), Path(QStringLiteral("E/Empty/loop"))));

    EXPECT_EQ(FindCDMapFile(Path(QStringLiteral("E"))), Path(QStringLiteral("E/Holiday/DBCDMap.map")));
    EXPECT_EQ(FindCDMapFile(Path(QStringLiteral("E/Holiday/"))),
              Path(QStringLiteral("E/Holiday/DBCDMap.map")));
    // Going through the link would reach E and its Holiday index, so an empty result shows that
    // the link is not followed.
    EXPECT_EQ(FindCDMapFile(Path(QStringLiteral("E/Empty"))), QString());
    // Preset to show that a search without a result clears the caller's string.
    QString found = QStringLiteral("stale");
    FindCDMapFile(Path(QStringLiteral("E/Broken")), found);
    EXPECT_EQ(found, QString());
}

TEST_F(CDIndexFileTest, WriteFailsWhereTheFolderCannotBeMade) {
    // A plain file stands where the parent folder is needed, so no folder can be made below it.
    Write(QStringLiteral("file"), "x");
    EXPECT_FALSE(WriteCDMapFile(Path(QStringLiteral("file")), QStringLiteral("Disc")));
}

} // namespace
