#pragma once
// Which program plays a media file and handing the file to it. The program plays no videos itself:
// a plain file goes to the player set for its extension ("MediaAssociations"), else to the default
// application of its type. No player here decrypts on the fly, so an encrypted file is never handed
// over: its password is asked and the caller is told to open it otherwise. Players are started with
// an argument list, never through a shell, and not waited for. GUI thread (the password and the
// message are windows).

#include <QString>

class TFormInterfaces;

// The program of the default application of the file's type; "" when there is none.
QString GetUserChoicePlayer(const QString& fileName);
// GetUserChoicePlayer: the desktop keeps one list of applications per type, so there is no other
// command to fall back on.
QString GetShellPlayerForFile(const QString& fileName);

// The known players. None ships with the program here; VLC is found on PATH; the others do not
// exist on this platform. Each test of installation is true when its path is not empty.
QString GetPlayerInternalPath();
bool IsPlayerInternalInstalled();
QString GetVlcPlayerPath();
bool IsVlcPlayerInstalled();
QString GetKMPlayerPath();
bool IsKMPlayerInstalled();
QString GetCodecPackPlayerPath();
bool IsCodecPackPlayerInstalled();
QString GetWindowsMediaPlayerPath();
bool IsWindowsMediaPlayerInstalled();

// The setting of the file's extension (with its dot, as the name writes it); ":internal" resolved to
// the shipped player.
QString GetAssociatedPlayerForFile(const QString& fileName);

// The player path with %NAME% (and $NAME, ${NAME}) references to set variables replaced.
QString ExpandPlayerPath(const QString& player);

namespace VideoPlayers {
// True when the file was handed to a player, or when the user cancelled the password of an encrypted
// file; false tells the caller to open the file through the desktop instead.
bool PlayMediaFile(const QString& fileName);
// The same asking the password through that registry.
bool PlayMediaFile(const QString& fileName, TFormInterfaces& registry);
} // namespace VideoPlayers
