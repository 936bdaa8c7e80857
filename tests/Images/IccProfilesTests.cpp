/*
 * Builds small ICC profiles in memory with Little CMS, installs them in colour folders below a
 * temporary home and checks how they are listed, found by description and used to convert pixels.
 * The fixture points the environment at those folders and drops the cached lists before and after
 * a test. Because the lists are built once on first use, a test has to install its profiles before
 * the first lookup or conversion, or reset the lists afterwards.
 */
#include "uICCProfiles.h"

#include "../Core/FileTestSupport.h"
#include "uPixelFormat.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

const QByteArray Garbage("this is no colour profile, only bytes that look nothing like one");

// Takes over the profile: the handle is closed here, so a caller must not use it again. The text
// can be freed right after cmsWriteTag because the profile keeps its own copy.
QByteArray Saved(cmsHPROFILE profile, const char* description, cmsProfileClassSignature deviceClass) {
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsSetDeviceClass(profile, deviceClass);
    cmsUInt32Number size = 0;
    // With no buffer the call reports only the size; the second call fills an array of exactly
    // that length.
    cmsSaveProfileToMem(profile, nullptr, &size);
    QByteArray bytes(static_cast<qsizetype>(size), '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Primaries far outside sRGB's.
QByteArray WideProfile(const char* description, cmsProfileClassSignature deviceClass) {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.7347, 0.2653, 1}, {0.1596, 0.8404, 1}, {0.0366, 0.0001, 1}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    // One curve serves the three channels. The profile copies it, so it is freed once, after the
    // profile has been created.
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    return Saved(profile, description, deviceClass);
}

QByteArray SRGBProfile(const char* description, cmsProfileClassSignature deviceClass) {
    return Saved(cmsCreate_sRGBProfile(), description, deviceClass);
}

QByteArray GreyProfile(const char* description) {
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return Saved(profile, description, cmsSigDisplayClass);
}

QByteArray CMYKProfile(const char* description) {
    // Only header fields and a description are set, without colour tables; that is enough for a
    // profile the tests expect to be left out of the list.
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    return Saved(profile, description, cmsSigOutputClass);
}

QImage Sample24() {
    QImage bitmap = NewBitmap(TPixelFormat::pf24bit, 2, 1);
    // Two pixels of three bytes each. QImage pads the row to a multiple of four bytes, so the last
    // two of its eight bytes are not set here.
    const uchar pixels[] = {40, 90, 180, 120, 200, 20};
    std::copy(std::begin(pixels), std::end(pixels), bitmap.scanLine(0));
    return bitmap;
}

// The colour folders of a temporary home: the user's data folder, ~/.color and two machine folders.
class IccProfiles : public testing::Test {
protected:
    // Path reads FRoot, so FRoot has to stay declared before the environment members that are
    // initialised from it. The reset comes last, when the variables already point into the
    // temporary folder.
    IccProfiles()
        : FDataHome("XDG_DATA_HOME", Path("data").toUtf8()),
          FDataDirs("XDG_DATA_DIRS", (Path("dirs") + ':' + Path("dirs2")).toUtf8()),
          FHome("HOME", Path("home").toUtf8()) {
        ResetIccProfiles();
    }
    // The body runs before the members are destroyed, so the lists go while the temporary folder
    // still exists, and the next user builds new ones.
    ~IccProfiles() override { ResetIccProfiles(); }

    QString Path(const QString& relative) const { return FRoot.filePath(relative); }

    // A failed ASSERT here ends only Install, not the calling test, which goes on without the
    // file.
    void Install(const QString& relative, const QByteArray& bytes) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(relative)).path()));
        ASSERT_TRUE(WriteFile(Path(relative), bytes));
    }

private:
    QTemporaryDir FRoot;
    TScopedEnvironment FDataHome, FDataDirs, FHome;
};

} // namespace

TEST_F(IccProfiles, ListsRGBProfilesAndConvertsBetweenThemByDescription) {
    const QByteArray wide = WideProfile("Wide Display", cmsSigDisplayClass);
    Install("data/icc/display.icc", wide);
    Install("data/icc/junk.icc", Garbage);
    // The bytes are a good profile; the extension alone keeps it off the list. The next one shows
    // that subfolders are searched and that the case of the extension does not matter.
    Install("data/icc/notes.txt", SRGBProfile("Text File Profile", cmsSigDisplayClass));
    Install("data/icc/sub/scanner.ICM", SRGBProfile("Scanner RGB", cmsSigInputClass));
    Install("home/.color/icc/printer.icc", SRGBProfile("Printer RGB", cmsSigOutputClass));
    Install("dirs/color/icc/press.icc", CMYKProfile("Press CMYK"));
    Install("dirs/color/icc/grey.icc", GreyProfile("Grey Display"));
    Install("dirs2/color/icc/space.icc", WideProfile("Working Space", cmsSigColorSpaceClass));

    ASSERT_TRUE(InitIccProfiles());
    QStringList all;
    // The expected order follows the folders: data, .color, dirs, dirs2. Junk, text file, CMYK and
    // grey drop out of the eight files, which leaves four names and the built-in one.
    ASSERT_TRUE(FillIccProfilesList(all));
    // No file names sRGB, so the built-in one is listed last.
    EXPECT_EQ(all, QStringList({"Wide Display", "Scanner RGB", "Printer RGB", "Working Space",
                                DefaultDisplayProfileName}));
    // Lookup ignores case. An empty path covers two situations: a profile that is not listed, and
    // the built-in one, which has no file.
    EXPECT_EQ(GetIccProfilePath("wide DISPLAY"), Path("data/icc/display.icc"));
    EXPECT_EQ(GetIccProfilePath("Press CMYK"), QString());
    EXPECT_EQ(GetIccProfilePath(DefaultDisplayProfileName), QString());

    EXPECT_EQ(GetIccProfileName(wide), "Wide Display");
    EXPECT_EQ(GetIccProfileName(Garbage), QString());
    EXPECT_EQ(GetIccProfileName(QByteArray()), QString());

    // Profile holds embedded bytes and Source a description; Converts is the expected answer.
    const struct {
        const char* Name;
        QByteArray Profile;
        QString Source;
        QString Display;
        bool Converts;
    } cases[] = {
        {"a source named in another case", {}, "scanner rgb", "Wide Display", true},
        {"a colour-space source to the built-in sRGB", {}, "Working Space", DefaultDisplayProfileName, true},
        {"an output profile as display", {}, "Wide Display", "Printer RGB", true},
        {"embedded bytes", wide, {}, DefaultDisplayProfileName, true},
        {"an output profile is no source", {}, "Printer RGB", "Wide Display", false},
        {"a grey profile is listed nowhere", {}, "Grey Display", "Wide Display", false},
        {"an unknown display", {}, "Scanner RGB", "No Such Display", false},
        {"no display: conversion off", {}, "Scanner RGB", {}, false},
        {"damaged bytes win over the name", Garbage, "Scanner RGB", "Wide Display", false},
        {"neither bytes nor name", {}, {}, "Wide Display", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage bitmap = Sample24();
        EXPECT_EQ(ConvertBitmapToDisplayProfile(bitmap, c.Profile, c.Source, c.Display), c.Converts);
        // A refused conversion must also leave the pixels as they were.
        EXPECT_EQ(bitmap != Sample24(), c.Converts);
    }
    // The same arguments succeed on 24 bits, so the pixel format alone causes the refusal.
    QImage bitmap32 = NewBitmap(TPixelFormat::pf32bit, 2, 1);
    EXPECT_FALSE(ConvertBitmapToDisplayProfile(bitmap32, wide, {}, DefaultDisplayProfileName));

    TPNGImage png;
    png.CreateBlank(COLOR_RGB, 8, 2, 1);
    std::copy_n(Sample24().constScanLine(0), 6, png.Scanline(0));
    ASSERT_TRUE(ConvertPngToDisplayProfile(png, wide, DefaultDisplayProfileName));
    QImage converted = Sample24();
    ASSERT_TRUE(ConvertBitmapToDisplayProfile(converted, wide, {}, DefaultDisplayProfileName));
    // Both routes must give the same six bytes; the row's padding is left out of the comparison.
    EXPECT_TRUE(std::equal(png.Scanline(0), png.Scanline(0) + 6, converted.constScanLine(0)));
    EXPECT_FALSE(ConvertPngToDisplayProfile(png, {}, DefaultDisplayProfileName));
    // The profile that worked on the RGB picture is refused for a greyscale one.
    png.CreateBlank(COLOR_GRAYSCALE, 8, 2, 1);
    EXPECT_FALSE(ConvertPngToDisplayProfile(png, wide, DefaultDisplayProfileName));
}

TEST_F(IccProfiles, AnInstalledSRGBTakesThePlaceOfTheBuiltInOne) {
    Install("dirs2/color/icc/sRGB.icc", SRGBProfile("sRGB IEC61966-2.1", cmsSigDisplayClass));
    QStringList all;
    ASSERT_TRUE(FillIccProfilesList(all));
    EXPECT_EQ(all, QStringList({DefaultDisplayProfileName}));
    // The path is no longer empty, because the name now belongs to a file.
    EXPECT_EQ(GetIccProfilePath(DefaultDisplayProfileName), Path("dirs2/color/icc/sRGB.icc"));

    // The lists stay as first built until they are reset.
    Install("data/icc/display.icc", WideProfile("Wide Display", cmsSigDisplayClass));
    EXPECT_EQ(GetIccProfilePath("Wide Display"), QString());
    ResetIccProfiles();
    EXPECT_EQ(GetIccProfilePath("Wide Display"), Path("data/icc/display.icc"));
}

TEST_F(IccProfiles, ThreadsConvertWhileTheListsAreFirstBuilt) {
    // Nothing touches the lists before the threads start, so their first conversions compete to
    // build them.
    const QByteArray wide = WideProfile("Wide Display", cmsSigDisplayClass);
    Install("data/icc/display.icc", wide);
    constexpr int Threads = 4;
    std::vector<QImage> bitmaps;
    for (int i = 0; i < Threads; ++i)
        bitmaps.push_back(Sample24());
    // Holds char because vector<bool> packs several flags into one byte, and threads writing
    // neighbouring flags would then race.
    std::vector<char> converted(Threads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&, i] {
            converted[i] = ConvertBitmapToDisplayProfile(bitmaps[i], wide, {}, DefaultDisplayProfileName);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < Threads; ++i) {
        EXPECT_TRUE(converted[i]);
        EXPECT_EQ(bitmaps[i], bitmaps[0]);
    }
    // Equal bitmaps alone would also pass if no thread had changed anything.
    EXPECT_NE(bitmaps[0], Sample24());
}
