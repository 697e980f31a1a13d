/*
 * Loads the library at run time and hands out a table of its functions. The public call runs
 * load() once, and load() fills the table through find(), one symbol at a time. The outcome, good
 * or bad, is kept for the rest of the program, so a failed load is not tried again.
 */
#include "core/fleet/MosquittoLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// The library's soname (Debian's libmosquitto1: mosquitto 1.6 and 2.x alike).
constexpr char kLibraryName[] = "libmosquitto.so.1";

// When ok is false the table may be partly filled, so its pointers must not be used.
struct Loaded {
    MosquittoLibrary functions{};
    bool ok = false;
    QString why;
};

// Function is deduced from the table's field, so the cast takes the type declared there. why is
// written only when the symbol is missing.
template <typename Function>
bool find(void* library, const char* name, Function& function, QString& why)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function) why = QStringLiteral("%1 has no %2").arg(QLatin1String(kLibraryName), QLatin1String(name));
    return function != nullptr;
}

Loaded load()
{
    Loaded l;
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails the
    // load instead of a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read straight away, since dlerror() describes only the latest failure and a second call
        // would return null.
        l.why = QString::fromLocal8Bit(::dlerror());
        return l;
    }
    MosquittoLibrary& f = l.functions;
    // Kept loaded until the program ends: clients may run until then.
    l.ok = find(library, "mosquitto_lib_init", f.lib_init, l.why) &&
           find(library, "mosquitto_strerror", f.strerror, l.why) &&
           find(library, "mosquitto_reason_string", f.reason_string, l.why) &&
           find(library, "mosquitto_new", f.create, l.why) && find(library, "mosquitto_destroy", f.destroy, l.why) &&
           find(library, "mosquitto_int_option", f.int_option, l.why) &&
           find(library, "mosquitto_threaded_set", f.threaded_set, l.why) &&
           find(library, "mosquitto_connect_v5_callback_set", f.connect_v5_callback_set, l.why) &&
           find(library, "mosquitto_disconnect_callback_set", f.disconnect_callback_set, l.why) &&
           find(library, "mosquitto_message_callback_set", f.message_callback_set, l.why) &&
           find(library, "mosquitto_publish_callback_set", f.publish_callback_set, l.why) &&
           find(library, "mosquitto_log_callback_set", f.log_callback_set, l.why) &&
           find(library, "mosquitto_username_pw_set", f.username_pw_set, l.why) &&
           find(library, "mosquitto_tls_set", f.tls_set, l.why) &&
           find(library, "mosquitto_will_set", f.will_set, l.why) &&
           find(library, "mosquitto_property_add_int32", f.property_add_int32, l.why) &&
           find(library, "mosquitto_property_free_all", f.property_free_all, l.why) &&
           find(library, "mosquitto_connect_bind_v5", f.connect_bind_v5, l.why) &&
           find(library, "mosquitto_reconnect", f.reconnect, l.why) &&
           find(library, "mosquitto_disconnect", f.disconnect, l.why) &&
           find(library, "mosquitto_socket", f.socket, l.why) &&
           find(library, "mosquitto_want_write", f.want_write, l.why) &&
           find(library, "mosquitto_loop_read", f.loop_read, l.why) &&
           find(library, "mosquitto_loop_write", f.loop_write, l.why) &&
           find(library, "mosquitto_loop_misc", f.loop_misc, l.why) &&
           find(library, "mosquitto_subscribe", f.subscribe, l.why) &&
           find(library, "mosquitto_publish", f.publish, l.why);
    // The && chain stops at the first missing symbol, which why then names. Initialising waits
    // until all are found, so an incomplete library is never started.
    if (l.ok) f.lib_init();
    return l;
}

}  // namespace

const MosquittoLibrary* mosquittoLibrary(QString* why)
{
    static std::once_flag once;
    static Loaded loaded;
    // Threads arriving during the first call wait here until it is done, so they see loaded
    // complete; after that it is only read.
    std::call_once(once, [] { loaded = load(); });
    if (!loaded.ok && why) *why = loaded.why;
    // The table is static, so the pointer stays valid after the return and callers must not free
    // it.
    return loaded.ok ? &loaded.functions : nullptr;
}
