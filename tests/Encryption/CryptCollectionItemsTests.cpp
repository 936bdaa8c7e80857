/*
 * Takes pictures and their collection records through encryption and back, comparing the file
 * bytes, the thumbnail column, the result codes and the announced events. The fixture supplies a
 * plain JPEG file and a record whose thumbnail is a different JPEG, and the tests drive them first
 * through the item functions and later through the installed services. Session passwords, the
 * thumbnail decrypter and the encryption services are shared by the whole process, so the fixture
 * clears the first and the tests that replace the others put the previous ones back.
 */
#include "../Database/RecordTestSupport.h"
#include "uCryptCollectionItems.h"
#include "uEncryptGraphicImage.h"
#include "uEncryptionServices.h"
#include "uEncryptionServicesImpl.h"
#include "uMediaItem.h"
#include "uSessionPasswords.h"
#include "uThumbnailDecrypter.h"

#include <QFile>

namespace {

// Neither password is in the session list at the start of a test; operations get it as an
// argument, and only the decrypter test adds one to the session.
const QString Password = QStringLiteral("secret");
const QString WrongPassword = QStringLiteral("wrong");

// A file that cannot be opened reads as empty, the same as an empty file, so a comparison proves
// something only against content known not to be empty.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds the two JPEGs and short helpers to the record file fixture. Tests compare with FPlain and
// FThumbnail byte for byte, so a round trip must restore the exact bytes and not merely the same
// picture.
class CryptCollectionItems : public TRecordFileTest {
protected:
    void SetUp() override {
        TRecordFileTest::SetUp();
        // The list outlives a single test; a password left in it would let a sealed thumbnail open
        // where a test expects that it cannot.
        SessionPasswords().ClearSession();
        // The two pictures differ in size and seed, so file content and thumbnail content cannot
        // be mistaken for each other in a comparison.
        FPlain = Jpeg(Noise(48, 32, 7));
        FThumbnail = Jpeg(Noise(16, 12, 3));
    }
    void TearDown() override {
        SessionPasswords().ClearSession();
        TRecordFileTest::TearDown();
    }

    // A picture file and its record with a plain thumbnail.
    qint32 Item(const QString& name, bool withFile = true) {
        const QString path = Path(name);
        // Without the file the record still holds the path, which gives the case of a picture that
        // has gone missing from disk.
        if (withFile) {
            EXPECT_TRUE(WriteBytes(path, FPlain));
        }
        return Record(path, {{QStringLiteral("Thum"), FThumbnail}});
    }
    QByteArray Thumbnail(qint32 id) { return Column(id, QStringLiteral("Thum")).toByteArray(); }
    // The version starts at 0, so the check for 3 also fails when DecryptBlob leaves it unset. The
    // check does not stop the helper: whatever was decrypted is still returned for the caller to
    // compare.
    QByteArray Decrypted(const QByteArray& blob, const QString& password) {
        int version = 0;
        const QByteArray plain = DecryptBlob(blob, password, version);
        EXPECT_EQ(version, 3);
        return plain;
    }
    // Uses the right password and, by default, announces nothing. Tests for a wrong password call
    // EncryptImageByFileName directly.
    int Encrypt(const QString& path, qint32 id, bool notify = false, QObject* owner = nullptr) {
        return EncryptImageByFileName(FContext, owner, path, {}, nullptr, notify, 0, Password, id);
    }

    QByteArray FPlain;
    QByteArray FThumbnail;
};

TEST_F(CryptCollectionItems, ARecordWithoutItsFileGetsOnlyItsThumbnailEncrypted) {
    const qint32 id = Item(QStringLiteral("gone.jpg"), false);
    // The missing file is no error here, because the record named by the ID still has a thumbnail
    // to seal.
    EXPECT_EQ(Encrypt(Path(QStringLiteral("gone.jpg")), id), CryptResultOk);
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("gone.jpg"))));
    const QByteArray sealed = Thumbnail(id);
    EXPECT_TRUE(IsEncryptedBlob(sealed));
    EXPECT_EQ(Decrypted(sealed, Password), FThumbnail);
    // Again: the sealed thumbnail stays as it is, never sealed a second time.
    EXPECT_EQ(Encrypt(Path(QStringLiteral("gone.jpg")), id), CryptResultOk);
    // Comparing the sealed bytes is stricter than decrypting them: sealing again would change the
    // column even if the password still opened it.
    EXPECT_EQ(Thumbnail(id), sealed);
}

TEST_F(CryptCollectionItems, AnItemGetsFileAndThumbnailEncryptedAndTheChangeAnnounced) {
    const QString path = Path(QStringLiteral("a.jpg"));
    const qint32 id = Item(QStringLiteral("a.jpg"));
    // Must exist before the call, since it can only collect events sent while it is listening.
    TEventRecorder recorder;
    QObject owner;
    EXPECT_EQ(Encrypt(path, id, true, &owner), CryptResultOk);
    EXPECT_TRUE(IsEncryptedFile(path));
    EXPECT_EQ(Decrypted(Thumbnail(id), Password), FThumbnail);
    ASSERT_EQ(recorder.Events.size(), 1u);
    EXPECT_EQ(recorder.Events[0].Sender, &owner);
    EXPECT_EQ(recorder.Events[0].ID, id);
    // Exactly this one field: a listener is told that the encryption state changed and nothing
    // else about the item.
    EXPECT_EQ(recorder.Events[0].Fields, TChangedFields{cfEncryption});
    EXPECT_TRUE(recorder.Events[0].Values.IsEncrypted);
    // Without notify nothing is announced.
    EXPECT_EQ(Encrypt(Path(QStringLiteral("b.jpg")), Item(QStringLiteral("b.jpg"))), CryptResultOk);
    // Still the single event of the first item, although a second item has been encrypted in
    // between.
    EXPECT_EQ(recorder.Events.size(), 1u);
}

TEST_F(CryptCollectionItems, AnEncryptedFileGivesSevenAndItsPlainThumbnailIsSealedOnlyByItsPassword) {
    const QString path = Path(QStringLiteral("a.jpg"));
    const qint32 id = Item(QStringLiteral("a.jpg"));
    ASSERT_EQ(CryptGraphicFileV3(path, Password, 0), CryptResultOk); // as a stop before the thumbnail left it
    const QByteArray file = ReadFile(path);
    // Sealing the thumbnail with a password that does not open the file would leave one item under
    // two passwords, so it has to stay plain.
    EXPECT_EQ(EncryptImageByFileName(FContext, nullptr, path, {}, nullptr, false, 0, WrongPassword, id),
              CryptResultAlreadyEncrypted);
    EXPECT_EQ(Thumbnail(id), FThumbnail);
    // The result is the same as for the wrong password, although this time the thumbnail is
    // sealed. The code speaks only for the file; a caller must look at the record to learn about
    // the thumbnail.
    EXPECT_EQ(Encrypt(path, id), CryptResultAlreadyEncrypted);
    EXPECT_EQ(Decrypted(Thumbnail(id), Password), FThumbnail);
    EXPECT_EQ(ReadFile(path), file);
}

TEST_F(CryptCollectionItems, ThumbnailsRoundTrip) {
    // No file is written: the two thumbnail functions work on the record alone.
    const qint32 id = Item(QStringLiteral("a.jpg"), false);
    EXPECT_EQ(EncryptImageThumbnail(FContext, id, Password), CryptResultOk);
    const QByteArray sealed = Thumbnail(id);
    ASSERT_TRUE(IsEncryptedBlob(sealed));
    // A wrong password writes nothing.
    EXPECT_EQ(DecryptImageThumbnail(FContext, id, WrongPassword), CryptResultOk);
    EXPECT_EQ(Thumbnail(id), sealed);
    EXPECT_EQ(DecryptImageThumbnail(FContext, id, Password), CryptResultOk);
    EXPECT_EQ(Thumbnail(id), FThumbnail);
}

TEST_F(CryptCollectionItems, DecryptBlobToJPEGOpensOnlyASealedBlobWithItsPassword) {
    const qint32 id = Item(QStringLiteral("a.jpg"), false);
    ASSERT_EQ(EncryptImageThumbnail(FContext, id, Password), CryptResultOk);
    const QByteArray sealed = Thumbnail(id);
    // The first three cases each spoil one condition: the blob is not sealed, the password does
    // not fit, or only the first 40 bytes are there. The last one meets them all.
    const struct {
        const char* Name;
        QByteArray Blob;
        QString Password;
        bool Opens;
    } cases[] = {{"plain blob", FThumbnail, Password, false},
                 {"wrong password", sealed, WrongPassword, false},
                 {"cut blob", sealed.left(40), Password, false},
                 {"right password", sealed, Password, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TJPEGImage image;
        EXPECT_EQ(DecryptBlobToJPEG(c.Blob, c.Password, image), c.Opens);
        // After a refusal the image must be empty, not half loaded. After success it gives back
        // the original JPEG bytes, so the picture was not compressed anew on the way.
        EXPECT_EQ(image.SaveToBytes(), c.Opens ? FThumbnail : QByteArray());
    }
}

TEST_F(CryptCollectionItems, TheInstalledDecrypterOpensAThumbnailWithASessionPassword) {
    // Kept so that the decrypter can be put back at the end; it is shared with every other test in
    // the process.
    const auto previous = ThumbnailDecrypter();
    SetThumbnailDecrypter(CreateThumbnailDecrypter());
    const qint32 id = Item(QStringLiteral("a.jpg"), false);
    ASSERT_EQ(EncryptImageThumbnail(FContext, id, Password), CryptResultOk);
    const QByteArray sealed = Thumbnail(id);
    EXPECT_TRUE(IsEncryptedThumbnail(sealed));
    EXPECT_FALSE(IsEncryptedThumbnail(FThumbnail));
    // The session list is empty at this point, so there is no password to try. The same call
    // succeeds below once the password has been added, with no need to install the decrypter
    // again.
    EXPECT_EQ(DecryptThumbnail(sealed), std::nullopt);
    SessionPasswords().AddForSession(Password);
    EXPECT_EQ(DecryptThumbnail(sealed), std::optional<QByteArray>(FThumbnail));
    // The media item of the record shows it.
    TCollectionQuery query = FContext->NewQuery(cmRead);
    SetSQL(*query, QStringLiteral("SELECT * FROM $DB$ WHERE ID = %1").arg(id));
    OpenDataSet(*query);
    TMediaItem item;
    // The item gets its fields from the record first and its thumbnail in a second step, both from
    // the same open query.
    item.LoadFromDataSet(*query);
    item.LoadThumbnail(*query);
    // Both flags hold together: the thumbnail stays sealed in the record, while the item in memory
    // carries the opened picture.
    EXPECT_TRUE(item.Encrypted);
    EXPECT_TRUE(item.ImageDecrypted);
    ASSERT_TRUE(item.HasThumbnail());
    EXPECT_EQ(item.Image->SaveToBytes(), FThumbnail);
    SetThumbnailDecrypter(previous);
}

TEST_F(CryptCollectionItems, DecryptingGivesTheFileAndThumbnailBack) {
    const QString path = Path(QStringLiteral("a.jpg"));
    const qint32 id = Item(QStringLiteral("a.jpg"));
    const qint32 plainID = Item(QStringLiteral("plain.jpg"));
    // Takes the password as a parameter, unlike Encrypt, because these cases need both the right
    // and the wrong one.
    auto decrypt = [&](const QString& file, const QString& password, qint32 item) {
        return DecryptImageByFileName(FContext, nullptr, file, {}, nullptr, password, item);
    };
    // Decrypting a missing file is a read error; the ID 0 belongs to no record made here.
    EXPECT_EQ(decrypt(Path(QStringLiteral("missing.jpg")), Password, 0), CryptResultReadError);
    EXPECT_EQ(decrypt(Path(QStringLiteral("plain.jpg")), Password, plainID), CryptResultNotEncrypted);
    EXPECT_EQ(ReadFile(Path(QStringLiteral("plain.jpg"))), FPlain);
    ASSERT_EQ(Encrypt(path, id), CryptResultOk);
    const QByteArray sealed = ReadFile(path);
    // At this level a wrong password gives only CryptResultUndefined; the installed services
    // report the same case as CryptResultWrongPassword. Neither the file nor the thumbnail may
    // have changed afterwards.
    EXPECT_EQ(decrypt(path, WrongPassword, id), CryptResultUndefined);
    EXPECT_EQ(ReadFile(path), sealed);
    EXPECT_TRUE(IsEncryptedBlob(Thumbnail(id)));
    EXPECT_EQ(decrypt(path, Password, id), CryptResultOk);
    EXPECT_EQ(ReadFile(path), FPlain);
    EXPECT_EQ(Thumbnail(id), FThumbnail);
}

// The services show no box: the command line tells the user, in a box or on its terminal.
TEST_F(CryptCollectionItems, TheInstalledServicesRunTheItemOperationsAndNameTheirFailures) {
    // The services and the thumbnail decrypter are both saved before the installation and both
    // restored at the end.
    const auto previousServices = EncryptionServices();
    const auto previousDecrypter = ThumbnailDecrypter();
    InstallEncryptionServices();
    TScopedMessageBoxes boxes;
    TEventRecorder recorder;
    const QString path = Path(QStringLiteral("a.jpg"));
    const qint32 id = Item(QStringLiteral("a.jpg"));
    const auto services = EncryptionServices();
    EXPECT_EQ(services->EncryptImageByFileName(FFile, path, Password, id), CryptResultOk);
    // Success has no text, so an empty string means there is nothing to tell the user.
    EXPECT_TRUE(services->FailureText(CryptResultOk).isEmpty());
    EXPECT_TRUE(IsEncryptedFile(path));
    EXPECT_EQ(Decrypted(Thumbnail(id), Password), FThumbnail);
    const QByteArray encrypted = ReadFile(path);
    EXPECT_EQ(services->EncryptImageByFileName(FFile, path, Password, id), CryptResultAlreadyEncrypted);
    EXPECT_EQ(services->FailureText(CryptResultAlreadyEncrypted),
              QStringLiteral("Object is already encrypted!"));
    EXPECT_EQ(services->DecryptImageByFileName(FFile, Path(QStringLiteral("none.jpg")), Password, 0),
              CryptResultReadError);
    EXPECT_EQ(services->FailureText(CryptResultReadError), QStringLiteral("Error reading from file!"));
    // A wrong password is named as such, and the file stays as it is.
    EXPECT_EQ(services->DecryptImageByFileName(FFile, path, QStringLiteral("wrong"), id),
              CryptResultWrongPassword);
    EXPECT_EQ(services->FailureText(CryptResultWrongPassword), QStringLiteral("Password is incorrect!"));
    EXPECT_EQ(ReadFile(path), encrypted);
    // By now three operations have failed: already encrypted, unreadable file, wrong password.
    // None of them may have asked for a box; the caller gets a code and fetches the text itself.
    EXPECT_TRUE(boxes.Boxes->Requests.isEmpty());
    EXPECT_EQ(services->DecryptImageByFileName(FFile, path, Password, id), CryptResultOk);
    EXPECT_EQ(ReadFile(path), FPlain);
    EXPECT_EQ(Thumbnail(id), FThumbnail);
    // Both item changes were announced.
    std::vector<bool> states;
    // Keeps only events for this record whose single changed field is the encryption state, in the
    // order they arrived. The expected list is true, then false: one entry for each successful
    // operation, and none for the failed attempts between them.
    for (const auto& event : recorder.Events)
        if (event.ID == id && event.Fields == TChangedFields{cfEncryption})
            states.push_back(event.Values.IsEncrypted);
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    SetEncryptionServices(previousServices);
    SetThumbnailDecrypter(previousDecrypter);
}

} // namespace
