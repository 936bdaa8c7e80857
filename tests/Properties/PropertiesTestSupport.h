/*
 * Gives the properties window tests a fixture that swaps process-wide settings in and out, obtains
 * windows from the property manager, and writes the pictures and database rows they show. A
 * typical test writes a file with WritePicture, may store a record for it with AddPicture, takes a
 * window from ForID or ForFile, and loads it with a separate ExecuteID or ExecuteFile call.
 * Controls are then read by object name. TearDown destroys the windows first and only then puts
 * the settings back.
 */
#pragma once
// Fixtures of the properties window tests: the test's collection made current, pictures written by the
// test.

#include "../Database/PictureTestSupport.h"
#include "../Explorer/PlacesTestSupport.h"
#include "PropertyForm.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "uDBFiles.h"
#include "uDBIcons.h"
#include "uExifInfo.h"
#include "uFileAssociations.h"
#include "uImageLoading.h"
#include "uNeighbourServices.h"
#include "uPropertyManager.h"
#include "uRuntime.h"
#include "uUpdaterStorage.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

// Answers every picture's password question with one password.
class TFixedImagePassword : public IRequestImagePassword {
public:
    explicit TFixedImagePassword(QString password) : FPassword(std::move(password)) {}
    QString ForImage(const QString&) override {
        ++Asked;
        return FPassword;
    }
    // Atomic, so that a question asked on a loader thread does not race with the test reading the
    // count.
    std::atomic<int> Asked{0};

private:
    QString FPassword;
};

class TPropertiesTest : public TPlacesTest {
protected:
    // GoogleTest runs this once per test suite, before its first test, so icons and picture
    // formats are not loaded again for each test.
    static void SetUpTestSuite() {
        Icons().LoadIcons();
        RegisterBasicPictureFormats();
    }

    void SetUp() override {
        TPlacesTest::SetUp();
        // Kept before the next line replaces it, so that TearDown can hand back what was in force.
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        SetLoadExifInfoHook(BuildExifInfoLines);
    }
    void TearDown() override {
        // The list is a copy, so closing windows does not disturb the loop. The cast also finds
        // properties windows that were never passed to Track.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TPropertiesForm*>(widget))
                window->close();
        // Destroys the windows just closed while the hooks and settings of the test still apply.
        Flush();
        // The updater a Save started stops while this thread still serves its calls.
        FreeUpdaterStorage();
        // These settings outlive a test, so each is put back here even if this test never touched
        // it.
        SetLoadExifInfoHook({});
        SetImagePasswordRequest(nullptr);
        SetFolderView(false);
        SetPortableProgramProbe({});
        SetFileAssociations(FSavedAssociations);
        TPlacesTest::TearDown();
    }

    // Runs the deletions of closed windows.
    static void Flush() {
        QCoreApplication::processEvents();
        // Qt holds deferred deletions back until control returns to a suitable event loop, so
        // processEvents alone may leave them queued. Naming the event type with a null receiver
        // delivers them for every object.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Remembers the window in FWindows, so a test can later see whether it has been destroyed.
    TPropertiesForm* Track(TPropertiesForm* window) {
        FWindows << window;
        return window;
    }
    TPropertiesForm* ForID(qint32 id) { return Track(PropertyManager().NewIDProperty(id)); }
    TPropertiesForm* ForFile(const QString& name) { return Track(PropertyManager().NewFileProperty(name)); }

    // An empty dateTime gives a JPEG without an EXIF segment. A failed write marks the test as
    // failed but still returns the path. Different seeds let a test have pictures that do not look
    // alike.
    QString WritePicture(const QString& name, int width, int height, const QByteArray& dateTime = {},
                         quint32 seed = 1) {
        const QString path = Path(name);
        const QByteArray exif = dateTime.isEmpty() ? QByteArray() : ExifSegment(1, dateTime);
        EXPECT_TRUE(WriteBytes(path, Jpeg(Noise(width, height, seed), exif)));
        return path;
    }
    // Entries in values replace defaults of the same name. The thumbnail and the 80 by 60 size are
    // not taken from the file at path: a 64 by 48 picture is recorded as 80 by 60 unless the
    // caller passes Width and Height.
    qint32 AddPicture(const QString& path, const QVariantMap& values = {}) {
        QVariantMap row{{QStringLiteral("Thum"), Jpeg(Noise(80, 60, 7))},
                        {QStringLiteral("Width"), 80},
                        {QStringLiteral("Height"), 60}};
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            row.insert(it.key(), it.value());
        return InsertImage(FFile, path, FolderPathCRC(path, true), row);
    }
    void SetColumn(qint32 id, const QString& column, const QVariant& value) {
        TSQLiteConnection connection(FFile);
        TSQLiteQuery query(connection);
        // SQL parameters cannot stand for a column name, so the column is written into the text
        // and must be a real ImageTable column. The value and ID are bound.
        query.SetSQL(QStringLiteral("UPDATE ImageTable SET [%1]=:V WHERE ID=:ID").arg(column));
        query.SetParamByName(QStringLiteral("V"), value);
        query.SetParamByName(QStringLiteral("ID"), id);
        query.ExecSQL();
    }

    // A missing control is reported by its name, and null still goes back to the caller.
    template <class T> static T* Find(TPropertiesForm* window, const QString& name) {
        T* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
    // Looks for a line edit first and then for a label. The recorded failure keeps the empty
    // result from passing as an expected empty text.
    static QString Text(TPropertiesForm* window, const QString& name) {
        if (auto* box = window->findChild<QLineEdit*>(name))
            return box->text();
        if (auto* label = window->findChild<QLabel*>(name))
            return label->text();
        ADD_FAILURE() << "no text control " << name.toStdString();
        return {};
    }
    static int Page(TPropertiesForm* window) {
        return Find<QTabWidget>(window, PropertiesFormNames::PcMain)->currentIndex();
    }
    // Tells whether the tab is offered at all, not whether its page is in front.
    static bool PageVisible(TPropertiesForm* window, int page) {
        return Find<QTabWidget>(window, PropertiesFormNames::PcMain)->isTabVisible(page);
    }

    // A QPointer turns null when its window is destroyed, so entries stay valid to test after a
    // close.
    QList<QPointer<TPropertiesForm>> FWindows;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
};
