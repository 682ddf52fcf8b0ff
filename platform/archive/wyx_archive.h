/* C ABI of the archive library wyx.lib: listing and extraction of 7z (and zip, tar, cpio, cab,
 * rar, iso9660, lha and ar, plain or compressed, through libarchive). The engine loads the file
 * with dlopen by its absolute path and binds these four exports by name. All texts are
 * zero-terminated UTF-8. */
#ifndef WYX_ARCHIVE_H
#define WYX_ARCHIVE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Codes of GetLastArchiveError. */
enum {
  WYX_ARCHIVE_OK = 0,
  WYX_ARCHIVE_NOT_FOUND = 1001,         /* the archive file does not exist */
  WYX_ARCHIVE_ILLEGAL_PATH = 1002,      /* a name of the target-file record is empty, absolute or holds ".." */
  WYX_ARCHIVE_CANNOT_OPEN = 1003,       /* unsupported, damaged header, or missing/incorrect password */
  WYX_ARCHIVE_DAMAGED = 1004,           /* an entry's data cannot be read (damaged or cut short) */
  WYX_ARCHIVE_UNSAFE_ENTRY = 1005,      /* an entry would land outside the destination (refused) */
  WYX_ARCHIVE_WRITE_FAILED = 1006,      /* a file or folder under the destination cannot be written */
  WYX_ARCHIVE_CANCELLED = 1007,         /* a callback asked to stop */
  WYX_ARCHIVE_BAD_ARGUMENT = 1008,      /* null argument or unknown list handle */
  WYX_ARCHIVE_NOT_IN_ARCHIVE = 1009,    /* a name of the target-file record names no entry */
  WYX_ARCHIVE_TOOL_FAILED = 1010,       /* the 7z program (encrypted 7z) is missing or failed */
  WYX_ARCHIVE_DISK_FULL = 1011          /* the destination's disk has less room than the entries need */
};

/* Answers of the overwrite query callback. */
enum {
  WYX_QUERY_CANCEL = 0,         /* stop the extraction (WYX_ARCHIVE_CANCELLED) */
  WYX_QUERY_SKIP = 1,           /* keep the existing file */
  WYX_QUERY_OVERWRITE = 2,      /* replace this file */
  WYX_QUERY_SKIP_ALL = 3,       /* keep this and every later existing file */
  WYX_QUERY_OVERWRITE_ALL = 4   /* replace this and every later existing file */
};

/* Size of the buffer the library hands to the password callback, terminator included. */
#define WYX_PASSWORD_BUFFER_SIZE 256u

/* Windows attribute bits of TSZW_ARCHIVEENTRY.attributes. */
#define WYX_ATTR_READONLY 0x01u
#define WYX_ATTR_DIRECTORY 0x10u
#define WYX_ATTR_ARCHIVE 0x20u
#define WYX_ATTR_REPARSE_POINT 0x400u /* a symbolic link */

/* The names to extract (paths as the listing gives them). names == NULL or count == 0: all. */
typedef struct TSZW_TARGETFILES {
  const char* const* names; /* offset 0 */
  uint32_t count;           /* offset 8 (offset 4 in a 32-bit process) */
} TSZW_TARGETFILES;

/* One entry of a listing; 48 bytes, the same offsets as in a 32-bit process, because the
 * pointer takes the 8 bytes that the 32-bit layout pads to. Owned by the library until
 * CloseListArchive. */
typedef struct TSZW_ARCHIVEENTRY {
  const char* path;     /* offset 0: path inside the archive, "/" between folders */
  uint64_t size;        /* offset 8: unpacked size in bytes */
  uint64_t packed_size; /* offset 16: packed size, 0 when the format does not tell */
  uint64_t reserved;    /* offset 24: 0 */
  uint64_t mtime;       /* offset 32: FILETIME, 100-ns units since 1601-01-01 UTC; 0 unknown */
  uint32_t attributes;  /* offset 40: WYX_ATTR_* */
  uint32_t reserved2;   /* offset 44: 0 */
} TSZW_ARCHIVEENTRY;

typedef struct WyxArchiveList* WyxListHandle;

/* Writes a zero-terminated password of at most buffer_size - 1 bytes into buffer and answers
 * 1, or answers 0 for "no password". Called each time the library needs another password. */
typedef int32_t (*WyxPasswordCallback)(char* buffer, uint32_t buffer_size, void* context);
/* Called before each file and once at the end (done == total); non-zero goes on, 0 stops. */
typedef int32_t (*WyxProgressCallback)(const char* file_name, uint64_t done, uint64_t total,
                                       void* context);
/* Called when one entry fails (its index in the archive, the WYX_ARCHIVE_* code); non-zero
 * goes on with the next entry, 0 stops. The extraction fails either way. NULL: go on. */
typedef int32_t (*WyxEntryErrorCallback)(uint32_t entry_index, uint32_t error_code,
                                         void* context);
/* Called when a file to extract already exists; answers WYX_QUERY_*. NULL: overwrite all. */
typedef int32_t (*WyxOverwriteQueryCallback)(const char* existing_path, uint64_t existing_size,
                                             uint64_t existing_mtime, const char* entry_path,
                                             uint64_t entry_size, uint64_t entry_mtime,
                                             void* context);

/* Lists the archive. reserved1..3 must be 0. password may be NULL or "". On success returns
 * a handle and sets *first_entry and *entry_count; on failure returns NULL (see
 * GetLastArchiveError: 1001, 1003 or 1008). */
WyxListHandle OpenListArchive(const char* archive_path, uint32_t reserved1,
                              WyxPasswordCallback password_callback, uint32_t reserved2,
                              uint32_t reserved3, uint32_t reserved4, const char* password,
                              const TSZW_ARCHIVEENTRY** first_entry, uint32_t* entry_count,
                              void* context);

/* Releases a listing; unknown handles are ignored. */
void CloseListArchive(WyxListHandle list);

/* Extracts the entries named by targets (all when NULL or empty) under destination (created
 * when missing). mode must be 1. junk_paths non-zero drops the archive's folders and places
 * every file directly in destination. Entries that would leave destination (absolute paths,
 * "..", links pointing outside, paths through links) are refused. Nothing is written when
 * the entries' unpacked sizes exceed the free space of destination's disk (1011). Returns 1 when every
 * selected entry was extracted (or skipped by the query answer), else 0. */
int32_t ExtractArchive(const char* archive_path, uint32_t mode, const char* destination,
                       const TSZW_TARGETFILES* targets, uint32_t junk_paths,
                       const char* password, WyxPasswordCallback password_callback,
                       WyxProgressCallback progress_callback,
                       WyxEntryErrorCallback entry_error_callback,
                       WyxOverwriteQueryCallback query_callback, void* context);

/* The code of the calling thread's last failure, 0 after a success. reserved must be 0. */
int32_t GetLastArchiveError(uint32_t reserved);

#ifdef __cplusplus
}
#endif

#endif /* WYX_ARCHIVE_H */
