/*
 * Runs the side steps in their fixed order (the main text's check, then footnotes, endnotes and
 * comments), keeping each outcome in its own field; the first failure stops the later steps, and
 * text_done is settled right after the check.
 */
#include "extract/side_work.h"

#include "extract/step.h"

namespace bc {

void SideWork::run(DocxPackage& package, const Part& main_part, std::string_view main_text,
                   bool checksum_known, bool utf8_known, Gate* text_done) {
  const bool sound = run_step(check, [&] {
    return DocxPackage::check_part_text(main_part, main_text, checksum_known, utf8_known);
  });
  // Settled before the notes are read, so a thread waiting on it may reuse the text's memory at
  // once; an unsound text closes it.
  if (text_done) text_done->set(sound ? Gate::Open : Gate::Closed);
  if (!sound) return;
  const PartNames& names = package.part_names();
  if (!run_step(footnotes, [&] {
        return parse_notes(package, names.footnotes, "footnote", footnote_images, styles);
      }))
    return;
  if (!run_step(endnotes, [&] {
        return parse_notes(package, names.endnotes, "endnote", endnote_images, styles);
      }))
    return;
  run_step(comments, [&] { return parse_comments(package, {}, comment_images, styles); });
}

}  // namespace bc
