#pragma once
// The media extensions: those with a player setting (a sub-key of the settings section
// "MediaAssociations"), for which the explorer tests encryption. Kept as one list
// ":" + EXT1 + ":" + EXT2 ..., upper case with the dot. Safe from any thread.

#include <QString>
#include <mutex>

class TEncryptionOptions {
public:
    // Reads the list at once.
    TEncryptionOptions();
    TEncryptionOptions(const TEncryptionOptions&) = delete;
    TEncryptionOptions& operator=(const TEncryptionOptions&) = delete;

    // Reads the sub-keys again; the options window calls it after the media settings changed.
    // Blocks on the settings file.
    void Refresh();
    // The name's upper-case extension (with its dot) occurs anywhere in the list after its first
    // character, so the start of an extension counts too (".MP" finds ".MP4"). False without extension.
    bool IsMediaExt(const QString& fileName);

private:
    std::mutex FLock;
    QString FMediaExtensions;
};

// The process's options, made on first use.
TEncryptionOptions& EncryptionOptions();
// IsMediaExt of the process's options.
bool IsEncryptableMediaFile(const QString& fileName);
