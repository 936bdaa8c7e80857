#pragma once
// What the options window reads and writes, without widgets: the table of its settings on the
// Explorer, Viewer, Security and Global pages (key, default, range), the value a control shows for a
// stored value and the value stored for what a control shows; the style list; the players of video
// extensions. Each call blocks on the settings file; GUI thread (the window's).

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

// Pages of the window, by index.
enum TOptionsPage {
    OpStyle = 0,
    OpAssociations,
    OpExplorer,
    OpView,
    OpSecurity,
    OpGlobal,
    OpPrograms,
    OpCount
};

enum class TOptionControl {
    Check,         // a check box over a boolean
    InvertedCheck, // a check box showing and storing the inverse of a boolean
    Slider,        // a track bar over an integer read within 1..100
    Spin,          // a spin box over an integer
    FaceSize,      // the detection size list: item numbers 1..5
    Stereo,        // a check box over "RedCyan" or ""
    IccProfile,    // the colour profile list: "-" for none
    Edit,          // a line edit over a string
    Password,      // a line edit over a protected string
    ExifRead,      // the EXIF settings' three flags
    ExifSave,
    ExifBackground
};

struct TOptionSetting {
    TOptionsPage Page;
    QString Control; // object name of the control
    QString Text;    // its caption ("" where a label or group carries it)
    QString Section;
    QString Key;
    TOptionControl Kind;
    QVariant Default;
    int Minimum = 0; // the control's range (sliders, spins)
    int Maximum = 0;
};

const std::vector<TOptionSetting>& OptionSettings();
const TOptionSetting& OptionSetting(const QString& control);

// The value the control shows for what is stored: a bool, an int (slider position, spin value, face
// size item number) or a string (edits, the stored ICC profile name).
QVariant ReadOptionValue(const TOptionSetting& setting);
// Stores what the control shows. For IccProfile the value is the chosen item's index (0: none) and
// text as a QStringList {index, text}.
void WriteOptionValue(const TOptionSetting& setting, const QVariant& shown);

// The detection size list: "0.3Mpx (Best perfomance)", "0.6Mpx", "0.9Mpx", "1.3Mpx", "2Mpx".
QStringList FaceDetectionSizeItems(const std::function<QString(const QString&)>& translate);
// The list index of the ICC profile: 0 (none) for "-" or a profile not in the list.
int IccProfileIndex(const QStringList& profiles, const QString& stored);

// Styles: entry 0 the system look (path " "), then the style sheets of the program's folders in turn,
// then those of the user's folder. A program style is listed once, from the first program folder that
// has its name, as a stored name is found at start-up.
struct TStyleEntry {
    QString Name;
    QString Path;
};
inline const QString StandardStylePath = QStringLiteral(" ");
std::vector<TStyleEntry> ListStyles(const QString& standardName, const QStringList& programFolders,
                                    const QString& userFolder);
// The first entry whose file name or path equals the stored value ignoring case, else 0.
int SelectedStyleIndex(const std::vector<TStyleEntry>& styles, const QString& stored);

// Players of video extensions ("MediaAssociations"): upper-case extension with its dot and the path.
struct TMediaAssociation {
    QString Extension;
    QString Player;
};
// ":internal" names the player shipped with the program: `internalPlayer` ("" when missing).
std::vector<TMediaAssociation> LoadMediaAssociations(const QString& internalPlayer);
void SaveMediaAssociations(const std::vector<TMediaAssociation>& associations);
// A typed extension as stored: a "." in front when it has none, upper case; nothing when it is empty
// or holds "\", "/" or a control character (it becomes a settings key).
std::optional<QString> NormalizeMediaExtension(const QString& typed);
