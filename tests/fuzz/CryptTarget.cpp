// An encrypted file as the program meets one: the signature test, the password test of its header and,
// with that password, the decryption by the header's version; as a stored thumbnail, the picture too.

#include "FuzzSupport.h"

#include "uCryptFileFormat.h"
#include "uCryptFiles.h"
#include "uEncryptGraphicImage.h"

#include <QBuffer>

#include <exception>

// The seeds are encrypted with it, so the fuzzer starts past the password test.
const QString FuzzPassword = QStringLiteral("fuzz");

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzStartup();
    QByteArray bytes = FuzzBytes(data, size);
    try {
        QBuffer source(&bytes);
        source.open(QIODevice::ReadOnly);
        if (!IsEncryptedStream(source) || !IsEncryptedBlob(bytes))
            return 0;
        IsValidPasswordForBlob(bytes, QString());
        if (!IsValidPasswordForStream(source, FuzzPassword))
            return 0;
        source.seek(0);
        QByteArray plain;
        QBuffer dest(&plain);
        dest.open(QIODevice::WriteOnly);
        DecryptStreamToStream(source, dest, FuzzPassword);
        TJPEGImage thumbnail;
        if (DecryptBlobToJPEG(bytes, FuzzPassword, thumbnail))
            thumbnail.Decode();
    } catch (const std::exception&) {
        // Short or damaged data raise our stream errors; only a crash, a leak or a hang is a finding.
    }
    return 0;
}
