/* wyx_plugin.h: what a plug-in library of the Quorvane Wizard setup engine exports, for the
 * authors of such libraries. A plug-in is a shared object that exports one C function,
 * RunTimeExecute; a script line whose command is one of the setup's plug-in commands runs it.
 *
 * How a line runs the library. The engine's plug-in host, a small process of its own, loads the
 * library, calls RunTimeExecute twice and unloads it again; nothing of the library stays loaded
 * from one line to the next, and a crash or a hang of the library never ends the setup.
 *
 *   1. RunTimeExecute(id, variables, state, progress, data, NULL)
 *      answers the length in bytes of the result text (without its terminating NUL), or -1 when
 *      the library failed. Any negative answer and any answer above WYX_PLUGIN_MAX_RESULT count
 *      as a failure.
 *   2. RunTimeExecute(id, variables, state, progress, data, buffer)
 *      with a zero-filled buffer of (length + 1) bytes: the library writes its result text there,
 *      NUL-terminated. The engine reads at most `length` bytes, up to the first NUL. The answer
 *      of this call is not used.
 *
 * The arguments (every text UTF-8, NUL-terminated, valid only during the call):
 *   id         the window handle of the wizard page on screen, 0 when none is shown.
 *   variables  every script variable of the setup, as a comma text: name, value, name, value,
 *              ... joined by ","; an entry that holds a character 1..32, a double quote or a
 *              comma is written between double quotes with each inner quote doubled.
 *   state      the settings stored for this script line, handed over unchanged.
 *   progress   the engine's progress callback, callable from any thread of the library:
 *              percent of 100 (the bar's minimum is 1) and a status text (NULL leaves the text
 *              empty). It answers 1 to go on and 0 once the user has cancelled: the library
 *              should then return soon. A library that neither returns nor reports for five
 *              seconds after a cancel is given up (its process is left to end by itself).
 *   data       one 32-bit cell for the whole setup run, 0 at its start, shared by every
 *              plug-in line of the run: the engine never reads or writes it, so a library may
 *              keep a value there from one call (or line) to the next.
 *   buffer     NULL on the first call, the result buffer on the second.
 *
 * The result text is the complete new set of script variables in the same comma-text form: the
 * engine removes every variable and defines the ones of the result. A variable left out of the
 * result is gone afterwards. An empty result changes nothing (and fails the line with "General
 * setup failure" when the script's ABORTONERROR is TRUE). A failed run (-1, a crash, a library
 * that cannot be loaded or lacks the export) leaves the variables as they were.
 */
#ifndef WYX_PLUGIN_H
#define WYX_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest result text the engine takes: 64 MiB. */
#define WYX_PLUGIN_MAX_RESULT (64 * 1024 * 1024)

/* The name of the export, for dlsym. */
#define WYX_PLUGIN_EXPORT_NAME "RunTimeExecute"

/* The engine's progress callback: 1 go on, 0 stop. */
typedef uint8_t (*wyx_plugin_progress)(int32_t percent, const char* text);

/* The export's type, for dlsym. */
typedef int32_t (*wyx_plugin_entry)(int32_t id, const char* variables, const char* state,
                                    wyx_plugin_progress progress, int32_t* data, char* buffer);

/* Declared here so that a library's definition is checked against the type above. */
__attribute__((visibility("default"))) int32_t RunTimeExecute(int32_t id, const char* variables,
                                                              const char* state,
                                                              wyx_plugin_progress progress,
                                                              int32_t* data, char* buffer);

#ifdef __cplusplus
}
#endif

#endif /* WYX_PLUGIN_H */
