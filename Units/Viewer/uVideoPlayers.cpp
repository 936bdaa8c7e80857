/*
 * Finds the program for a media file and starts it with the file. PlayMediaFile first settles
 * encrypted files, then leaves the choice to the caller in a portable copy, then tries the player
 * set for the extension, and with none set the default application of the file's type. The path
 * functions report "nothing found" as an empty string, and the installation tests and
 * PlayMediaFile build on that.
 */
#include "uVideoPlayers.h"

#include "uCryptFileFormat.h"
#include "uDesktopApplications.h"
#include "uMediaAssociations.h"
#include "uMessageBoxDB.h"
#include "uRuntime.h"
#include "uSessionPasswords.h"
#include "uSettings.h"
#include "uSysUtils.h"
#include "uTranslate.h"
#include "uWindowInterfaces.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <optional>

namespace {

const QString InternalPlayerValue = QStringLiteral(":internal");
const QString NoTransparentEncryptionText =
    QStringLiteral("Transparent encryption isn't available on mobile verison.");

// Both GetUserChoicePlayer and PlayMediaFile get the default application through here, so the
// refusal of runnable types holds for both.
std::optional<TDesktopEntry> DefaultEntryForFile(const QString& fileName) {
    const QString mimeType = MimeTypeOfFile(fileName);
    // Opening a program or script would run it.
    if (mimeType.isEmpty() || IsRunnableType(mimeType))
        return std::nullopt;
    return TDesktopApplications().OpenerForType(mimeType);
}

// Takes the last suffix and keeps its case: "a.tar.gz" gives ".gz" and "clip.MP4" gives ".MP4". A
// name without a suffix gives an empty string, without a lone dot.
QString ExtensionWithDot(const QString& fileName) {
    const QString extension = QFileInfo(fileName).suffix();
    return extension.isEmpty() ? QString() : u'.' + extension;
}

} // namespace

// The first word of the entry's Exec line is the program; its other arguments are ignored. A
// missing entry or an Exec line that can't be split gives an empty path.
QString GetUserChoicePlayer(const QString& fileName) {
    const std::optional<TDesktopEntry> entry = DefaultEntryForFile(fileName);
    if (!entry)
        return {};
    const std::optional<QStringList> arguments = SplitDesktopExec(entry->Exec);
    if (!arguments || arguments->isEmpty())
        return {};
    return FindProgram(arguments->first());
}

QString GetShellPlayerForFile(const QString& fileName) {
    return GetUserChoicePlayer(fileName);
}

// Being empty, this sends an extension set to ":internal" on to the default application in
// PlayMediaFile.
QString GetPlayerInternalPath() {
    return {};
}

bool IsPlayerInternalInstalled() {
    return !GetPlayerInternalPath().isEmpty();
}

QString GetVlcPlayerPath() {
    return FindProgram(QStringLiteral("vlc"));
}

bool IsVlcPlayerInstalled() {
    return !GetVlcPlayerPath().isEmpty();
}

QString GetKMPlayerPath() {
    return {};
}

bool IsKMPlayerInstalled() {
    return !GetKMPlayerPath().isEmpty();
}

QString GetCodecPackPlayerPath() {
    return {};
}

bool IsCodecPackPlayerInstalled() {
    return !GetCodecPackPlayerPath().isEmpty();
}

QString GetWindowsMediaPlayerPath() {
    return {};
}

bool IsWindowsMediaPlayerInstalled() {
    return !GetWindowsMediaPlayerPath().isEmpty();
}

// For "clip.avi" the setting is read from the media associations section followed by "\.avi". An
// empty result means that no player is set.
QString GetAssociatedPlayerForFile(const QString& fileName) {
    const QString extension = ExtensionWithDot(fileName);
    if (extension.isEmpty())
        return {};
    const QString player =
        AppSettings().ReadString(MediaAssociationsSection + u'\\' + extension, QString(), QString());
    return player == InternalPlayerValue ? GetPlayerInternalPath() : player;
}

QString ExpandPlayerPath(const QString& player) {
    // The settings write variables as %NAME%; the shared expander reads ${NAME}.
    static const QRegularExpression percentName(QStringLiteral("%([A-Za-z_][A-Za-z0-9_]*)%"));
    // "%HOME%/bin/player" becomes "${HOME}/bin/player". A lone percent sign, or a name that starts
    // with a digit, does not match and stays.
    QString text = player;
    text.replace(percentName, QStringLiteral("${\\1}"));
    return ExpandEnvironmentPath(text);
}

namespace VideoPlayers {

bool PlayMediaFile(const QString& fileName) {
    return PlayMediaFile(fileName, FormInterfaces());
}

bool PlayMediaFile(const QString& fileName, TFormInterfaces& registry) {
    if (IsEncryptedFileEx(fileName)) {
        // A password already known in this session spares the user the question.
        QString password = SessionPasswords().FindForFile(fileName);
        if (password.isEmpty()) {
            if (const auto form = RequestPasswordForm(registry))
                password = form->ForImage(fileName);
        }
        // Also reached when no password form could be had. True keeps the caller from opening a
        // file that nobody unlocked.
        if (password.isEmpty())
            return true;
        // No player here decrypts while it plays.
        if (!IsGraphicFile(fileName))
            MessageBoxDB(nullptr, TranslateText(NoTransparentEncryptionText, QStringLiteral("System")),
                         TranslateText(QStringLiteral("Information"), QString()), TD_ICON_WARNING,
                         TD_BUTTON_OK);
        return false;
    }
    // A portable copy leaves every file to the desktop.
    if (FolderView())
        return false;
    const QString player = GetAssociatedPlayerForFile(fileName);
    if (player.isEmpty()) {
        const std::optional<TDesktopEntry> entry = DefaultEntryForFile(fileName);
        return entry && LaunchDesktopEntry(*entry, {fileName});
    }
    // A player that is set but can't be found gives false; the default application is not tried
    // here.
    const QString program = FindProgram(ExpandPlayerPath(player));
    if (program.isEmpty())
        return false;
    // The file name is one element of the argument list, so spaces in it need no quoting. The
    // result tells whether the program started, not whether it could play the file.
    return QProcess::startDetached(program, {fileName});
}

} // namespace VideoPlayers
