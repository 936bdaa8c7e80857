#pragma once
// The fixture of the tests of records and their files: a collection with its context (TRepositoryTest),
// files written into its folder, records of them and one column of a record read back.

#include "PictureTestSupport.h"
#include "RepositoryTestSupport.h"
#include "uActionProgress.h"
#include "uCryptFileFormat.h"
#include "uDBFiles.h"
#include "uFileAssociations.h"
#include "uStoredFileNames.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>

#include <atomic>

class TRecordFileTest : public TRepositoryTest {
protected:
    static void SetUpTestSuite() { RegisterBasicPictureFormats(); }

    // A JPEG of the picture at the relative path.
    QString WriteJpeg(const QString& name, const QImage& picture, const QByteArray& exif = {}) {
        const QString path = Path(name);
        EXPECT_TRUE(WriteBytes(path, Jpeg(picture, exif)));
        return path;
    }
    // A small file of its own content at the relative path, its folders made.
    QString Write(const QString& relative) {
        const QString path = Path(relative);
        QDir().mkpath(QFileInfo(path).path());
        EXPECT_TRUE(WriteBytes(path, "picture " + relative.toUtf8()));
        return path;
    }
    // A record of the path as adding leaves it; `values` override the defaults.
    qint32 Record(const QString& path, const QVariantMap& values = {}) {
        return InsertImage(FFile, ToStoredFileName(path), FolderPathCRC(path, true), values);
    }
    QVariant Column(qint32 id, const QString& column) {
        return ReadValue(FFile, QStringLiteral("SELECT [%1] FROM ImageTable WHERE ID = %2").arg(column).arg(id));
    }
};

// An encrypted blob as the collection stores it: its format version (0 when unreadable) and its
// plain bytes (empty when the password does not open it).
inline QByteArray DecryptBlob(const QByteArray& blob, const QString& password, int& version) {
    QBuffer in;
    in.setData(blob);
    in.open(QIODevice::ReadOnly);
    const QByteArray preamble = in.read(CryptPreambleSize);
    version = CryptPreambleVersion(preamble);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    return DecryptStreamByHeader(in, preamble, password, out) ? out.data() : QByteArray();
}

// A progress window the test reads: it reports itself closed once the position reached CloseAt.
class TFakeProgress : public IActionProgress {
public:
    void SetOneOperation(bool) override {}
    void SetXPosition(qint64 value) override { Positions.append(value); }
    void SetMaxPosCurrentOperation(qint64 value) override { Maximum = value; }
    void SetOperationCount(qint64) override {}
    void SetOperationPosition(qint64) override {}
    void SetCanClosedByUser(bool value) override { ClosableByUser = value; }
    void DoFormShow() override { Shown = true; }
    bool Closed() const override { return CloseAt > 0 && !Positions.isEmpty() && Positions.last() >= CloseAt; }
    void Release() override { Released = true; }

    QList<qint64> Positions;
    qint64 Maximum = -1;
    qint64 CloseAt = 0;
    bool ClosableByUser = false;
    bool Shown = false;
    std::atomic<bool> Released{false};
};

// Hands out one fake progress window while it lives.
class TScopedFakeProgress {
public:
    TScopedFakeProgress() : Progress(std::make_shared<TFakeProgress>()) {
        FSaved = SetActionProgressFactory([progress = Progress](bool) { return progress; });
    }
    ~TScopedFakeProgress() { SetActionProgressFactory(FSaved); }
    TScopedFakeProgress(const TScopedFakeProgress&) = delete;
    TScopedFakeProgress& operator=(const TScopedFakeProgress&) = delete;

    const std::shared_ptr<TFakeProgress> Progress;

private:
    TActionProgressFactory FSaved;
};
