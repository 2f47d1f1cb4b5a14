#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "capi/capi_operations.h"

namespace vorlund::capi {

// The file name of libcapi20 that the monitor loads.
constexpr std::string_view kCapiLibraryName = "libcapi20.so.3";

// Where to look for the library before loading it: the dynamic linker's
// own directories (the fixed ones and those of its configuration file),
// then the current directory, then each directory of LD_LIBRARY_PATH.
struct LibrarySearch {
    std::vector<std::string> system_dirs;  // /lib, /usr/lib, multiarch dirs
    std::string ld_so_conf;                // the linker's configuration file, "" for none
    std::string current_dir;
    std::string ld_library_path;
    // The search as the running process sees it.
    static LibrarySearch from_process();
};

// Every directory of the search, in search order (duplicates kept).
std::vector<std::string> library_search_dirs(const LibrarySearch& search);

// The path of the first file called `file_name` in the search, if any.
std::optional<std::string> locate_library(std::string_view file_name, const LibrarySearch& search);

enum class LoadStatus : std::uint8_t {
    loaded,
    not_found,            // no libcapi20.so.3 anywhere in the search
    load_failed,          // found, but the dynamic linker would not load it
    entry_point_missing,  // loaded, but one of its functions is not there
};

struct LoadResult {
    LoadStatus status = LoadStatus::not_found;
    // The message for the user on load_failed and entry_point_missing.
    std::string message;
};

// Finds a function of the loaded library by name; nullptr when it has none.
// The default asks the dynamic linker (dlsym); tests hide names with their own.
using SymbolLookup = std::function<void*(void* handle, const char* name)>;

// Resolves the library's functions in their fixed order (the ten CAPI
// functions, then the three message utilities) and gives the message for
// the first one that `lookup` cannot find ("DLL-Funktion CAPI_REGISTER
// konnte nicht geladen werden."), or "" when all of them are there.
std::string first_unresolved_message(void* handle, const SymbolLookup& lookup);

// libcapi20, loaded at run time so that the program starts (and says that
// CAPI is not installed) on a machine without it. Unloads itself when it
// goes. Every operation of an unloaded library answers 0x1009 (or an empty
// text) and touches nothing.
class CapiLibrary final : public CapiOperations {
  public:
    explicit CapiLibrary(SymbolLookup lookup = {});
    ~CapiLibrary() override;
    CapiLibrary(const CapiLibrary&) = delete;
    CapiLibrary& operator=(const CapiLibrary&) = delete;

    // Locates the library, loads it by its plain name and resolves the ten
    // CAPI functions and the three message utilities. A library that was
    // loaded before is unloaded first.
    LoadResult load(const LibrarySearch& search);
    void unload();
    bool loaded() const { return handle_ != nullptr; }

    std::uint32_t CAPI_REGISTER(std::uint32_t message_buffer_size,
                                std::uint32_t max_logical_connections, std::uint32_t max_b3_blocks,
                                std::uint32_t max_b3_length, std::uint32_t& appl_id) override;
    std::uint32_t CAPI_RELEASE(std::uint32_t appl_id) override;
    std::uint32_t CAPI_PUT_MESSAGE(std::uint32_t appl_id, std::uint8_t* message) override;
    std::uint32_t CAPI_GET_MESSAGE(std::uint32_t appl_id,
                                   std::span<const std::uint8_t>& message) override;
    std::uint32_t CAPI_WAIT_FOR_SIGNAL(std::uint32_t appl_id) override;
    std::string CAPI_GET_MANUFACTURER() override;
    std::uint32_t CAPI_GET_VERSION(CapiVersion& version) override;
    std::uint32_t CAPI_GET_PROFILE(CapiProfile& profile, std::uint32_t controller) override;
    std::uint32_t CAPI_INSTALLED() override;
    std::string CAPI_GET_SERIAL_NUMBER() override;

    unsigned capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                              std::uint8_t subcommand, std::uint16_t message_number,
                              std::uint32_t address) override;
    unsigned capi_cmsg2message(_cmsg& record, std::uint8_t* message) override;
    unsigned capi_message2cmsg(_cmsg& record, std::uint8_t* message) override;

    struct EntryPoints;

  private:
    // The application's descriptor, -1 when the library cannot tell (loaded
    // libraries only).
    int application_fd(std::uint32_t appl_id) const;

    SymbolLookup lookup_;
    void* handle_ = nullptr;
    std::unique_ptr<EntryPoints> entry_points_;  // set exactly while loaded
};

}  // namespace vorlund::capi
