/* brindlecut: Word documents (.docx) to JSON, inside your own program.
 *
 * One call extracts one document, from a file or from bytes in memory, and
 * returns the exact JSON bytes the brindlecut command line writes for it
 * (with --output: no trailing newline), or an error with its kind and the
 * message the command line prints after "Error: ". Warnings (pictures that
 * were skipped) come back as lines; the library never prints.
 *
 * Thread safety: the library holds no global state. Any number of
 * extractions may run at once on different threads; an options object may
 * be shared by them as long as nobody changes it meanwhile.
 *
 * Untrusted input: limits on the decompressed size of one part and of all
 * parts, on the size of the JSON, and a deadline are on by default (see
 * brindlecut_limit). A document that exceeds one fails with
 * BRINDLECUT_ERROR_LIMIT and a message naming the limit.
 */
#ifndef BRINDLECUT_H
#define BRINDLECUT_H

#include <stddef.h>
#include <stdint.h>

#include "brindlecut_version.h"

#if defined(BRINDLECUT_STATIC) || !defined(__GNUC__)
#define BRINDLECUT_API
#else
#define BRINDLECUT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* What ended an extraction. */
typedef enum brindlecut_status {
  BRINDLECUT_OK = 0,
  BRINDLECUT_ERROR_IO = 1,            /* the file or a part could not be read */
  BRINDLECUT_ERROR_ZIP = 2,           /* the archive is damaged or unsupported */
  BRINDLECUT_ERROR_XML = 3,           /* a part's XML is malformed */
  BRINDLECUT_ERROR_NOT_A_DOCX = 4,    /* no readable main document, or another kind of file */
  BRINDLECUT_ERROR_LIMIT = 5,         /* a limit of brindlecut_limit was exceeded */
  BRINDLECUT_ERROR_OUT_OF_MEMORY = 6, /* memory ran out */
  BRINDLECUT_ERROR_ARGUMENT = 7       /* a null pointer or a bad value from the caller */
} brindlecut_status;

/* The kind as a short lower-case word: "ok", "io", "zip", "xml", "not_a_docx",
 * "limit", "out_of_memory" or "argument". Never NULL. */
BRINDLECUT_API const char* brindlecut_status_name(brindlecut_status status);

/* The library's version, "MAJOR.MINOR.PATCH". */
BRINDLECUT_API const char* brindlecut_version(void);

/* ---- Version numbers ---------------------------------------------------- */

/* The version of these headers as one number that grows with each release:
 * MAJOR * 10000 + MINOR * 100 + PATCH (0.4.1 is 401). MAJOR, MINOR, PATCH
 * and the string come from brindlecut_version.h. */
#define BRINDLECUT_VERSION_NUMBER \
  (BRINDLECUT_VERSION_MAJOR * 10000 + BRINDLECUT_VERSION_MINOR * 100 + BRINDLECUT_VERSION_PATCH)

/* The version of the library linked at run time, as BRINDLECUT_VERSION_NUMBER
 * counts it: compare the two to find a library older than the headers. */
BRINDLECUT_API unsigned brindlecut_version_number(void);

/* ---- Options ------------------------------------------------------------ */

typedef struct brindlecut_options brindlecut_options;

/* Limits for untrusted input. A value of 0 switches the limit off. */
typedef enum brindlecut_limit {
  /* Decompressed bytes of any one part. Default 256 MiB. */
  BRINDLECUT_LIMIT_PART_BYTES = 0,
  /* Decompressed bytes of all parts read, together. Default 1 GiB. */
  BRINDLECUT_LIMIT_TOTAL_BYTES = 1,
  /* Bytes of the JSON text (of the Markdown with BRINDLECUT_FORMAT_MARKDOWN).
   * Default 1 GiB. */
  BRINDLECUT_LIMIT_JSON_BYTES = 2,
  /* Milliseconds from the start of the extraction. Default 0 (none). */
  BRINDLECUT_LIMIT_DEADLINE_MS = 3
} brindlecut_limit;

/* New options with the defaults: images on, 10485760 bytes per picture,
 * compact JSON, the default limits, the JSON format and the view of the
 * format. NULL when memory ran out. */
BRINDLECUT_API brindlecut_options* brindlecut_options_new(void);
BRINDLECUT_API void brindlecut_options_free(brindlecut_options* options);

/* Picture data in the top-level "images" array (like --no-images when 0). */
BRINDLECUT_API void brindlecut_options_set_images(brindlecut_options* options, int on);
/* Pictures larger than this are skipped with a warning (--max-image-bytes). */
BRINDLECUT_API void brindlecut_options_set_max_image_bytes(brindlecut_options* options,
                                                           uint64_t bytes);
/* Indented JSON, two spaces a level (like --pretty) when 1; compact when 0. */
BRINDLECUT_API void brindlecut_options_set_pretty(brindlecut_options* options, int on);
/* Sets one limit; 0 switches it off. BRINDLECUT_ERROR_ARGUMENT for an
 * unknown limit. */
BRINDLECUT_API brindlecut_status brindlecut_options_set_limit(brindlecut_options* options,
                                                              brindlecut_limit limit,
                                                              uint64_t value);
/* Switches every limit off: the command line's own behaviour. */
BRINDLECUT_API void brindlecut_options_clear_limits(brindlecut_options* options);
/* The word view when 1 (like --styles, the same as
 * brindlecut_options_set_view with BRINDLECUT_VIEW_WORD); 0 goes back to
 * the view of the format (BRINDLECUT_VIEW_DEFAULT). See "View" below. */
BRINDLECUT_API void brindlecut_options_set_styles(brindlecut_options* options, int on);

/* ---- Reading options and their defaults --------------------------------- */

/* What each setter above last set. A NULL options reads the defaults (what
 * brindlecut_options_new starts from, and what an extraction with NULL
 * options runs with), so front ends take their defaults from here instead
 * of restating them. */
BRINDLECUT_API int brindlecut_options_get_images(const brindlecut_options* options);
BRINDLECUT_API uint64_t brindlecut_options_get_max_image_bytes(const brindlecut_options* options);
BRINDLECUT_API int brindlecut_options_get_pretty(const brindlecut_options* options);
/* 1 when the options read the word view (brindlecut_options_get_view),
 * whether set or the format's own; 0 otherwise. */
BRINDLECUT_API int brindlecut_options_get_styles(const brindlecut_options* options);
/* One limit into *value (0: off). BRINDLECUT_ERROR_ARGUMENT, with *value
 * untouched, for an unknown limit or a NULL value. */
BRINDLECUT_API brindlecut_status brindlecut_options_get_limit(const brindlecut_options* options,
                                                              brindlecut_limit limit,
                                                              uint64_t* value);

/* ---- Threads -------------------------------------------------------------- */

/* The threads one extraction may use (like brindlecut --threads). 1: every
 * step on the calling thread. 2, the default: a second thread for a large
 * document, which checks its main part and reads its notes and comments
 * and, for a large main part, inflates it while the calling thread reads
 * the relationships and styles. More than 2 uses no more than 2 today. The output is
 * the same with any setting. BRINDLECUT_ERROR_ARGUMENT for NULL options or
 * a value outside 1 to 64, which leaves the options as they were. */
BRINDLECUT_API brindlecut_status brindlecut_options_set_threads(brindlecut_options* options,
                                                                unsigned threads);
/* What brindlecut_options_set_threads last set; the default for NULL. */
BRINDLECUT_API unsigned brindlecut_options_get_threads(const brindlecut_options* options);

/* ---- Output format ------------------------------------------------------- */

/* The encoding of the result's text. */
typedef enum brindlecut_format {
  /* The JSON document (the default). */
  BRINDLECUT_FORMAT_JSON = 0,
  /* GitHub Flavored Markdown of the body and the notes, as --format markdown
   * writes it (ending in a newline). No picture data is read for it; with
   * images off (brindlecut_options_set_images) pictures are not named
   * either. Pretty does not apply. The JSON bytes limit counts its bytes. */
  BRINDLECUT_FORMAT_MARKDOWN = 1
} brindlecut_format;

/* Sets the format of the result's text. BRINDLECUT_ERROR_ARGUMENT for NULL
 * options or an unknown format, which leaves the options as they were. */
BRINDLECUT_API brindlecut_status brindlecut_options_set_format(brindlecut_options* options,
                                                               brindlecut_format format);
/* The format set last; with NULL options the default. */
BRINDLECUT_API brindlecut_format brindlecut_options_get_format(const brindlecut_options* options);

/* ---- View ---------------------------------------------------------------- */

/* How the document is read (like --view). */
typedef enum brindlecut_view {
  /* The document's markup alone: what its XML marks as a heading, a list
   * item or a cell. The JSON format's view. */
  BRINDLECUT_VIEW_MARKUP = 0,
  /* The document as Word lays it out, read with its styles and numbering:
   * headings by paragraph style and outline level (numbered ones with
   * their "label"), list items with the "label" Word draws and "ordered",
   * merged cells with "col_span" and "row_span". The Markdown format's
   * view. */
  BRINDLECUT_VIEW_WORD = 1,
  /* For brindlecut_options_set_view only: the view of the format set, now
   * and after a later brindlecut_options_set_format; what new options
   * start with. */
  BRINDLECUT_VIEW_DEFAULT = 2
} brindlecut_view;

/* Sets the view. BRINDLECUT_ERROR_ARGUMENT for NULL options or an unknown
 * view, which leaves the options as they were. */
BRINDLECUT_API brindlecut_status brindlecut_options_set_view(brindlecut_options* options,
                                                             brindlecut_view view);
/* The view an extraction with these options reads: the one set, or else
 * the format's (brindlecut_format_view); never BRINDLECUT_VIEW_DEFAULT.
 * With NULL options, that of the defaults: BRINDLECUT_VIEW_MARKUP. */
BRINDLECUT_API brindlecut_view brindlecut_options_get_view(const brindlecut_options* options);
/* The view a format reads when none is set: BRINDLECUT_VIEW_MARKUP for
 * BRINDLECUT_FORMAT_JSON (whose default bytes stay those of the markup),
 * BRINDLECUT_VIEW_WORD for BRINDLECUT_FORMAT_MARKDOWN; BRINDLECUT_VIEW_MARKUP
 * for an unknown format. */
BRINDLECUT_API brindlecut_view brindlecut_format_view(brindlecut_format format);

/* ---- Extraction --------------------------------------------------------- */

typedef struct brindlecut_result brindlecut_result;

/* Extracts the document at path. options may be NULL for the defaults.
 * Returns NULL only when not even the result could be allocated; otherwise
 * the result, successful or not, which the caller frees. */
BRINDLECUT_API brindlecut_result* brindlecut_extract_file(const char* path,
                                                          const brindlecut_options* options);

/* Extracts a document held in memory (size bytes at data, which need live
 * only during the call). source_name fills the JSON's "source" key, as the
 * final component of a path would; NULL or "" names it "stdin", as the
 * command line names a document it reads from standard input. */
BRINDLECUT_API brindlecut_result* brindlecut_extract_memory(const void* data, size_t size,
                                                            const char* source_name,
                                                            const brindlecut_options* options);

/* BRINDLECUT_OK, or the kind of the error. A file that cannot be read (a
 * directory too) is BRINDLECUT_ERROR_IO; a file that is plainly no Word
 * document (brindlecut_result_detected_type) BRINDLECUT_ERROR_NOT_A_DOCX. */
BRINDLECUT_API brindlecut_status brindlecut_result_status(const brindlecut_result* result);

/* The error's message, as the command line prints it after "Error: ", e.g.
 * "ZIP error: Could not find EOCD"; "" on success. NUL-terminated, valid
 * until the result is freed. */
BRINDLECUT_API const char* brindlecut_result_message(const brindlecut_result* result);

/* ---- Where an error lies ------------------------------------------------ */

/* For programs that look past the message (which names neither): the name
 * of the part being read when the error arose, e.g. "word/footnotes.xml";
 * "" when it concerns no one part (the archive as a whole, the file) and on
 * success. NUL-terminated, valid until the result is freed. */
BRINDLECUT_API const char* brindlecut_result_error_part(const brindlecut_result* result);
/* 1 with the byte offset of the fault in *offset when it is known: into the
 * part's text for BRINDLECUT_ERROR_XML, into the file otherwise. 0, with
 * *offset untouched, when it is not (or on success, or for a NULL offset). */
BRINDLECUT_API int brindlecut_result_error_offset(const brindlecut_result* result,
                                                  uint64_t* offset);

/* The JSON text (not NUL-terminated; *size gets its length); NULL with
 * *size = 0 on error. Valid until the result is freed. With
 * BRINDLECUT_FORMAT_MARKDOWN, the Markdown text (see brindlecut_result_text). */
BRINDLECUT_API const char* brindlecut_result_json(const brindlecut_result* result, size_t* size);

/* The result's text in its format (not NUL-terminated; *size gets its
 * length); NULL with *size = 0 on error. The same bytes as
 * brindlecut_result_json, which returns the text whatever its format
 * (brindlecut_options_set_format). */
BRINDLECUT_API const char* brindlecut_result_text(const brindlecut_result* result, size_t* size);

/* Warning lines, without their newline, each as the command line would
 * print it on standard error ("warning: ..."). NUL-terminated; NULL past
 * the last. Warnings are kept even when the extraction failed later. */
BRINDLECUT_API size_t brindlecut_result_warning_count(const brindlecut_result* result);
BRINDLECUT_API const char* brindlecut_result_warning(const brindlecut_result* result, size_t index);

BRINDLECUT_API void brindlecut_result_free(brindlecut_result* result);

/* ---- What kind of failure ----------------------------------------------- */

/* For BRINDLECUT_ERROR_NOT_A_DOCX on a file that is plainly some other kind
 * of file, what it is: "empty", "pdf", "doc" (an OLE2 compound file such as
 * a Word 97-2003 document), "encrypted_office" (a password-protected Office
 * document), "rtf" or "html"; "" otherwise. The message stays the command
 * line's ("ZIP error: invalid Zip archive: Could not find EOCD"). Never
 * NULL; valid until the result is freed. */
BRINDLECUT_API const char* brindlecut_result_detected_type(const brindlecut_result* result);

/* For BRINDLECUT_ERROR_IO, the operating system's error number (errno) when
 * the file could not be opened or read, e.g. ENOENT, EACCES or EISDIR; 0
 * when the failure was no OS error (a damaged part, say) or on success. */
BRINDLECUT_API int brindlecut_result_os_error(const brindlecut_result* result);

#ifdef __cplusplus
}
#endif

#endif /* BRINDLECUT_H */
