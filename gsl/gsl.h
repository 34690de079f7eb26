/*
 * Scenery library of the Tarvick toolkit: routines over the game's gob
 * containers, tile and layout records, missions, facility placement, the
 * quick-combat locations list, the global layer table and the facility XML
 * and APT text formats.
 *
 * Every routine takes zero-terminated texts (and numbers where stated) and
 * returns an int: 1 for success and 0 for failure, or the count or length
 * its description gives. None of them throws or prints; a null pointer
 * argument gives 0. After a failure GSL_Last_Error() says why. The routines
 * may be called from any thread; they run one at a time, also across
 * processes of one user.
 *
 * Paths are Windows paths as the game names them ("C:\\Games\\Sim\\...").
 * The POSIX build also accepts forward slashes and matches each component
 * without regard to case when its exact name does not exist. On Windows the
 * paths, and the text of GSL_Last_Error(), are in the system's ANSI code
 * page; a file whose name does not fit it is reached by its short (8.3)
 * name. Paths may be longer than the classic 260 characters. On POSIX they
 * are bytes, passed on as they are.
 *
 * Four routines (GSL_Split_List, GSL_Merge_Gobs, GSL_Lay2Mis and
 * GSL_Add_QCLocation) are exported under C++ names decorated with their
 * argument types and are available to C++ callers only; all others have C
 * linkage and plain names.
 */
#ifndef GSL_GSL_H
#define GSL_GSL_H

#if defined(_WIN32)
#if defined(GSL_BUILDING_LIBRARY)
#define GSL_API __declspec(dllexport)
#elif defined(GSL_STATIC)
#define GSL_API
#else
#define GSL_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define GSL_API __attribute__((visibility("default")))
#else
#define GSL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Failure reasons -------------------------------------------------
 * The reason for the calling thread's last failing routine, in one line of
 * plain English: the routine, what failed, on which file, and the system's
 * reason, e.g. 'GSL_AddGob: cannot open "C:\Sim\tile.gob": No such file or
 * directory'. Empty after a routine that succeeded. For the routines that
 * return a count (GSL_Merge, GSL_Split, GSL_Split_List, GSL_Add_FAC,
 * GSL_Remove_FAC) it names the first step that failed, if any did. The text
 * belongs to the calling thread and stays valid until its next call of a
 * routine of this library. Never null. */
GSL_API const char* GSL_Last_Error(void);

/* The kind of the calling thread's last failure, beside its reason, for a
 * caller that acts on it without reading the text: GSL_ERROR_NONE after a
 * routine that succeeded, else one of the other constants. Like the reason
 * it belongs to the calling thread and is set by every routine. A failed
 * system call gives the kind of the system's error (errno on POSIX,
 * GetLastError() on Windows): ENOENT, ENOTDIR, ERROR_FILE_NOT_FOUND and
 * ERROR_PATH_NOT_FOUND are GSL_ERROR_NOT_FOUND; EACCES, EPERM, EROFS and
 * ERROR_ACCESS_DENIED GSL_ERROR_NO_PERMISSION; ENOSPC, EDQUOT and
 * ERROR_DISK_FULL GSL_ERROR_NO_SPACE; EBUSY, ERROR_SHARING_VIOLATION and
 * ERROR_LOCK_VIOLATION GSL_ERROR_BUSY; EEXIST and ERROR_FILE_EXISTS
 * GSL_ERROR_CONFLICT; EINVAL, ENAMETOOLONG and ERROR_INVALID_NAME
 * GSL_ERROR_INVALID_VALUE; any other GSL_ERROR_IO. The reason then ends with
 * the system's own text for the error. */
enum GSL_Error_Code {
  GSL_ERROR_NONE = 0,          /* no failure */
  GSL_ERROR_NOT_FOUND = 1,     /* a file, folder or entry that is not there */
  GSL_ERROR_MALFORMED = 2,     /* an input whose bytes are not of its format */
  GSL_ERROR_BUSY = 3,          /* another program holds the file or its lock */
  GSL_ERROR_NO_PERMISSION = 4, /* the user or the file system does not allow it */
  GSL_ERROR_NO_SPACE = 5,      /* the disk or the quota is full (or memory) */
  GSL_ERROR_INVALID_VALUE = 6, /* an argument out of range, or one that would
                                  break the file it goes into */
  GSL_ERROR_CONFLICT = 7,      /* the call would destroy or clash with a file:
                                  an output that is one of the inputs, a FIFO
                                  or device where a file belongs, a file that
                                  changed during the edit */
  GSL_ERROR_IO = 8             /* any other failure of the system */
};
GSL_API int GSL_Last_Error_Code(void);

/* ---- Gob containers ----------------------------------------------------
 * A gob container is a header, a directory of named entries sorted by name
 * and a data area; a one-entry gob holds a single entry with its data at
 * offset 64. Entry names have at most 19 characters. Every routine that
 * reads a container refuses one that is malformed (its magic, directory,
 * data end or entries do not fit the file, or an entry starts inside
 * another's block) before it writes anything, and so do the routines that
 * take a one-entry gob (a single entry at offset 64, both lengths equal, the
 * data end just past its data). Text files that a routine rewrites are
 * refused when they hold a zero byte or start with a UTF-16 or UTF-32
 * byte-order mark, and values that would break a file's syntax (a line end
 * anywhere; a comma in a table column; '"', '<', '>' or '&' in an XML
 * attribute) are refused by the routines that write them. So are, before
 * anything is written: an output that is one of the routine's inputs by any
 * name (case, separators, a hard or symbolic link); an input that is no
 * regular file (a FIFO, a device, a folder); an output named after a
 * Windows device (CON, NUL, COM1, ... with any extension) or ending in a
 * blank or a dot; a latitude beyond +-90, a longitude beyond +-180, a
 * heading beyond +-360 or a value that is no finite number. Text files may
 * end their lines with CR LF, LF or a CR alone. */

/* Writes a one-entry gob named `name` holding an empty tile (one placeholder
 * record and the end marker) to `output_path`. */
GSL_API int GSL_Create_Empty_Gob(const char* name, const char* output_path);
/* Writes the entry `name` of `container_path` as a one-entry gob to
 * `output_path`; 0, with an empty output file, when the name is missing. */
GSL_API int GSL_GetGob(const char* name, const char* container_path, const char* output_path);
/* Inserts the one entry of the gob file into the container; 0 when the
 * container already holds an entry of that name. */
GSL_API int GSL_AddGob(const char* gob_path, const char* container_path);
/* Removes the entry `name` from the container. */
GSL_API int GSL_RemGob(const char* name, const char* container_path);

/* ---- Container batch operations ---- */

/* Copies every entry of the source container into the destination, replacing
 * entries of the same name; returns the source's entry count. */
GSL_API int GSL_Merge(const char* source_path, const char* destination_path);
/* Removes from the destination every entry the source holds; returns the
 * source's entry count. */
GSL_API int GSL_Split(const char* source_path, const char* destination_path);
/* Writes a container of the source's entries named in the list (lines of 10
 * characters), in list order; 1 when every listed entry was taken over. */
GSL_API int GSL_Extract_List(const char* list_path, const char* source_path,
                             const char* destination_path);

/* ---- Layouts ---- */

/* Converts a layout gob to layout text around its objects' mean; 0 when it has none. */
GSL_API int GSL_Gob2Lay(const char* gob_path, const char* layout_path);
/* Converts layout text to a layout gob named after its first object's tile. */
GSL_API int GSL_Lay2Gob(const char* layout_path, const char* gob_path);
/* Converts two layout texts to one layout gob named after the first's origin. */
GSL_API int GSL_Lays2Gob(const char* first_layout_path, const char* second_layout_path,
                         const char* gob_path);
/* Writes the layout gob entry `name` of the container as layout text. */
GSL_API int GSL_Extract_Layout(const char* name, const char* container_path,
                               const char* layout_path);
/* Puts layout text into the container as a layout gob, replacing its tile's entry. */
GSL_API int GSL_Insert_Layout(const char* container_path, const char* layout_path);
/* Merges two layout texts into one layout text. */
GSL_API int GSL_Merge_Layouts(const char* first_layout_path, const char* second_layout_path,
                              const char* result_layout_path);

/* ---- Facility placement ---- */

/* Writes the one-entry tile gob `source_gob_path` to `destination_gob_path`
 * with a placement record of the facility appended before its end marker. */
GSL_API int GSL_Add_Facility_To_Gob(const char* source_gob_path, const char* destination_gob_path,
                                    const char* facility_name, const char* facility_id,
                                    double latitude, double longitude, int altitude,
                                    double heading);
/* Places the facility in the tile of the scenery library covering the
 * position; 1 only when the library holds the new tile afterwards. */
GSL_API int GSL_Add_Facility(const char* library_path, const char* facility_name,
                             const char* facility_id, double latitude, double longitude,
                             int altitude, double heading);
/* Removes the facility's first placement record from the tile of the
 * scenery library covering the position; 0 when the library has no such tile. */
GSL_API int GSL_Remove_Facility(const char* library_path, const char* facility_name,
                                const char* facility_id, double latitude, double longitude);

/* ---- Missions ---- */

/* Writes the full mission of the layout gob entry `name` of the container. */
GSL_API int GSL_Extract_Mission(const char* name, const char* container_path,
                                const char* mission_path, const char* title);
/* Writes the mission head of the layout gob entry `name`; `scenery_layer` may be null. */
GSL_API int GSL_Extract_Mission_Head(const char* name, const char* container_path,
                                     const char* mission_path, const char* title_string,
                                     const char* scenery_layer);

/* ---- FAC records ----------------------------------------------------
 * A FAC record is a text file of 12 or 13 lines of at most 30 characters:
 * country, city, display name, ID, a reserved line, facility name,
 * quick-combat and table flags, latitude, longitude, altitude in feet,
 * heading and terrain name. */

/* Installs the record's facility; the count of edits that succeeded (at most 3). */
GSL_API int GSL_Add_FAC(const char* game_folder, const char* fac_path);
/* Removes the record's facility; the count of edits that succeeded (at most 4). */
GSL_API int GSL_Remove_FAC(const char* game_folder, const char* fac_path);

/* ---- Quick-combat locations ---- */

/* Removes the airbase `id` from every city named `city`, and cities left empty. */
GSL_API int GSL_Remove_QCLocation(const char* path, const char* city, const char* id);
/* Removes the first country named `country` when it holds no city. */
GSL_API int GSL_Remove_QCCountry(const char* path, const char* country);

/* ---- Global layer table ---- */

/* Replaces the rows holding ",id," with the facility's row, appended at the end. */
GSL_API int GSL_Add_CSV(const char* path, const char* facility_name, const char* country,
                        const char* city, const char* display_name, const char* id, double lat,
                        double lon, int altitude, double heading);
/* Removes every row that holds ",id,". */
GSL_API int GSL_Remove_CSV(const char* path, const char* id);

/* ---- Facility names ---- */

/* Writes the name of the placed facility `id` to `name` (64 characters); its length. */
GSL_API int GSL_Get_Facility_Name(const char* game_folder, const char* id, char* name);
/* Renames the placed facility `id` (same length) in the library and its table rows. */
GSL_API int GSL_Modify_Facility_Name(const char* game_folder, const char* id, const char* new_name);

/* ---- Facility XML and APT conversions ---- */

/* Converts a facility XML document into an APT file and its companion file (APT path + "X"). */
GSL_API int GSL_XML_APT(const char* xml_path, const char* apt_path);
/* Converts an APT file and its companion file into a facility XML document. */
GSL_API int GSL_APT_XML(const char* apt_path, const char* xml_path);

#ifdef __cplusplus
} /* extern "C" */

/* ---- Routines with C++ linkage (type-decorated symbols) ---- */

/* ---- C++: container batch operations ---- */

/* Removes from the container the entries named in the list (lines of 10
 * characters); always 0. */
GSL_API int GSL_Split_List(const char* list_path, const char* container_path);

/* ---- C++: layouts ---- */

/* Merges two layout gobs into one layout gob. */
GSL_API int GSL_Merge_Gobs(const char* result_gob_path, const char* first_gob_path,
                           const char* second_gob_path);

/* ---- C++: missions ---- */

/* Writes the full mission of a layout text: the player's flight and one unit per object. */
GSL_API int GSL_Lay2Mis(const char* layout_path, const char* mission_path, const char* title);

/* ---- C++: quick-combat locations ---- */

/* Adds or replaces the airbase line of `id` in the city, adding city and country. */
GSL_API int GSL_Add_QCLocation(const char* path, const char* country, const char* city,
                               const char* id, const char* terrain, double lat, double lon);

#endif /* __cplusplus */

#endif /* GSL_GSL_H */
