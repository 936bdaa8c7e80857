/*
 * Checks names of the form "::label::\path", which stand for files on a disc, and the table that
 * says where each disc is found. ProcessPath and DoProcessPath put the mapped location in place of
 * the label, and UnProcessPath turns a location back into one. The table keeps known discs apart
 * from mappings: a disc can be known without being mapped, and stays known when its mapping goes.
 * For an unmapped label ProcessPath may call the installed callback, then looks at the table
 * again.
 */
#include "SettingsTestSupport.h"
#include "uDiscMapping.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using DiscMapping::DoProcessPath;
using DiscMapping::IsStaticPath;
using DiscMapping::ProcessPath;
using DiscMapping::UnProcessPath;

// The table lives for the process, so every test works with labels of its own.
class DiscMappingTest : public testing::Test {
protected:
    // The callbacks capture a test's local variables by reference, so none may stay installed
    // after the test ends.
    void TearDown() override { SetAskForCDCallback({}); }
    static qint32 MappingsCounted() {
        return AppSettings().ReadInteger(QStringLiteral("Stat"), QStringLiteral("CDM"), 0);
    }

    TScopedSettingsFiles FSettings;
};

TEST_F(DiscMappingTest, TellsDiscNamesFromStaticPaths) {
    const struct {
        const char* Name;
        bool Static;
    } cases[] = {
        {"::disc::\\a.jpg", false},
        {"::::\\a.jpg", false}, // the label may be empty
        {"::holiday 2011::", false},
        {"::disc", true}, // no closing marker
        {":::", true},    // the closing marker starts at index 2 or later and needs two colons
        {"/photos/a::b.jpg", true},
        {"/::disc::\\a.jpg", true},
        {"", true},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.Name);
        EXPECT_EQ(IsStaticPath(name), c.Static) << c.Name;
        if (c.Static) {
            EXPECT_EQ(ProcessPath(name, true), name) << c.Name << ": static names are never changed";
        }
    }
}

TEST_F(DiscMappingTest, ResolvesAMappedDiscAndLeavesAnUnmappedOne) {
    const QString name = QStringLiteral("::resolve disc::\\Rome\\IMG_0001.JPG");
    // This has to come before the first ProcessPath, which enters the label among the known discs
    // even when it can't resolve it.
    EXPECT_FALSE(CDMapper().GetCDByLabel(QStringLiteral("resolve disc")));

    EXPECT_EQ(ProcessPath(name, false), name) << "unmapped and not asking: unchanged";
    const auto known = CDMapper().GetCDByLabel(QStringLiteral("resolve disc"));
    ASSERT_TRUE(known) << "an unresolved name makes its disc known";
    EXPECT_EQ(known->Path, QString());
    EXPECT_EQ(known->NoQuestion, 0);
    EXPECT_FALSE(CDMapper().GetCDMappingByLabel(QStringLiteral("resolve disc")));

    CDMapper().AddCDMapping(QStringLiteral("Resolve Disc"), QStringLiteral("/media/anna/Export/Disc/"));
    // The label and its markers give way to the location and the backslashes become slashes. The
    // one after the marker is dropped, as the location already ends with a separator.
    EXPECT_EQ(ProcessPath(name, false), QStringLiteral("/media/anna/Export/Disc/Rome/IMG_0001.JPG"))
        << "labels match in any case; the path keeps its case";
    QString inPlace = name;
    DoProcessPath(inPlace, false);
    EXPECT_EQ(inPlace, QStringLiteral("/media/anna/Export/Disc/Rome/IMG_0001.JPG"));
    EXPECT_EQ(ProcessPath(QStringLiteral("::RESOLVE DISC::"), false),
              QStringLiteral("/media/anna/Export/Disc/"));
    EXPECT_EQ(ProcessPath(QStringLiteral("::resolve disc::a.jpg"), false),
              QStringLiteral("/media/anna/Export/Disc/a.jpg"))
        << "without a separator after the marker no character of the name is lost";
    EXPECT_EQ(CDMapper().GetCDByLabel(QStringLiteral("RESOLVE DISC"))->CDName, QStringLiteral("resolve disc"))
        << "the known entry keeps the case it was first met in";
}

TEST_F(DiscMappingTest, MapsPathsBackToTheLowerCasedLabel) {
    // Given without a closing separator, which the table adds.
    CDMapper().AddCDMapping(QStringLiteral("Back Disc"), QStringLiteral("/media/anna/BACK"));
    EXPECT_EQ(CDMapper().GetCDMappingByLabel(QStringLiteral("back disc"))->Path,
              QStringLiteral("/media/anna/BACK/"))
        << "the location always ends with a separator";
    // The location must match up to a whole folder name: BACKUP shares its first letters with BACK
    // but is left alone. The folder itself matches even without its closing slash and gives the
    // bare label.
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"/media/anna/BACK/Photos/A.JPG", "::back disc::\\Photos\\A.JPG"},
        {"/media/anna/BACK", "::back disc::"},
        {"/media/anna/BACKUP/A.JPG", "/media/anna/BACKUP/A.JPG"}, // another folder that starts alike
        {"/media/anna/back/A.JPG", "/media/anna/back/A.JPG"},     // paths compare exactly
        {"/home/anna/A.JPG", "/home/anna/A.JPG"},
        {"::back disc::\\A.JPG", "::back disc::\\A.JPG"},
    };
    for (const auto& c : cases) {
        QString path = QString::fromUtf8(c.Path);
        UnProcessPath(path);
        EXPECT_EQ(path, QString::fromUtf8(c.Expected)) << c.Path;
    }
    QString roundTrip = QStringLiteral("/media/anna/BACK/Trip/Day 1/IMG_7.jpg");
    UnProcessPath(roundTrip);
    // The way back gives a lower-cased label, which still finds "Back Disc" because labels match
    // in any case; the rest of the path has kept its own.
    EXPECT_EQ(ProcessPath(roundTrip, false), QStringLiteral("/media/anna/BACK/Trip/Day 1/IMG_7.jpg"));
}

TEST_F(DiscMappingTest, KeepsKnownDiscsAndCountsNewMappingsOnce) {
    const QString label = QStringLiteral("Count Disc");
    // The count is compared with its value at the start, so the test doesn't depend on what was
    // counted before.
    const qint32 before = MappingsCounted();
    CDMapper().AddCDMapping(label, QStringLiteral("/media/first/"));
    EXPECT_EQ(MappingsCounted(), before + 1);
    CDMapper().AddCDMapping(QStringLiteral("count disc"), QStringLiteral("/media/second/"));
    EXPECT_EQ(MappingsCounted(), before + 1) << "a mapped label only changes its location";
    EXPECT_EQ(CDMapper().GetCDMappingByLabel(label)->Path, QStringLiteral("/media/second/"));
    EXPECT_EQ(CDMapper().GetCDByLabel(label)->Path, QStringLiteral("/media/first/"))
        << "the known-disc entry is a separate one";

    CDMapper().RemoveCDMapping(QStringLiteral("COUNT DISC"));
    EXPECT_FALSE(CDMapper().GetCDMappingByLabel(label));
    const QList<TCDClass> list = CDMapper().GetCDList();
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [&](const TCDClass& cd) { return cd.CDName == label; }),
              1)
        << "a removed mapping stays a known disc, once";
    // The known entry still holds /media/first/, but resolving goes by mappings alone and must not
    // fall back on it.
    EXPECT_EQ(ProcessPath(QStringLiteral("::count disc::\\a.jpg"), false),
              QStringLiteral("::count disc::\\a.jpg"));

    CDMapper().SetCDNoQuestion(QStringLiteral("never met disc"));
    EXPECT_FALSE(CDMapper().GetCDByLabel(QStringLiteral("never met disc"))) << "no entry is made for it";
}

TEST_F(DiscMappingTest, AsksForAnUnmappedDiscUnlessToldNotTo) {
    const QString name = QStringLiteral("::ask disc::\\a.jpg");
    QStringList asked;
    // The callback gets the bare label, without the colons.
    SetAskForCDCallback([&](const QString& label) {
        asked << label;
        // The table is free while the user is asked: the dialog maps the disc itself.
        CDMapper().AddCDMapping(label, QStringLiteral("/media/ask/"));
        return true;
    });
    EXPECT_EQ(ProcessPath(name, false), name) << "not asking";
    EXPECT_TRUE(asked.isEmpty());
    // The callback's true makes ProcessPath look the label up again, and it now finds /media/ask/.
    EXPECT_EQ(ProcessPath(name, true), QStringLiteral("/media/ask/a.jpg"));
    EXPECT_EQ(asked, QStringList{QStringLiteral("ask disc")});

    // The mapping has to go first, or the name would resolve without any need to ask and the next
    // check would prove nothing.
    CDMapper().RemoveCDMapping(QStringLiteral("ask disc"));
    CDMapper().SetCDNoQuestion(QStringLiteral("ASK DISC"));
    EXPECT_EQ(ProcessPath(name, true), name);
    EXPECT_EQ(asked.size(), 1) << "no question for a disc the user gave up on";

    int calls = 0;
    // The comma counts the call and then returns true, a yes without any mapping behind it.
    SetAskForCDCallback([&](const QString&) { return ++calls, true; });
    const QString other = QStringLiteral("::unmapped yes disc::\\a.jpg");
    EXPECT_EQ(ProcessPath(other, true), other) << "a yes that maps nothing leaves the name";
    EXPECT_EQ(calls, 1) << "and is not asked again and again";

    SetAskForCDCallback([&](const QString&) { return false; });
    EXPECT_EQ(ProcessPath(QStringLiteral("::cancelled disc::\\a.jpg"), true),
              QStringLiteral("::cancelled disc::\\a.jpg"));
}

} // namespace
