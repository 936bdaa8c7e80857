/*
 * Checks the rules that decide how a picture is converted, apart from the conversion itself: the
 * output path, the turn to apply, the route, the JPEG decoding scale, the target size and whether
 * a lossless turn is allowed. Each test passes plain values to one function and compares the
 * answer, so the tests share no state and can run in any order. Larger rules are tables of named
 * cases; the name goes into SCOPED_TRACE, so a failure tells which row broke while the other rows
 * still run.
 */
#include "GDIPlusRotate.h"
#include "uImageConvertThread.h"

#include <gtest/gtest.h>

namespace {

struct TPathCase {
    const char* Name;
    QString Folder;
    QString Source;
    QString Suffix;
    QString Extension;
    QString Expected;
};

} // namespace

TEST(ImageConvertRules, OutputPaths) {
    // 260 letters and ".jpg" would make 264 bytes. The name may have 255, so 251 letters remain
    // beside the extension.
    const QString longAscii(260, u'a');
    // "x_" and 126 two-byte letters: 254 bytes; beside ".jpg" 251 are left, which hold 124 letters.
    const QString longCyrillic(126, QChar(0x0436));
    // In the first case eight characters, the slash and the percent sign among them, each become
    // one underscore. With the suffix's own leading underscore that makes the nine expected.
    const TPathCase cases[] = {
        {"suffix characters become underscores", "/out", "/in/a.jpg", "_\"%*/:?\\|x", ".jpg",
         "/out/a_________x.jpg"},
        {"folder gets its slash once", "/out/", "/in/a.jpg", "_s", ".png", "/out/a_s.png"},
        {"no suffix keeps the name", "/in", "/in/a.JPG", "", ".JPG", "/in/a.JPG"},
        {"only the last extension goes", "/o", "/in/a.b.jpeg", "_p", ".jpg", "/o/a.b_p.jpg"},
        {"a long name is cut, the extension kept", "/o", "/in/" + longAscii + ".jpg", "", ".jpg",
         "/o/" + QString(251, u'a') + ".jpg"},
        {"a multi-byte name is cut between characters", "/o", "/in/x.jpg", "_" + longCyrillic, ".jpg",
         "/o/x_" + QString(124, QChar(0x0436)) + ".jpg"},
    };
    for (const TPathCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = MakeOutputPath(c.Folder, c.Source, c.Suffix, c.Extension);
        EXPECT_EQ(path, c.Expected);
        // The limit counts UTF-8 bytes of the name alone, not characters and not the folder: 126
        // of the Cyrillic letters are already 252 bytes.
        EXPECT_LE(path.mid(path.lastIndexOf(u'/') + 1).toUtf8().size(), 255);
    }
}

TEST(ImageConvertRules, EffectiveRotation) {
    struct TCase {
        const char* Name;
        int Request;
        qint32 ID;
        qint32 Stored;
        // Already a turn code like Request, not a raw orientation tag, since it comes back
        // unchanged. Empty when the picture has none.
        std::optional<int> Exif;
        int Expected;
    };
    // Turns are counted in quarters to the right and added modulo 4: right (1) on a stored left
    // (3) gives 4, so 0. Of a stored 17 only the 1 is added. An explicit request adds the stored
    // turn even when the ID is 0, as in "left on right", while by EXIF uses it only for an item
    // with an ID. RotationByExif as a result means that no turn was found.
    const TCase cases[] = {
        {"right on an unturned item", 1, 5, 0, std::nullopt, 1},
        {"right on an item stored left", 1, 5, 3, std::nullopt, 0},
        {"180 on 180", 2, 5, 2, std::nullopt, 0},
        {"left on right", 3, 0, 1, std::nullopt, 0},
        {"the stored rotation's high bits do not count", 1, 5, 16 + 1, std::nullopt, 2},
        {"by EXIF takes a collection item's stored rotation", RotationByExif, 5, 2, 1, 2},
        {"by EXIF on an unturned item takes the EXIF", RotationByExif, 5, 0, 3, 3},
        {"by EXIF outside the collection takes the EXIF", RotationByExif, 0, 2, 1, 1},
        {"by EXIF without EXIF turns nothing", RotationByExif, 5, 0, std::nullopt, RotationByExif},
        {"an unknown request acts as by EXIF", 7, 0, 0, std::nullopt, RotationByExif},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(EffectiveRotation(c.Request, c.ID, c.Stored, c.Exif), c.Expected);
    }
}

TEST(ImageConvertRules, Routes) {
    struct TCase {
        const char* Name;
        bool Rotate, Resize, Watermark, Preview, Convert;
        TRouteInput Input;
        TConvertRoute Expected;
    };
    // The flags are positional. The device picture differs from the JPEG only in the first and
    // safe mode only in the last; the PNG clears the third, the RAW the second to fourth.
    const TRouteInput jpeg{false, true, true, true, true};
    const TRouteInput jpegSafeMode{false, true, true, true, false};
    const TRouteInput png{false, true, false, true, true};
    const TRouteInput raw{false, false, false, false, true};
    const TRouteInput device{true, true, true, true, true};
    // One more step beside the turn is enough to leave the lossless route. A RAW keeps its file
    // and changes the record only until a conversion asks for a new file.
    const TCase cases[] = {
        {"a JPEG only turned is lossless", true, false, false, false, false, jpeg, TConvertRoute::Lossless},
        {"with conversion it is re-encoded", true, false, false, false, true, jpeg, TConvertRoute::Reencode},
        {"resized it is re-encoded", true, true, false, false, false, jpeg, TConvertRoute::Reencode},
        {"watermarked it is re-encoded", true, false, true, false, false, jpeg, TConvertRoute::Reencode},
        {"a preview is re-encoded", true, false, false, true, false, jpeg, TConvertRoute::Reencode},
        {"safe mode re-encodes", true, false, false, false, false, jpegSafeMode, TConvertRoute::Reencode},
        {"a PNG turned is re-encoded", true, false, false, false, false, png, TConvertRoute::Reencode},
        {"a RAW turned changes the record only", true, false, false, false, false, raw,
         TConvertRoute::StoredRotationOnly},
        {"a RAW turned and converted is re-encoded", true, false, false, false, true, raw,
         TConvertRoute::Reencode},
        {"a device picture is re-encoded", true, false, false, false, false, device, TConvertRoute::Reencode},
        {"no turn is re-encoded", false, false, false, false, false, jpeg, TConvertRoute::Reencode},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Built anew for each row, so no flag is carried over from the row before.
        TProcessingParams params;
        params.Rotate = c.Rotate;
        params.Resize = c.Resize;
        params.AddWatermark = c.Watermark;
        params.GeneratePreview = c.Preview;
        params.Convert = c.Convert;
        EXPECT_EQ(ChooseRoute(params, c.Input), c.Expected);
    }
}

TEST(ImageConvertRules, DecodeScale) {
    struct TCase {
        const char* Name;
        int Width, Height, TargetWidth, TargetHeight;
        TJPEGScale Expected;
    };
    // The strongest reduction wins that still leaves at least twice the target. 8000 wide for 1600
    // needs 3200: half gives 4000, a quarter only 2000. 4032 for 1600 has just 2016 at half, so it
    // is decoded whole, while for 1008 those 2016 are exactly enough.
    const TCase cases[] = {
        {"8000x6000 into 1600x1200", 8000, 6000, 1600, 1200, TJPEGScale::jsHalf},
        {"4032x3024 into 1600x1200", 4032, 3024, 1600, 1200, TJPEGScale::jsFullSize},
        {"25 % of 4032x3024", 4032, 3024, 1008, 756, TJPEGScale::jsHalf},
        {"an eighth stays twice the target", 6400, 4800, 400, 300, TJPEGScale::jsEighth},
        {"a quarter", 6400, 4800, 800, 600, TJPEGScale::jsQuarter},
        {"enlarging decodes whole", 100, 100, 200, 200, TJPEGScale::jsFullSize},
        {"an empty target decodes whole", 100, 100, 0, 0, TJPEGScale::jsFullSize},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(JpegDecodeScale(c.Width, c.Height, c.TargetWidth, c.TargetHeight), c.Expected);
    }
}

TEST(ImageConvertRules, ResizeTargets) {
    // One object is changed step by step, so each expectation depends on the assignments above it.
    TProcessingParams params;
    params.Resize = true;
    params.ResizeToSize = false;
    params.PercentResize = 25;
    EXPECT_EQ(ResizeTarget(params, 4032, 3024), QSize(1008, 756));
    params.PercentResize = 50;
    params.SaveAspectRatio = false;
    EXPECT_EQ(ResizeTarget(params, 5, 3), QSize(2, 2)); // 2.5 and 1.5 round to even
    params.SaveAspectRatio = true;
    params.ResizeToSize = true;
    params.Width = 320;
    params.Height = 240;
    // With the ratio kept, 320 x 240 is a box to fit into: the square is bounded by the height and
    // becomes 240 x 240.
    EXPECT_EQ(ResizeTarget(params, 1000, 1000), QSize(240, 240));
    params.SaveAspectRatio = false;
    EXPECT_EQ(ResizeTarget(params, 1000, 1000), QSize(320, 240));
    params.Resize = false;
    // Without Resize the picture keeps its size, although a width, a height and a percentage are
    // still set.
    EXPECT_EQ(ResizeTarget(params, 1000, 900), QSize(1000, 900));
}

TEST(ImageConvertRules, SafeModeAndUninstallTurnByReencoding) {
    const QString program = QStringLiteral("/usr/bin/lumoria");
    EXPECT_TRUE(LosslessTurnAllowed({program}));
    EXPECT_TRUE(LosslessTurnAllowed({program, QStringLiteral("/e")}));
    EXPECT_FALSE(LosslessTurnAllowed({program, QStringLiteral("/SAFEMODE")}));
    EXPECT_FALSE(LosslessTurnAllowed({program, QStringLiteral("/safemode")}));
    EXPECT_FALSE(LosslessTurnAllowed({program, QStringLiteral("/Uninstall"), QStringLiteral("/NoLogo")}));
    // The switch counts only directly after the program name. Here it comes second, so the
    // lossless turn stays allowed.
    EXPECT_TRUE(LosslessTurnAllowed({program, QStringLiteral("/e"), QStringLiteral("/SAFEMODE")}));
}

TEST(ImageConvertRules, RotationCodesGiveTransformValues) {
    // Codes 1 to 3 give 12 plus the code; the neighbours on both sides, 0 and 4, give 0.
    EXPECT_EQ(RotationToEncoderValue(1), 13);
    EXPECT_EQ(RotationToEncoderValue(2), 14);
    EXPECT_EQ(RotationToEncoderValue(3), 15);
    EXPECT_EQ(RotationToEncoderValue(0), 0);
    EXPECT_EQ(RotationToEncoderValue(4), 0);
}
