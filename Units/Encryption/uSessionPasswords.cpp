/*
 * Holds two password lists in memory, one for this run and one that is saved, and tries their
 * entries on encrypted files and blobs. The member functions called from outside take FLock;
 * DoLoadINIPasswords and DoSaveINIPasswords expect it to be held already, because a std::mutex
 * cannot be locked twice by one thread. Loading asks the secret store first and then the sealed
 * settings value, while storing fills one of the two and blanks the settings value when that is
 * the store. On the way between memory and storage the list is one text of CR LF lines, whose
 * working copies are wiped after use.
 */
#include "uSessionPasswords.h"

#include "DECUtil.h"
#include "uCryptFileFormat.h"
#include "uDBRegistry.h"
#include "uDiscMapping.h"
#include "uLogger.h"
#include "uSecureMemory.h"
#include "uSettings.h"
#include "uUserDataProtection.h"

#include <QScopeGuard>

namespace {

const QString SavedPasswordsValue = QStringLiteral("INI");
// The one secret of ours in the Secret Service.
const QString SavedPasswordsSecret = QStringLiteral("SavedPasswords");
const QString LineBreak = QStringLiteral("\r\n");
constexpr QChar ListSeparator = u'!';
constexpr QChar Quote = u'"';

// A repeated password is dropped and the first one keeps its place, so entering it again does not
// change the order in which Find tries the list.
void AddUnique(QStringList& list, const QString& password) {
    if (!list.contains(password, Qt::CaseSensitive))
        list.append(password);
}

// Our own copy of the text's characters is wiped; copies handed out before are not ours to wipe.
void WipeText(QString& text) {
    if (text.isEmpty())
        return;
    // The zeros must land in a buffer that belongs to this text alone: QString shares buffers
    // between copies, and another holder's text has to stay whole.
    text.detach();
    // size() counts UTF-16 units of two bytes, so a text of 5 units clears 10 bytes.
    SecureZeroMemory(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

// Every password followed by CR LF.
QString JoinLines(const QStringList& passwords) {
    QString text;
    // An empty password becomes a bare CR LF, which SplitLines reads back as an empty entry.
    for (const QString& password : passwords)
        text += password + LineBreak;
    return text;
}

// Lines end at CR LF, LF or CR; text after the last line end is a line too.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    // Example: "ab", CR, LF, "cd" adds "ab" at i = 2, steps over the LF and sets start to 4; "cd"
    // has no line end and is added after the loop.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\r' && c != u'\n')
            continue;
        AddUnique(lines, text.mid(start, i - start));
        // CR LF is one line end. Without this step the LF would count as a second one and add an
        // empty password.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    // After a text that ends in a line end, start equals the size, so no empty entry follows the
    // last password.
    if (start < text.size())
        AddUnique(lines, text.mid(start));
    return lines;
}

// A negative result marks a character that is no hex digit, so a caller tests the sign before
// using the value.
int HexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// Two hex digits per byte, either case; false for anything else.
bool DecodeHex(const QString& text, QByteArray& bytes) {
    if (text.size() % 2 != 0)
        return false;
    // From here on a false return can leave bytes partly filled; their content counts only when
    // the result is true.
    bytes.resize(text.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int high = HexDigit(text.at(2 * i));
        const int low = HexDigit(text.at(2 * i + 1));
        if (high < 0 || low < 0)
            return false;
        // Example: "4F" gives 4 * 16 + 15 = 79.
        bytes[i] = static_cast<char>(high * 16 + low);
    }
    return true;
}

// An empty result means that sealing failed, with the reason left in error. DoSaveINIPasswords
// relies on this to tell a failure from a value to store.
QString SealPasswordList(const QStringList& passwords, QString* error) {
    QString text = JoinLines(passwords);
    QByteArray plain = text.toUtf8();
    WipeText(text);
    const auto sealed = ProtectUserData(plain, error);
    // Done before the result is looked at, so the clear bytes go whether or not sealing worked.
    WipeByteString(plain);
    return sealed ? QString::fromLatin1(sealed->toHex().toUpper()) : QString();
}

// Undoes SealPasswordList step by step: hex, sealed bytes, UTF-8 text, lines. A missing value, bad
// hex and bytes that do not unseal all give an empty list, and the caller cannot tell which it
// was.
QStringList UnsealPasswordList(const QString& value) {
    QByteArray sealed;
    if (value.isEmpty() || !DecodeHex(value, sealed))
        return {};
    auto plain = UnprotectUserData(sealed);
    if (!plain)
        return {};
    QString text = QString::fromUtf8(*plain);
    WipeByteString(*plain);
    const QStringList lines = SplitLines(text);
    WipeText(text);
    return lines;
}

QString ReadStoredValue() {
    TBDRegistry registry(RootCurrentUser, true);
    if (!registry.OpenKey(GetSettingsRegKey(), false))
        return QString();
    return registry.ReadString(SavedPasswordsValue);
}

void WriteStoredValue(const QString& value) {
    TBDRegistry registry(RootCurrentUser, false);
    registry.OpenKey(GetSettingsRegKey(), true);
    registry.WriteString(SavedPasswordsValue, value);
}

} // namespace

// Example: the input "a!b""c!" with its outer quotes first becomes a!b"c!, then splits into a, b"c
// and an empty last part, which is dropped.
QStringList SplitPasswordList(const QString& passwordList) {
    QString text = passwordList;
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (text.size() >= 2 && text.startsWith(Quote) && text.endsWith(Quote))
        text = text.mid(1, text.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    QStringList passwords = text.split(ListSeparator);
    // split() gives at least one part, so last() is valid for an empty input too, which ends as an
    // empty list. For a!! one empty part is removed and the empty password between the separators
    // stays.
    if (passwords.last().isEmpty())
        passwords.removeLast();
    return passwords;
}

TSessionPasswords::TSessionPasswords(std::shared_ptr<ISecretStore> secretStore)
    : FSecretStore(std::move(secretStore)) {
    std::lock_guard guard(FLock);
    DoLoadINIPasswords();
}

void TSessionPasswords::AddForSession(const QString& password) {
    std::lock_guard guard(FLock);
    AddUnique(FSessionPasswords, password);
}

void TSessionPasswords::ClearSession() {
    std::lock_guard guard(FLock);
    FSessionPasswords.clear();
}

// isValid runs while FLock is held, so it must not call back into this instance.
template <class TCheck> QString TSessionPasswords::Find(const TCheck& isValid) {
    std::lock_guard guard(FLock);
    for (const QStringList* list : {&FSessionPasswords, &FINIPasswords})
        for (const QString& password : *list) {
            // An exception ends the whole search: with three passwords known and the first one
            // raising, the other two are not tried and one line is logged.
            try {
                if (isValid(password))
                    return password;
            } catch (const std::exception& e) {
                // A file that cannot be read fits no password; what went wrong is worth a line.
                EventLog(QStringLiteral("Password lookup: %1").arg(ExceptionMessage(e)));
                return QString();
            }
        }
    return QString();
}

// The path is resolved once, before the lock is taken, and each password is tested against that
// same path.
QString TSessionPasswords::FindForFile(const QString& fileName) {
    const QString path = DiscMapping::ProcessPath(fileName, false);
    return Find([&](const QString& password) { return IsValidPasswordForFile(path, password); });
}

// The order of the two tests matters: a file that is not encrypted never starts a password search
// or waits for the lock.
bool IsLockedFile(const QString& fileName) {
    return IsEncryptedFile(fileName) && SessionPasswords().FindForFile(fileName).isEmpty();
}

QString TSessionPasswords::FindForBlobStream(const QByteArray& blob) {
    return Find([&](const QString& password) { return IsValidPasswordForBlob(blob, password); });
}

void TSessionPasswords::SaveInSettings(const QString& password) {
    std::lock_guard guard(FLock);
    if (FINIPasswords.contains(password, Qt::CaseSensitive))
        return;
    FINIPasswords.append(password);
    DoSaveINIPasswords();
}

void TSessionPasswords::ClearINIPasswords() {
    std::lock_guard guard(FLock);
    FINIPasswords.clear();
    // Storing the emptied list removes the item from the secret store or, without a store, seals
    // an empty list into the settings.
    DoSaveINIPasswords();
}

void TSessionPasswords::GetPasswordsFromParams(const QString& passwordList) {
    const QStringList passwords = SplitPasswordList(passwordList);
    std::lock_guard guard(FLock);
    for (const QString& password : passwords)
        AddUnique(FSessionPasswords, password);
}

void TSessionPasswords::LoadINIPasswords() {
    std::lock_guard guard(FLock);
    DoLoadINIPasswords();
}

void TSessionPasswords::SaveINIPasswords() {
    std::lock_guard guard(FLock);
    DoSaveINIPasswords();
}

// The caller holds FLock. A list found in the store wins and the settings value is then not read.
void TSessionPasswords::DoLoadINIPasswords() {
    try {
        if (FSecretStore) {
            if (auto secret = FSecretStore->Lookup(SavedPasswordsSecret)) {
                FINIPasswords = SplitLines(*secret);
                WipeText(*secret);
                return;
            }
        }
        // Also with a Secret Service: a list sealed in a run without one is still the user's, and
        // moves to the Secret Service with the next store.
        FINIPasswords = UnsealPasswordList(ReadStoredValue());
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("The saved passwords could not be read: %1").arg(ExceptionMessage(e)));
    }
}

// The caller holds FLock, so what is stored is the list exactly as the caller has just changed it.
void TSessionPasswords::DoSaveINIPasswords() {
    try {
        if (FSecretStore) {
            // An empty list leaves no item behind.
            if (FINIPasswords.isEmpty())
                FSecretStore->Remove(SavedPasswordsSecret);
            else {
                QString text = JoinLines(FINIPasswords);
                // Store may raise, and the guard wipes the joined text on that way out as well.
                const auto wipe = qScopeGuard([&] { WipeText(text); });
                FSecretStore->Store(SavedPasswordsSecret, text);
            }
            // Reached only once the store has taken the change. A failure above skips this line,
            // so a list sealed in the settings is not blanked before its replacement is kept.
            WriteStoredValue(QString());
            return;
        }
        QString error;
        const QString value = SealPasswordList(FINIPasswords, &error);
        // Leaving here keeps the value stored earlier instead of overwriting it with an empty one.
        if (value.isEmpty()) {
            EventLog(QStringLiteral("The saved passwords could not be sealed: %1").arg(error));
            return;
        }
        WriteStoredValue(value);
    } catch (const std::exception& e) {
        EventLog(QStringLiteral("The saved passwords could not be stored: %1").arg(ExceptionMessage(e)));
    }
}

// The static is built by the first caller while other threads wait for it. Whether a store is used
// is settled at that moment for the rest of the process.
TSessionPasswords& SessionPasswords() {
    static TSessionPasswords passwords([] {
        auto store = SecretServiceStore();
        return store->IsAvailable() ? store : std::shared_ptr<ISecretStore>();
    }());
    return passwords;
}

bool AutoSaveSessionPasswords() {
    return AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("AutoSaveSessionPasswords"),
                                  true);
}

bool AutoSaveINIPasswords() {
    return AppSettings().ReadBool(QStringLiteral("Options"), QStringLiteral("AutoSaveINIPasswords"), false);
}
