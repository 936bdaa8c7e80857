/*
 * Checks how a portable copy is made: the store of entries it carries, the licence file picked for
 * a language, and the finished program. One test builds a store in memory and looks its entries up
 * again. The main one runs CreateMobileCopy twice on the same target path and reads the entries
 * back out of the resulting file. The last covers targets that cannot be edited or created.
 */
#include "uPortableCopy.h"

#include "uLanguageFiles.h"
#include "uPortableStore.h"
#include "uResources.h"
#include "uTranslate.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PortableCopy, StoreEntriesSkipOneAnotherByTheirSizes) {
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // Each entry is a 264-byte header followed by its data. Counting the three bytes of the
    // byte-order mark, the data here is 6, 9 and 4 bytes, so the store has 792 + 19 = 811 bytes.
    AddFileToStream(stream, QStringLiteral("First"), QByteArray("\xEF\xBB\xBFone"));
    AddFileToStream(stream, QStringLiteral("Language.xml"), QByteArray("\xEF\xBB\xBF<xml/>"));
    AddFileToStream(stream, QString(300, u'n'), QByteArray("long"));
    const QByteArray store = stream.data();
    EXPECT_EQ(store.size(), 3 * 264 + 6 + 9 + 4);
    // The first byte of an entry is the length of its name, 5 for First. One byte holds no more
    // than 255, so the name of 300 letters is cut and is found under the cut name.
    EXPECT_EQ(static_cast<quint8>(store.at(0)), 5);
    EXPECT_EQ(MobileFSEntryText(store, QStringLiteral("language.XML")), QStringLiteral("<xml/>"));
    EXPECT_EQ(MobileFSEntryText(store, QString(255, u'n')), QStringLiteral("long"));

    QBuffer missing;
    missing.open(QIODevice::WriteOnly);
    EXPECT_FALSE(AddFileToStream(missing, QStringLiteral("/nonexistent/file"), QString()));
    EXPECT_TRUE(missing.data().isEmpty());
}

TEST(PortableCopy, TheLicenceFallsBackToEnglish) {
    EXPECT_FALSE(PortableLicenseFile(QStringLiteral("en")).isEmpty());
    EXPECT_EQ(PortableLicenseFile(QStringLiteral("xx")), PortableLicenseFile(QStringLiteral("en")));
    EXPECT_EQ(PortableLicenseFile(QStringLiteral("../../etc/x")), PortableLicenseFile(QStringLiteral("en")));
}

TEST(PortableCopy, TheCopyCarriesItsStoreAndStyle) {
    QTemporaryDir dir;
    const QString style = dir.filePath(QStringLiteral("style.qss"));
    {
        // The inner block closes the file, so its buffered bytes are on disk before the copy reads
        // them.
        QFile file(style);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("QWidget { color: red; }");
    }
    const QString copy = dir.filePath(QStringLiteral("Holiday"));
    QString error;
    ASSERT_TRUE(CreateMobileCopy(copy, style, &error)) << error.toStdString();
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".lumoria-part")));
    EXPECT_TRUE(QFileInfo(copy).isExecutable());

    const QString id = ReadMobileFSEntryTextFromFile(copy, QStringLiteral("ID"));
    // A UUID in braces: 36 characters and the two braces.
    EXPECT_EQ(id.size(), 38);
    EXPECT_FALSE(QUuid::fromString(id).isNull());
    const QString code = TTranslateManager::Instance().GetLanguage();
    const QString languageFile = PortableLanguageFile(code);
    ASSERT_FALSE(languageFile.isEmpty());
    // The reader drops a byte-order mark from an entry, so the expected text loses it too.
    QByteArray language = ReadAll(languageFile);
    if (language.startsWith("\xEF\xBB\xBF"))
        language.remove(0, 3);
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(copy, QStringLiteral("Language.xml")),
              QString::fromUtf8(language));
    EXPECT_EQ(ReadMobileFSEntryTextFromFile(copy, QStringLiteral("License.txt")),
              QString::fromUtf8(ReadAll(QStringLiteral(LUMORIA_LICENSE_FILE))));
    EXPECT_EQ(
        ReadStoreResourceFromFile(copy, QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_STYLE"), 1 << 20),
        QByteArray("QWidget { color: red; }"));

    // A second copy has an instance of its own; a missing style is only left out.
    ASSERT_TRUE(CreateMobileCopy(copy, dir.filePath(QStringLiteral("missing.qss")), &error));
    // The target path is the same, so this also shows that the second run replaces the first
    // copy's store and does not keep its style.
    EXPECT_NE(ReadMobileFSEntryTextFromFile(copy, QStringLiteral("ID")), id);
    EXPECT_FALSE(
        ReadStoreResourceFromFile(copy, QStringLiteral("VCLSTYLE"), QStringLiteral("MOBILE_STYLE"), 1 << 20));
}

TEST(PortableCopy, AProgramThatCannotBeEditedIsReported) {
    QTemporaryDir dir;
    const QString notAProgram = dir.filePath(QStringLiteral("text"));
    {
        QFile file(notAProgram);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain text");
    }
    QString error;
    EXPECT_FALSE(UpdateExeResources(notAProgram, QString(), &error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("I/O Error: ")));
    EXPECT_EQ(ReadAll(notAProgram), QByteArray("plain text"));
    EXPECT_FALSE(CreateMobileCopy(dir.filePath(QStringLiteral("no/such/folder/x")), QString(), &error));
}

} // namespace
