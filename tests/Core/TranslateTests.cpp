/*
 * Checks translation from a single language file up to the manager shared by the process. Some
 * tests ask a TLanguage directly about scopes, attributes and damaged input; others install a
 * loader, which the manager runs to get its language and code, and then translate through the
 * manager. The loader has to be in place before the first translation, because a manager keeps
 * what it loaded. The last tests cover threads that share one manager.
 */
#include "LogTestSupport.h"
#include "SettingsTestSupport.h"
#include "TextTestSupport.h"
#include "uAppendedStore.h"
#include "uLanguage.h"
#include "uLanguageFiles.h"
#include "uLanguageThread.h"
#include "uLogger.h"
#include "uPortableStore.h"
#include "uTranslate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace {

// German for a few texts, laid out to reach every rule of the lookup.
const QByteArray GermanXml = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<language name="Deutsch" image="flag-de" autor="Tester" code="de" langCode="1031">
  <!-- a comment between scopes is no scope -->
  <scope name="Main">
    <item name="Open" value="Öffnen"/>
    <item name="Open" value="Öffnen (zweites)"/>
    <item name="Line$nl$Two" value="Zeile$nl$Zwei"/>
  </scope>
  <scope name="Dup"><item name="Save" value="Speichern 1"/></scope>
  <scope name="Dup"><item name="Save" value="Speichern 2"/><item name="Close" value="Schließen 2"/></scope>
  <scope><item name="Shared" value="Gemeinsam"/><item name="open" value="öffnen (klein)"/></scope>
  <scope name=""><item name="Shared" value="Gemeinsam 2"/><item name="Help" value="Hilfe"/></scope>
  <scope name="Empty"/>
</language>
)xml";

// Uses elements named s and i where the longer sample has scope and item. Texts are found in both,
// so the lookup depends on nesting and attributes, not on element names. The value goes in
// unescaped and has to be valid inside an XML attribute.
QByteArray OneItemLanguage(const QByteArray& code, const QByteArray& value) {
    return "<language code=\"" + code + "\"><s name=\"Main\"><i name=\"Open\" value=\"" + value +
           "\"/></s></language>";
}

// Creates missing folders first and replaces an existing file, so a loop can reuse one path. The
// result is false if the file cannot be opened or takes fewer bytes than given.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test makes the process's manager anew with the loader it chooses; the one before is
// restored afterwards.
class Translation : public testing::Test {
protected:
    void SetUp() override {
        // The manager is dropped before the loader changes, so that none built by an earlier
        // loader reaches the test.
        FreeTranslateManager();
        FSavedLoader = SetLanguageLoader(TLanguageLoader());
    }
    // A test's loader may refer to that test's locals, so neither it nor the manager it filled may
    // outlive the test.
    void TearDown() override {
        FreeTranslateManager();
        SetLanguageLoader(FSavedLoader);
    }

    // Dropping the manager makes the next translation load again, which lets a test switch loaders
    // between its cases.
    static void UseLoader(TLanguageLoader loader) {
        FreeTranslateManager();
        SetLanguageLoader(std::move(loader));
    }
    // Files of the test's languages folder, and a loader that reads them.
    QString Folder() const { return FDir.path() + u'/'; }
    // ASSERT_TRUE leaves only this helper when writing fails: the failure is recorded, but the
    // calling test goes on.
    void WriteLanguage(const QString& code, const QByteArray& xml) const {
        ASSERT_TRUE(WriteBytes(Folder() + QStringLiteral("Language") + code + QStringLiteral(".xml"), xml));
    }
    // The folder's path is copied into the lambda, so the loader does not depend on the fixture
    // object.
    TLanguageLoader FolderLoader() const {
        return [folder = Folder()](std::unique_ptr<TLanguage>& language, QString& code) {
            LoadLanguageFromFolder(folder, language, code);
        };
    }

    // The folder and the files written to it are deleted along with the fixture.
    QTemporaryDir FDir;
    TLogCapture FLog;

private:
    TLanguageLoader FSavedLoader;
};

TEST_F(Translation, LooksUpByScopeWithTheNamelessScopesAsFallback) {
    WriteLanguage(QStringLiteral("de"), GermanXml);
    // A named scope is asked first and the nameless ones after it, but only if the file has a
    // scope of that name: "Shared" becomes "Gemeinsam" in "Main" and stays "Shared" in "Missing".
    // A scope without a name attribute and one with an empty name both count as nameless. The mark
    // $nl$ comes out as a carriage return whether or not the text was translated.
    const struct {
        const char* Name;
        QString Scope;
        QString Text;
        QString Expected;
    } cases[] = {
        {"hit in a named scope, its first item of that name", "Main", "Open", "Öffnen"},
        {"letter case of texts counts", "Main", "OPEN", "OPEN"},
        {"a text in other letter case is another text", "Main", "open", "öffnen (klein)"},
        {"letter case of scope names counts", "main", "Open", "Open"},
        {"first of two scopes of one name", "Dup", "Save", "Speichern 1"},
        {"the later scope of that name", "Dup", "Close", "Schließen 2"},
        {"nameless fallback for a scope the file has", "Main", "Shared", "Gemeinsam"},
        {"nameless fallback reaches the second nameless scope", "Main", "Help", "Hilfe"},
        {"nameless fallback for a scope without items", "Empty", "Shared", "Gemeinsam"},
        {"no fallback for a scope the file lacks", "Missing", "Shared", "Shared"},
        {"the empty scope asks the nameless scopes", "", "Shared", "Gemeinsam"},
        {"the empty scope asks no named scope", "", "Open", "Open"},
        {"line break marks in a translated text", "Main", "Line$nl$Two", "Zeile\rZwei"},
        {"a carriage return stands for the mark", "Main", "Line\rTwo", "Zeile\rZwei"},
        {"line break marks without a translation", "Main", "one$nl$two", "one\rtwo"},
        {"a text without translation", "Main", "Nothing", "Nothing"},
    };
    for (const auto& c : cases) {
        // A fresh language each time: no scope is remembered from the case before.
        const auto language = TLanguage::Create(Folder() + QStringLiteral("Languagede.xml"));
        EXPECT_EQ(language->Translate(c.Text, c.Scope), c.Expected) << c.Name;
    }
    // A text without a translation is an ordinary outcome and writes nothing to the log.
    EXPECT_EQ(FLog.Text(), QString());
}

TEST_F(Translation, AsksTheScopeThatHitLastFirst) {
    WriteLanguage(QStringLiteral("de"), GermanXml);
    // One object serves all three lookups, because it remembers which scope answered last.
    const auto language = TLanguage::Create(Folder() + QStringLiteral("Languagede.xml"));
    // Nothing is remembered yet, so the order in the file decides and the first "Dup" scope
    // answers.
    EXPECT_EQ(language->Translate(QStringLiteral("Save"), QStringLiteral("Dup")),
              QStringLiteral("Speichern 1"));
    // "Close" is only in the second "Dup" scope, which is then asked first for "Save" too.
    EXPECT_EQ(language->Translate(QStringLiteral("Close"), QStringLiteral("Dup")),
              QStringLiteral("Schließen 2"));
    EXPECT_EQ(language->Translate(QStringLiteral("Save"), QStringLiteral("Dup")),
              QStringLiteral("Speichern 2"));
}

TEST_F(Translation, ReadsTheLanguageAttributes) {
    WriteLanguage(QStringLiteral("de"), GermanXml);
    const auto language = TLanguage::Create(Folder() + QStringLiteral("Languagede.xml"));
    EXPECT_EQ(language->Name(), QStringLiteral("Deutsch"));
    EXPECT_EQ(language->Image(), QStringLiteral("flag-de"));
    EXPECT_EQ(language->Autor(), QStringLiteral("Tester"));
    EXPECT_EQ(language->Code(), QStringLiteral("de"));
    EXPECT_EQ(language->LangCode(), 1031);
    // Main, the two called Dup, the one without a name, the one with an empty name and Empty make
    // 6.
    EXPECT_EQ(language->ScopeCount(), 6); // the comment is none

    // A langCode that is no number reads as 0, and a missing code as an empty string. Only a
    // language that was not loaded reports "--".
    const auto bare = TLanguage::CreateFromXML(QStringLiteral("<l langCode=\"x12\"/>"));
    EXPECT_EQ(bare->LangCode(), 0);
    EXPECT_EQ(bare->Code(), QString());
    EXPECT_EQ(TLanguage().Code(), QStringLiteral("--"));
}

TEST_F(Translation, DamagedOrRefusedFilesLeaveTextsUnchanged) {
    // The base for the damaged variants. On its own it would translate "Open", so an unchanged
    // text shows that the whole document was turned down.
    const QByteArray valid = OneItemLanguage("de", "Öffnen");
    const struct {
        const char* Name;
        QByteArray Xml;
    } cases[] = {
        {"DOCTYPE with an entity",
         "<!DOCTYPE language [<!ENTITY x \"Boom\">]>"
         "<language code=\"de\"><s name=\"Main\"><i name=\"Open\" value=\"&x;\"/></s></language>"},
        {"DOCTYPE naming a DTD", "<?xml version=\"1.0\"?><!DOCTYPE language SYSTEM \"l.dtd\">" + valid},
        {"not XML", "Open=Öffnen"},
        {"cut short", valid.left(valid.size() / 2)},
        {"empty file", ""},
        {"a second root", valid + "<language/>"},
    };
    for (const auto& c : cases) {
        // A fresh capture for each case, so one file's message cannot count for the next.
        TLogCapture log;
        const QString file = Folder() + QStringLiteral("Languagede.xml");
        ASSERT_TRUE(WriteBytes(file, c.Xml));
        const auto language = TLanguage::Create(file);
        EXPECT_EQ(language->Translate(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Open"))
            << c.Name;
        // "--" is the code of an unloaded language. It is expected even after a complete first
        // root followed by a second, so nothing of a refused document may be kept.
        EXPECT_EQ(language->Code(), QStringLiteral("--")) << c.Name;
        EXPECT_TRUE(log.Text().contains(file)) << c.Name << ": " << log.Text().toStdString();

        const auto fromText = TLanguage::CreateFromXML(QString::fromUtf8(c.Xml));
        EXPECT_EQ(fromText->Translate(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Open"))
            << c.Name;
    }
}

TEST_F(Translation, TheCodeComesFromTheMachineSettingAndNamesTheFile) {
    WriteLanguage(QStringLiteral("en"), OneItemLanguage("en", "Open…"));
    WriteLanguage(QStringLiteral("de"), OneItemLanguage("de", "Öffnen"));
    const struct {
        const char* Name;
        const char* MachineFile; // nullptr: none
        QString Code;
        QString Translation;
        const char* Logged;
    } cases[] = {
        {"no machine settings", nullptr, "en", "Open…", ""},
        {"no value", "[Software\\Lumoria]\n", "en", "Open…", ""},
        {"an empty value", "[Software\\Lumoria]\n\"Language\"=\"\"\n", "en", "Open…", ""},
        {"a value naming a file", "[Software\\Lumoria]\n\"Language\"=\"de\"\n", "de", "Öffnen", ""},
        {"a code without a file", "[Software\\Lumoria]\n\"Language\"=\"fr\"\n", "fr", "Open",
         "no language file for the code \"fr\""},
        {"a code that leaves the folder", "[Software\\Lumoria]\n\"Language\"=\"../de\"\n", "../de", "Open",
         "no language file for the code \"../de\""},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so a machine file written for one does not reach the next.
        TScopedSettingsFiles settings;
        if (c.MachineFile) {
            ASSERT_TRUE(WriteBytes(settings.MachineFile, QByteArray("Lumoria Registry 1\n") + c.MachineFile));
        }
        TLogCapture log;
        // Comes after the settings are written, because the code is read from them when the next
        // manager is made.
        UseLoader(FolderLoader());
        // This first use of the manager runs the loader, which settles the code checked next. A
        // missing or empty setting gives "en", while a code without a usable file is kept as it is
        // and leaves texts unchanged. "../de" is refused although Languagede.xml exists.
        EXPECT_EQ(TranslateText(QStringLiteral("Open"), QStringLiteral("Main")), c.Translation) << c.Name;
        EXPECT_EQ(TTranslateManager::Instance().GetLanguage(), c.Code) << c.Name;
        EXPECT_TRUE(log.Text().contains(QString::fromUtf8(c.Logged)))
            << c.Name << ": " << log.Text().toStdString();
    }
}

TEST_F(Translation, FilesOfTheFolderComeBeforeTheBuiltInOnes) {
    const QString builtInEnglish = QStringLiteral(":/Languages/Languageen.xml");
    // The folder holds no file yet, so the built-in resource is chosen. Once the same code has a
    // file in the folder, that one wins.
    EXPECT_EQ(LanguageFileName(QStringLiteral("en"), Folder()), builtInEnglish);
    WriteLanguage(QStringLiteral("en"), OneItemLanguage("en", "Open…"));
    EXPECT_EQ(LanguageFileName(QStringLiteral("en"), Folder()), Folder() + QStringLiteral("Languageen.xml"));
    // Apart from "xx", which merely has no file, these are codes that must not become part of a
    // path: an empty one, some with slashes, dots or a space, and the last one, whose letters are
    // Cyrillic and only look like "en".
    for (const char* code : {"", "xx", "../en", "en/", "e n", "ен"})
        EXPECT_EQ(LanguageFileName(QString::fromUtf8(code), Folder()), QString()) << code;

    // The shipped English file is a valid one.
    const auto english = TLanguage::Create(builtInEnglish);
    EXPECT_EQ(english->Code(), QStringLiteral("en"));
    EXPECT_EQ(english->Name(), QStringLiteral("English"));
    EXPECT_EQ(FLog.Text(), QString());
}

TEST_F(Translation, WithoutALanguageTextsStayAsTheyAre) {
    // Sets a code but leaves the language null. Texts then pass through with just their line break
    // marks replaced, and the code still fills the placeholders below.
    UseLoader([](std::unique_ptr<TLanguage>& language, QString& code) { code = QStringLiteral("RU"); });
    EXPECT_EQ(TranslateText(QStringLiteral("a$nl$b"), QStringLiteral("Main")), QStringLiteral("a\rb"));
    EXPECT_EQ(TranslateTextAnyScope(QStringLiteral("Open")), QStringLiteral("Open"));

    // The placeholder is found in any letter case and replaced by the code in lower case, so "RU"
    // gives "ru". Without its closing brace it stays as it is.
    const struct {
        QString Text;
        QString Expected;
    } cases[] = {
        {"https://example.org/{LNG}/help", "https://example.org/ru/help"},
        {"{lng}{LnG}", "ruru"},
        {"{LNG", "{LNG"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveLanguageString(c.Text), c.Expected) << c.Text.toStdString();
}

TEST_F(Translation, ThePortableLoaderReadsTheProgramsStore) {
    // Builds one store entry: the name's length in byte 0, the name from byte 1 on, the data size
    // as a little-endian 64-bit number at offset 256, then the data. For "ID" with a 3-byte UTF-8
    // mark and "{1}" the length is 2 and the size 6. A name has to fit between byte 1 and offset
    // 256.
    const auto entry = [](const QByteArray& name, const QByteArray& data) {
        QByteArray header(MobileFSEntryHeaderSize, '\0');
        header[0] = static_cast<char>(name.size());
        std::copy(name.begin(), name.end(), header.begin() + 1);
        qToLittleEndian<qint64>(data.size(), header.data() + 256);
        return header + data;
    };
    const auto makeProgram = [&](const QString& name, const QByteArray& mobileFS) {
        // The literal is split because a hex escape takes in every hex digit after it, and the E
        // of "ELF" is one.
        const QByteArray programBytes("\x7F"
                                      "ELF pretend program");
        const QString program = Folder() + name;
        // The store is placed directly behind the program's bytes and is built with their length,
        // so the two must agree.
        EXPECT_TRUE(WriteBytes(
            program,
            programBytes + BuildAppendedStore(programBytes.size(),
                                              {{StoreTypeRCData, MobileFSResourceName, 0, mobileFS}})));
        return program;
    };
    const QString withLanguage =
        makeProgram(QStringLiteral("Photos"),
                    entry("ID", "\xEF\xBB\xBF{1}") + entry("language.XML", "\xEF\xBB\xBF" + GermanXml));
    const QString withoutLanguage = makeProgram(QStringLiteral("Other"), entry("ID", "\xEF\xBB\xBF{2}"));

    UseLoader([&](std::unique_ptr<TLanguage>& language, QString& code) {
        LoadLanguageFromPortableStoreOf(withLanguage, language, code);
    });
    EXPECT_EQ(TranslateText(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Öffnen"));
    EXPECT_EQ(TTranslateManager::Instance().GetLanguage(), QStringLiteral("de"));

    std::unique_ptr<TLanguage> language;
    QString code = QStringLiteral("--");
    // Called directly to show what a program without a language file yields: a usable language
    // that leaves texts alone, an untouched code and a log line.
    LoadLanguageFromPortableStoreOf(withoutLanguage, language, code);
    ASSERT_TRUE(language);
    EXPECT_EQ(language->Translate(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Open"));
    EXPECT_EQ(code, QStringLiteral("--"));
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("holds no language file")));
}

TEST_F(Translation, TheLanguageThreadAndTheMainThreadMakeOneManager) {
    WriteLanguage(QStringLiteral("de"), GermanXml);
    // Atomic because whichever thread asks first runs the loader.
    std::atomic<int> loads = 0;
    UseLoader([&, folder = Folder()](std::unique_ptr<TLanguage>& language, QString& code) {
        ++loads;
        // Long enough that the other thread asks while this one is still loading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        code = QStringLiteral("de");
        LoadLanguageFromFolder(folder, language, code);
    });
    // The language thread, a plain thread and the main thread all ask at about the same time. One
    // of them loads and the others have to wait for its result, so the counter ends at 1.
    TLanguageThread thread;
    thread.start();
    std::thread other([] { TranslateTextAnyScope(QStringLiteral("Shared")); });
    EXPECT_EQ(TranslateText(QStringLiteral("Open"), QStringLiteral("Main")), QStringLiteral("Öffnen"));
    other.join();
    thread.wait();
    EXPECT_EQ(loads, 1);
}

TEST_F(Translation, ABatchHoldsBackOtherThreadsUntilItEnds) {
    WriteLanguage(QStringLiteral("de"), GermanXml);
    UseLoader([folder = Folder()](std::unique_ptr<TLanguage>& language, QString& code) {
        code = QStringLiteral("de");
        LoadLanguageFromFolder(folder, language, code);
    });
    // Fetched before the batch and the worker start, so both use the same manager.
    TTranslateManager& manager = TTranslateManager::Instance();
    // Both threads append to the list, so each append takes this lock.
    std::mutex eventsLock;
    QStringList events;
    const auto record = [&](const QString& event) {
        std::lock_guard guard(eventsLock);
        events << event;
    };
    // Gives the worker every chance to get ahead if nothing holds it back.
    const auto letTheWorkerRun = [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };

    // Batches nest: two begins need two ends before another thread gets its turn.
    manager.BeginTranslate();
    manager.BeginTranslate();
    std::thread worker([&] {
        const QString text = manager.SmartTranslate(QStringLiteral("Open"), QStringLiteral("Main"));
        record(QStringLiteral("worker: ") + text);
    });
    letTheWorkerRun();
    // Inside its own batch a thread does not wait for itself.
    EXPECT_EQ(manager.SmartTranslate(QStringLiteral("Shared"), QStringLiteral("Main")),
              QStringLiteral("Gemeinsam"));
    EXPECT_EQ(manager.TranslateUnlocked(QStringLiteral("Close"), QStringLiteral("Dup")),
              QStringLiteral("Schließen 2"));
    EXPECT_EQ(manager.TranslateAnyScopeUnlocked(QStringLiteral("Help")), QStringLiteral("Hilfe"));
    // Closes only the inner batch, so the worker must still be waiting after the pause below.
    manager.EndTranslate();
    record(QStringLiteral("inner batch ended"));
    letTheWorkerRun();
    // Recorded before the outer batch ends, because from then on the worker may record its own
    // event at any moment.
    record(QStringLiteral("batch ended"));
    manager.EndTranslate();
    worker.join();
    EXPECT_EQ(events, (QStringList{"inner batch ended", "batch ended", "worker: Öffnen"}));

    // One end too many releases nothing it does not hold.
    manager.EndTranslate();
    EXPECT_TRUE(FLog.Text().contains(QStringLiteral("without BeginTranslate")));
    // A translation from another thread shows that the surplus end left the manager usable and not
    // locked.
    std::thread([&] {
        EXPECT_EQ(TranslateTextAnyScope(QStringLiteral("Help")), QStringLiteral("Hilfe"));
    }).join();
}

} // namespace
