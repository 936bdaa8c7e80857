// Writes the seed corpora of the fuzz targets into the folder given, one sub-folder per corpus, with
// the writers the tests use: the program's own picture, settings and encryption writers, the test
// writers of our picture readers and of camera RAW files, and the texts of the search and XML tests.

#include "DngTestSupport.h"
#include "FreeImageTestSupport.h"
#include "FuzzSupport.h"
#include "GalleryTestSupport.h"
#include "OwnReadersTestSupport.h"
#include "StenographyTestSupport.h"
#include "uActionFiles.h"
#include "uBitmap.h"
#include "uCryptFileFormat.h"
#include "uFileAssociations.h"
#include "uFreeImageFormats.h"
#include "uFreeImageImage.h"
#include "uFrmCreatePNGSteno.h"
#include "uJPEGImage.h"
#include "uOwnPictureReaders.h"
#include "uPNGImage.h"
#include "uPNGUtils.h"
#include "uPixelFormat.h"
#include "uRegistryFileFormat.h"
#include "uStrongCrypt.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>

#include <FreeImage.h>

#include <cstdio>
#include <tuple>

namespace {

// Absolute output folder. main sets it before the first writer runs, and Write builds its paths
// from it.
QString Root;
// Number of problems so far. A failed seed does not stop the run; the remaining ones are still
// written, and main turns a count above 0 into exit code 1.
int Failures = 0;

// Stores one seed as Root/corpus/name and replaces an older file of that name. Empty bytes count
// as a failure, which is how a writer that produced nothing, or a file that ReadFile could not
// open, gets noticed without a check of its own at the call.
void Write(const QString& corpus, const QString& name, const QByteArray& bytes) {
    const QString folder = Root + u'/' + corpus;
    QDir().mkpath(folder);
    QFile file(folder + u'/' + name);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "Seed %s/%s not written\n", qPrintable(corpus), qPrintable(name));
        ++Failures;
    }
}

// Returns an empty array when the file cannot be opened; the callers hand the result to Write,
// which reports and counts it.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A small picture with an edge, a gradient and (for 32 bits) some transparency.
QImage Sample(int width, int height, bool alpha) {
    // Drawn in a 32-bit format and converted at the end. For 9 x 7, red runs from 0 to 8 * 255 / 9
    // = 226, and blue jumps from 40 to 220 at x = 4. With alpha at 16 x 12, opacity rises from 0
    // in the top left corner to 26 * 255 / 28 = 236 in the bottom right one, so no pixel is fully
    // opaque.
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y,
                           qRgba(x * 255 / width, y * 255 / height, x < width / 2 ? 40 : 220,
                                 alpha ? (x + y) * 255 / (width + height) : 255));
    // Without alpha the result has 24 bits per pixel, with alpha it keeps 32.
    return image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
}

// Every registered format that saves: the picture written by its own class.
void WritePictures(const QStringList& extensions) {
    // Each extension gets a corpus "picture-" plus extension, with up to two seeds. One seed is
    // enough; only a format that yields neither is a failure.
    for (const QString& extension : extensions) {
        // The lookup takes the extension with its dot, and the formats must be registered by then,
        // which main does before calling this.
        const TGraphicClass graphicClass = TFileAssociations::Instance().GetGraphicClass(u'.' + extension);
        int written = 0;
        for (const auto& [name, width, height, alpha] :
             {std::tuple{"small", 9, 7, false}, std::tuple{"alpha", 16, 12, true}}) {
            std::unique_ptr<TGraphic> graphic = graphicClass.Create();
            // A class may refuse a picture, such as the one with alpha. That sample is skipped
            // quietly, and the count below decides whether the format is left without a seed.
            if (!graphic || !graphic->Assign(TBitmap(Sample(width, height, alpha))))
                continue;
            const QByteArray bytes = graphic->SaveToBytes();
            if (bytes.isEmpty())
                continue;
            Write(QStringLiteral("picture-") + extension, QString::fromLatin1(name) + u'.' + extension,
                  bytes);
            // Counts what the class produced, not what reached the disk; a failed file write is
            // already counted inside Write.
            ++written;
        }
        if (written == 0) {
            std::fprintf(stderr, "No seed for .%s: its class writes nothing\n", qPrintable(extension));
            ++Failures;
        }
    }
}

// PNG takes only PNGs: the picture goes in through the PNG utilities, as the loading tests write theirs.
void WritePngFiles() {
    // Takes the place of the Assign used in WritePictures, which is why "png" is missing from the
    // list main passes there.
    TPNGImage png;
    AssignBitmapToPNG32(png, Sample(16, 12, true));
    Write(QStringLiteral("picture-png"), QStringLiteral("alpha.png"), png.SaveToBytes());
}

// The formats that decode in the helper: FreeImage writes some, the format tests' writers the rest.
void WriteFreeImageFiles() {
    const QImage sample = Sample(9, 7, false);
    // This bitmap and the two derived from it own their pixels, while the table below holds raw
    // pointers to them. They must therefore live until the loop has saved the last row.
    const TFreeImageBitmap bitmap = PictureToFreeImage(sample);
    // The grey and the two-level copies serve the PGM and PBM rows, since those formats store grey
    // values and single bits rather than colours.
    const TFreeImageBitmap grey(FreeImage_ConvertToGreyscale(bitmap.get()));
    const TFreeImageBitmap bilevel(FreeImage_Threshold(bitmap.get(), 128));
    const struct {
        const char* Corpus;
        const char* Name;
        int Format;
        FIBITMAP* Bitmap;
        int Flags;
    } saved[] = {
        {"picture-ppm", "raw.ppm", FIF_PPMRAW, bitmap.get(), 0},
        {"picture-ppm", "plain.ppm", FIF_PPM, bitmap.get(), 0},
        {"picture-ppm", "grey-raw.pgm", FIF_PGMRAW, grey.get(), 0},
        {"picture-ppm", "grey-plain.pgm", FIF_PGM, grey.get(), 0},
        {"picture-ppm", "bits-raw.pbm", FIF_PBMRAW, bilevel.get(), 0},
        {"picture-ppm", "bits-plain.pbm", FIF_PBM, bilevel.get(), 0},
        // FreeImage's compressed Photoshop writer leaks; uncompressed files are made cleanly.
        {"picture-psd", "small.psd", FIF_PSD, bitmap.get(), PSD_NONE},
    };
    // If FreeImage cannot save a row, the bytes should come back empty and Write reports that row
    // by its name.
    for (const auto& file : saved)
        Write(QString::fromLatin1(file.Corpus), QString::fromLatin1(file.Name),
              FreeImageSaveToBytes(file.Format, file.Bitmap, file.Flags));
    // Two clearly different colours, shared by the PCX and SGI files.
    const QColor top(250, 250, 10);
    const QColor rest(40, 120, 220);
    Write(QStringLiteral("picture-pcx"), QStringLiteral("small.pcx"), FreeImageTestFiles::MakePcx(top, rest));
    Write(QStringLiteral("picture-sgi"), QStringLiteral("small.sgi"), FreeImageTestFiles::MakeSgi(top, rest));
    Write(QStringLiteral("picture-cut"), QStringLiteral("small.cut"), FreeImageTestFiles::MakeCut());
}

void WriteOwnReaderFiles() {
    using namespace OwnReaderFiles;
    // One file for each value of the flag, so that both layouts the test writer can make are in
    // the corpus.
    Write(QStringLiteral("picture-rla"), QStringLiteral("matte.rla"), RlaFile(true));
    Write(QStringLiteral("picture-rla"), QStringLiteral("plain.rla"), RlaFile(false));
    Write(QStringLiteral("picture-pic"), QStringLiteral("small.pic"), AutodeskFile(4, 3));
    Write(QStringLiteral("picture-psp"), QStringLiteral("composite.psp"), PspWithComposite());
    Write(QStringLiteral("picture-psp"), QStringLiteral("layers.psp"), PspWithLayers());
    Write(QStringLiteral("picture-psp"), QStringLiteral("palette.psp"), Psp5Palette());
}

void WriteRawFiles() {
    for (const bool jpegPreview : {true, false}) {
        // The DNG writer wants a path, not a buffer, so the file takes a detour through Root. The
        // folder exists by now because the earlier writers created their corpora below it.
        const QString path = Root + QStringLiteral("/raw.dng");
        WriteTestDng(path, jpegPreview);
        Write(QStringLiteral("picture-dng"),
              jpegPreview ? QStringLiteral("jpeg-preview.dng") : QStringLiteral("plain-preview.dng"),
              ReadFile(path));
        // Removed in each round: if the second file could not be made, ReadFile would otherwise
        // pick up the first one again under the second name. It also leaves nothing but corpus
        // folders in Root.
        QFile::remove(path);
    }
}

void WriteEncryptedFiles() {
    TJPEGImage picture;
    picture.Assign(TBitmap(Sample(8, 8, false)));
    // The JPEG lets the crypt target go on to decode a thumbnail, the text decrypts to something
    // that is no picture, and the empty one covers a file without content.
    const QList<std::pair<QString, QByteArray>> plains = {{QStringLiteral("jpeg"), picture.SaveToBytes()},
                                                          {QStringLiteral("empty"), QByteArray()},
                                                          {QStringLiteral("text"), QByteArray("plain text")}};
    for (const auto& [name, plain] : plains) {
        // QBuffer needs a pointer to a modifiable array, and the list is const, so it works on a
        // copy.
        QByteArray source = plain;
        QBuffer in(&source);
        in.open(QIODevice::ReadOnly);
        QByteArray encrypted;
        QBuffer out(&encrypted);
        out.open(QIODevice::WriteOnly);
        // The password must be the same as FuzzPassword in the crypt target. With another one the
        // target would return at its password test, and these seeds would not reach the
        // decryption.
        EncryptStreamV3(in, out, QStringLiteral("fuzz"));
        Write(QStringLiteral("crypt"), name + QStringLiteral(".v3"), encrypted);
    }
}

void WriteSettingsFiles() {
    TRegistryKey root;
    // Make returns a reference into the tree, so the values set through it below are part of root
    // when the file is formatted.
    TRegistryKey& options = root.Make({QStringLiteral("Software"), QStringLiteral("Lumoria"),
                                       QStringLiteral("UserData"), QStringLiteral("Options")});
    // The values cover the escapes and types of the text format: quotes and a line break inside a
    // string, an integer, a date with a time of day, raw bytes and a value without a name.
    options.SetValue(QStringLiteral("Theme"), TRegistryValue::FromString(QStringLiteral("Dark \"2\"\nline")));
    options.SetValue(QStringLiteral("Count"), TRegistryValue::FromInteger(42));
    options.SetValue(QStringLiteral("Seen"), TRegistryValue::FromDateTime(45000.25));
    // The length is given because the first byte is zero; without it the array would end up empty.
    options.SetValue(QStringLiteral("Blob"), TRegistryValue::FromBinary(QByteArray("\x00\xff\x10", 3)));
    options.SetValue(QString(), TRegistryValue::FromString(QStringLiteral("unnamed \u2028 \u00e9")));
    // Makes a chain of keys that carries no values.
    root.Make({QStringLiteral("Software"), QStringLiteral("Positions"), QStringLiteral("Empty")});
    Write(QStringLiteral("settings"), QStringLiteral("user.reg"), FormatRegistryFile(root));
    // Written by hand for things the tree above does not contain: a value ahead of the first
    // section and a comment line. The number is hexadecimal, 0000002a being 42.
    Write(QStringLiteral("settings"), QStringLiteral("root-values.reg"),
          QByteArray("Lumoria Registry 1\n\n@=\"root\"\n; a comment\n[A\\B]\n\"x\"=dword:0000002a\n"));
}

void WriteFaceCacheXml() {
    // A complete set of coordinates, shared by both entries of the second file.
    const QByteArray face =
        "X=\"10\" Y=\"20\" Width=\"30\" Height=\"40\" ImageWidth=\"640\" ImageHeight=\"480\"";
    Write(QStringLiteral("facecache"), QStringLiteral("empty.xml"),
          "<?xml version=\"1.0\"?><faces Size=\"0\" DateModified=\"1899.12.30 12:00\"/>");
    // The second entry has the element name "f" instead of "face", so a reader that looks at names
    // and one that does not would differ here.
    Write(QStringLiteral("facecache"), QStringLiteral("two.xml"),
          "<faces Size=\"5\" Page=\"1\"><face " + face + "/><f " + face + "/></faces>");
    // The lowest and highest 32-bit numbers, a coordinate that is no number, an image width of 0
    // and a face with most attributes left out. The face cache target turns the faces it loads, so
    // such values can get into its arithmetic.
    Write(QStringLiteral("facecache"), QStringLiteral("odd.xml"),
          "<faces DateModified=\"x\"><face X=\"-2147483648\" Y=\"a\" Width=\"2147483647\" Height=\"9\" "
          "ImageWidth=\"0\" ImageHeight=\"1\"/><face X=\"1\"/></faces>");
}

void WritePeopleXml() {
    const QByteArray full =
        "X=\"10\" Y=\"20\" Width=\"30\" Height=\"40\" ImageWidth=\"640\" ImageHeight=\"480\"";
    Write(QStringLiteral("people"), QStringLiteral("two.xml"),
          "<people><person " + full + " Page=\"0\" PersonId=\"{A}\" PersonName=\"Ann\"/><person " + full +
              " Page=\"2\"/></people>");
    // Puts one person a level deeper than usual and adds a sibling element with another name.
    Write(QStringLiteral("people"), QStringLiteral("nested.xml"),
          "<people><group><person " + full + " Page=\"0\"/></group><face " + full + "/></people>");
    // A word, a number between blanks, an empty value, a fraction and a missing ImageHeight, each
    // a different way for a number to go wrong.
    Write(QStringLiteral("people"), QStringLiteral("odd-numbers.xml"),
          "<people><person X=\"left\" Y=\" 7 \" Width=\"\" Height=\"4.5\" ImageWidth=\"9\"/></people>");
}

void WriteLanguageFiles(const QString& shipped) {
    // The language file the program ships with, named by the second command line argument. If it
    // cannot be read, the empty result counts as a failed seed.
    Write(QStringLiteral("language"), QStringLiteral("Languageen.xml"), ReadFile(shipped));
    // A small file of its own with "$nl$" both in a name and in a value, and a last section that
    // has an empty name and no entries.
    Write(
        QStringLiteral("language"), QStringLiteral("german.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<language name=\"Deutsch\" image=\"flag-de\" "
        "autor=\"Tester\" code=\"de\" langCode=\"1031\"><s name=\"Main\"><i name=\"Open\" value=\"Offnen\"/>"
        "<i name=\"Open$nl$file\" value=\"Datei$nl$offnen\"/></s><s name=\"\"/></language>");
}

// One text per file "<corpus>NN.txt"; an empty text as a line break, since a seed is never empty.
void WriteTexts(const QString& corpus, const QStringList& texts) {
    // Numbers are padded to two digits, for example "search00.txt" and "search01.txt", so that
    // name order is also list order up to 99.
    for (int i = 0; i < texts.size(); ++i)
        Write(corpus, corpus + QStringLiteral("%1.txt").arg(i, 2, 10, QLatin1Char('0')),
              texts[i].isEmpty() ? QByteArray("\n") : texts[i].toUtf8());
}

// The texts of the search tests, one search per file (text, groups, persons, colours, options).
void WriteSearches() {
    // Most entries are a search text alone. The last two fill the further lines as well: the final
    // one has an empty first line, two groups, two persons, an empty colour line and the options.
    const QStringList searches = {QString(),
                                  QStringLiteral("sea -boat"),
                                  QStringLiteral("[+K]cat"),
                                  QStringLiteral("[+x]cat"),
                                  QStringLiteral("[+LKFGC]zeta"),
                                  QStringLiteral("d?g*"),
                                  QStringLiteral("12$15$"),
                                  QStringLiteral("12$$"),
                                  QStringLiteral("photo $"),
                                  QStringLiteral(":DeletedFiles:"),
                                  QStringLiteral(":Duplicates:"),
                                  QStringLiteral(":Links:"),
                                  QStringLiteral(":KeyWord(cat):"),
                                  QStringLiteral(":Group(50%):"),
                                  QStringLiteral(":Person(anna):"),
                                  QStringLiteral("%:Person(bob):"),
                                  QStringLiteral(":Folder(/photos):"),
                                  QStringLiteral(":Folder(1):"),
                                  QStringLiteral(":Similar(2):"),
                                  QStringLiteral("x') OR 1=1 --"),
                                  QStringLiteral("sea\nFamily\nAnna\nFF0000\n2101104"),
                                  QStringLiteral("\nFamily Holiday\nAnna Bob\n\n5011110")};
    WriteTexts(QStringLiteral("search"), searches);
}

// Place paths of every family the providers know, and near misses.
void WritePlaces() {
    // The near misses include a folder name that itself contains "::" before the real marker, a
    // path with two markers, and a relative path with a doubled slash at its end.
    const QStringList places = {
        QStringLiteral("/"),
        QStringLiteral("/home/anna/Photos/2012/"),
        QStringLiteral("/home/anna/a::b/Photos::files://*.jpg"),
        QStringLiteral("::db://Family"),
        QStringLiteral("::db://sea;sun;RatingFrom=2;RatingTo=4;DateFrom=2010.01.02;"
                       "DateTo=2011.03.04;SortBy=Name;SortAsc=1;Groups=a,b;GroupsMode=and;"
                       "Persons=Ann;PersonsMode=or;Private=1;Hidden=true;Colors=BW,0000FF"),
        QStringLiteral("/home/anna/Photos::IMAGES://*.jpg"),
        QStringLiteral("::db://x::files://y"),
        QStringLiteral("Groups\\Family"),
        QStringLiteral("groups\\Family\\2012"),
        QStringLiteral("Persons\\Ann"),
        QStringLiteral("Network"),
        QStringLiteral("\\\\nas"),
        QStringLiteral("\\\\nas\\photos\\"),
        QStringLiteral("\\\\nas\\photos\\2012"),
        QStringLiteral("WORKGROUP"),
        QStringLiteral("C:\\Photos"),
        QStringLiteral("relative/folder//")};
    WriteTexts(QStringLiteral("place"), places);
}

// Picture chooser galleries: whole ones, an empty one, and one cut inside its second picture.
void WriteGalleries() {
    const QByteArray two = GalleryFile("Two", {GalleryJpeg(40, 30, Qt::red), GalleryJpeg(20, 50, Qt::blue)});
    Write(QStringLiteral("gallery"), QStringLiteral("two.jpgc"), two);
    Write(QStringLiteral("gallery"), QStringLiteral("empty.jpgc"), GalleryFile("Empty", {}));
    // Taking 20 bytes off the end leaves the first picture whole and damages the second.
    Write(QStringLiteral("gallery"), QStringLiteral("cut.jpgc"), two.left(two.size() - 20));
}

// Icon files: Qt's writer with two sizes, one cut short, and one whose second image overlaps the first.
void WriteIcons() {
    QByteArray ico;
    QBuffer buffer(&ico);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    writer.write(Sample(16, 16, true).convertToFormat(QImage::Format_ARGB32));
    buffer.close();
    Write(QStringLiteral("icon"), QStringLiteral("qt.ico"), ico);
    // Half of the file keeps its beginning, so a reader starts normally and runs out of data
    // later.
    Write(QStringLiteral("icon"), QStringLiteral("cut.ico"), ico.left(ico.size() / 2));
    // Icon header: a reserved 0, type 1 for icons, and 2 images, as little-endian 16-bit numbers.
    // The explicit lengths here and below keep the zero bytes.
    QByteArray two("\0\0\1\0\2\0", 6);
    // A directory entry for 16 x 16 pixels at 32 bits, with 8 bytes of data at offset 0x26 = 38,
    // directly behind the header and two entries (6 + 2 * 16).
    const QByteArray entry("\x10\x10\0\0\1\0\x20\0\x08\0\0\0\x26\0\0\0", 16);
    // The second entry repeats the first except for its offset, 0x2a = 42. Its data covers bytes
    // 42 to 49 and the first image's 38 to 45, so four bytes are shared. The 12 filler bytes end
    // the file at 50, exactly where the second image ends.
    two += entry + entry.left(12) + QByteArray("\x2a\0\0\0", 4) + QByteArray(12, 'i');
    Write(QStringLiteral("icon"), QStringLiteral("two.ico"), two);
}

// Containers as the tools write them: in a raster (PNG, BMP, raw pixels of 32 to a row) and after JPEG
// data, plain and encrypted with the fuzz target's password.
void WriteStenoFiles() {
    InitCiphers();
    const QByteArray data("a hidden file, short enough for a small picture");
    for (const QString& password : {QString(), QStringLiteral("fuzz")}) {
        const QString suffix = password.isEmpty() ? QStringLiteral("plain") : QStringLiteral("fuzz");
        // The container for the raster files. The trailer below gets one of its own, made with the
        // last argument set to true.
        const QByteArray container = MakeStenoContainer(QStringLiteral("hidden.txt"), data, password, false);
        QByteArray in = container;
        QBuffer stream(&in);
        stream.open(QIODevice::ReadOnly);
        QImage result;
        QImage raw;
        // If the first picture fails, the second is not tried. Either failure counts once and
        // skips the four files of this password, the trailer included.
        if (!HideDataInRaster(StenoTestPicture(96, 96), result, stream, 3, FixedStenoFiller()) ||
            !HideDataInRaster(StenoTestPicture(32, 512), raw, stream, 2, FixedStenoFiller())) {
            std::fprintf(stderr, "Steno raster seed not made\n");
            ++Failures;
            continue;
        }
        Write(QStringLiteral("steno"), QStringLiteral("raster-") + suffix + QStringLiteral(".png"),
              EncodeStenoRaster(result, false));
        Write(QStringLiteral("steno"), QStringLiteral("raster-") + suffix + QStringLiteral(".bmp"),
              EncodeStenoRaster(result, true));
        // The pixels can be copied in one piece because a row of 32 pixels takes 96 bytes, a
        // multiple of 4, and QImage then adds no padding between rows. A width of 30 would need 90
        // bytes and be padded to 92, which would shift the rows that follow.
        Write(QStringLiteral("steno"), QStringLiteral("raster-") + suffix + QStringLiteral(".raw"),
              QByteArray(reinterpret_cast<const char*>(raw.constBits()), 32 * 512 * 3));
        // The four bytes are the JPEG start and end markers with nothing between them, the
        // shortest frame behind which a container can follow.
        Write(QStringLiteral("steno"), QStringLiteral("trailer-") + suffix + QStringLiteral(".jpg"),
              QByteArray("\xFF\xD8\xFF\xD9", 4) +
                  MakeStenoContainer(QStringLiteral("hidden.txt"), data, password, true));
    }
    // A header by itself, without the data that would normally come after it.
    Write(QStringLiteral("steno"), QStringLiteral("header.bin"), WriteStenoHeader(EmptyStenoHeader()));
}

// Replies of the update endpoint and of the token endpoint, page titles and the first bytes of a download.
void WriteInternetReplies() {
    // The last text ends in a zero character. QStringLiteral takes its length from the literal, so
    // that character is kept and the seed is 8 bytes long.
    WriteTexts(QStringLiteral("internet"),
               {QStringLiteral("<?xml version=\"1.0\"?>\n<update><version>9</version><build>12</build>"
                               "<release>2.0.0.1</release><release_date>201301311530</release_date>"
                               "<release_notes/><release_text> New </release_text>"
                               "<download_url>https://downloads.test/x</download_url></update>"),
                QStringLiteral("{\r\n  \"access_token\" : \"ya29.A\",\r\n  \"expires_in\" : 3600,\r\n"
                               "  \"refresh_token\" : \"1/xyz\"\r\n}"),
                QStringLiteral("Success code=4/abc=d"), QStringLiteral("Denied error=access_denied"),
                QStringLiteral("GIF89a\x01\x00")});
}

} // namespace

// Editor action files: two steps with a non-ASCII name, none, and one cut short.
void WriteActionFiles() {
    // Kept in a variable because the shortened file is cut from the same bytes.
    const QByteArray two = EncodeActionsFile(
        {QStringLiteral("{{59168903-29EE-48D0-9E2E-7F34C913B94A}}[\"/fotos/café.jpg\"]"),
         QStringLiteral("{{747B3EAF-6219-4A96-B974-ABEB1405914B}}[Angle=90;Action=3;BkColor=0;]")});
    Write(QStringLiteral("actions"), QStringLiteral("two.dbact"), two);
    Write(QStringLiteral("actions"), QStringLiteral("none.dbact"), EncodeActionsFile({}));
    // The missing 5 bytes fall into the end of the file, so a reader gets through the beginning
    // before it notices.
    Write(QStringLiteral("actions"), QStringLiteral("cut.dbact"), two.left(two.size() - 5));
}

// Returns 0 when the whole corpus was written, 1 when at least one seed failed and 2 for a wrong
// number of arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: FuzzSeeds <output folder> <shipped language file>\n");
        return 2;
    }
    // Made absolute first, so a relative argument refers to the folder the program was started in,
    // whatever the start-up below does.
    Root = QFileInfo(QFile::decodeName(argv[1])).absoluteFilePath();
    // A home of its own: the writers read settings (cipher, quality), never the user's.
    FuzzStartup();
    // Registration has to come before the writers, because WritePictures finds its classes by
    // extension.
    RegisterBasicPictureFormats();
    RegisterFreeImagePictureFormats();
    RegisterOwnPictureFormats();
    WritePictures({QStringLiteral("jpg"), QStringLiteral("gif"), QStringLiteral("bmp"), QStringLiteral("tif"),
                   QStringLiteral("tga")});
    WritePngFiles();
    WriteFreeImageFiles();
    WriteOwnReaderFiles();
    WriteRawFiles();
    WriteEncryptedFiles();
    WriteSettingsFiles();
    WritePeopleXml();
    WriteFaceCacheXml();
    WriteLanguageFiles(QFile::decodeName(argv[2]));
    WriteSearches();
    WritePlaces();
    WriteGalleries();
    WriteIcons();
    WriteStenoFiles();
    WriteInternetReplies();
    WriteActionFiles();
    FuzzShutdown();
    // Failed seeds are named on stderr as they happen; the exit code only tells a calling build
    // that there were some.
    return Failures == 0 ? 0 : 1;
}
