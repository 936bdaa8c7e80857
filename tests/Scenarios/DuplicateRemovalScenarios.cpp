// "Remove duplicates" in the list of duplicates: what goes to the trash and what stays, on disk and in
// the collection.
#include "CollectionSupport.h"
#include "ExplorerSearchSupport.h"

#include "../Images/RealPhotoSupport.h"

#include "ExplorerUnit.h"
#include "uFormSelectDuplicateDirectories.h"

#include <QCommandLinkButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exiv2/exiv2.hpp>

using namespace Scenario;

namespace {

const QString QuestionText = QStringLiteral("Do you really want to delete");

// Another file of the same picture: the photo's bytes with keywords of its own written in.
void CopyWithKeywords(const QString& photo, const QString& copy, const std::string& words) {
    ASSERT_TRUE(QFile::copy(photo, copy));
    try {
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(copy).toStdString());
        image->readMetadata();
        RealPhoto::AddIptc(image->iptcData(), "Iptc.Application2.Keywords", words);
        image->writeMetadata();
    } catch (const Exiv2::Error& e) {
        FAIL() << "exiv2 could not write " << copy.toStdString() << ": " << e.what();
    }
}

bool WaitForDuplicatesListed(TExplorer& explorer) {
    return WaitFor([&] { return explorer.CurrentPath().startsWith(QStringLiteral("::db://")); }, 10000) &&
           explorer.WaitUntilListed();
}

class DuplicateRemovalScenario : public TScenario {};

// The user keeps the 2019 folder's copies. The byte-for-byte copy in Misc goes to the trash; the copy in
// Misc that carries keywords of its own is another file: it stays on disk and in the collection with its
// keywords, and the question says so.
TEST_F(DuplicateRemovalScenario, ACopyWithInformationOfItsOwnStaysAndAPlainCopyGoes) {
    const QStringList photos = MakePhotos(HomePath(QStringLiteral("Pictures/2019")), 2);
    ASSERT_TRUE(QDir().mkpath(HomePath(QStringLiteral("Pictures/Misc"))));
    const QString own = HomePath(QStringLiteral("Pictures/Misc/Own.jpg"));
    const QString twin = HomePath(QStringLiteral("Pictures/Misc/Twin.jpg"));
    CopyWithKeywords(photos[0], own, "springtime");
    ASSERT_TRUE(QFile::copy(photos[1], twin));
    if (HasFatalFailure())
        return;
    Answer(QuestionText, ID_OK);
    bool chosen = false;
    const int code = RunProgram([&] {
        TExplorer explorer = WaitForExplorer();
        ASSERT_TRUE(WaitForCollectionToSettle());
        ASSERT_TRUE(CurrentCollection()
                        .Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE FFileName = ?"), {own})
                        .toString()
                        .contains(QStringLiteral("springtime")));
        ChooseSearchMode(explorer, QStringLiteral("Search in collection"));
        SearchFor(explorer, QStringLiteral(":Duplicates:"));
        ASSERT_TRUE(WaitForDuplicatesListed(explorer)) << explorer.CurrentPath().toStdString();
        ASSERT_EQ(explorer.Names().size(), 4) << explorer.Names().join(u',').toStdString();
        const auto asked =
            WhenWindowOpens(QStringLiteral("TFormSelectDuplicateDirectories"), [&](QWidget* window) {
                for (auto* button : window->findChildren<QCommandLinkButton*>())
                    if (button->description() == HomePath(QStringLiteral("Pictures/2019"))) {
                        chosen = true;
                        Click(button);
                        return;
                    }
                window->close();
            });
        Click(explorer.Button(QStringLiteral("TbbDuplicates")));
        ASSERT_TRUE(WaitFor([&] { return *asked && !Asked().empty(); }, 20000))
            << "the folder question or the confirmation did not come";
        ASSERT_TRUE(WaitFor([&] { return !QFileInfo::exists(twin); }, 20000)) << "the plain copy stayed";
        ASSERT_TRUE(WaitForCollectionToSettle());
        // What is left of the duplicates: the picture whose copy holds keywords of its own, twice.
        const auto listed = [&] {
            QStringList names = explorer.Names();
            names.sort();
            return names;
        };
        EXPECT_TRUE(WaitFor(
            [&] {
                return listed() == QStringList{QFileInfo(photos[0]).fileName(), QFileInfo(own).fileName()};
            },
            10000))
            << "the list shows " << listed().join(u',').toStdString();
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(chosen) << "the folder question did not offer the 2019 folder";
    EXPECT_TRUE(QFileInfo::exists(own)) << "the copy with keywords of its own went to the trash";
    EXPECT_FALSE(QFileInfo::exists(twin));
    EXPECT_TRUE(QFileInfo::exists(photos[0]));
    EXPECT_TRUE(QFileInfo::exists(photos[1]));
    const TCollectionFile collection = CurrentCollection();
    EXPECT_EQ(AttrsOf(collection, own).size(), 1);
    EXPECT_NE(AttrsOf(collection, own).value(0, 4), 4) << "its record is marked deleted";
    EXPECT_TRUE(collection.Value(QStringLiteral("SELECT KeyWords FROM ImageTable WHERE FFileName = ?"), {own})
                    .toString()
                    .contains(QStringLiteral("springtime")));
    ASSERT_FALSE(Asked().empty());
    EXPECT_TRUE(Asked()[0].Request.Content.contains(own)) << Asked()[0].Request.Content.toStdString();
}

} // namespace
