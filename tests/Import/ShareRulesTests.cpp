/*
 * Checks the sharing rules as plain function calls, with no window, server or real file involved.
 * Most tests feed fixed inputs to one rule and compare the exact result, often from a small table
 * of cases. The item-taking rule reports through callbacks, so helpers build made-up candidates,
 * run the rule and collect its warnings, questions and result for the test to inspect. The
 * provider manager is tested with fake providers compared by pointer.
 */
#include "uPhotoShareInterfaces.h"
#include "uShareRules.h"

#include <gtest/gtest.h>

namespace {

// Apart from InitializeService, the bool calls report failure. That is enough here, because the
// manager test looks at the identity and order of the registered objects, not at what they do.
class TFakeProvider : public IPhotoShareProvider {
public:
    bool InitializeService() override { return true; }
    QString GetProviderName() override { return QStringLiteral("fake"); }
    bool GetUserInfo(TPhotoServiceUserInfoPtr&) override { return false; }
    bool GetAlbumList(TPhotoServiceAlbums&) override { return false; }
    bool CreateAlbum(const QString&, const QString&, TDateTime, int, TPhotoServiceAlbumPtr&) override {
        return false;
    }
    bool UploadPhoto(const QString&, const QString&, const QString&, const QString&, TDateTime,
                     const QString&, QIODevice&, IUploadProgress*, TPhotoServiceItemPtr&) override {
        return false;
    }
    bool IsFeatureSupported(const QString&) override { return false; }
    bool GetProviderImage(QImage&) override { return false; }
    bool ChangeUser() override { return false; }
};

struct TTakeRun {
    QStringList Warnings;
    QStringList Questions;
    TShareTaking Result;
};

// The text callback returns its input unchanged, so tests can compare the English source texts.
// The same answer is given to every question. The callbacks write into the local run by reference,
// so they are valid just for the duration of the call.
TTakeRun Take(const QList<TShareCandidate>& candidates, bool answerOk) {
    TTakeRun run;
    run.Result = TakeShareItems(
        candidates, [](QString text) { return text; }, [&](const QString& text) { run.Warnings << text; },
        [&](const QString& text) {
            run.Questions << text;
            return answerOk;
        });
    return run;
}

// The number in the file name equals the index in the list, so "0.jpg" in a question means
// candidate 0. The paths are made up and no file is created.
QList<TShareCandidate> Pictures(int count, qint64 size = 1000) {
    QList<TShareCandidate> list;
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("/p/%1.jpg").arg(i), size, false});
    return list;
}

} // namespace

TEST(ShareRules, VideoMimeTypes) {
    // The extension is matched without regard to case: "MKV" falls to the default rule and gives
    // "video/mkv" in lower case. The named exceptions differ from "video/" plus the extension, for
    // example 3g2 and 3gp2 both become "video/3gpp".
    const struct {
        const char* Name;
        const char* File;
        const char* Type;
    } cases[] = {
        {"upper-case default rule", "/v/clip.MKV", "video/mkv"},
        {"3gpp", "/v/clip.3GPP", "video/3gpp"},
        {"3gp2", "/v/clip.3gp2", "video/3gpp"},
        {"3g2", "/v/clip.3g2", "video/3gpp"},
        {"wmv", "/v/clip.wmv", "video/x-ms-wmv"},
        {"asf", "/v/clip.asf", "video/x-ms-asf"},
        {"mov", "/v/clip.mov", "video/quicktime"},
        {"mp4", "/v/clip.mp4", "video/mp4"},
        {"mpeg4", "/v/clip.mpeg4", "video/mpeg4"},
        {"avi", "/v/clip.Avi", "video/avi"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetVideoMimeType(QString::fromLatin1(c.File)), QString::fromLatin1(c.Type)) << c.Name;
}

TEST(ShareRules, TheManagerKeepsRegistrationOrder) {
    TPhotoShareManager manager;
    TPhotoShareProviders list;
    manager.FillProviders(list);
    EXPECT_TRUE(list.isEmpty());
    // An empty manager answers with a null pointer, so callers have to check for it.
    EXPECT_EQ(manager.FirstProvider(), nullptr);
    const auto first = std::make_shared<TFakeProvider>();
    const auto second = std::make_shared<TFakeProvider>();
    manager.RegisterProvider(first);
    manager.RegisterProvider(second);
    manager.FillProviders(list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], first);
    EXPECT_EQ(list[1], second);
    EXPECT_EQ(manager.FirstProvider(), first);
}

TEST(ShareRules, TakingItems) {
    {
        const TTakeRun run = Take(Pictures(150), true);
        // Taken holds indexes into the candidate list, not the candidates. Of 150 candidates, 0 to
        // 99 are kept, so the last entry is 99, and the cut is reported once rather than per
        // dropped file.
        EXPECT_EQ(run.Result.Taken.size(), 100);
        EXPECT_EQ(run.Result.Taken.last(), 99);
        ASSERT_EQ(run.Warnings.size(), 1);
        EXPECT_EQ(run.Warnings[0], QStringLiteral("You can share maximum 100 files at one time!"));
    }
    {
        const TTakeRun run = Take(Pictures(100), true);
        EXPECT_EQ(run.Result.Taken.size(), 100);
        EXPECT_TRUE(run.Warnings.isEmpty()) << "exactly 100 items need no warning";
    }
    // A file of 200 MB is over the limit and raises a question. OK skips that file and goes on,
    // refusing sets Cancelled; with a single candidate nothing is taken either way.
    for (const bool ok : {false, true}) {
        const TTakeRun run = Take(Pictures(1, 200ll * 1024 * 1024), ok);
        ASSERT_EQ(run.Questions.size(), 1);
        EXPECT_TRUE(run.Questions[0].startsWith(QStringLiteral("Maximum file size for sharing is ")));
        EXPECT_TRUE(run.Questions[0].contains(QStringLiteral("skipping file \"0.jpg\"")));
        EXPECT_EQ(run.Result.Cancelled, !ok);
        EXPECT_TRUE(run.Result.Taken.isEmpty());
    }
    {
        QList<TShareCandidate> list = Pictures(3);
        list[0].Size = MaxShareFileSize; // the limit itself is allowed
        // An encrypted picture is still taken. It sets ForcePrivate for the whole result and gives
        // one warning.
        list[2].EncryptedPicture = true;
        const TTakeRun run = Take(list, true);
        EXPECT_EQ(run.Result.Taken, QList<int>({0, 1, 2}));
        EXPECT_TRUE(run.Result.ForcePrivate);
        EXPECT_EQ(run.Warnings, QStringList{QStringLiteral(
                                    "Some files are encrypted! Album access is changed to \"private\"!")});
    }
}

TEST(ShareRules, AccessCoding) {
    // Each pair is the stored setting and the album access, which is one higher. The two functions
    // must stay inverse to each other, or a saved choice would come back as a different one.
    const int pairs[][2] = {{0, 1}, {1, 2}, {2, 3}};
    for (const auto& pair : pairs) {
        EXPECT_EQ(AlbumAccessFromSetting(pair[0]), pair[1]);
        EXPECT_EQ(SettingFromAlbumAccess(pair[1]), pair[0]);
    }
    // A stored number outside 0 to 2 falls back to public access.
    EXPECT_EQ(AlbumAccessFromSetting(7), AccessPublic);
    EXPECT_EQ(AlbumAccessFromSetting(-1), AccessPublic);
}

TEST(ShareRules, CardLayoutsAndSplitter) {
    // Cards are 5 narrower than the given width. Album cards start at 65, below the new-album
    // card, and repeat every 46, so index 2 has its top at 65 + 92 = 157. Item cards start at 3
    // and repeat every 44, so index 3 is at 135.
    EXPECT_EQ(NewAlbumCardRect(200), QRect(0, 0, 195, 60));
    EXPECT_EQ(AlbumCardRect(0, 200), QRect(0, 65, 195, 41));
    EXPECT_EQ(AlbumCardRect(2, 200), QRect(0, 65 + 2 * 46, 195, 41));
    EXPECT_EQ(ItemCardRect(0, 300), QRect(0, 3, 295, 41));
    EXPECT_EQ(ItemCardRect(3, 300), QRect(0, 3 + 3 * 44, 295, 41));
    // Both limits, 161 and 399, are themselves allowed positions.
    EXPECT_EQ(ClampAlbumsSplitter(100), 161);
    EXPECT_EQ(ClampAlbumsSplitter(161), 161);
    EXPECT_EQ(ClampAlbumsSplitter(400), 399);
    EXPECT_EQ(ClampAlbumsSplitter(250), 250);
}

TEST(ShareRules, CacheNames) {
    // An id becomes a file name if it consists of ASCII letters, digits, '-' and '_'. A dot, slash
    // or space, or an empty id, gives an empty name, so "../x" cannot point outside the cache
    // folder.
    const struct {
        const char* Id;
        const char* File;
    } cases[] = {
        {"5830117326000381", "5830117326000381.bmp"},
        {"a-b_C9", "a-b_C9.bmp"},
        {"../x", ""},
        {"a/b", ""},
        {"a.b", ""},
        {"", ""},
        {"a b", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AlbumCacheFileName(QString::fromLatin1(c.Id)), QString::fromLatin1(c.File)) << c.Id;
    EXPECT_EQ(AlbumCacheFileName(QStringLiteral("\u00e9t\u00e9")), QString()) << "letters outside ASCII";
}

TEST(ShareRules, PercentTexts) {
    // The two functions round differently: 125 of 1000 is "12.5" with a decimal but "13%" as a
    // whole percentage. A zero decimal is dropped, giving "12". For a total of zero the first
    // returns "0" and the second an empty text.
    EXPECT_EQ(PercentWithDecimal(125, 1000) + u'%', QStringLiteral("12.5%"));
    EXPECT_EQ(PercentWithDecimal(120, 1000) + u'%', QStringLiteral("12%"));
    EXPECT_EQ(PercentWithDecimal(0, 0), QStringLiteral("0"));
    EXPECT_EQ(WholePercentText(125, 1000), QStringLiteral("13%"));
    EXPECT_EQ(WholePercentText(1, 3), QStringLiteral("33%"));
    EXPECT_EQ(WholePercentText(5, 0), QString());
}

TEST(ShareRules, SizePresets) {
    EXPECT_EQ(ShareSizePreset(0), QSize(1920, 1080));
    EXPECT_EQ(ShareSizePreset(4), QSize(640, 480));
    // The custom entry has no size of its own and returns an invalid QSize, which tells the caller
    // that there are no preset numbers to apply.
    EXPECT_FALSE(ShareSizePreset(ShareSizeCustom).isValid());
    // An index outside the list, such as 9 or -1, is replaced by 0, the Full HD preset.
    EXPECT_EQ(ShareSizeIndex(9), 0);
    EXPECT_EQ(ShareSizeIndex(-1), 0);
    EXPECT_EQ(ShareSizeIndex(5), 5);
    // The number fields are open just when resizing is on and the custom entry, index 5, is
    // chosen. The list depends on resizing alone.
    const struct {
        bool Resize;
        int Index;
        bool List;
        bool Fields;
    } states[] = {
        {true, 0, true, false}, {true, 5, true, true}, {false, 5, false, false}, {false, 0, false, false}};
    for (const auto& s : states) {
        const TShareSizeState state = ShareSizeState(s.Resize, s.Index);
        EXPECT_EQ(state.ListEnabled, s.List);
        EXPECT_EQ(state.FieldsEnabled, s.Fields);
    }
}

TEST(ShareRules, ServiceLinkReplacedOrAppended) {
    const QString address = QStringLiteral("https://album.test/p/1");
    EXPECT_EQ(SetServiceLink(QString(), address), QStringLiteral("[6]{Picasa}https://album.test/p/1;"));
    // The existing entry is replaced in place and its neighbours keep their text and order.
    // Without a matching entry, the new one is appended at the end.
    EXPECT_EQ(SetServiceLink(QStringLiteral("[5]{Note}x;[6]{Picasa}http://old;[6]{Other}y;"), address),
              QStringLiteral("[5]{Note}x;[6]{Picasa}https://album.test/p/1;[6]{Other}y;"));
    EXPECT_EQ(SetServiceLink(QStringLiteral("[6]{Other}y;"), address),
              QStringLiteral("[6]{Other}y;[6]{Picasa}https://album.test/p/1;"));
    EXPECT_EQ(GetServiceLink(QStringLiteral("[6]{Other}y;[6]{Picasa}http://s.test/a;")),
              QStringLiteral("http://s.test/a"));
    // Both the number and the name must match: [5] with the right name is not the service's link,
    // just as [6]{Other} above is not.
    EXPECT_EQ(GetServiceLink(QStringLiteral("[5]{Picasa}x;")), QString());
    EXPECT_TRUE(IsStorableServiceAddress(address));
    // A semicolon ends an entry in the links text, so an address containing one cannot be stored,
    // though it can still be opened.
    EXPECT_FALSE(IsStorableServiceAddress(QStringLiteral("https://album.test/a;b")));
    EXPECT_TRUE(IsOpenableServiceAddress(QStringLiteral("https://album.test/a;b")));
    // Opening is refused for the file and javascript schemes.
    EXPECT_FALSE(IsOpenableServiceAddress(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(IsOpenableServiceAddress(QStringLiteral("javascript:alert(1)")));
}
