#pragma once
// The passwords the program already knows, tried on every encrypted file or thumbnail so that the user
// types a password once: this run's passwords (forgotten at exit) and the saved ones, which the user
// asked to keep. Each list keeps the order added and no two equal entries (compared exactly).
//
// The saved list lives in the session's Secret Service when there is one, as one secret of ours, and
// the settings value "INI" under the user-data key is then written empty. Otherwise the list is sealed
// for the user (uUserDataProtection.h) and "INI" holds the sealed bytes as upper-case hex. A stored
// value that does not open is an empty list. No password is ever logged.
//
// Every call runs under the one lock of the instance, file reads of a lookup and storing included,
// so lookups of several threads run one after the other. Storing blocks on the Secret Service or the
// settings store.

#include "uSecretStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>

class TSessionPasswords {
public:
    // Loads the saved list. Without a secret store the list is sealed into the settings.
    explicit TSessionPasswords(std::shared_ptr<ISecretStore> secretStore);

    void AddForSession(const QString& password);
    void ClearSession();
    // The first password of this run, then the first saved one, that opens the file; "" when none
    // does or the file cannot be read. A name on a mapped disc is looked up where the disc is now.
    QString FindForFile(const QString& fileName);
    // The same for an encrypted blob of the collection, taken as it is.
    QString FindForBlobStream(const QByteArray& blob);
    // Adds the password to the saved list and stores the list when it was new.
    void SaveInSettings(const QString& password);
    // Empties the saved list and stores it, so the settings keep no password.
    void ClearINIPasswords();
    // Adds the passwords of an "/AddPass" list, as read from standard input (ReadPasswordFromInput):
    // one level of surrounding double quotes goes (a doubled one inside stands for one), then each
    // text before a "!" is a password, the empty one too, and the text after the last "!" when it is
    // not empty.
    void GetPasswordsFromParams(const QString& passwordList);
    // Replaces the saved list by the stored one; a failed read keeps the list and is logged.
    void LoadINIPasswords();
    // Stores the saved list; a failure is logged and the lists stay as they are.
    void SaveINIPasswords();

private:
    void DoLoadINIPasswords();
    void DoSaveINIPasswords();
    template <class TCheck> QString Find(const TCheck& isValid);

    std::mutex FLock;
    std::shared_ptr<ISecretStore> FSecretStore;
    QStringList FSessionPasswords;
    QStringList FINIPasswords;
};

// The process's instance, made on first use with the session's Secret Service when it has one.
TSessionPasswords& SessionPasswords();

// The file is encrypted and no password of this run or of the saved list opens it: nothing clear of
// it may be shown. A device item or a file that cannot be read is not.
bool IsLockedFile(const QString& fileName);

// What the password windows tick at first in their two boxes: "Options"\"AutoSaveSessionPasswords"
// (true by default) and "Options"\"AutoSaveINIPasswords" (false). Block on the settings store.
bool AutoSaveSessionPasswords();
bool AutoSaveINIPasswords();

// The passwords of an "/AddPass" list, by the rules of GetPasswordsFromParams. Pure.
QStringList SplitPasswordList(const QString& passwordList);
