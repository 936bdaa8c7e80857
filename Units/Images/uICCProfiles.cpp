/*
 * Builds two lists of installed RGB profiles once, then uses them to turn a description into a
 * file and to recolour BGR pixels in place. The public routines, except the reset, first go
 * through InitIccProfiles, which fills the shared state under a lock and publishes it with an
 * atomic flag; later reads take no lock. A conversion finds its profiles in the lists, opens both
 * sides, creates a transform and runs it over one row at a time. Library handles sit in unique_ptr
 * wrappers, so an early return closes them.
 */
#include "uICCProfiles.h"

#include "uPixelFormat.h"
#include "uSpecialFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <lcms2.h>

#include <atomic>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Device classes as filter bits.
constexpr unsigned ClassInput = 1, ClassDisplay = 2, ClassColorSpace = 4, ClassOutput = 8, ClassAbstract = 16;
// A named source is looked up among these classes only. Output and abstract profiles can still be
// listed, and chosen for the display side.
constexpr unsigned SourceClasses = ClassInput | ClassDisplay | ClassColorSpace;
constexpr unsigned AllClasses = SourceClasses | ClassOutput | ClassAbstract;

// Counted in characters without the terminator; the buffer in ProfileDescription has one more.
constexpr int MaxDescriptionLength = 256;
constexpr cmsUInt32Number MaxIntents = 20;
const QStringList ProfileFilePatterns = {QStringLiteral("*.ic?")};

// unique_ptr calls this for a non-null handle only, so a failed open needs no special case.
struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using TProfileHandle = std::unique_ptr<void, TProfileCloser>;

struct TTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using TTransformHandle = std::unique_ptr<void, TTransformDeleter>;

// Written only under Lock before Built is set, read without it afterwards.
struct TIccState {
    std::mutex Lock;
    // The release store in InitIccProfiles pairs with the acquire load there: a thread that sees
    // true also sees the filled lists and Intent.
    std::atomic<bool> Built{false};
    std::vector<TICCProfileInfo> SourceList;
    std::vector<TICCProfileInfo> AllList;
    cmsUInt32Number Intent = INTENT_PERCEPTUAL;
};

// A function-local static is created on the first call, and the language guards that first call
// against concurrent threads.
TIccState& State() {
    static TIccState state;
    return state;
}

// A class not named here, such as a device link, gives 0. That matches no mask, so FillLists puts
// the profile in neither list.
unsigned ClassBit(cmsProfileClassSignature deviceClass) {
    switch (deviceClass) {
    case cmsSigInputClass:
        return ClassInput;
    case cmsSigDisplayClass:
        return ClassDisplay;
    case cmsSigColorSpaceClass:
        return ClassColorSpace;
    case cmsSigOutputClass:
        return ClassOutput;
    case cmsSigAbstractClass:
        return ClassAbstract;
    default:
        return 0;
    }
}

QString ProfileDescription(cmsHPROFILE profile) {
    wchar_t buffer[MaxDescriptionLength + 1] = {};
    // The size is in bytes, not characters: with a four-byte wchar_t it is 257 * 4 = 1028. A
    // result of 0 means there is no description to read.
    if (cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", buffer, sizeof buffer) == 0)
        return QString();
    return QString::fromWCharArray(buffer);
}

// The freedesktop colour folders, the user's first.
QStringList ProfileFolders() {
    // The order matters: FirstOf takes the earliest match, so a display profile in the user's
    // folders hides one of the same description in the shared ones.
    QStringList folders;
    const QString dataHome = GetSpecialFolderPath(CSIDL_APPDATA);
    if (!dataHome.isEmpty())
        folders << dataHome + QStringLiteral("/icc");
    const QString home = GetSpecialFolderPath(CSIDL_PROFILE);
    if (!home.isEmpty())
        folders << home + QStringLiteral("/.color/icc");
    for (QString dataDir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // "/usr/share/" becomes "/usr/share", so the comparison with dataHome and the joined path
        // come out right. The length check keeps a bare "/" from becoming empty.
        while (dataDir.size() > 1 && dataDir.endsWith(u'/'))
            dataDir.chop(1);
        // The data home is among the standard locations too, but its profiles lie directly in
        // "icc" and were added above.
        if (QDir::isAbsolutePath(dataDir) && dataDir != dataHome)
            folders << dataDir + QStringLiteral("/color/icc");
    }
    return folders;
}

QStringList ProfileFiles(const QString& folder) {
    QStringList files;
    QDirIterator found(folder, ProfileFilePatterns, QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (found.hasNext())
        files << found.next();
    // The iterator promises no order. Sorting makes it repeatable which of two files with the same
    // description is found.
    files.sort();
    return files;
}

// Both lists from one pass over the folders: each RGB profile goes to the lists whose classes hold its.
void FillLists(TIccState& state) {
    for (const QString& folder : ProfileFolders())
        for (const QString& file : ProfileFiles(folder)) {
            // A file that does not open as a profile is skipped, as is one that is not RGB: the
            // transforms here read and write three BGR bytes per pixel.
            TProfileHandle profile(cmsOpenProfileFromFile(QFile::encodeName(file).constData(), "r"));
            if (!profile || cmsGetColorSpace(profile.get()) != cmsSigRgbData)
                continue;
            const unsigned deviceClass = ClassBit(cmsGetDeviceClass(profile.get()));
            const TICCProfileInfo info{file, ProfileDescription(profile.get())};
            // An output profile has bit 8: 8 & 7 is 0, which keeps it out of SourceList, while 8 &
            // 31 is 8, which puts it into AllList.
            if (deviceClass & SourceClasses)
                state.SourceList.push_back(info);
            if (deviceClass & AllClasses)
                state.AllList.push_back(info);
        }
}

bool SameDescription(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The pointer leads into the vector, so it holds only until ResetIccProfiles clears the lists.
const TICCProfileInfo* FirstOf(const std::vector<TICCProfileInfo>& list, const QString& description) {
    for (const TICCProfileInfo& info : list)
        if (SameDescription(info.Description, description))
            return &info;
    return nullptr;
}

const TICCProfileInfo* LastOf(const std::vector<TICCProfileInfo>& list, const QString& description) {
    for (auto info = list.rbegin(); info != list.rend(); ++info)
        if (SameDescription(info->Description, description))
            return &*info;
    return nullptr;
}

TProfileHandle OpenProfile(const TICCProfileInfo& info) {
    // An empty file name marks the built-in entry that InitIccProfiles adds, so no file is opened
    // for it.
    if (info.FileName.isEmpty())
        return TProfileHandle(cmsCreate_sRGBProfile());
    return TProfileHandle(cmsOpenProfileFromFile(QFile::encodeName(info.FileName).constData(), "r"));
}

TProfileHandle OpenProfile(const QByteArray& bytes) {
    // The library takes a 32-bit length. Without this check the cast below would cut a larger size
    // and open only part of the bytes.
    if (bytes.isEmpty() || static_cast<quint64>(bytes.size()) > std::numeric_limits<cmsUInt32Number>::max())
        return TProfileHandle();
    return TProfileHandle(
        cmsOpenProfileFromMem(bytes.constData(), static_cast<cmsUInt32Number>(bytes.size())));
}

// The source is the bytes when given, else the listed profile; null when either side does not open.
TTransformHandle CreateTransform(const QByteArray& sourceBytes, const TICCProfileInfo* sourceInfo,
                                 const TICCProfileInfo& displayInfo) {
    // sourceInfo is dereferenced only when there are no bytes, so a caller may pass null for it as
    // long as sourceBytes is not empty.
    TProfileHandle source = sourceBytes.isEmpty() ? OpenProfile(*sourceInfo) : OpenProfile(sourceBytes);
    TProfileHandle display = OpenProfile(displayInfo);
    if (!source || !display)
        return TTransformHandle();
    // The transform does not need the profiles once it exists, so both may close on return. Equal
    // input and output formats allow a row to be converted onto itself.
    return TTransformHandle(cmsCreateTransform(source.get(), TYPE_BGR_8, display.get(), TYPE_BGR_8,
                                               State().Intent, cmsFLAGS_BLACKPOINTCOMPENSATION));
}

} // namespace

bool InitIccProfiles() {
    TIccState& state = State();
    if (state.Built.load(std::memory_order_acquire))
        return true;
    std::lock_guard lock(state.Lock);
    // Another thread may have built the lists while this one waited. The mutex already orders the
    // memory here, so a relaxed load is enough.
    if (state.Built.load(std::memory_order_relaxed))
        return true;
    cmsSetAdaptationState(0);
    FillLists(state);
    // The built-in entry goes into both lists, so the default display name can be found even with
    // no profile installed.
    if (!FirstOf(state.AllList, DefaultDisplayProfileName)) {
        const TICCProfileInfo builtIn{QString(), DefaultDisplayProfileName};
        state.SourceList.push_back(builtIn);
        state.AllList.push_back(builtIn);
    }
    cmsUInt32Number codes[MaxIntents] = {};
    char* descriptions[MaxIntents] = {};
    // Takes the first intent the library reports; if it reports none, the perceptual default
    // stays.
    if (cmsGetSupportedIntents(MaxIntents, codes, descriptions) > 0)
        state.Intent = codes[0];
    // This must remain the last write to the state, because other threads read the lists without
    // the lock as soon as they see it.
    state.Built.store(true, std::memory_order_release);
    return true;
}

void ResetIccProfiles() {
    TIccState& state = State();
    std::lock_guard lock(state.Lock);
    state.Built.store(false, std::memory_order_release);
    state.SourceList.clear();
    state.AllList.clear();
}

bool FillIccProfilesList(QStringList& strings) {
    if (!InitIccProfiles())
        return false;
    for (const TICCProfileInfo& info : State().AllList)
        strings << info.Description;
    return true;
}

QString GetIccProfileName(const QByteArray& profile) {
    if (!InitIccProfiles())
        return QString();
    // Neither colour space nor device class is checked here, so a profile that the lists would
    // leave out still gives its name.
    const TProfileHandle handle = OpenProfile(profile);
    return handle ? ProfileDescription(handle.get()) : QString();
}

QString GetIccProfilePath(const QString& description) {
    if (!InitIccProfiles())
        return QString();
    const TICCProfileInfo* info = FirstOf(State().AllList, description);
    return info ? info->FileName : QString();
}

bool ConvertBitmapToDisplayProfile(QImage& bitmap, const QByteArray& profile, const QString& sourceName,
                                   const QString& displayName) {
    // The cheap argument checks come first, so a call with nothing to convert does not cause the
    // folder scan.
    if (displayName.isEmpty() || (profile.isEmpty() && sourceName.isEmpty()) || !InitIccProfiles())
        return false;
    if (PixelFormatOf(bitmap) != TPixelFormat::pf24bit)
        return false;
    // May be null when bytes are given, as they take precedence over the name. Among equal
    // descriptions the source is the last one listed, the display profile the first.
    const TICCProfileInfo* sourceInfo = LastOf(State().SourceList, sourceName);
    const TICCProfileInfo* displayInfo = FirstOf(State().AllList, displayName);
    if ((profile.isEmpty() && !sourceInfo) || !displayInfo)
        return false;
    const TTransformHandle transform = CreateTransform(profile, sourceInfo, *displayInfo);
    if (!transform)
        return false;
    // Rows are converted singly because QImage pads them to four bytes: 5 pixels take 15 bytes in
    // a row of 16. scanLine also detaches the image from copies that share its pixels.
    for (int y = 0; y < bitmap.height(); ++y)
        cmsDoTransform(transform.get(), bitmap.scanLine(y), bitmap.scanLine(y),
                       static_cast<cmsUInt32Number>(bitmap.width()));
    return true;
}

bool ConvertPngToDisplayProfile(TPNGImage& png, const QByteArray& profile, const QString& displayName) {
    if (displayName.isEmpty() || profile.isEmpty() || !InitIccProfiles())
        return false;
    // Only these hold their colours as blue, green, red bytes.
    if (png.Empty() || (png.ColorType() != COLOR_RGB && png.ColorType() != COLOR_RGBALPHA))
        return false;
    const TICCProfileInfo* displayInfo = FirstOf(State().AllList, displayName);
    if (!displayInfo)
        return false;
    const TTransformHandle transform = CreateTransform(profile, nullptr, *displayInfo);
    if (!transform)
        return false;
    for (int y = 0; y < png.Height(); ++y)
        cmsDoTransform(transform.get(), png.Scanline(y), png.Scanline(y),
                       static_cast<cmsUInt32Number>(png.Width()));
    return true;
}
