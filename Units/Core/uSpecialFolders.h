#pragma once
// The user's special folders, the program's own folders and temporary files. Folders come from the
// freedesktop places ($XDG_… variables, ~/.config/user-dirs.dirs). Safe from any thread.

#include <QString>

// Special folder ids as the original numbered them; those without a counterpart here give "".
constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5; // documents
constexpr int CSIDL_MYMUSIC = 13;
constexpr int CSIDL_MYVIDEO = 14;
constexpr int CSIDL_DRIVES = 17; // a virtual folder: no path
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_LOCAL_APPDATA = 28;  // no roaming here: the same data folder as CSIDL_APPDATA
constexpr int CSIDL_COMMON_APPDATA = 35; // the first machine-wide data folder, read-only for users
constexpr int CSIDL_PROGRAM_FILES = 38;  // programs are not kept in folders of their own: ""
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_PROFILE = 40; // the home folder
constexpr int CSIDL_PROGRAM_FILESX86 = 42;

// The folder's path without trailing "/"; "" for an unknown id or when the system names none.
QString GetSpecialFolderPath(int folderId);
QString GetMyPicturesFolder();
QString GetMyDocumentsFolder();
// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) with trailing "/".
QString GetUserAppDataFolder();
// The program's per-user data folder: the user's data folder + "Lumoria" (no trailing "/": callers
// append "/FolderCache" and the like), created when missing with mode 0700 (missing parents too), and
// its files are written 0600; "" when the system names no data folder.
QString GetAppDataDirectory();
// The running program's folder with trailing "/".
QString GetProgramDirectory();
// The program's data folder (languages, styles, licences) with trailing "/": "<prefix>/share/lumoria/"
// for a program installed in "<prefix>/bin/", else the program's own folder (a build tree). "" when
// the system does not say.
QString GetProgramDataDirectory();
// A helper program of ours: "<prefix>/libexec/lumoria/<name>" for a program installed in "<prefix>/bin/"
// when it is there, else beside the running program (a build tree).
QString GetHelperProgramFile(const QString& name);
// The same for a program in the folder programDirectory (with trailing "/").
QString GetHelperProgramFileIn(const QString& programDirectory, const QString& name);
// The temporary folder ($TMPDIR, else /tmp) with trailing "/".
QString GetTempDirectory();

// Creates a new empty file "~" + six random characters in the temporary folder, only for this user
// (mode 0600), and returns its full name. Throws Exception with the system's error text on failure.
QString GetTempFile();
// The same in `folder`; returns the name with `suffix` appended (that longer name is not created).
QString GetTempFileInDirectory(const QString& folder, const QString& suffix);

// Tells the desktop that our file associations changed: runs update-desktop-database on the user's
// applications folder when both are present. Blocks until it ends (10 s at most).
void NotifyShellAssociationsChanged();
