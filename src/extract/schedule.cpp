// Which thread does what.
//
// The calling thread (here "main") always parses the body. When the options
// allow two threads, a second one ("side") is started for a large document,
// by one of two schedules; the results are those of the one-thread steps in
// their order, whatever the timing.
//
// parse_beside, main text of side_thread_from (1 MiB) or more:
//   main: has read the relationships, the main text and the styles; starts
//         side; parses the body; joins side.
//   side: SideWork: checks the main text (UTF-8, checksum), reads the notes
//         and comments.
//   The package is side's from its start to the join: main's body parse
//   touches neither the package nor the side work's results.
//
// parse_streamed, a deflated main part of stream_main_from (4 MiB) or more:
//   side: reads the compressed data and inflates it whole into main.text
//         with the one-thread read's decoder (PartStream publishes it),
//         then counts its checksum and checks its UTF-8; waits on
//         package_free; [split] proposes the body's tail, parses it and
//         opens tail_ready; SideWork over the text, opening text_checked
//         once the text is checked and sound; ends.
//   main: reads the relationships, charges the main part, reads the styles,
//         opens package_free (closes it when the styles failed); waits for
//         the text and parses the body; [split] stops where side
//         proposed if it stands there cleanly, waits on tail_ready and joins
//         the tail; waits on text_checked and writes the sections' JSON into
//         main.text's memory; joins side.
//   Who owns what: the package is main's until package_free opens, then
//   side's until the join. main.text is written by side only, before it is
//   published, and read by both after; once text_checked opens no one reads
//   it, and main reuses its memory. The tail's result is side's
//   until tail_ready opens, then main's. A gate that would never open is
//   closed when its opener leaves (CloseOnExit), so no one waits forever.
//   A stream that does not decode whole is read again the one-thread way,
//   whose error or text counts.
//
// The split ([split]) happens only without styles, whose counters run
// through the whole body; the head parse stops only where a fresh parse of
// the tail would stand (BodySplit), else it reads on and the tail is
// dropped. The tail counts its output apart from the budget, which is
// charged it only at the join: a dropped tail charges nothing.
#include "extract/schedule.h"

#include <optional>
#include <system_error>
#include <thread>

#include "base/gate.h"
#include "extract/step.h"
#include "extract/tail_split.h"
#include "package/part_stream.h"

namespace bc {

void parse_beside(DocxPackage& package, const Part& main_part, const ExtractOptions& options,
                  MainDocument& main) {
  const std::string_view text = main.text;
  std::optional<std::jthread> side_thread;
  if (options.threads > 1 && text.size() >= options.side_thread_from) {
    try {
      side_thread.emplace([&] { main.side.run(package, main_part, text); });
    } catch (const std::system_error&) {
      // No thread to be had: the work is done here, below.
    }
  }
  if (!side_thread) main.side.run(package, main_part, text);
  run_step(main.body, [&] {
    return parse_body(text, *main.relationships, package.budget(), main.side.styles);
  });
}  // joins the side thread

namespace {

// Whether the main document is worth inflating beside the parse, and may
// be: its buffer is had before the budget is charged for it, so the
// budget's bounds must allow it already.
bool stream_wanted(const DocxPackage& package, const Part& main_part,
                   const ExtractOptions& options) {
  const uint64_t declared = main_part.declared_size();
  if (options.threads < 2 || declared < options.stream_main_from) return false;
  const Budget* budget = package.budget();
  if (!budget) return true;
  const Limits& limits = budget->limits();
  return (limits.part_bytes == 0 || declared <= limits.part_bytes) &&
         (limits.total_bytes == 0 || declared <= limits.total_bytes);
}

}  // namespace

Result<Streamed> parse_streamed(DocxPackage& package, const Part& main_part,
                                const ExtractOptions& options, MainDocument& main) {
  Streamed outcome;
  if (!stream_wanted(package, main_part, options)) return outcome;
  std::unique_ptr<PartStream> stream =
      PartStream::open(package, main_part, main.text, options.stream_block);
  if (!stream) return outcome;

  std::optional<BodySplit> split;
  uint64_t side_bytes = 0;
  if (options.split_body && !reads_styles(options)) {
    split.emplace();
    split->events_between_looks = options.split_look_every;
    side_bytes = side_work_bytes(package, main_part.declared_size(),
                                 options.sections_as_json && options.format == OutputFormat::Json);
  }
  // Written by side; read by main after the join, or after tail_ready
  // opens for the tail.
  bool inflated = false;
  Result<BodyTail> tail = BodyTail{};
  Gate text_checked, tail_ready;
  Result<Unit> styled = Unit{};
  {
    Gate package_free;
    std::optional<std::jthread> side_thread;
    try {
      side_thread.emplace([&] {
        CloseOnExit close_text{text_checked}, close_tail{tail_ready};
        inflated = stream->run();
        if (!inflated || package_free.wait() != Gate::Open) return;
        const std::string_view text(main.text.data(), stream->size());
        if (split && propose_tail(*split, text, side_bytes, options.split_min_tail)) {
          run_step(tail, [&] {
            return parse_body_tail(text, *main.relationships, package.budget(), *split);
          });
          tail_ready.set(Gate::Open);
        }
        main.side.run(package, main_part, text, true, stream->valid_utf8(), &text_checked);
      });
    } catch (const std::system_error&) {
      return outcome;  // no thread to be had: the one-thread steps
    }
    outcome.step = StreamedStep::RelationshipsRead;
    // Whatever leaves this block settles package_free before the join.
    CloseOnExit close_package{package_free};
    // The steps before the main document's read, in their order.
    BC_TRY(relationships, read_relationships(package));
    main.relationships.emplace(std::move(relationships));
    if (auto c = package.charge_part(main_part); !c) return unexpected(std::move(c).error());
    styled = read_styles(package, *main.relationships, options, main.styles);
    main.side.styles = main.styles_or_null();
    package_free.set(styled ? Gate::Open : Gate::Closed);
    if (styled) {
      run_step(main.body, [&] {
        return split ? parse_body_head(*stream, *main.relationships, package.budget(), *split)
                     : parse_body(*stream, *main.relationships, package.budget(), main.side.styles);
      });
      if (split) join_split(*split, main.body, tail_ready, tail, package.budget());
      // The sections' JSON is written while side reads the notes and
      // comments, into the main text's memory, which is all touched already
      // and no longer read.
      if (main.body && options.sections_as_json && options.format == OutputFormat::Json &&
          text_checked.wait() == Gate::Open) {
        main.text.clear();
        SectionsJsonWriter writer(options.layout, std::move(main.text));
        if (writer.append(main.body->sections)) {
          main.encoded = writer.take();
        } else {
          main.encoded = unexpected(ExtractError::out_of_memory());
        }
      }
    }
  }  // joins the side thread
  if (!inflated) {
    main.side.check = Unit{};
    main.body = BodyParseResult{};
    outcome.styled = std::move(styled);
    return outcome;
  }
  main.text.truncate(stream->size());
  if (!styled) return unexpected(std::move(styled).error());
  outcome.step = StreamedStep::Done;
  return outcome;
}

}  // namespace bc
