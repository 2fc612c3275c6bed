/*
 * Decides where a batch run's output goes. prepare_out_dir makes the --out-dir folder and names
 * each input's file below it. open_records_output chooses standard output or opens the file that
 * records_path names. With --resume that file is kept and scanned, and the keys of inputs already
 * recorded as ok are handed back through ok_keys.
 */
#include "batch/destinations.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/error.h"
#include "batch/records_file.h"
#include "system/make_dirs.h"

namespace bc::batch {

Expected<std::vector<std::string>, std::string> prepare_out_dir(const std::string& out_dir,
                                                                const std::vector<Input>& inputs,
                                                                OutputFormat format) {
  if (auto made = make_dirs(out_dir); !made) {
    return unexpected("Failed to create output folder: " + made.error());
  }
  return output_names(inputs, format == OutputFormat::Markdown ? ".md" : ".json");
}

std::optional<std::string> records_path(const BatchCli& cli) {
  // -o takes precedence: with both options, the records go to the -o file and not below the
  // out-dir folder.
  if (cli.output) return cli.output;
  if (cli.out_dir) return *cli.out_dir + "/" + std::string(kOutDirRecords);
  return std::nullopt;
}

Expected<RecordsOutput, std::string> open_records_output(const BatchCli& cli,
                                                         std::unordered_set<std::string>& ok_keys) {
  RecordsOutput out;
  const std::optional<std::string> path = records_path(cli);
  if (!path) {
    out.fd = STDOUT_FILENO;
    out.is_stdout = true;
    out.is_terminal = ::isatty(STDOUT_FILENO) == 1;
    return out;
  }
  // --resume keeps the earlier records and appends to them; O_RDWR is needed because
  // scan_for_resume then reads the file through the same descriptor. Without --resume the file is
  // emptied.
  const int flags = cli.resume ? O_RDWR | O_CREAT | O_APPEND : O_WRONLY | O_CREAT | O_TRUNC;
  do {
    out.fd = ::open(path->c_str(), flags | O_CLOEXEC, 0666);
  } while (out.fd < 0 && errno == EINTR);
  if (out.fd < 0) return unexpected("Failed to create output file: " + os_error_text(errno));
  if (cli.resume) {
    auto scanned = scan_for_resume(out.fd);
    if (!scanned) {
      ::close(out.fd);
      return unexpected("Failed to read output file: " + scanned.error());
    }
    ok_keys.swap(scanned->ok_keys);
  }
  return out;
}

}  // namespace bc::batch
