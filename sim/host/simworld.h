/*
** The world core's control interface, for hostsim and the tests: set the
** world up, run session lines, and read what happened. Texts returned here
** belong to the world and stay valid until the next call into it.
*/
#ifndef SIMWORLD_H
#define SIMWORLD_H

#include "simworld_api.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Event kinds of simw_event_kind: the values of the world's table of event
** kinds (sim/model/events.hpp), which holds them to these. */
#define SIMW_EVENT_INPUT   0  /* "> KEYIN" */
#define SIMW_EVENT_KEYIN   1  /* "keyin: TEXT" */
#define SIMW_EVENT_MESSAGE 2  /* "message: TEXT" */
#define SIMW_EVENT_ERROR   3  /* "error: TEXT" */
#define SIMW_EVENT_PRINT   4  /* "print: TEXT" */
#define SIMW_EVENT_DEFINE  5  /* "define: NAME=VALUE" */
#define SIMW_EVENT_CFG     6  /* "cfg: NAME=VALUE" */
#define SIMW_EVENT_VAULT   7  /* "vault: ..." */
#define SIMW_EVENT_CALL    8  /* "call: NAME(ARGS) -> RESULT" */
#define SIMW_EVENT_DIRECTIVE 9  /* ". open 12 345": a session directive that changes the world */
#define SIMW_EVENT_WARNING 10  /* "warning: TEXT": likely a mistake of the session (an .on that never ran) */

/* A fresh world: plug-ins unloaded, default host, the vault as it was last
** loaded. The plug-in folder, the root and the code page stay. Folder names
** given here are UTF-8. */
SIMW_API void simw_reset(void);
SIMW_API void simw_set_plugin_dir(const char *dir);
SIMW_API void simw_set_root(const char *dir);
/* The host's multibyte code page: 65001 (UTF-8, the default), 1252 or 932.
** It stays through a reset. Key-ins and directives given here are UTF-8 and
** reach the plug-ins in the code page; what the plug-ins send, write and
** define comes back as UTF-8. 1 for a code page the stand-in does not know. */
SIMW_API int simw_set_code_page(int codePage);

/* Host variants: where the platform interface leaves the host's or the
** vault client's answer open (a character the code page lacks, a text
** longer than its buffer, a vault lookup into a buffer too small), which
** plausible answer the stand-in gives. list names one variant of a family
** or more, comma-separated ("lacking-refused,lookup-cut"); the families it
** does not name take their defaults, and a null or empty list sets every
** default. The variants stay through a reset. 1, with the reason in err,
** for an unknown name or two of one family; nothing changes then. */
SIMW_API int simw_set_host_variants(const char *list, char *err, int capacity);
/* The same check without setting anything. */
SIMW_API int simw_check_host_variants(const char *list, char *err, int capacity);
/* The variants a hostprobe report names, as a list for the calls above,
** into list (listCapacity bytes). 1, with the reason in err, for a report
** that names no variant for a family (a host no variant covers) or is not
** a whole report. */
SIMW_API int simw_host_variants_from_report(const char *report, char *list, int listCapacity, char *err,
                                            int capacity);
/* The variants in force, one name a family, comma-separated. */
SIMW_API const char *simw_host_variants(void);
/* Every variant, by family, with what it does; 1 for each family's default. */
SIMW_API int simw_host_variant_count(void);
SIMW_API const char *simw_host_variant_name(int index);
SIMW_API const char *simw_host_variant_meaning(int index);
SIMW_API int simw_host_variant_is_default(int index);
/* How many times, in this process, the host variants decided an answer. */
SIMW_API unsigned long simw_host_variant_reads(void);

/* length bytes of text as the transcript shows them: line breaks, tabs and
** other control characters (a NUL too) escaped as \n, \t, \xHH, and the
** C1 controls of UTF-8 text (U+0080 to U+009F) as \u00HH, so that the text
** stays one line and cannot steer a terminal. */
SIMW_API const char *simw_escape_text(const char *text, int length);
SIMW_API int simw_code_page(void);

/* A plug-in linked into this process, loaded by "load NAME" without a
** library file; its resource file NAME.rsc is looked for in resourceDir. */
typedef int (*SimwPluginMain)(int argc, char *argv[]);
SIMW_API void simw_add_builtin_plugin(const char *name, SimwPluginMain main, const char *resourceDir);

/* Load a vault; 0 on success, else 1 with the reason in err. */
SIMW_API int simw_load_vault_dir(const char *dir, char *err, int capacity);
SIMW_API int simw_load_vault_text(const char *json, const char *baseDir, char *err, int capacity);
SIMW_API int simw_load_demo_vault(char *err, int capacity);
/* Take the lock of the vault folder dir that a run saving it holds from its
** load to its last save (a lock file there, removed again at the release),
** waiting up to waitMilliseconds for another holder. 0 when held; 1 with the
** reason in err, naming the holder's process id. */
SIMW_API int simw_lock_vault_dir(const char *dir, int waitMilliseconds, char *err, int capacity);
SIMW_API void simw_unlock_vault_dir(void);
/* dir as a folder for a new vault: made when missing; 1 with the reason in err
** for anything else than an empty folder that is itself no link. */
SIMW_API int simw_new_vault_folder(const char *dir, char *err, int capacity);
/* A new file below dir (relative, with '/'), its folders made where missing,
** never over a name that is there and never through a link: 0, or 1. */
SIMW_API int simw_new_vault_file(const char *dir, const char *relative, const char *bytes, int length);
/* Write the vault into dir (vault.json and its files), each file replaced
** atomically, never written into; the stored files it listed and no
** document lists any more are removed. 0 on success. */
SIMW_API int simw_save_vault_dir(const char *dir, char *err, int capacity);
/* 1 when a vault operation changed the vault since it was loaded or saved. */
SIMW_API int simw_vault_changed(void);
/* The vault now, in the form of vault.json (with each document's out mark). */
SIMW_API const char *simw_vault_json(void);

/* Run one session line: a key-in or a directive. 0, or 1 with the reason in
** err for a line that is not understood. */
SIMW_API int simw_run_line(const char *line, char *err, int capacity);
/* Check one session line without running it: 0, or 1 with the reason. */
SIMW_API int simw_check_line(const char *line, char *err, int capacity);
/* The end of a session: a warning event for each .on handler that never ran
** (unless marked optional); returns how many. */
SIMW_API int simw_end_session(void);

/* Forget the events recorded so far; the next one has index 0. Only between
** session lines, never from inside a platform call. */
SIMW_API void simw_clear_events(void);

SIMW_API int simw_event_count(void);
SIMW_API int simw_event_kind(int index);
SIMW_API const char *simw_event_line(int index);  /* the transcript line */
SIMW_API const char *simw_event_json(int index);  /* the event as one JSON object, on one line */
SIMW_API const char *simw_event_text(int index);
SIMW_API int simw_event_message_type(int index);
/* A call: its operation, and its arguments, its result ("?" while it runs)
** and the text it wrote into an out buffer ("" when it wrote none) as the
** trace line shows them. */
SIMW_API const char *simw_event_op(int index);
SIMW_API int simw_event_argc(int index);
SIMW_API const char *simw_event_arg(int index, int arg);
SIMW_API const char *simw_event_result(int index);
SIMW_API int simw_event_running(int index);  /* 1 for a call that has not returned yet */
SIMW_API const char *simw_event_out(int index);

/* A listing of the vault as it is now, for a dialog at the prompt: its
** folders in id order and its documents in the order vault.json lists them,
** each with its path of folder names from the top (a document's ending in
** its name), UTF-8 and apart by backslashes. The readers below read the
** listing last taken until the next one is. */
SIMW_API void simw_list_vault(void);
SIMW_API int simw_listed_folder_count(void);
SIMW_API int simw_listed_folder_id(int index);
SIMW_API const char *simw_listed_folder_path(int index);
SIMW_API int simw_listed_document_count(void);
SIMW_API int simw_listed_document_folder(int index);
SIMW_API int simw_listed_document_id(int index);
SIMW_API const char *simw_listed_document_path(int index);
SIMW_API const char *simw_listed_document_file_name(int index);

/* The local file behind a Windows path (UTF-8) of the simulated machine, by
** the stand-in's own rule: below the root. 1 when the path cannot be mapped
** or the file's path does not fit out. */
SIMW_API int simw_local_path(const char *windowsPath, char *out, int capacity);

/* hostsim's own files (a suite's sessions, its roots), reached as the local
** files are: from an open handle of the folder dir, one name of relative
** (with '/') at a time, never through a link. simw_read_plain_file gives a
** regular file's bytes (valid until its next call) and SIMW_READ_OK, or why
** not; it never waits on a FIFO. */
#define SIMW_READ_OK 0
#define SIMW_READ_MISSING 1
#define SIMW_READ_LINK 2        /* a link, or a way through one or a file */
#define SIMW_READ_NOT_REGULAR 3 /* a FIFO, a device or a folder */
#define SIMW_READ_FAILED 4
SIMW_API int simw_read_plain_file(const char *dir, const char *relative, const char **bytes, int *length);
/* Remove the file or folder at relative below dir and everything below it,
** each name from its folder's handle: a link is removed itself (on Windows
** it stays), and a folder swapped for a link meanwhile is never followed.
** 0 when nothing of it is left. */
SIMW_API int simw_remove_tree(const char *dir, const char *relative);
/* Remove the regular file at relative below dir, never a link, a folder or
** what a link leads to: 0 when it is gone or was never there. */
SIMW_API int simw_remove_plain_file(const char *dir, const char *relative);

/* The session directives: name, the words after it, and what it does, one
** usage a row (a directive with two forms has two rows). */
SIMW_API int simw_directive_count(void);
SIMW_API const char *simw_directive_name(int index);
SIMW_API const char *simw_directive_usage(int index);
SIMW_API const char *simw_directive_meaning(int index);

/* The platform operations the stand-in carries out, in the order of its
** table: the name the platform header declares, the name the trace and
** .fail give it, and whether a fault can be armed for it. */
SIMW_API int simw_operation_count(void);
SIMW_API const char *simw_operation_name(int index);
SIMW_API const char *simw_operation_traced(int index);
SIMW_API int simw_operation_faultable(int index);

/* A configuration variable's value (name and value UTF-8), or null when it
** is not defined. */
SIMW_API const char *simw_cfg_get(const char *name);
/* Id arrays the document dialog handed out and nobody released yet, and
** releases of memory that was not the client's (or was released already). */
SIMW_API int simw_dialog_arrays_outstanding(void);
SIMW_API int simw_bad_frees(void);

/* Arm a fault for the nth call of an operation from now on (nth 1: the next
** call), as ".fail" and ".text" do, for a test that must reach a later call
** with a text fault too. */
#define SIMW_FAULT_RESULT    0  /* the call returns result and does nothing else */
#define SIMW_FAULT_NULL_TEXT 1  /* a text operation yields null; a buffer one writes nothing and fails */
#define SIMW_FAULT_TEXT      2  /* a text operation yields text; a buffer one writes it, cut to the buffer */
SIMW_API void simw_arm_fault(const char *operation, int kind, int result, const char *text, int nth);

/* An interactive host answers dialogs with no queued answer through these;
** without them such a dialog is cancelled. */
typedef int (*SimwDocumentPrompt)(void *context, int *projectId, int *documentId);
typedef int (*SimwProjectPrompt)(void *context);
SIMW_API void simw_set_prompts(SimwDocumentPrompt document, SimwProjectPrompt project, void *context);

#ifdef __cplusplus
}
#endif

#endif
