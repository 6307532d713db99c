/*
 * Loads libcdio and its paranoia reader at run time with dlopen and fills the function-pointer
 * tables Library and Paranoia by symbol name. library() and paranoia() each load on their first
 * call, through a function-local static, and return the same table or null from then on.
 * paranoia() asks for library() first, so digital reading is never offered without the drive
 * library. A missing library or symbol is logged with qWarning and gives null; no handle is closed
 * here, so bound pointers stay usable for the life of the process.
 */
#include "CdioLibrary.h"

#include <QtGlobal>
#include <dlfcn.h>
#include <type_traits>

namespace lyr::cdio {

namespace {

// Binds the named functions of a library opened with dlopen; false when one
// is missing.
class Binder
{
public:
    explicit Binder(void *handle)
        : m_handle(handle)
    {}
    // Looks the name up with dlsym and stores it as the member's pointer type; a missing symbol
    // leaves the member null and clears m_complete for good, so later binds still run and
    // complete() answers for all of them together.
    template <class F> void operator()(F &function, const char *name)
    {
        function = reinterpret_cast<std::remove_reference_t<F>>(dlsym(m_handle, name));
        m_complete = m_complete && function;
    }
    bool complete() const { return m_complete; }

private:
    void *m_handle;
    // Starts true: a binder that has bound nothing counts as complete.
    bool m_complete = true;
};

void *openLibrary(const char *name, const char *purpose)
{
    // RTLD_NOW resolves every symbol at open, so a library with unresolved dependencies fails here
    // instead of at a later call; RTLD_LOCAL keeps its symbols out of global lookup.
    void *handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        qWarning("%s: %s", purpose, dlerror());
    return handle;
}

const Library *loadLibrary()
{
    void *handle = openLibrary(LYR_CDIO_LIBRARY, "No CD drives");
    if (!handle)
        return nullptr;
    // Static, so the pointer handed out stays valid after return; it is filled once because
    // loadLibrary is reached only through library()'s static initialiser.
    static Library lib;
    Binder bind(handle);
    bind(lib.open, "cdio_open");
    bind(lib.destroy, "cdio_destroy");
    bind(lib.firstTrack, "cdio_get_first_track_num");
    bind(lib.trackCount, "cdio_get_num_tracks");
    bind(lib.trackLba, "cdio_get_track_lba");
    bind(lib.trackFormat, "cdio_get_track_format");
    bind(lib.lbaToMsf, "cdio_lba_to_msf");
    bind(lib.msfToLba, "cdio_msf_to_lba");
    bind(lib.play, "cdio_audio_play_msf");
    bind(lib.stop, "cdio_audio_stop");
    bind(lib.readSubchannel, "cdio_audio_read_subchannel");
    // cdio_loglevel_default is a variable, not a function, so it is looked up directly and written
    // to below.
    auto *logLevel = static_cast<cdio_log_level_t *>(dlsym(handle, "cdio_loglevel_default"));
    if (!bind.complete() || !logLevel) {
        qWarning("No CD drives: %s lacks functions this program uses", LYR_CDIO_LIBRARY);
        return nullptr;
    }
    // libcdio talks to stderr about every missing disc; a missing disc is
    // ordinary here and answered by an empty identity.
    *logLevel = CDIO_LOG_ASSERT;
    return &lib;
}

const Paranoia *loadParanoia()
{
    // The drive layer has to be available before the reader is loaded; without it digital reading
    // is refused at once.
    if (!library())
        return nullptr;
    // The reader needs the drive layer; both are loaded globally so that the
    // reader finds the drive layer's symbols.
    void *cdda = dlopen(LYR_CDIO_CDDA_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
    if (!cdda) {
        qWarning("No digital CD reading: %s", dlerror());
        return nullptr;
    }
    void *handle = openLibrary(LYR_CDIO_PARANOIA_LIBRARY, "No digital CD reading");
    if (!handle)
        return nullptr;
    static Paranoia lib;
    Binder bindDrive(cdda);
    bindDrive(lib.identify, "cdio_cddap_identify_cdio");
    bindDrive(lib.openDrive, "cdio_cddap_open");
    bindDrive(lib.closeDrive, "cdio_cddap_close_no_free_cdio");
    Binder bind(handle);
    bind(lib.init, "cdio_paranoia_init");
    bind(lib.free, "cdio_paranoia_free");
    bind(lib.modeset, "cdio_paranoia_modeset");
    bind(lib.seek, "cdio_paranoia_seek");
    bind(lib.read, "cdio_paranoia_read_limited");
    if (!bindDrive.complete() || !bind.complete()) {
        qWarning("No digital CD reading: %s or %s lacks functions this program uses",
                 LYR_CDIO_CDDA_LIBRARY, LYR_CDIO_PARANOIA_LIBRARY);
        return nullptr;
    }
    return &lib;
}

} // namespace

const Library *library()
{
    // Initialised once, under the language's thread-safe static initialisation; a failed load is
    // not retried.
    static const Library *const lib = loadLibrary();
    return lib;
}

const Paranoia *paranoia()
{
    static const Paranoia *const lib = loadParanoia();
    return lib;
}

} // namespace lyr::cdio
