/*
 * Puts file paths on the clipboard for the desktop's file managers and reads such a list back.
 * Both directions go through local file URLs and the same two extra formats, so a list written
 * here can be read here with its copy or cut mark intact. Each entry point touches the clipboard
 * only after checking that it runs on the thread of a QGuiApplication.
 */
#include "uClipboardFiles.h"

#include "uLogger.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QThread>
#include <QUrl>

#include <memory>

namespace {

// Nautilus, Nemo and Caja read this one: "copy" or "cut", then one URI a line.
const QString GnomeCopiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");
// Dolphin reads this one: "1" marks a cut.
const QString KdeCutSelectionFormat = QStringLiteral("application/x-kde-cutselection");

} // namespace

bool CopyFilesToClipboard(bool move, const QStringList& files) {
    QList<QUrl> urls;
    // cleanPath folds "." and ".." segments, so "/a/../b" is offered as "/b".
    for (const QString& file : files)
        if (!file.isEmpty() && !file.contains(QChar(u'\0')) && QDir::isAbsolutePath(file))
            urls.append(QUrl::fromLocalFile(QDir::cleanPath(file)));
    if (urls.isEmpty())
        return false;
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no clipboard.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        EventLog(QStringLiteral(":CopyFilesToClipboard() needs the GUI thread of a GUI application"));
        return false;
    }

    // Encoding keeps each URI on one line: a line break inside a file name becomes %0A and cannot
    // split GNOME's list.
    QByteArrayList uris;
    for (const QUrl& url : std::as_const(urls))
        uris.append(url.toEncoded());
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    data->setData(GnomeCopiedFilesFormat,
                  (move ? QByteArrayLiteral("cut") : QByteArrayLiteral("copy")) + '\n' + uris.join('\n'));
    data->setData(KdeCutSelectionFormat, move ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    // The clipboard takes the data over.
    QGuiApplication::clipboard()->setMimeData(data.release());
    return true;
}

namespace {

// GNOME's list: its first line is the effect, the others one URI each.
bool GnomeMarksCut(const QMimeData& data) {
    // A missing format reads as empty and so counts as no cut. Trimming lets a first line ending
    // in a carriage return match too.
    const QByteArray text = data.data(GnomeCopiedFilesFormat);
    return text.left(text.indexOf('\n')).trimmed() == "cut";
}

// GNOME's list is parsed only when the clipboard offers no standard URL list. Strict parsing turns
// a malformed line into an invalid URL, which GetClipboardFileList then drops.
QList<QUrl> ClipboardUrls(const QMimeData& data) {
    if (data.hasUrls())
        return data.urls();
    QList<QUrl> urls;
    const QByteArrayList lines = data.data(GnomeCopiedFilesFormat).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            urls.append(QUrl::fromEncoded(lines[i].trimmed(), QUrl::StrictMode));
    return urls;
}

} // namespace

void GetClipboardFileList(int& dropEffect, QStringList& files) {
    // Both results are reset first, so every early return leaves an empty list and the effect
    // None.
    files.clear();
    dropEffect = ClipboardDropEffectNone;
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr || QThread::currentThread() != application->thread()) {
        EventLog(QStringLiteral(":GetClipboardFileList() needs the GUI thread of a GUI application"));
        return;
    }
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr)
        return;
    const QList<QUrl> urls = ClipboardUrls(*data);
    // A URL that names a host is passed over, since toLocalFile would make a "//host/..." path of
    // it.
    for (auto url = urls.crbegin(); url != urls.crend(); ++url)
        if (url->isValid() && url->isLocalFile() && url->host().isEmpty()) {
            const QString path = url->toLocalFile();
            if (!path.isEmpty() && QDir::isAbsolutePath(path) && !path.contains(QChar(u'\0')))
                files.append(path);
        }
    if (files.isEmpty())
        return;
    // One of the two marks is enough; with neither, the files count as copied.
    const bool cut = GnomeMarksCut(*data) || data->data(KdeCutSelectionFormat).trimmed() == "1";
    dropEffect = cut ? ClipboardDropEffectMove : ClipboardDropEffectCopy;
}
