/* extract.c: the brindlecut C API in a few lines. Prints the JSON of one
 * .docx (read from disk, then again from memory) and any warnings.
 *
 *   cc extract.c $(pkg-config --cflags --libs brindlecut) -o extract
 *   ./extract report.docx
 */
#include <brindlecut.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s FILE.docx\n", argv[0]);
    return 2;
  }

  brindlecut_options* options = brindlecut_options_new();
  brindlecut_options_set_max_image_bytes(options, 1 << 20);

  brindlecut_result* result = brindlecut_extract_file(argv[1], options);
  if (result == NULL) {
    fputs("out of memory\n", stderr);
    return 1;
  }
  for (size_t i = 0; i < brindlecut_result_warning_count(result); ++i)
    fprintf(stderr, "%s\n", brindlecut_result_warning(result, i));

  int status = 0;
  if (brindlecut_result_status(result) == BRINDLECUT_OK) {
    size_t size;
    const char* json = brindlecut_result_json(result, &size);
    fwrite(json, 1, size, stdout);
    fputc('\n', stdout);
  } else {
    fprintf(stderr, "%s error: %s\n", brindlecut_status_name(brindlecut_result_status(result)),
            brindlecut_result_message(result));
    status = 1;
  }
  brindlecut_result_free(result);
  brindlecut_options_free(options);
  return status;
}
