#include "TestSandbox.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Set to the sandbox's folder for every process started inside it.
const char* const SandboxVariable = "LUMORIA_TEST_SANDBOX";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "The tests' own home could not be made: %s\n", what.c_str());
    std::exit(1);
}

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : std::string();
}

// The XDG rules ignore a relative or empty value.
std::string AbsoluteVariable(const char* name, const std::string& fallback) {
    const std::string value = Variable(name);
    return !value.empty() && value.front() == '/' ? value : fallback;
}

void Set(const char* name, const std::string& value) {
    if (::setenv(name, value.c_str(), 1) != 0)
        Fail(name);
}

std::string MakeFolder(const fs::path& path, fs::perms permissions = fs::perms::owner_all) {
    std::error_code error;
    fs::create_directories(path, error);
    if (!error)
        fs::permissions(path, permissions, error);
    if (error)
        Fail(path.string() + ": " + error.message());
    return path.string();
}

std::string RealHome() {
    const std::string home = Variable("HOME");
    if (!home.empty())
        return home;
    const passwd* user = ::getpwuid(::geteuid());
    return user && user->pw_dir ? user->pw_dir : std::string();
}

// Where the program keeps the user's settings in the real home, by the variable and by the default.
std::vector<std::string> RealSettingsFolders(const std::string& home) {
    std::set<std::string> folders;
    if (!home.empty())
        folders.insert(home + "/.config/Lumoria");
    if (const std::string config = AbsoluteVariable("XDG_CONFIG_HOME", std::string()); !config.empty())
        folders.insert(config + "/Lumoria");
    return {folders.begin(), folders.end()};
}

// The machine's MIME database: the first data folder holding the freedesktop one, as Qt looks for it.
std::string MachineMimeFolder() {
    std::string dirs = AbsoluteVariable("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t end = std::min(dirs.find(':', start), dirs.size());
        const fs::path mime = fs::path(dirs.substr(start, end - start)) / "mime";
        std::error_code error;
        if (mime.is_absolute() && fs::exists(mime / "packages/freedesktop.org.xml", error))
            return mime.string();
        start = end + 1;
    }
    return std::string();
}

std::string Describe(const struct stat& info) {
    return std::to_string(info.st_mode) + ' ' + std::to_string(info.st_size) + ' ' +
           std::to_string(info.st_ino) + ' ' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ' ' + std::to_string(info.st_ctim.tv_sec) + '.' +
           std::to_string(info.st_ctim.tv_nsec);
}

} // namespace

TFolderWatch::TFolderWatch(std::vector<std::string> folders) : FFolders(std::move(folders)) {
    FBefore = Snapshot();
}

TFolderWatch::TSnapshot TFolderWatch::Snapshot() const {
    TSnapshot snapshot;
    const auto note = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) == 0)
            snapshot[path.string()] = Describe(info);
    };
    for (const std::string& folder : FFolders) {
        note(folder);
        std::error_code error;
        for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error))
            note(it->path());
    }
    return snapshot;
}

std::vector<std::string> TFolderWatch::Changes() const {
    const TSnapshot now = Snapshot();
    std::set<std::string> changed;
    for (const auto& [path, state] : FBefore)
        if (const auto it = now.find(path); it == now.end() || it->second != state)
            changed.insert(path);
    for (const auto& [path, state] : now)
        if (!FBefore.contains(path))
            changed.insert(path);
    return {changed.begin(), changed.end()};
}

TTestSandbox::TTestSandbox() {
    std::error_code error;
    const std::string parent = Variable(SandboxVariable);
    if (!parent.empty() && fs::is_directory(parent, error))
        return;

    FRealSettings = TFolderWatch(RealSettingsFolders(RealHome()));
    const std::string mime = MachineMimeFolder();

    std::string pattern = AbsoluteVariable("TMPDIR", "/tmp") + "/lumoria-test-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        Fail(pattern);
    FRoot = pattern;
    const fs::path root(FRoot);
    const fs::path home = root / "home";
    Set("HOME", MakeFolder(home));
    Set("XDG_CONFIG_HOME", MakeFolder(home / ".config"));
    Set("XDG_DATA_HOME", MakeFolder(home / ".local/share"));
    Set("XDG_STATE_HOME", MakeFolder(home / ".local/state"));
    Set("XDG_CACHE_HOME", MakeFolder(home / ".cache"));
    MakeFolder(home / "Documents");
    MakeFolder(home / "Pictures");
    // Qt and the program find Documents and Pictures here; without the file they are the same folders.
    std::ofstream(home / ".config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\n";
    Set("XDG_RUNTIME_DIR", MakeFolder(root / "run"));
    // Temporary folders of a test that dies in a death test's child, or of a program a test ends, go
    // with the sandbox.
    Set("TMPDIR", MakeFolder(root / "tmp"));

    // No application, icon theme, colour profile or default of the machine: only its MIME types, which
    // every reader of file types needs. Linked, not copied: nothing here writes to the machine's folders.
    const fs::path share = root / "share";
    MakeFolder(share);
    if (!mime.empty()) {
        fs::create_directory_symlink(mime, share / "mime", error);
        if (error)
            Fail((share / "mime").string() + ": " + error.message());
    }
    Set("XDG_DATA_DIRS", share.string());
    Set("XDG_CONFIG_DIRS", MakeFolder(root / "xdg"));
    ::unsetenv("XDG_CURRENT_DESKTOP");
    // The user's session bus leads to their keyring and desktop; nothing listens at this address.
    Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (root / "run/bus").string());
    Set(SandboxVariable, FRoot);
}

TTestSandbox::~TTestSandbox() {
    if (FRoot.empty())
        return;
    std::error_code error;
    // A test may have left a folder without write permission for the owner.
    for (fs::recursive_directory_iterator it(FRoot, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && !it->is_symlink(error))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(FRoot, error);
}

int TTestSandbox::Finish(int testsResult) const {
    const std::vector<std::string> changes = FRealSettings.Changes();
    if (changes.empty())
        return testsResult;
    std::fprintf(stderr, "The tests changed the real home's settings:\n");
    for (const std::string& path : changes)
        std::fprintf(stderr, "  %s\n", path.c_str());
    return 1;
}
