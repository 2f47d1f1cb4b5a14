/*
 * Loads libcapi20 at run time and puts its functions behind CapiOperations. A load first walks the
 * directories the dynamic linker uses (fixed system directories, those named in ld.so.conf and its
 * includes, the current directory and LD_LIBRARY_PATH) to check that the file exists. It then
 * opens the library by its plain name and resolves the entry points in the fixed table order.
 * handle_ and entry_points_ are set together only when all of them resolve, so each wrapper tests
 * entry_points_ to tell whether the library is loaded. Fetching and waiting first ask the
 * application's descriptor, or the remote stream's state, whether a frame is ready, so that an
 * empty queue answers at once.
 */
#include "capi/capi_library.h"

#include "capi/remote_stream.h"

#include <capi20.h>
#include <dlfcn.h>
#include <glob.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

namespace vorlund::capi {
namespace {

// The multiarch directory name of the machine this program was built for.
#if defined(__x86_64__) && defined(__ILP32__)
constexpr std::string_view kMultiarch = "x86_64-linux-gnux32";
#elif defined(__x86_64__)
constexpr std::string_view kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr std::string_view kMultiarch = "aarch64-linux-gnu";
#elif defined(__i386__)
constexpr std::string_view kMultiarch = "i386-linux-gnu";
#elif defined(__arm__)
constexpr std::string_view kMultiarch = "arm-linux-gnueabihf";
#else
// An unknown target leaves the name empty, and from_process then adds no multiarch directories.
constexpr std::string_view kMultiarch = "";
#endif

// The linker's configuration may include further files; a loop of includes
// ends here.
constexpr int kMaxIncludeDepth = 8;

// libcapi20 hands out messages from receive buffers of at least this size;
// a length field claiming more is not believed.
constexpr std::size_t kLibraryMessageCapacity = 2048;

// Room for what libcapi20 writes into caller buffers (64-byte strings and
// profiles, 16-byte versions), with slack for drivers that write more.
constexpr std::size_t kCallerBufferSize = 128;
// Texts copied from the caller buffers stop at this length even when no NUL ends them, so strnlen
// stays inside the 128-byte buffer.
constexpr std::size_t kCapiStringLength = 64;

// Pairs the symbol looked up in the library with the operation name that the error message uses
// when that symbol is missing.
struct EntryPointName {
    const char* symbol;
    std::string_view operation;  // the name the user is told about
};

// Resolved in this order; the first that is missing is reported. The
// operation names are those of the CAPI 2.0 interface, spelled as the
// messages have always spelled them (GET_MESSSAGE included).
constexpr std::array kEntryPointNames = std::to_array<EntryPointName>({
    {"capi20_register", "CAPI_REGISTER"},
    {"capi20_release", "CAPI_RELEASE"},
    {"capi20_put_message", "CAPI_PUT_MESSAGE"},
    {"capi20_get_message", "CAPI_GET_MESSSAGE"},
    {"capi20_waitformessage", "CAPI_WAIT_FOR_SIGNAL"},
    {"capi20_get_manufacturer", "CAPI_GET_MANUFACTURER"},
    {"capi20_get_version", "CAPI_GET_VERSION"},
    {"capi20_get_profile", "CAPI_GET_PROFILE"},
    {"capi20_isinstalled", "CAPI_INSTALLED"},
    {"capi20_get_serial_number", "CAPI_GET_SERIAL_NUMBER"},
    {"capi_cmsg_header", "capi_cmsg_header"},
    {"capi_cmsg2message", "capi_cmsg2message"},
    {"capi_message2cmsg", "capi_message2cmsg"},
});

// Optional: the application's descriptor, to learn without blocking
// whether a message is waiting.
constexpr const char* kFilenoSymbol = "capi20_fileno";

using Addresses = std::array<void*, kEntryPointNames.size()>;

// Fills `addresses` in table order and stops at the first symbol the lookup cannot find, returning
// its message. Entries after that one are not written, so callers may use `addresses` only when
// the result is empty.
std::string resolve(void* handle, const SymbolLookup& lookup, Addresses& addresses) {
    for (std::size_t i = 0; i < kEntryPointNames.size(); ++i) {
        addresses[i] = lookup(handle, kEntryPointNames[i].symbol);
        if (addresses[i] == nullptr) {
            return "DLL-Funktion " + std::string(kEntryPointNames[i].operation) +
                   " konnte nicht geladen werden.";
        }
    }
    return {};
}

// What the state of a remote connection's stream means to a caller of
// CAPI: a whole frame to fetch, nothing yet, or a connection that is gone.
std::uint32_t info_of(RemoteStream stream) {
    // A partial frame is reported like an empty queue, so the caller waits for the rest instead of
    // fetching. A broken stream becomes kCapiOsResourceError.
    switch (stream) {
        case RemoteStream::whole:
            return kCapiOk;
        case RemoteStream::broken:
            return kCapiOsResourceError;
        case RemoteStream::empty:
        case RemoteStream::partial:
            break;
    }
    return kCapiQueueEmpty;
}

// The default SymbolLookup, used when the constructor is given an empty one.
void* dynamic_linker_lookup(void* handle, const char* name) {
    return ::dlsym(handle, name);
}

// Turns a looked-up address into the typed pointer of an EntryPoints field, whose type is taken by
// decltype from the capi20.h declaration.
template <typename Function>
Function as_function(void* address) {
    return reinterpret_cast<Function>(address);
}

// Only a regular file counts (stat follows symlinks), so a directory with the library's name is
// passed over.
bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/etc/ld.so.conf" gives "/etc", "/x" gives "/", and a name without a slash gives "."; relative
// include patterns are resolved against this.
std::string directory_of(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Declared ahead because it and read_linker_includes call each other.
void read_linker_config(const std::string& path, int depth, std::vector<std::string>& dirs);

void read_linker_includes(const std::string& pattern, const std::string& base, int depth,
                          std::vector<std::string>& dirs) {
    const std::string full = pattern.starts_with('/') ? pattern : base + "/" + pattern;
    glob_t matches{};
    // A pattern without matches, or a glob error, adds nothing. globfree runs in every case, since
    // matches is zero-initialized and may be partly filled.
    if (::glob(full.c_str(), 0, nullptr, &matches) == 0) {
        for (std::size_t i = 0; i < matches.gl_pathc; ++i) {
            // Each match is read one level deeper, so files that include each other stop after
            // kMaxIncludeDepth levels.
            read_linker_config(matches.gl_pathv[i], depth + 1, dirs);
        }
    }
    ::globfree(&matches);
}

// The directories of ld.so.conf: one or more per line, "include" lines
// naming further files (patterns allowed), '#' starting a comment.
void read_linker_config(const std::string& path, int depth, std::vector<std::string>& dirs) {
    // The top file is depth 0, so depths 0 to 8 are read and a file reached at depth 9 is skipped.
    if (depth > kMaxIncludeDepth) {
        return;
    }
    // A file that cannot be opened yields no lines and adds nothing.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // With no '#' on the line, find returns npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words;
        std::size_t pos = 0;
        // Colons, commas and '=' separate words just as whitespace does, so "/opt/a:/opt/b" gives
        // two directories.
        constexpr std::string_view kSeparators = " \t\r:,=";
        while ((pos = line.find_first_not_of(kSeparators, pos)) != std::string::npos) {
            // For the last word end is npos, so end - pos takes the rest of the line, and pos =
            // npos ends the loop.
            const auto end = line.find_first_of(kSeparators, pos);
            words.push_back(line.substr(pos, end - pos));
            pos = end;
        }
        if (words.empty()) {
            continue;
        }
        // Every word after "include" is a pattern, resolved against the directory of the file
        // being read.
        if (words[0] == "include") {
            for (std::size_t i = 1; i < words.size(); ++i) {
                read_linker_includes(words[i], directory_of(path), depth, dirs);
            }
            continue;
        }
        // hwcap lines name no directory of their own and are skipped.
        if (words[0] == "hwcap") {
            continue;
        }
        for (const auto& word : words) {
            // Only absolute paths are kept; any other word on a directory line is dropped.
            if (word.starts_with('/')) {
                dirs.push_back(word);
            }
        }
    }
}

}  // namespace

// Typed pointers declared in the same order as kEntryPointNames. load depends on this order when
// it walks the addresses with a single index.
struct CapiLibrary::EntryPoints {
    decltype(&::capi20_register) register_application;
    decltype(&::capi20_release) release;
    decltype(&::capi20_put_message) put_message;
    decltype(&::capi20_get_message) get_message;
    decltype(&::capi20_waitformessage) wait_for_message;
    decltype(&::capi20_get_manufacturer) get_manufacturer;
    decltype(&::capi20_get_version) get_version;
    decltype(&::capi20_get_profile) get_profile;
    decltype(&::capi20_isinstalled) is_installed;
    decltype(&::capi20_get_serial_number) get_serial_number;
    decltype(&::capi_cmsg_header) cmsg_header;
    decltype(&::capi_cmsg2message) cmsg2message;
    decltype(&::capi_message2cmsg) message2cmsg;
    decltype(&::capi20_fileno) fileno;  // may be missing
};

// The system directories come first: /lib and /usr/lib, then their multiarch subdirectories when
// the target has one, then /lib64 and /usr/lib64.
LibrarySearch LibrarySearch::from_process() {
    LibrarySearch search;
    search.system_dirs = {"/lib", "/usr/lib"};
    if (!kMultiarch.empty()) {
        search.system_dirs.push_back("/lib/" + std::string(kMultiarch));
        search.system_dirs.push_back("/usr/lib/" + std::string(kMultiarch));
    }
    search.system_dirs.push_back("/lib64");
    search.system_dirs.push_back("/usr/lib64");
    search.ld_so_conf = "/etc/ld.so.conf";
    std::array<char, 4096> cwd{};
    // A working directory longer than the 4096-byte buffer makes getcwd fail and leaves
    // current_dir empty.
    if (::getcwd(cwd.data(), cwd.size()) != nullptr) {
        search.current_dir = cwd.data();
    }
    // An unset LD_LIBRARY_PATH leaves the field empty, and library_search_dirs then adds nothing
    // for it.
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
        search.ld_library_path = path;
    }
    return search;
}

std::vector<std::string> library_search_dirs(const LibrarySearch& search) {
    std::vector<std::string> dirs = search.system_dirs;
    if (!search.ld_so_conf.empty()) {
        read_linker_config(search.ld_so_conf, 0, dirs);
    }
    if (!search.current_dir.empty()) {
        dirs.push_back(search.current_dir);
    }
    // An empty element of LD_LIBRARY_PATH means the current directory.
    std::size_t pos = 0;
    const std::string& path = search.ld_library_path;
    // ':' and ';' both separate elements. Because the loop also runs at pos == size, a trailing
    // separator yields one empty element. Example: "/a::/b:" with current_dir "/w" gives /a, /w,
    // /b, /w.
    while (!path.empty() && pos <= path.size()) {
        const auto end = std::min(path.find_first_of(":;", pos), path.size());
        const std::string dir = path.substr(pos, end - pos);
        // When no current directory is known, an empty element stands for ".".
        dirs.push_back(dir.empty() ? (search.current_dir.empty() ? "." : search.current_dir) : dir);
        pos = end + 1;
    }
    return dirs;
}

// Joins each directory and the file name with exactly one slash and returns the first regular
// file. A directory listed twice is checked twice.
std::optional<std::string> locate_library(std::string_view file_name, const LibrarySearch& search) {
    for (const auto& dir : library_search_dirs(search)) {
        std::string candidate = dir;
        if (!candidate.ends_with('/')) {
            candidate += '/';
        }
        candidate += file_name;
        if (is_regular_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Resolves into a scratch array that is discarded; only the message is wanted.
std::string first_unresolved_message(void* handle, const SymbolLookup& lookup) {
    Addresses addresses{};
    return resolve(handle, lookup, addresses);
}

// An empty lookup falls back to dlsym.
CapiLibrary::CapiLibrary(SymbolLookup lookup)
    : lookup_(lookup ? std::move(lookup) : SymbolLookup(dynamic_linker_lookup)) {}

CapiLibrary::~CapiLibrary() {
    unload();
}

LoadResult CapiLibrary::load(const LibrarySearch& search) {
    // Unloads first, so a failed load leaves no library loaded rather than keeping the previous
    // one.
    unload();
    // This only checks that the file exists somewhere in the search; dlopen below still chooses
    // the file by itself.
    if (!locate_library(kCapiLibraryName, search)) {
        return {LoadStatus::not_found, {}};
    }
    // By its plain name, so the dynamic linker picks the library it would
    // pick for any other program.
    void* handle = ::dlopen(std::string(kCapiLibraryName).c_str(), RTLD_NOW | RTLD_LOCAL);
    // With RTLD_NOW, unresolved symbols among the library's own dependencies fail here rather than
    // on a later call.
    if (handle == nullptr) {
        return {LoadStatus::load_failed, "CAPI kann nicht geladen werden (LoadLibrary())"};
    }
    Addresses addresses{};
    // On a missing entry point the handle is closed again, so nothing stays loaded.
    if (std::string missing = resolve(handle, lookup_, addresses); !missing.empty()) {
        ::dlclose(handle);
        return {LoadStatus::entry_point_missing, std::move(missing)};
    }
    auto entry_points = std::make_unique<EntryPoints>();
    // The index walks the addresses in kEntryPointNames order, which must match the order of the
    // assignments below.
    std::size_t i = 0;
    entry_points->register_application =
        as_function<decltype(EntryPoints::register_application)>(addresses[i++]);
    entry_points->release = as_function<decltype(EntryPoints::release)>(addresses[i++]);
    entry_points->put_message = as_function<decltype(EntryPoints::put_message)>(addresses[i++]);
    entry_points->get_message = as_function<decltype(EntryPoints::get_message)>(addresses[i++]);
    entry_points->wait_for_message =
        as_function<decltype(EntryPoints::wait_for_message)>(addresses[i++]);
    entry_points->get_manufacturer =
        as_function<decltype(EntryPoints::get_manufacturer)>(addresses[i++]);
    entry_points->get_version = as_function<decltype(EntryPoints::get_version)>(addresses[i++]);
    entry_points->get_profile = as_function<decltype(EntryPoints::get_profile)>(addresses[i++]);
    entry_points->is_installed = as_function<decltype(EntryPoints::is_installed)>(addresses[i++]);
    entry_points->get_serial_number =
        as_function<decltype(EntryPoints::get_serial_number)>(addresses[i++]);
    entry_points->cmsg_header = as_function<decltype(EntryPoints::cmsg_header)>(addresses[i++]);
    entry_points->cmsg2message = as_function<decltype(EntryPoints::cmsg2message)>(addresses[i++]);
    entry_points->message2cmsg = as_function<decltype(EntryPoints::message2cmsg)>(addresses[i++]);
    // Looked up apart from the table, so a library without capi20_fileno still loads, and fileno
    // then stays nullptr.
    entry_points->fileno =
        as_function<decltype(EntryPoints::fileno)>(lookup_(handle, kFilenoSymbol));
    // Assigned only after every required symbol has resolved, which keeps handle_ and
    // entry_points_ set together.
    handle_ = handle;
    entry_points_ = std::move(entry_points);
    return {LoadStatus::loaded, {}};
}

void CapiLibrary::unload() {
    // The entry points are dropped before the handle closes, so no wrapper can call into a closed
    // library.
    entry_points_.reset();
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

int CapiLibrary::application_fd(std::uint32_t appl_id) const {
    // Answers -1 when the loaded library has no capi20_fileno.
    return entry_points_->fileno != nullptr ? entry_points_->fileno(appl_id) : -1;
}

// Passes the three connection limits to libcapi20's register. appl_id receives whatever id holds
// after the call, which is 0 if the library left it untouched.
std::uint32_t CapiLibrary::CAPI_REGISTER(std::uint32_t /*message_buffer_size*/,
                                         std::uint32_t max_logical_connections,
                                         std::uint32_t max_b3_blocks, std::uint32_t max_b3_length,
                                         std::uint32_t& appl_id) {
    // An unloaded library answers kCapiNotInstalled and leaves appl_id as it was.
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    unsigned id = 0;
    const unsigned info = entry_points_->register_application(max_logical_connections,
                                                              max_b3_blocks, max_b3_length, &id);
    appl_id = id;
    return info;
}

std::uint32_t CapiLibrary::CAPI_RELEASE(std::uint32_t appl_id) {
    return entry_points_ ? entry_points_->release(appl_id) : kCapiNotInstalled;
}

std::uint32_t CapiLibrary::CAPI_PUT_MESSAGE(std::uint32_t appl_id, std::uint8_t* message) {
    return entry_points_ ? entry_points_->put_message(appl_id, message) : kCapiNotInstalled;
}

std::uint32_t CapiLibrary::CAPI_GET_MESSAGE(std::uint32_t appl_id,
                                            std::span<const std::uint8_t>& message) {
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    // Over a remote CAPI libcapi20 blocks in get_message until a whole
    // frame has arrived, and a broken frame header can make it overrun its
    // own buffer; so it is asked only for a frame that is whole already.
    // A local controller's descriptor is asked whether anything waits, so
    // that an empty queue answers at once.
    const int fd = application_fd(appl_id);
    if (is_remote_connection(fd)) {
        // A broken stream or an incomplete frame returns here, before get_message is called.
        if (const std::uint32_t info = info_of(peek_remote_stream(fd)); info != kCapiOk) {
            return info;
        }
    } else if (fd >= 0) {
        // A zero timeout makes poll only test readiness. EINTR is retried, and a poll error or
        // nothing readable is reported as an empty queue.
        pollfd ready{fd, POLLIN, 0};
        int count = 0;
        do {
            count = ::poll(&ready, 1, 0);
        } while (count < 0 && errno == EINTR);
        if (count <= 0) {
            return kCapiQueueEmpty;
        }
    }
    unsigned char* raw = nullptr;
    const unsigned info = entry_points_->get_message(appl_id, &raw);
    if (info != kCapiOk) {
        return info;
    }
    // A success without a buffer is reported as an illegal message rather than read.
    if (raw == nullptr) {
        return kCapiIllegalMessage;
    }
    // The first two bytes hold the total length, low byte first: 0x40 0x01 gives 320. A claim
    // above 2048 is cut to 2048.
    const std::size_t claimed = static_cast<std::size_t>(raw[0]) | (std::size_t{raw[1]} << 8);
    message = {raw, std::min(claimed, kLibraryMessageCapacity)};
    return kCapiOk;
}

std::uint32_t CapiLibrary::CAPI_WAIT_FOR_SIGNAL(std::uint32_t appl_id) {
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    const int fd = application_fd(appl_id);
    // Over a remote connection this waits at most one slice on the stream itself and maps the
    // stream's state as a fetch does.
    if (is_remote_connection(fd)) {
        return info_of(wait_for_remote_frame(fd, kWaitForSignalSlice));
    }
    // tv_sec stays 0, so the whole slice, in microseconds, goes into tv_usec.
    timeval slice{};
    slice.tv_usec = static_cast<suseconds_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(kWaitForSignalSlice).count());
    return entry_points_->wait_for_message(appl_id, &slice);
}

// The manufacturer is asked for controller 0. A null return or an unloaded library gives an empty
// text.
std::string CapiLibrary::CAPI_GET_MANUFACTURER() {
    if (!entry_points_) {
        return {};
    }
    std::array<unsigned char, kCallerBufferSize> buffer{};
    if (entry_points_->get_manufacturer(0, buffer.data()) == nullptr) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, ::strnlen(text, kCapiStringLength));
}

std::uint32_t CapiLibrary::CAPI_GET_VERSION(CapiVersion& version) {
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    // libcapi20 fills four 32-bit numbers: CAPI major, CAPI minor,
    // manufacturer major, manufacturer minor.
    std::array<unsigned char, kCallerBufferSize> buffer{};
    if (entry_points_->get_version(0, buffer.data()) == nullptr) {
        return kCapiNotInstalled;
    }
    // memcpy reads the four numbers in host byte order, with no cast of the byte buffer to a wider
    // type.
    std::array<std::uint32_t, 4> numbers{};
    std::memcpy(numbers.data(), buffer.data(), sizeof(numbers));
    version = {numbers[0], numbers[1], numbers[2], numbers[3]};
    return kCapiOk;
}

std::uint32_t CapiLibrary::CAPI_GET_PROFILE(CapiProfile& profile, std::uint32_t controller) {
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    std::array<unsigned char, kCallerBufferSize> buffer{};
    const unsigned info = entry_points_->get_profile(controller, buffer.data());
    // The profile is copied whatever info says, so on failure it gets the buffer's zeros or
    // whatever the library wrote. It must be no larger than kCallerBufferSize.
    std::copy_n(buffer.begin(), profile.size(), profile.begin());
    return info;
}

std::uint32_t CapiLibrary::CAPI_INSTALLED() {
    return entry_points_ ? entry_points_->is_installed() : kCapiNotInstalled;
}

// Works like CAPI_GET_MANUFACTURER: controller 0, and an empty text on a null return or an
// unloaded library.
std::string CapiLibrary::CAPI_GET_SERIAL_NUMBER() {
    if (!entry_points_) {
        return {};
    }
    std::array<unsigned char, kCallerBufferSize> buffer{};
    if (entry_points_->get_serial_number(0, buffer.data()) == nullptr) {
        return {};
    }
    const char* text = reinterpret_cast<const char*>(buffer.data());
    return std::string(text, ::strnlen(text, kCapiStringLength));
}

// The message utilities pass the record by address. On an unloaded library they answer
// kCapiNotInstalled and leave the record and the buffer untouched.
unsigned CapiLibrary::capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                                       std::uint8_t subcommand, std::uint16_t message_number,
                                       std::uint32_t address) {
    if (!entry_points_) {
        return kCapiNotInstalled;
    }
    return entry_points_->cmsg_header(&record, appl_id, command, subcommand, message_number,
                                      address);
}

unsigned CapiLibrary::capi_cmsg2message(_cmsg& record, std::uint8_t* message) {
    return entry_points_ ? entry_points_->cmsg2message(&record, message) : kCapiNotInstalled;
}

unsigned CapiLibrary::capi_message2cmsg(_cmsg& record, std::uint8_t* message) {
    return entry_points_ ? entry_points_->message2cmsg(&record, message) : kCapiNotInstalled;
}

}  // namespace vorlund::capi
