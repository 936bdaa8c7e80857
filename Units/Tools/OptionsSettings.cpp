/*
 * Ties the options window's controls to stored settings through one table, and converts values
 * between what is stored and what a control shows. A caller takes a row from the table and hands
 * it to the read or the write function, which both choose the conversion by the row's kind. Styles
 * and video player associations are lists rather than single values, so they have their own
 * functions beside the table. Apart from that constant table nothing is cached here: each read or
 * write goes straight to the application settings or the user secrets.
 */
#include "OptionsSettings.h"

#include "uMediaAssociations.h"
#include "uSettings.h"
#include "uUserSecrets.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

const QString Options = QStringLiteral("Options");
const QString Editor = QStringLiteral("Editor");
const QString Updater = QStringLiteral("Updater");
// The text written for "on". Reading accepts whatever text is not empty as on, so this exact word
// matters only to other readers of the key.
const QString StereoOn = QStringLiteral("RedCyan");
// Stored when no profile is chosen. It keeps that choice apart from a key that was never written,
// which reads as the row's default profile.
const QString NoIccProfile = QStringLiteral("-");
// A stored player equal to this mark stands for the program's own player; loading replaces it with
// the player the caller passes in.
const QString InternalPlayer = QStringLiteral(":internal");
// Joins a section and an extension into the path of a child key, which is why an extension may not
// contain this character itself.
const QString KeySeparator = QStringLiteral("\\");
// Values read for the track bars are held to this before the bar's own range applies.
constexpr int SliderReadMinimum = 1;
constexpr int SliderReadMaximum = 100;
constexpr int FaceSizeCount = 5;
// Sizes in tenths, so 13 is shown as 1.3. The setting stores a number from 1 to 5, not the size,
// so reordering or inserting entries would change the meaning of values already saved.
constexpr int FaceSizeTenths[FaceSizeCount] = {3, 6, 9, 13, 20};

// The initialiser below is positional and must follow the field order of TOptionSetting. A Slider
// or Spin row has to pass its range: with the 0 and 0 defaults the clamps would turn whatever is
// stored into 0. The other kinds ignore the range.
TOptionSetting Row(TOptionsPage page, const char* control, const char* text, const QString& section,
                   const char* key, TOptionControl kind, QVariant value, int minimum = 0, int maximum = 0) {
    return {page,
            QString::fromLatin1(control),
            QString::fromUtf8(text),
            section,
            QString::fromLatin1(key),
            kind,
            std::move(value),
            minimum,
            maximum};
}

// Control names are the lookup key and must stay unique, since the search stops at the first
// match. The value in a row is the default of what is stored, not of what is shown: "AddRawFiles"
// defaults to false, so its inverted box starts checked. The three EXIF rows have no section
// because their kinds go through Exif(), which makes their key and default unused as well.
std::vector<TOptionSetting> MakeTable() {
    using K = TOptionControl;
    return {
        Row(OpExplorer, "CbExplorerShowFolders", "Folders", Options, "Explorer_ShowFolders", K::Check, true),
        Row(OpExplorer, "CbExplorerShowSimpleFiles", "Simple files", Options, "Explorer_ShowSimpleFiles",
            K::Check, true),
        Row(OpExplorer, "CbExplorerShowImages", "Images", Options, "Explorer_ShowImageFiles", K::Check, true),
        Row(OpExplorer, "CbExplorerShowHidden", "Hidden files", Options, "Explorer_ShowHiddenFiles", K::Check,
            false),
        Row(OpExplorer, "CbExplorerShowAttributes", "Display attributes", Options, "Explorer_ShowAttributes",
            K::Check, true),
        Row(OpExplorer, "CbExplorerShowThumbsForFolders", "Display previews for folders", Options,
            "Explorer_ShowThumbnailsForFolders", K::Check, true),
        Row(OpExplorer, "CbExplorerSaveThumbs", "Save preview for folders", Options,
            "Explorer_SaveThumbnailsForFolders", K::Check, true),
        Row(OpExplorer, "CbExplorerShowThumbsForImages", "Display previews for images", Options,
            "Explorer_ShowThumbnailsForImages", K::Check, true),
        Row(OpExplorer, "CbExplorerShowThumbsForVideo", "Display previews for video", Options,
            "Explorer_ShowThumbnailsForVideo", K::Check, true),
        Row(OpExplorer, "CbShowEXIFMarker", "Show EXIF marker", Options, "ShowEXIFMarker", K::Check, false),
        Row(OpExplorer, "CbSmallToolBars", "Use small icons for toolbars", Options, "UseSmallToolBarButtons",
            K::Check, false),
        Row(OpView, "CbViewerNextOnClick", "\"Next\" by click", Options, "NextOnClick", K::Check, false),
        Row(OpView, "TrackBar1", "", Options, "SlideShow_SlideSteps", K::Slider, 25, 1, 100),
        Row(OpView, "TrackBar2", "", Options, "SlideShow_SlideDelay", K::Slider, 40, 1, 100),
        Row(OpView, "TrackBar4", "", Options, "FullScreen_SlideDelay", K::Slider, 40, 5, 100),
        Row(OpView, "CbViewerFaceDetection", "Enable face detection", Options, "ViewerFaceDetection",
            K::Check, true),
        Row(OpView, "CbDetectionSize", "", Options, "FaceDetectionSize", K::FaceSize, 3),
        Row(OpView, "CbRedCyanStereo", "Red-cyan glasses for stereo images", Options, "StereoMode", K::Stereo,
            QString()),
        Row(OpView, "CbDisplayICCProfile", "", Options, "DisplayICCProfileName", K::IccProfile,
            QStringLiteral("sRGB IEC61966-2.1")),
        Row(OpSecurity, "SedBackupDays", "", Options, "BackUpdays", K::Spin, 7, 0, 100),
        Row(OpSecurity, "CbAutoSavePasswordForSession",
            "Automatically save passwords for the current session", Options, "AutoSaveSessionPasswords",
            K::Check, true),
        Row(OpSecurity, "CbAutoSavePasswordInSettings",
            "Automatically save passwords in the settings (NOT RECOMMENDED)", Options, "AutoSaveINIPasswords",
            K::Check, false),
        Row(OpSecurity, "CbUseProxyServer", "Use proxy server", Options, "UseProxyServer", K::Check, false),
        Row(OpSecurity, "EdProxyHost", "", Options, "ProxyHost", K::Edit, QString()),
        Row(OpSecurity, "SedProxyPort", "", Options, "ProxyPort", K::Spin, 8080, 1, 65535),
        Row(OpSecurity, "EdProxyUserName", "", Options, "ProxyUser", K::Edit, QString()),
        Row(OpSecurity, "EdProxyPassword", "", Options, "ProxyPassword", K::Password, QString()),
        Row(OpGlobal, "CbAllowPreview", "Show previews", Options, "AllowPreview", K::Check, true),
        Row(OpGlobal, "CbUseHotSelect", "Use the selection by hover on the list", Options, "UseHotSelect",
            K::Check, true),
        Row(OpGlobal, "CbVirtualCursor", "Virtual cursor to the Editor", Editor, "VirtualCursor", K::Check,
            false),
        Row(OpGlobal, "CbCheckLinksOnUpdate",
            "Check changes of files and update links (may slow down program)", Options, "CheckUpdateLinks",
            K::Check, false),
        Row(OpGlobal, "CbDontAddSmallFiles", "Do not add files to collection if size less than", Options,
            "DontAddSmallImages", K::Check, true),
        Row(OpGlobal, "SedMinWidth", "", Options, "DontAddSmallImagesWidth", K::Spin, 240, 1, 10000),
        Row(OpGlobal, "SedMinHeight", "", Options, "DontAddSmallImagesHeight", K::Spin, 240, 1, 10000),
        Row(OpGlobal, "CbReadInfoFromExif", "Read image info from EXIF", QString(), "ReadInfoFromExif",
            K::ExifRead, true),
        Row(OpGlobal, "CbSaveInfoToExif", "Save info to EXIF", QString(), "SaveInfoToExif", K::ExifSave,
            true),
        Row(OpGlobal, "CbUpdateExifInfoInBackground", "Update EXIF info in background", QString(),
            "UpdateExifInfoInBackground", K::ExifBackground, true),
        Row(OpGlobal, "CbShowStatusBar", "Show status bar", Options, "ShowStatusBar", K::Check, false),
        Row(OpGlobal, "CbSmoothScrolling", "Smooth scrolling", Options, "SmoothScrolling", K::Check, true),
        Row(OpGlobal, "CbSkipRawFiles", "Skip RAW file types", Updater, "AddRawFiles", K::InvertedCheck,
            false),
        Row(OpGlobal, "WedSkipExtensions", "", Updater, "SkipExtensions", K::Edit, QString()),
    };
}

} // namespace

const std::vector<TOptionSetting>& OptionSettings() {
    // Built on the first call, and references into it stay valid until the program ends. The rows
    // copy the section constants above, so a static initialiser in another source file must not
    // call this: those constants might not exist yet.
    static const std::vector<TOptionSetting> table = MakeTable();
    return table;
}

// Finds the row by exact, case-sensitive name. An unknown name throws instead of returning an
// empty row, so a misspelt control shows up at once.
const TOptionSetting& OptionSetting(const QString& control) {
    for (const TOptionSetting& setting : OptionSettings())
        if (setting.Control == control)
            return setting;
    throw std::out_of_range("no such option control");
}

// Returns what the control should show: a bool for the boxes, an int for sliders, spins and the
// face size, a string for the rest. Out-of-range numbers are corrected only in the result; the
// stored value stays until it is written again.
QVariant ReadOptionValue(const TOptionSetting& setting) {
    TAppSettings& settings = AppSettings();
    switch (setting.Kind) {
    case TOptionControl::Check:
        return settings.ReadBool(setting.Section, setting.Key, setting.Default.toBool());
    case TOptionControl::InvertedCheck:
        return !settings.ReadBool(setting.Section, setting.Key, setting.Default.toBool());
    case TOptionControl::Slider: {
        const int value =
            std::clamp(settings.ReadInteger(setting.Section, setting.Key, setting.Default.toInt()),
                       SliderReadMinimum, SliderReadMaximum);
        // The row's range has the last word: a stored 2 for "FullScreen_SlideDelay" passes the
        // first clamp as 2 and comes out as 5.
        return std::clamp(value, setting.Minimum, setting.Maximum);
    }
    case TOptionControl::Spin:
        return std::clamp(settings.ReadInteger(setting.Section, setting.Key, setting.Default.toInt()),
                          setting.Minimum, setting.Maximum);
    case TOptionControl::FaceSize: {
        const int value = settings.ReadInteger(setting.Section, setting.Key, setting.Default.toInt());
        // An unknown number falls back to the first size instead of the nearest one: a stored 9
        // reads as 1, whereas writing 9 would store 5.
        return value >= 1 && value <= FaceSizeCount ? value : 1;
    }
    case TOptionControl::Stereo:
        return !settings.ReadString(setting.Section, setting.Key).isEmpty();
    case TOptionControl::IccProfile:
    case TOptionControl::Edit:
        return settings.ReadString(setting.Section, setting.Key, setting.Default.toString());
    case TOptionControl::Password:
        return ReadUserSecret(setting.Section, setting.Key);
    case TOptionControl::ExifRead:
        return settings.Exif().ReadInfoFromExif();
    case TOptionControl::ExifSave:
        return settings.Exif().SaveInfoToExif();
    case TOptionControl::ExifBackground:
        return settings.Exif().UpdateExifInfoInBackground();
    }
    // Reached only by a kind that has no case above. A new kind needs a case here and in
    // WriteOptionValue, which would otherwise silently write nothing.
    return QVariant();
}

// The reverse of ReadOptionValue, taking the same type for each kind except IccProfile. Numbers
// are clamped again, so a port of 70000 is stored as 65535 whatever the control let through.
void WriteOptionValue(const TOptionSetting& setting, const QVariant& shown) {
    TAppSettings& settings = AppSettings();
    switch (setting.Kind) {
    case TOptionControl::Check:
        settings.WriteBool(setting.Section, setting.Key, shown.toBool());
        break;
    case TOptionControl::InvertedCheck:
        settings.WriteBool(setting.Section, setting.Key, !shown.toBool());
        break;
    case TOptionControl::Slider:
    case TOptionControl::Spin:
        settings.WriteInteger(setting.Section, setting.Key,
                              std::clamp(shown.toInt(), setting.Minimum, setting.Maximum));
        break;
    case TOptionControl::FaceSize:
        settings.WriteInteger(setting.Section, setting.Key, std::clamp(shown.toInt(), 1, FaceSizeCount));
        break;
    case TOptionControl::Stereo:
        settings.WriteString(setting.Section, setting.Key, shown.toBool() ? StereoOn : QString());
        break;
    case TOptionControl::IccProfile: {
        // Expects two strings, the chosen index and the profile name, although reading returns the
        // name alone. Index 0 is the "none" entry. value() gives an empty string for a missing
        // element, so a short list also ends as "none" instead of failing.
        const QStringList chosen = shown.toStringList();
        const bool none = chosen.value(0).toInt() <= 0 || chosen.value(1).isEmpty();
        settings.WriteString(setting.Section, setting.Key, none ? NoIccProfile : chosen.value(1));
        break;
    }
    case TOptionControl::Edit:
        settings.WriteString(setting.Section, setting.Key, shown.toString());
        break;
    case TOptionControl::Password:
        WriteUserSecret(setting.Section, setting.Key, shown.toString());
        break;
    case TOptionControl::ExifRead:
        settings.Exif().SetReadInfoFromExif(shown.toBool());
        break;
    case TOptionControl::ExifSave:
        settings.Exif().SetSaveInfoToExif(shown.toBool());
        break;
    case TOptionControl::ExifBackground:
        settings.Exif().SetUpdateExifInfoInBackground(shown.toBool());
        break;
    }
}

// The items are in the order of the stored numbers 1 to 5. Two significant digits without trailing
// zeros give 0.3, 0.6, 0.9, 1.3 and 2, each followed by the translated unit; the first item also
// gets the performance remark.
QStringList FaceDetectionSizeItems(const std::function<QString(const QString&)>& translate) {
    QStringList items;
    for (int i = 0; i < FaceSizeCount; ++i) {
        QString item = QString::number(FaceSizeTenths[i] / 10.0, 'g', 2) + translate(QStringLiteral("Mpx"));
        if (i == 0)
            item += QStringLiteral(" (") + translate(QStringLiteral("Best perfomance")) + u')';
        items << item;
    }
    return items;
}

int IccProfileIndex(const QStringList& profiles, const QString& stored) {
    // Not found (-1) and a match at 0 both give 0, the "none" entry. The stored "-" needs no case
    // of its own as long as no profile bears that name.
    const int found = static_cast<int>(profiles.indexOf(stored));
    return found > 0 ? found : 0;
}

// The standard style is always entry 0, and SelectedStyleIndex relies on that. Program folders
// come next in the given order, then the user's folder.
std::vector<TStyleEntry> ListStyles(const QString& standardName, const QStringList& programFolders,
                                    const QString& userFolder) {
    std::vector<TStyleEntry> styles{{standardName, StandardStylePath}};
    const auto add = [&](const QString& folder, bool once) {
        // QDir takes an empty path as the current directory, whose style sheets would otherwise be
        // listed.
        if (folder.isEmpty())
            return;
        const size_t listed = styles.size();
        const QDir dir(folder);
        for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.qss")}, QDir::Files, QDir::Name)) {
            // Compares only with entries from earlier folders and skips the standard style at 0.
            // With `once` the first folder holding a name wins; the user's folder is added without
            // it, so a user style may share its name with a program style and both are listed.
            const bool known = std::any_of(styles.begin() + 1, styles.begin() + long(listed),
                                           [&](const TStyleEntry& s) { return s.Name == file.fileName(); });
            if (!once || !known)
                styles.push_back({file.fileName(), file.filePath()});
        }
    };
    for (const QString& folder : programFolders)
        add(folder, true);
    add(userFolder, false);
    return styles;
}

// Accepts a file name or a full path, ignoring case. For two styles of the same name, the bare
// name picks the one listed first, while the path can still reach the user's. Without a match the
// result is 0, the standard style.
int SelectedStyleIndex(const std::vector<TStyleEntry>& styles, const QString& stored) {
    for (size_t i = 1; i < styles.size(); ++i)
        if (styles[i].Name.compare(stored, Qt::CaseInsensitive) == 0 ||
            styles[i].Path.compare(stored, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return 0;
}

std::vector<TMediaAssociation> LoadMediaAssociations(const QString& internalPlayer) {
    TAppSettings& settings = AppSettings();
    std::vector<TMediaAssociation> associations;
    for (const QString& name : settings.ReadKeys(MediaAssociationsSection)) {
        QString player = settings.ReadString(MediaAssociationsSection + KeySeparator + name, QString());
        if (player == InternalPlayer)
            player = internalPlayer;
        const QString extension = name.toUpper();
        const bool known = std::any_of(associations.begin(), associations.end(),
                                       [&](const TMediaAssociation& a) { return a.Extension == extension; });
        if (!known)
            associations.push_back({extension, player});
    }
    return associations;
}

void SaveMediaAssociations(const std::vector<TMediaAssociation>& associations) {
    TAppSettings& settings = AppSettings();
    // Clearing the section first is what drops extensions that were removed from the list; the
    // loop alone would only add or overwrite. An empty list therefore leaves no associations.
    // Players are written as the list holds them, without turning the internal player back into
    // its mark.
    settings.DeleteKey(MediaAssociationsSection);
    for (const TMediaAssociation& association : associations)
        settings.WriteString(MediaAssociationsSection + KeySeparator + association.Extension, QString(),
                             association.Player);
}

// Gives nothing for empty text, slashes or control characters; a backslash would split the name
// into nested keys when saved. Text without a dot gets one in front, so "mp4" becomes ".MP4". The
// upper case matches what LoadMediaAssociations produces, so entries can be compared exactly.
std::optional<QString> NormalizeMediaExtension(const QString& typed) {
    if (typed.isEmpty())
        return std::nullopt;
    for (const QChar c : typed)
        if (c == u'\\' || c == u'/' || c.category() == QChar::Other_Control)
            return std::nullopt;
    return (typed.contains(u'.') ? typed : u'.' + typed).toUpper();
}
