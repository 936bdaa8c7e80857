#pragma once
// What the rest of the program asks of the encryption subsystem without linking it: the session
// passwords and encrypting or decrypting one picture. The encryption subsystem installs its
// implementation at start-up; until then callers skip what needs it. Passwords never come from a
// command line: they are read from standard input here. Safe from any thread.

#include <QString>

#include <functional>
#include <memory>

class IEncryptionServices {
public:
    virtual ~IEncryptionServices() = default;
    // The password that opens the encrypted file: this run's passwords first, then the saved ones;
    // "" when none does.
    virtual QString FindForFile(const QString& fileName) = 0;
    // Adds the passwords of the list (separated by "!", entries may be quoted) to this run's
    // passwords. The list is what ReadPasswordFromInput gave for "/AddPass".
    virtual void GetPasswordsFromParams(const QString& passwordList) = 0;
    // GUI thread, blocking. Encrypts the file and, for an item of the collection file (itemID > 0),
    // its stored thumbnail, and announces the change. Returns the subsystem's result code; the caller
    // tells the user (FailureText), in a box or on the terminal it was started from.
    virtual int EncryptImageByFileName(const QString& collectionFile, const QString& fileName,
                                       const QString& password, int itemID) = 0;
    // The same, decrypting.
    virtual int DecryptImageByFileName(const QString& collectionFile, const QString& fileName,
                                       const QString& password, int itemID) = 0;
    // The user's words for a result code of the two above that did not do what was asked ("Object is
    // already encrypted!" is one); "" for one that did.
    virtual QString FailureText(int result) const = 0;
};

void SetEncryptionServices(std::shared_ptr<IEncryptionServices> services);
// nullptr until the encryption subsystem has installed itself.
std::shared_ptr<IEncryptionServices> EncryptionServices();

// FindForFile of the installed services; "" while there are none.
QString FindPasswordForFile(const QString& fileName);

// Where passwords are read from: one line per call, without its line end.
using TPasswordInput = std::function<QString()>;
// Installs the source (tests); an empty one restores standard input. Returns the one before.
TPasswordInput SetPasswordInput(TPasswordInput input);
// Blocking: reads one line from the source. From standard input the typed characters are not
// echoed when it is a terminal; an overlong line is cut at 65536 bytes; a closed or missing
// input gives "".
QString ReadPasswordFromInput();
