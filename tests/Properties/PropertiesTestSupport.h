#pragma once
// Fixtures of the properties window tests: the test's collection made current, pictures written by the
// test, and stand-ins for the units that save edits, fill the EXIF page and edit several items.

#include "../Database/PictureTestSupport.h"
#include "../Explorer/PlacesTestSupport.h"
#include "PropertyForm.h"
#include "ScreenshotSupport.h"
#include "WaitSupport.h"
#include "uDBFiles.h"
#include "uDBIcons.h"
#include "uFileAssociations.h"
#include "uImageLoading.h"
#include "uNeighbourServices.h"
#include "uPropertyManager.h"
#include "uPropertySeams.h"
#include "uRuntime.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>

// Writes down what Save hands over; OnUpdate plays the saving unit for one record.
class TRecordingSaving : public IPropertySaving {
public:
    void UpdateDBInfo(QWidget*, const TMediaItem& item, const TPropertySaveInput& input) override {
        Inputs.append(input);
        if (OnUpdate)
            OnUpdate(item, input);
    }
    void BatchUpdateDBInfo(QWidget*, const TMediaItemCollection&, const TPropertySaveInput& input) override {
        Inputs.append(input);
    }
    void ApplyUserInputToMediaItem(const TPropertySaveInput& input, TMediaItem& item) override {
        Inputs.append(input);
        item.Comment = input.Comment;
        ++Applied;
    }
    QList<TPropertySaveInput> Inputs;
    int Applied = 0;
    std::function<void(const TMediaItem&, const TPropertySaveInput&)> OnUpdate;
};

// An EXIF grid of one line per file it was filled for.
class TFakeExifPage : public IPropertyExifPage {
public:
    explicit TFakeExifPage(QWidget* parent) : FWidget(new QLabel(parent)) {}
    QWidget* Widget() override { return FWidget; }
    void Fill(const QString& fileName) override { Files << fileName; }
    int RowAt(const QPoint&) override { return Files.isEmpty() ? -1 : 0; }
    int RowCount() override { return int(Files.size()); }
    QString Key(int) override { return QStringLiteral("File"); }
    QString Value(int row) override { return Files.value(row); }
    QStringList Files;

private:
    QLabel* FWidget;
};

// Loads several items by showing the window; remembers what it was asked.
class TFakeSeveralItems : public IPropertiesSeveralItems {
public:
    explicit TFakeSeveralItems(TPropertiesForm& window) : FWindow(window) {}
    void ExecuteIDs(const QList<qint32>& ids) override {
        Calls << QStringLiteral("ids %1").arg(ids.size());
        FWindow.Show();
    }
    void ExecuteItems(const TMediaItemCollection& items, const QImage&) override {
        Calls << QStringLiteral("items %1").arg(items.Count());
        FWindow.Show();
    }
    static inline QStringList Calls;

private:
    TPropertiesForm& FWindow;
};

// Answers every picture's password question with one password.
class TFixedImagePassword : public IRequestImagePassword {
public:
    explicit TFixedImagePassword(QString password) : FPassword(std::move(password)) {}
    QString ForImage(const QString&) override {
        ++Asked;
        return FPassword;
    }
    std::atomic<int> Asked{0};

private:
    QString FPassword;
};

class TPropertiesTest : public TPlacesTest {
protected:
    static void SetUpTestSuite() {
        Icons().LoadIcons();
        RegisterBasicPictureFormats();
    }

    void SetUp() override {
        TPlacesTest::SetUp();
        FSavedAssociations = FileAssociations();
        SetFileAssociations(TFileAssociations::SharedInstance());
        SetPropertySaving(FSaving);
        SetPropertyFileQueue([this](const TMediaItem& item) { FQueued << item.FileName; });
        SetPropertyExifPageFactory([](QWidget* parent) { return std::make_unique<TFakeExifPage>(parent); });
        TFakeSeveralItems::Calls.clear();
    }
    void TearDown() override {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<TPropertiesForm*>(widget))
                window->close();
        Flush();
        SetPropertySaving(nullptr);
        SetPropertyFileQueue({});
        SetPropertyExifPageFactory({});
        SetPropertiesSeveralItemsFactory({});
        SetImagePasswordRequest(nullptr);
        SetFolderView(false);
        SetPortableProgramProbe({});
        SetFileAssociations(FSavedAssociations);
        TPlacesTest::TearDown();
    }

    // Runs the deletions of closed windows.
    static void Flush() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TPropertiesForm* Track(TPropertiesForm* window) {
        FWindows << window;
        return window;
    }
    TPropertiesForm* ForID(qint32 id) { return Track(PropertyManager().NewIDProperty(id)); }
    TPropertiesForm* ForFile(const QString& name) { return Track(PropertyManager().NewFileProperty(name)); }

    QString WritePicture(const QString& name, int width, int height, const QByteArray& dateTime = {},
                         quint32 seed = 1) {
        const QString path = Path(name);
        const QByteArray exif = dateTime.isEmpty() ? QByteArray() : ExifSegment(1, dateTime);
        EXPECT_TRUE(WriteBytes(path, Jpeg(Noise(width, height, seed), exif)));
        return path;
    }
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
        query.SetSQL(QStringLiteral("UPDATE ImageTable SET [%1]=:V WHERE ID=:ID").arg(column));
        query.SetParamByName(QStringLiteral("V"), value);
        query.SetParamByName(QStringLiteral("ID"), id);
        query.ExecSQL();
    }

    template <class T> static T* Find(TPropertiesForm* window, const QString& name) {
        T* control = window->findChild<T*>(name);
        EXPECT_NE(control, nullptr) << name.toStdString();
        return control;
    }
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
    static bool PageVisible(TPropertiesForm* window, int page) {
        return Find<QTabWidget>(window, PropertiesFormNames::PcMain)->isTabVisible(page);
    }

    std::shared_ptr<TRecordingSaving> FSaving = std::make_shared<TRecordingSaving>();
    QStringList FQueued;
    QList<QPointer<TPropertiesForm>> FWindows;
    std::shared_ptr<IFileAssociations> FSavedAssociations;
};
