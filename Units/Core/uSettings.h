#pragma once
// The user's settings by section and value name, stored as texts under the user's root:
// "True"/"False" for flags, decimal text for numbers (date-times are the one typed form).
// Safe from any thread.

#include "uDBRegistry.h"
#include "uDateTime.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

inline const QString ProgramRegKey = QStringLiteral("Software\\Lumoria\\");

// Where every section of user settings lives: "Software\Lumoria\UserData\".
QString GetSettingsRegKey();
// The key of one collection file's own settings: the settings path, "Collections\", the file name
// (escaped) and "." with the CRC-32 of the full path as 8 upper-case hexadecimal digits.
QString GetCollectionRegKey(const QString& collectionFile);
// Makes a text safe as one level of a key path: "%" becomes "%25" and "\" becomes "%5C".
QString EscapeKeyName(const QString& name);

// A group of settings read once and kept; ClearCache reads it again.
class TSettingsNode {
public:
    virtual ~TSettingsNode() = default;
    // Reads the settings when not loaded yet, or always when forced.
    void CheckLoaded(bool force);

protected:
    virtual void ReadSettings() = 0;

private:
    std::atomic<bool> FLoaded{false};
};

// The three EXIF options (section "EXIF", each true by default); worker threads read them too.
class TExifSettings : public TSettingsNode {
public:
    bool ReadInfoFromExif();
    bool SaveInfoToExif();
    bool UpdateExifInfoInBackground();
    void SetReadInfoFromExif(bool value);
    void SetSaveInfoToExif(bool value);
    void SetUpdateExifInfoInBackground(bool value);

protected:
    void ReadSettings() override;

private:
    std::atomic<bool> FReadInfoFromExif{true};
    std::atomic<bool> FSaveInfoToExif{true};
    std::atomic<bool> FUpdateExifInfoInBackground{true};
};

class TAppSettings {
public:
    // A missing or empty text gives the default.
    QString ReadString(const QString& section, const QString& name, const QString& defaultValue = QString());
    // "true" in any case is true, "false" false, anything else the default.
    bool ReadBool(const QString& section, const QString& name, bool defaultValue);
    // Decimal text (an optional sign and digits only); anything else the default.
    qint32 ReadInteger(const QString& section, const QString& name, qint32 defaultValue);
    // The stored date-time when the value exists (0 when it is no date-time), else the default.
    TDateTime ReadDateTime(const QString& section, const QString& name, TDateTime defaultValue);

    void WriteString(const QString& section, const QString& name, const QString& value);
    void WriteBool(const QString& section, const QString& name, bool value);
    void WriteInteger(const QString& section, const QString& name, qint32 value);
    void WriteDateTime(const QString& section, const QString& name, TDateTime value);
    // Adds 1 to the number (a missing or non-numeric text counts 0), atomically across threads and
    // processes.
    void IncrementInteger(const QString& section, const QString& name);
    using TWriteFailure = std::function<void(const std::exception& error)>;
    // The same without waiting for the store: stored on a thread of its own in the order made, on the
    // settings files in use now, and before the application object goes; `onFailure` runs on that
    // thread when it cannot be stored. Every other call of this object on the section (and DeleteKey,
    // WaitForBackgroundWrites) first waits for the section's increments, so it sees them and keeps the
    // order of writes.
    void IncrementIntegerInBackground(const QString& section, const QString& name, TWriteFailure onFailure);
    // Returns once every increment made in the background so far is stored or has failed.
    void WaitForBackgroundWrites();

    QStringList ReadKeys(const QString& section);
    QStringList ReadValues(const QString& section);
    // Deletes the section's values; the section and its sub-keys stay.
    void DeleteValues(const QString& section);
    // Deletes the section with all its sub-keys.
    void DeleteKey(const QString& section);

    // Values of the sections directly under "Software\Lumoria\".
    bool ReadRootBool(const QString& section, const QString& name, bool defaultValue);
    void WriteRootBool(const QString& section, const QString& name, bool value);
    void WriteRootString(const QString& section, const QString& name, const QString& value);

    // The current collection file ("DBDefaultName" of the program key).
    QString GetDataBase();
    std::shared_ptr<TBDRegistry> GetRootRegistry(bool readOnly);
    // Forgets the opened keys and reads the EXIF options again.
    void ClearCache();
    // "AppData" of section "Settings"; when empty the default data folder, which is then stored.
    QString GetAppDataDirectoryFromSettings();

    TExifSettings& Exif() { return FExif; }

private:
    std::shared_ptr<TBDRegistry> Section(const QString& section, bool readOnly);
    std::shared_ptr<TBDRegistry> RootSection(const QString& section, bool readOnly);

    TDBRegistryCache FCache;
    TExifSettings FExif;
};

// The process's settings, made on first use.
TAppSettings& AppSettings();
