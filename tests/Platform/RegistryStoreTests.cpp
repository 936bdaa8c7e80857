/*
 * Drives TRegistryStore against real files in a temporary folder made for each fixture test. A
 * typical test writes through one store and then opens a second, read-only one on the same file,
 * so that what it checks has been through the disk and not just through memory. Other tests put
 * several threads, store objects or helper processes on one file and check that no update is lost
 * and no half-written file is read. Messages the platform logs are collected through a hook, so a
 * test can also demand silence.
 */
#include "uPlatformLog.h"
#include "uRegistryFileFormat.h"
#include "uRegistryStore.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <csignal>
#include <functional>
#include <limits>
#include <mutex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

// Internal linkage, so that no other test file's printer can clash with them.
[[maybe_unused]] static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
// Prints the items with the QString printer above, so blanks and case differences in names show
// up.
[[maybe_unused]] static void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        *out << (i == 0 ? "" : ", ");
        PrintTo(list[i], out);
    }
    *out << '}';
}

namespace {

// Four levels deep, so a first write here also has to make the levels above.
const QString Key = QStringLiteral("Software\\Lumoria\\UserData\\Options");

// The log hook is a plain function, so what it hears is kept process-wide.
std::mutex LogMutex;
// Guarded by LogMutex, as stores are used from several threads.
QStringList Logged;

void RecordLog(const QString& text) {
    std::lock_guard guard(LogMutex);
    Logged.append(text);
}

// Returns what was logged since the last call and leaves the list empty, so a test can check one
// step at a time.
QStringList TakeLogged() {
    std::lock_guard guard(LogMutex);
    return std::exchange(Logged, QStringList());
}

// A file that cannot be opened gives an empty array, just as an empty file does.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The permission bits with set-id and sticky bits, or -1 when stat fails, which equals no real
// mode.
int Mode(const QString& path) {
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The message of the ERegistryException that `call` raises, or "(nothing raised)".
QString RaisedMessage(const std::function<void()>& call) {
    // Other exception types pass through and fail the test by themselves.
    try {
        call();
    } catch (const ERegistryException& error) {
        return error.Message();
    }
    // Returned as text, so a call that fails to raise shows up as a mismatch in the caller's
    // comparison.
    return QStringLiteral("(nothing raised)");
}

// Gives a test its own folder, an empty log and a way to run the helper program. Folder and
// helpers go away with the fixture.
class RegistryStore : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        // Drops messages left from an earlier test before the hook starts to collect new ones.
        TakeLogged();
        SetPlatformLogHook(RecordLog);
    }
    void TearDown() override { SetPlatformLogHook(nullptr); }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    // Below folders that do not exist yet, as on a first start.
    QString FileName() const { return Path(QStringLiteral("config/Lumoria/user.reg")); }

    void WriteFile(const QString& path, const QByteArray& bytes) {
        // A failed assertion leaves this function only; the test that called it goes on.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The process is a child object of FProcesses and is deleted with it, so callers do not own
    // the pointer.
    QProcess* StartHelper(const QStringList& arguments) {
        auto* helper = new QProcess(&FProcesses);
        // REGISTRY_STORE_HELPER must be a macro for a string literal, the path of the helper
        // program.
        helper->start(QStringLiteral(REGISTRY_STORE_HELPER), arguments);
        EXPECT_TRUE(helper->waitForStarted()) << helper->errorString().toStdString();
        return helper;
    }

    void ExpectSucceeded(QProcess* helper) {
        // waitForFinished is false for a process that has already ended.
        if (helper->state() != QProcess::NotRunning) {
            EXPECT_TRUE(helper->waitForFinished(60000));
        }
        // The exit code means something only after a normal exit, so a crash is checked for
        // separately.
        EXPECT_EQ(helper->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(helper->exitCode(), 0) << helper->readAllStandardError().toStdString();
    }

private:
    QTemporaryDir FDir;
    // Declared after FDir and so destroyed before it: a QProcess kills a child that is still
    // running, which has to happen before the folder is removed.
    QObject FProcesses;
};

// Writes with one store, lets it go out of scope and reads with another, so nothing can be
// answered from the writer's memory.
TEST_F(RegistryStore, EveryTypeRoundTripsThroughTheFile) {
    const QString text = QString::fromUtf16(u"say \"hi\" C:\\dir\\ a\r\nb\tc \U0001F600 \x01");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    // 0.1 has no exact binary form and denorm_min is the smallest positive double, so rounding on
    // the way through the file would show.
    const double dates[] = {0.1, -657434.0, std::numeric_limits<double>::denorm_min(), 45000.5};
    {
        TRegistryStore store(FileName(), false);
        store.WriteString(Key, QStringLiteral("Text"), text);
        store.WriteString(Key, QString(), QStringLiteral("unnamed"));
        store.WriteString(Key, QStringLiteral("Empty"), QString());
        store.WriteInteger(Key, QStringLiteral("Min"), std::numeric_limits<qint32>::min());
        store.WriteInteger(Key, QStringLiteral("Max"), std::numeric_limits<qint32>::max());
        for (size_t i = 0; i < std::size(dates); ++i)
            store.WriteDateTime(Key, QStringLiteral("Date%1").arg(i), dates[i]);
        store.WriteBinary(Key, QStringLiteral("NoBytes"), QByteArray());
        store.WriteBinary(Key, QStringLiteral("Bytes"), allBytes);
    }
    const TRegistryStore reloaded(FileName(), true);
    EXPECT_EQ(reloaded.ReadString(Key, QStringLiteral("Text")), text);
    EXPECT_EQ(reloaded.ReadString(Key, QString()), QStringLiteral("unnamed"));
    // Asks for existence because ReadString gives an empty text for a missing value as well.
    EXPECT_TRUE(reloaded.ValueExists(Key, QStringLiteral("Empty")));
    EXPECT_EQ(reloaded.ReadInteger(Key, QStringLiteral("Min")), std::numeric_limits<qint32>::min());
    EXPECT_EQ(reloaded.ReadInteger(Key, QStringLiteral("Max")), std::numeric_limits<qint32>::max());
    // The dates are compared by their bits, so that not even the last one may change.
    for (size_t i = 0; i < std::size(dates); ++i)
        EXPECT_EQ(std::bit_cast<quint64>(reloaded.ReadDateTime(Key, QStringLiteral("Date%1").arg(i))),
                  std::bit_cast<quint64>(dates[i]));
    // ReadBinary raises for a missing value, so getting an empty array proves that the empty value
    // was stored.
    EXPECT_EQ(reloaded.ReadBinary(Key, QStringLiteral("NoBytes")), QByteArray());
    EXPECT_EQ(reloaded.ReadBinary(Key, QStringLiteral("Bytes")), allBytes);
    EXPECT_TRUE(reloaded.ReadValue(Key, QStringLiteral("Bytes")) == TRegistryValue::FromBinary(allBytes));
    // Reading back must not have logged a damaged line.
    EXPECT_TRUE(TakeLogged().isEmpty());
}

TEST_F(RegistryStore, NamesIgnoreCaseAndKeepTheFirstOne) {
    TRegistryStore store(FileName(), false);
    store.WriteInteger(QStringLiteral("Software\\Lumoria"), QStringLiteral("Count"), 1);
    store.WriteInteger(QStringLiteral("SOFTWARE\\lumoria"), QStringLiteral("COUNT"), 2);
    // Adds a key below the existing ones through a third spelling; it must not start a second
    // branch.
    store.CreateKey(QStringLiteral("software\\LUMORIA\\New"));
    const TRegistryStore reloaded(FileName(), true);
    // Runs the same checks on the store that wrote and on one that read the file. The cast gives
    // both list entries the same pointer type.
    for (const TRegistryStore* reader : {static_cast<const TRegistryStore*>(&store), &reloaded}) {
        EXPECT_EQ(reader->ReadInteger(QStringLiteral("software\\lumoria"), QStringLiteral("count")), 2);
        // The first spelling stays, although later writes used others.
        EXPECT_EQ(reader->KeyNames(QString()), QStringList{QStringLiteral("Software")});
        EXPECT_EQ(reader->KeyNames(QStringLiteral("SOFTWARE")), QStringList{QStringLiteral("Lumoria")});
        EXPECT_EQ(reader->ValueNames(QStringLiteral("Software\\Lumoria")),
                  QStringList{QStringLiteral("Count")});
        EXPECT_TRUE(reader->KeyExists(QStringLiteral("software\\lumoria\\NEW")));
    }
}

TEST_F(RegistryStore, ListsKeysByNameAndValuesInWritingOrder) {
    TRegistryStore store(FileName(), false);
    for (const char* name : {"b", "C", "_x", "a", "D2", "d10"})
        store.CreateKey(Key + u'\\' + QLatin1StringView(name));
    for (const char* name : {"z", "a", "M"})
        store.WriteString(Key, QLatin1StringView(name), QStringLiteral("1"));
    store.WriteString(Key, QStringLiteral("A"), QStringLiteral("2")); // keeps its place and case
    store.DeleteValue(Key, QStringLiteral("z"));
    store.WriteString(Key, QStringLiteral("Z"), QStringLiteral("3")); // written anew: last
    // The order ignores case, or "C" and "D2" would come first, and folds to lower case, as '_'
    // lies before 'a' but after 'Z' in ASCII. Digits are compared one by one, so "d10" comes
    // before "D2".
    const QStringList keys = {"_x", "a", "b", "C", "d10", "D2"};
    // From z, a, M: writing "A" changes a in place, deleting z removes it, and writing "Z" adds it
    // at the end.
    const QStringList values = {"a", "M", "Z"};
    const TRegistryStore reloaded(FileName(), true);
    for (const TRegistryStore* reader : {static_cast<const TRegistryStore*>(&store), &reloaded}) {
        EXPECT_EQ(reader->KeyNames(Key), keys);
        EXPECT_EQ(reader->ValueNames(Key), values);
        EXPECT_EQ(reader->ReadString(Key, QStringLiteral("a")), QStringLiteral("2"));
    }
}

TEST_F(RegistryStore, KeyPathsIgnoreOuterSeparatorsAndRefuseEmptyLevels) {
    TRegistryStore store(FileName(), false);
    EXPECT_TRUE(store.KeyExists(QString())); // the root, even without a file
    store.WriteString(QStringLiteral("\\Software\\Lumoria\\"), QStringLiteral("Name"), QStringLiteral("x"));
    store.WriteString(QString(), QStringLiteral("AtRoot"), QStringLiteral("r"));
    const TRegistryStore reloaded(FileName(), true);
    EXPECT_EQ(reloaded.ReadString(QStringLiteral("Software\\Lumoria"), QStringLiteral("Name")),
              QStringLiteral("x"));
    EXPECT_EQ(reloaded.ReadString(QStringLiteral("\\"), QStringLiteral("AtRoot")), QStringLiteral("r"));
    EXPECT_EQ(reloaded.KeyNames(QStringLiteral("\\")), QStringList{QStringLiteral("Software")});

    // An empty middle level and a control character. A bad path raises for reads too, where a
    // missing key would give false or an empty text.
    for (const QString& bad : {QStringLiteral("Software\\\\Lumoria"), QStringLiteral("a\nb")}) {
        SCOPED_TRACE(bad.toStdString());
        const QString expected = QStringLiteral("Invalid key path '%1'").arg(bad);
        EXPECT_EQ(RaisedMessage([&] { store.KeyExists(bad); }), expected);
        EXPECT_EQ(RaisedMessage([&] { store.ReadString(bad, QStringLiteral("Name")); }), expected);
        EXPECT_EQ(RaisedMessage([&] { store.WriteString(bad, QStringLiteral("Name"), QString()); }),
                  expected);
    }
    // The refused writes left nothing in the file, not even the valid first level of a bad path.
    EXPECT_EQ(TRegistryStore(FileName(), true).KeyNames(QString()), QStringList{QStringLiteral("Software")});
}

TEST_F(RegistryStore, ReadsRaiseWhereTheOriginalPlatformDid) {
    TRegistryStore store(FileName(), false);
    store.WriteString(Key, QStringLiteral("Text"), QStringLiteral("12"));
    store.WriteInteger(Key, QStringLiteral("Number"), 12);
    // A missing text reads as empty, whether the value or its whole key is absent. The other typed
    // reads below raise instead.
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("Missing")), QString());
    EXPECT_EQ(store.ReadString(QStringLiteral("No\\Such\\Key"), QStringLiteral("Text")), QString());
    // ReadValue reports a missing value as an empty optional and does not raise.
    EXPECT_FALSE(store.ReadValue(Key, QStringLiteral("Missing")).has_value());

    const struct {
        const char* Name;
        // Holds the store by reference and runs later, in the loop below, where RaisedMessage
        // catches the exception.
        std::function<void()> Read;
        QString Message;
    } cases[] = {
        {"missing integer", [&] { store.ReadInteger(Key, QStringLiteral("Count")); },
         QStringLiteral("Failed to get data for 'Count'")},
        {"integer of a missing key",
         [&] { store.ReadInteger(QStringLiteral("No\\Such"), QStringLiteral("Count")); },
         QStringLiteral("Failed to get data for 'Count'")},
        {"missing date-time", [&] { store.ReadDateTime(Key, QStringLiteral("Seen")); },
         QStringLiteral("Failed to get data for 'Seen'")},
        {"missing binary", [&] { store.ReadBinary(Key, QStringLiteral("Blob")); },
         QStringLiteral("Failed to get data for 'Blob'")},
        {"integer stored as text", [&] { store.ReadInteger(Key, QStringLiteral("Text")); },
         QStringLiteral("Invalid data type for 'Text'")},
        {"text stored as integer", [&] { store.ReadString(Key, QStringLiteral("Number")); },
         QStringLiteral("Invalid data type for 'Number'")},
        {"date-time stored as integer", [&] { store.ReadDateTime(Key, QStringLiteral("Number")); },
         QStringLiteral("Invalid data type for 'Number'")},
        {"binary stored as text", [&] { store.ReadBinary(Key, QStringLiteral("Text")); },
         QStringLiteral("Invalid data type for 'Text'")},
    };
    // A missing key gives the same message as a missing value, naming the value. Types are not
    // converted: the text "12" does not read as an integer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(RaisedMessage(c.Read), c.Message);
    }
}

TEST_F(RegistryStore, DeleteValueRemovesOnlyThatValue) {
    TRegistryStore store(FileName(), false);
    store.WriteString(Key, QStringLiteral("Keep"), QStringLiteral("k"));
    store.WriteString(Key, QStringLiteral("Drop"), QStringLiteral("d"));
    store.WriteString(Key + QStringLiteral("\\Sub"), QStringLiteral("Inner"), QStringLiteral("i"));
    // Deleting ignores case and returns whether there was something to delete, so a second attempt
    // or a missing key gives false without raising.
    EXPECT_TRUE(store.DeleteValue(Key, QStringLiteral("DROP")));
    EXPECT_FALSE(store.DeleteValue(Key, QStringLiteral("Drop")));
    EXPECT_FALSE(store.DeleteValue(QStringLiteral("No\\Such"), QStringLiteral("Keep")));
    const TRegistryStore reloaded(FileName(), true);
    EXPECT_EQ(reloaded.ValueNames(Key), QStringList{QStringLiteral("Keep")});
    // The sub-key of the same key keeps its value.
    EXPECT_EQ(reloaded.ReadString(Key + QStringLiteral("\\Sub"), QStringLiteral("Inner")),
              QStringLiteral("i"));
}

TEST_F(RegistryStore, DeleteKeyRemovesItsSubKeys) {
    TRegistryStore store(FileName(), false);
    store.WriteInteger(QStringLiteral("a\\b\\c"), QStringLiteral("Deep"), 1);
    store.WriteInteger(QStringLiteral("a\\b"), QStringLiteral("Mid"), 1);
    store.WriteInteger(QStringLiteral("a\\d"), QStringLiteral("Other"), 1);
    // Removes a\b with its value and a\b\c below it, while the sibling a\d stays.
    EXPECT_TRUE(store.DeleteKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(store.DeleteKey(QStringLiteral("a\\b")));
    EXPECT_FALSE(store.DeleteKey(QString())); // the root stays
    const TRegistryStore reloaded(FileName(), true);
    EXPECT_FALSE(reloaded.KeyExists(QStringLiteral("a\\b")));
    EXPECT_FALSE(reloaded.KeyExists(QStringLiteral("a\\b\\c")));
    EXPECT_EQ(reloaded.KeyNames(QStringLiteral("a")), QStringList{QStringLiteral("d")});
    EXPECT_EQ(reloaded.ReadInteger(QStringLiteral("a\\d"), QStringLiteral("Other")), 1);
}

TEST_F(RegistryStore, AnAbsentFileIsAnEmptyStoreThatReadsNeverCreate) {
    // A store that may write must not create anything on a read either.
    for (const bool readOnly : {true, false}) {
        const TRegistryStore store(FileName(), readOnly);
        EXPECT_FALSE(store.KeyExists(QStringLiteral("Software")));
        EXPECT_TRUE(store.KeyNames(QString()).isEmpty());
        EXPECT_TRUE(store.ValueNames(Key).isEmpty());
        EXPECT_EQ(store.ReadString(Key, QStringLiteral("Name")), QString());
    }
    // Not even the topmost missing folder may appear.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("config"))));

    // The first write makes the private folder and file.
    TRegistryStore(FileName(), false).WriteString(Key, QStringLiteral("Name"), QStringLiteral("n"));
    // Folder and file are open to their owner alone.
    EXPECT_EQ(Mode(Path(QStringLiteral("config/Lumoria"))), 0700);
    EXPECT_EQ(Mode(FileName()), 0600);
    // The exact list shows that the lock file stays next to the registry file and that no
    // temporary file is left over.
    EXPECT_EQ(QDir(Path(QStringLiteral("config/Lumoria"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("user.reg"), QStringLiteral("user.reg.lock")}));
}

TEST_F(RegistryStore, AReadOnlyStoreRaisesOnWritesAndLeavesItsFileAlone) {
    TRegistryStore(FileName(), false).WriteString(Key, QStringLiteral("Name"), QStringLiteral("n"));
    const QByteArray before = FileBytes(FileName());
    const QString absent = Path(QStringLiteral("machine/machine.reg"));
    // Once with a file that has content and once with a path where neither file nor folder exists.
    for (const QString& file : {FileName(), absent}) {
        SCOPED_TRACE(file.toStdString());
        TRegistryStore store(file, true);
        // One closure for each way to change the store. With the absent file there is no key to
        // delete, yet DeleteKey and DeleteValue still have to raise and not return false.
        const std::function<void()> writes[] = {
            [&] { store.CreateKey(QStringLiteral("New")); },
            [&] { store.DeleteKey(Key); },
            [&] { store.WriteString(Key, QStringLiteral("Name"), QStringLiteral("changed")); },
            [&] { store.WriteInteger(Key, QStringLiteral("Count"), 1); },
            [&] { store.WriteDateTime(Key, QStringLiteral("Seen"), 1.0); },
            [&] { store.WriteBinary(Key, QStringLiteral("Blob"), QByteArray("b")); },
            [&] { store.DeleteValue(Key, QStringLiteral("Name")); },
            [&] {
                store.Update(Key, QStringLiteral("Name"),
                             [](auto&) { return TRegistryValue::FromInteger(1); });
            },
        };
        for (const auto& write : writes)
            EXPECT_EQ(RaisedMessage(write), QStringLiteral("The settings file %1 is read-only").arg(file));
    }
    EXPECT_EQ(TRegistryStore(FileName(), true).ReadString(Key, QStringLiteral("Name")), QStringLiteral("n"));
    EXPECT_EQ(FileBytes(FileName()), before);
    // The attempts did not create the folder of the absent file.
    EXPECT_FALSE(QFileInfo::exists(Path(QStringLiteral("machine"))));
}

TEST_F(RegistryStore, UpdateIsAReadModifyWrite) {
    TRegistryStore store(FileName(), false);
    // Starts at 1 when there is no value, otherwise adds 1. The result depends on the current
    // value, so an update made from an outdated one would be lost from the count.
    const auto increment = [](const std::optional<TRegistryValue>& current) {
        return TRegistryValue::FromInteger(current ? std::get<qint32>(current->Data) + 1 : 1);
    };
    // Leaving the value as it is writes nothing: there is still no file.
    EXPECT_FALSE(store.Update(Key, QStringLiteral("Count"), [](auto&) { return std::nullopt; }).has_value());
    // Checked right after the call, since a file made here would hide what the next step does.
    EXPECT_FALSE(QFileInfo::exists(FileName()));
    // What the callback throws reaches the caller with its type unchanged, and nothing is written.
    EXPECT_THROW(
        store.Update(Key, QStringLiteral("Count"),
                     [](auto&) -> std::optional<TRegistryValue> { throw std::runtime_error("refused"); }),
        std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(FileName()));

    // Two store objects on one file, as two windows might hold, two writing threads each, and a
    // thread that reads meanwhile, as workers do.
    TRegistryStore other(FileName(), false);
    std::vector<std::thread> threads;
    // Four threads of 25 updates make 100, so the single update after them must return 101. A
    // lower number would mean that two threads built on the same old value.
    for (TRegistryStore* target : {&store, &store, &other, &other})
        threads.emplace_back([target, &increment] {
            for (int i = 0; i < 25; ++i)
                target->Update(Key, QStringLiteral("Count"), increment);
        });
    // Keeps the reader running until the writers are done.
    std::atomic<bool> writing = true;
    // A plain int is enough: the reader thread alone changes it, and it is read here after the
    // join.
    int wrongReads = 0;
    std::thread reader([&] {
        for (qint32 last = 0; writing;) {
            const std::optional<TRegistryValue> count = store.ReadValue(Key, QStringLiteral("Count"));
            const qint32 now = count ? std::get<qint32>(count->Data) : 0;
            // Adds 1 whenever the count falls below the value read before. Since it only ever
            // grows, a fall means an older state was served after a newer one.
            wrongReads += now < last;
            last = now;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    // Has to come after the writers have joined and before the reader is joined, or the reader
    // would loop for ever.
    writing = false;
    reader.join();
    EXPECT_EQ(wrongReads, 0);
    EXPECT_TRUE(store.Update(Key, QStringLiteral("Count"), increment) == TRegistryValue::FromInteger(101));
    EXPECT_EQ(TRegistryStore(FileName(), true).ReadInteger(Key, QStringLiteral("Count")), 101);
}

TEST_F(RegistryStore, ADamagedFileKeepsItsReadableValuesAndACopy) {
    const QByteArray damaged = "Lumoria Registry 1\n"
                               "[Software\\Lumoria]\n"
                               "\"Good\"=\"1\"\n"
                               "\"Broken\"=dword:12\n"
                               "\"AlsoGood\"=dword:00000002\n"
                               "[Software\\Bad\\\\Key]\n"
                               "\"Lost\"=\"x\"\n";
    WriteFile(FileName(), damaged);
    TRegistryStore store(FileName(), false);
    EXPECT_EQ(store.ReadString(QStringLiteral("Software\\Lumoria"), QStringLiteral("Good")),
              QStringLiteral("1"));
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Software\\Lumoria"), QStringLiteral("AlsoGood")), 2);
    EXPECT_FALSE(store.ValueExists(QStringLiteral("Software\\Lumoria"), QStringLiteral("Broken")));
    const QStringList logged = TakeLogged();
    ASSERT_EQ(logged.size(), 3) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].contains(FileName() + QStringLiteral(", line 4 skipped")))
        << logged[0].toStdString();
    EXPECT_TRUE(logged[1].contains(QStringLiteral("line 6"))) << logged[1].toStdString();
    // Reading alone does not make the copy; it appears with the first write.
    EXPECT_FALSE(QFileInfo::exists(FileName() + QStringLiteral(".damaged")));

    store.WriteString(QStringLiteral("Software\\Lumoria"), QStringLiteral("New"), QStringLiteral("n"));
    // The write replaces the file with what could be read, so the old bytes, bad lines included,
    // must be found unchanged in the copy.
    EXPECT_EQ(FileBytes(FileName() + QStringLiteral(".damaged")), damaged);
    const TRegistryFileContent rewritten = ParseRegistryFile(FileBytes(FileName()));
    EXPECT_FALSE(rewritten.Damaged());
    // The readable values keep their order and the new one follows; "Broken" is gone from the
    // rewritten file.
    EXPECT_EQ(TRegistryStore(FileName(), true).ValueNames(QStringLiteral("Software\\Lumoria")),
              (QStringList{QStringLiteral("Good"), QStringLiteral("AlsoGood"), QStringLiteral("New")}));
}

// Writing past this many bytes fails with EFBIG, which even root cannot ignore.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that a write past it returns an error instead.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &FOld);
        rlimit limit = FOld;
        // Lowers the soft limit and leaves the hard one, so the destructor can raise it again
        // without special rights.
        limit.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // Undoes the two steps in reverse order, so the default signal action is not back while the
    // low limit still holds. The limit applies to the whole process, so the object should live
    // briefly.
    ~TFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &FOld);
        std::signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    void (*FOldHandler)(int) = nullptr;
};

TEST_F(RegistryStore, AFailedWriteRaisesAndKeepsTheOldFile) {
    TRegistryStore store(FileName(), false);
    store.WriteString(Key, QStringLiteral("Small"), QStringLiteral("kept"));
    const QByteArray before = FileBytes(FileName());
    // 4000 characters cannot fit into the 100 bytes that the limit leaves beyond the old size.
    const QString large(4000, u'x');
    {
        TFileSizeLimit limit(before.size() + 100);
        const QString message =
            RaisedMessage([&] { store.WriteString(Key, QStringLiteral("Large"), large); });
        // The message names the file and the step that failed; the system's reason follows and is
        // not compared.
        EXPECT_TRUE(message.startsWith(QStringLiteral("Cannot write %1 (write): ").arg(FileName())))
            << message.toStdString();
    }
    EXPECT_EQ(FileBytes(FileName()), before);
    // The unfinished temporary file must be removed.
    EXPECT_FALSE(QFileInfo::exists(FileName() + QStringLiteral(".tmp")));
    // The store must not go on showing a value that never reached the file.
    EXPECT_FALSE(store.ValueExists(Key, QStringLiteral("Large")));
    // With the limit lifted, the same store object has to work again.
    store.WriteString(Key, QStringLiteral("Large"), large);
    EXPECT_EQ(TRegistryStore(FileName(), true).ReadString(Key, QStringLiteral("Large")), large);
}

TEST_F(RegistryStore, RootsAreMadeOnceAndFollowTheirFiles) {
    TRegistryStore::SetRootFiles(Path(QStringLiteral("user.reg")), Path(QStringLiteral("machine.reg")));
    // Sized before the threads start, so the references they hold stay valid. Each thread writes
    // its own element and needs no lock.
    std::vector<std::shared_ptr<TRegistryStore>> seen(8);
    std::vector<std::thread> threads;
    // Eight threads may ask for the root at the same moment; they must still end up with one
    // shared object.
    for (auto& root : seen)
        threads.emplace_back([&root] { root = TRegistryStore::UserRoot(); });
    for (std::thread& thread : threads)
        thread.join();
    const std::shared_ptr<TRegistryStore> user = TRegistryStore::UserRoot();
    for (const auto& root : seen)
        EXPECT_EQ(root, user);
    EXPECT_EQ(user->FileName(), Path(QStringLiteral("user.reg")));
    EXPECT_FALSE(user->ReadOnly());
    const std::shared_ptr<TRegistryStore> machine = TRegistryStore::MachineRoot();
    EXPECT_EQ(machine, TRegistryStore::MachineRoot());
    EXPECT_EQ(machine->FileName(), Path(QStringLiteral("machine.reg")));
    EXPECT_TRUE(machine->ReadOnly());

    // New paths make new roots, and an empty path selects the default file.
    TRegistryStore::SetRootFiles(Path(QStringLiteral("other.reg")), QString());
    EXPECT_NE(TRegistryStore::UserRoot(), user);
    EXPECT_EQ(TRegistryStore::UserRoot()->FileName(), Path(QStringLiteral("other.reg")));
    EXPECT_EQ(TRegistryStore::MachineRoot()->FileName(), TRegistryStore::DefaultMachineFile());
    // The shared pointer held here keeps the replaced root alive, and it still writes to its own
    // file.
    user->WriteString(Key, QStringLiteral("Old"), QStringLiteral("still works"));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("user.reg"))));

    // The paths are process-wide, so they are set back before the temporary folder goes away.
    TRegistryStore::SetRootFiles(QString(), QString());
    EXPECT_EQ(TRegistryStore::UserRoot()->FileName(), TRegistryStore::DefaultUserFile());
}

// Sets an environment variable for one scope.
class TEnvironmentVariable {
public:
    TEnvironmentVariable(const char* name, const char* value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        // A null value removes the variable, while "" sets it to an empty text; the table below
        // uses both.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~TEnvironmentVariable() {
        // qgetenv gives an empty array for an unset variable as well as an empty one, so FHad
        // decides which state to restore.
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    // Just the pointer is kept, so the name must outlive the object; string literals do.
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

TEST(RegistryStoreDefaults, FollowTheConfigFolderAndTheInstallPrefix) {
    // Fixes the folder that the fallback paths are built from, so the results do not depend on who
    // runs the test.
    const TEnvironmentVariable home("HOME", "/home/tester");
    const struct {
        const char* Name;
        const char* ConfigHome;
        // The trailing slash of "/var/cfg/" must not be doubled. A relative, empty or unset value
        // falls back to .config below HOME.
        QString File;
    } cases[] = {
        {"XDG_CONFIG_HOME", "/var/cfg/", QStringLiteral("/var/cfg/Lumoria/user.reg")},
        {"relative XDG_CONFIG_HOME", "cfg", QStringLiteral("/home/tester/.config/Lumoria/user.reg")},
        {"empty XDG_CONFIG_HOME", "", QStringLiteral("/home/tester/.config/Lumoria/user.reg")},
        {"no XDG_CONFIG_HOME", nullptr, QStringLiteral("/home/tester/.config/Lumoria/user.reg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Made anew for each case, so one case's setting is undone before the next begins.
        const TEnvironmentVariable config("XDG_CONFIG_HOME", c.ConfigHome);
        EXPECT_EQ(TRegistryStore::DefaultUserFile(), c.File);
    }
    const QString machine = TRegistryStore::DefaultMachineFile();
    EXPECT_TRUE(QDir::isAbsolutePath(machine));
    // The part before /etc depends on the install prefix, so just the end is compared.
    EXPECT_TRUE(machine.endsWith(QStringLiteral("/etc/lumoria/machine.reg"))) << machine.toStdString();
}

TEST_F(RegistryStore, SeesWhatAnotherProcessWrote) {
    TRegistryStore store(FileName(), false);
    store.WriteString(Key, QStringLiteral("Shared"), QStringLiteral("ours"));
    // Makes the store read before the other process writes, so it may hold an answer in memory
    // that is about to become outdated.
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("Shared")), QStringLiteral("ours"));

    ExpectSucceeded(StartHelper(
        {QStringLiteral("write"), FileName(), Key, QStringLiteral("Theirs"), QStringLiteral("\u00e9\"\n")}));
    // A write builds on the file as it is now, not on what this object read before.
    store.WriteString(Key, QStringLiteral("Ours"), QStringLiteral("o"));
    // "Theirs" stands between the two values of this store, which shows that the second write took
    // in the helper's change first.
    EXPECT_EQ(TRegistryStore(FileName(), true).ValueNames(Key),
              (QStringList{QStringLiteral("Shared"), QStringLiteral("Theirs"), QStringLiteral("Ours")}));

    ExpectSucceeded(StartHelper(
        {QStringLiteral("write"), FileName(), Key, QStringLiteral("Shared"), QStringLiteral("theirs")}));
    // Reads may answer from memory for the check interval; after it they must have looked.
    const QDeadlineTimer deadline(10000);
    // Looks again every 5 ms for up to 10 seconds, so the test does not rely on the exact length
    // of the interval.
    while (store.ReadString(Key, QStringLiteral("Shared")) != QStringLiteral("theirs") &&
           !deadline.hasExpired())
        QThread::msleep(5);
    // If the loop ended by its deadline, this check turns that into a failure.
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("Shared")), QStringLiteral("theirs"));
    EXPECT_EQ(store.ReadString(Key, QStringLiteral("Theirs")), QStringLiteral("\u00e9\"\n"));
}

TEST_F(RegistryStore, TwoProcessesLoseNoUpdateAndReadersNeverMeetAHalfFile) {
    const QStringList arguments = {QStringLiteral("increment"), FileName(), Key, QStringLiteral("Count"),
                                   QStringLiteral("500")};
    // Both helpers raise the same count 500 times, so any lost update leaves it below 1000.
    QProcess* first = StartHelper(arguments);
    QProcess* second = StartHelper(arguments);
    // A newcomer reads the whole file each time; a half-written one would be logged as damaged, or
    // would show the count missing or going back.
    qint32 last = 0;
    int reads = 0, wrongReads = 0;
    // Goes on reading until both helpers have ended, so the reads fall among their writes.
    while (first->state() != QProcess::NotRunning || second->state() != QProcess::NotRunning) {
        // A new store for each read has nothing in memory and must go to the file. Before the
        // first write there is no value, which counts as 0.
        const std::optional<TRegistryValue> count =
            TRegistryStore(FileName(), true).ReadValue(Key, QStringLiteral("Count"));
        const qint32 now = count ? std::get<qint32>(count->Data) : 0;
        // Counts reads that went backwards; a value that vanished reads as 0 and is counted too.
        wrongReads += now < last;
        last = now;
        ++reads;
        // QProcess learns of a child's end through the event loop. Without this call state() might
        // never change and the loop would not end.
        QCoreApplication::processEvents();
    }
    ExpectSucceeded(first);
    ExpectSucceeded(second);
    EXPECT_EQ(TRegistryStore(FileName(), true).ReadInteger(Key, QStringLiteral("Count")), 1000);
    EXPECT_EQ(wrongReads, 0) << "of " << reads << " reads";
    // A damaged file would have been logged by the store that read it, so the log must be empty.
    EXPECT_EQ(TakeLogged(), QStringList());
}

} // namespace
