#pragma once
// libmosquitto, loaded the first time a client needs it rather than with the program: linked, it
// brings OpenSSL along, about 2 ms of every start of a program that may never speak to a broker
// (the desktop window, until its Fleet window connects). The functions are the library's own,
// each found once, with the types <mosquitto.h> gives them.
#include <QString>

#include <mosquitto.h>

struct MosquittoLibrary {
    decltype(&::mosquitto_lib_init) lib_init;
    decltype(&::mosquitto_strerror) strerror;
    decltype(&::mosquitto_reason_string) reason_string;
    decltype(&::mosquitto_new) create;
    decltype(&::mosquitto_destroy) destroy;
    decltype(&::mosquitto_int_option) int_option;
    decltype(&::mosquitto_threaded_set) threaded_set;
    decltype(&::mosquitto_connect_v5_callback_set) connect_v5_callback_set;
    decltype(&::mosquitto_disconnect_callback_set) disconnect_callback_set;
    decltype(&::mosquitto_message_callback_set) message_callback_set;
    decltype(&::mosquitto_publish_callback_set) publish_callback_set;
    decltype(&::mosquitto_log_callback_set) log_callback_set;
    decltype(&::mosquitto_username_pw_set) username_pw_set;
    decltype(&::mosquitto_tls_set) tls_set;
    decltype(&::mosquitto_will_set) will_set;
    decltype(&::mosquitto_property_add_int32) property_add_int32;
    decltype(&::mosquitto_property_free_all) property_free_all;
    decltype(&::mosquitto_connect_bind_v5) connect_bind_v5;
    decltype(&::mosquitto_reconnect) reconnect;
    decltype(&::mosquitto_disconnect) disconnect;
    decltype(&::mosquitto_socket) socket;
    decltype(&::mosquitto_want_write) want_write;
    decltype(&::mosquitto_loop_read) loop_read;
    decltype(&::mosquitto_loop_write) loop_write;
    decltype(&::mosquitto_loop_misc) loop_misc;
    decltype(&::mosquitto_subscribe) subscribe;
    decltype(&::mosquitto_publish) publish;
};

// The library, loaded and initialised by the first call (from any thread; later calls give the
// same). nullptr when it cannot be loaded or lacks a function, with why (the loader's words).
const MosquittoLibrary* mosquittoLibrary(QString* why = nullptr);
