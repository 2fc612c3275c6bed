#include "extract/extract.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/path.h"
#include "base/utf8.h"
#include "images/image_extractor.h"
#include "output/json.h"
#include "output/markdown.h"
#include "package/core_properties.h"
#include "package/docx_package.h"
#include "package/relationships.h"
#include "package/warnings.h"
#include "parser/body_parser.h"
#include "parser/document_styles.h"
#include "parser/secondary_parts.h"
#include "zip/decompress.h"
#include "zip/inflate_stream.h"

namespace bc {
namespace {

#define BC_TRY(var, expr)                                                \
  auto var##_result = (expr);                                            \
  if (!var##_result) return unexpected(std::move(var##_result).error()); \
  auto var = std::move(var##_result).value()

// Runs step and keeps its outcome in result; memory running out in it becomes
// its error. True when the step succeeded.
template <class T, class Step>
bool run_step(Result<T>& result, Step&& step) {
  try {
    result = step();
  } catch (const std::bad_alloc&) {
    result = unexpected(ExtractError::out_of_memory());
  }
  return result.ok();
}

// Whether the side thread may use the package once it has inflated the
// main document: Open once this thread is done with it, Closed when the
// extraction has failed already.
class PackageGate {
 public:
  enum State : int { Waiting, Open, Closed };
  void set(State s) {
    state_.store(s);
    state_.notify_all();
  }
  State wait() const {
    state_.wait(Waiting);
    return static_cast<State>(state_.load());
  }
  State state() const { return static_cast<State>(state_.load()); }

 private:
  std::atomic<int> state_{Waiting};
};

// Closes a gate still waiting when it goes: whoever waits on it is told
// however the work that opens it ends.
struct Settle {
  PackageGate& gate;
  ~Settle() {
    if (gate.state() == PackageGate::Waiting) gate.set(PackageGate::Closed);
  }
};

// The steps that need only the package: the main part's checks, the notes
// and the comments (each resolved against its own part's relationships; the
// comments' anchors come from the body and are attached afterwards). Their
// outcomes are kept and looked at in the order the steps are defined in, so
// running them early, or beside the body parse, changes nothing but the time
// taken. The first step that fails ends the work: the outcomes after it stay
// as they were, but are never looked at, since the failed one is looked at
// first.
struct SideWork {
  Result<Unit> check = Unit{};
  Result<std::vector<NoteRecord>> footnotes = std::vector<NoteRecord>{};
  Result<std::vector<NoteRecord>> endnotes = std::vector<NoteRecord>{};
  Result<std::vector<CommentRecord>> comments = std::vector<CommentRecord>{};
  // The image relationships of the notes and comments parts that were read.
  PartImageTargets footnote_images, endnote_images, comment_images;

  // Read with styles, when not null.
  const DocumentStyles* styles = nullptr;

  // checksum_known, utf8_known: the main text's checksum was verified, and
  // its UTF-8 found well-formed, as it came.
  // text_done, when given, opens once main_text is checked and sound, and
  // closes when it is not: either way it is read no further.
  void run(DocxPackage& package, const Part& main_part, std::string_view main_text,
           bool checksum_known = false, bool utf8_known = false, PackageGate* text_done = nullptr) {
    const bool sound = run_step(check, [&] {
      return DocxPackage::check_part_text(main_part, main_text, checksum_known, utf8_known);
    });
    if (text_done) text_done->set(sound ? PackageGate::Open : PackageGate::Closed);
    if (!sound) return;
    if (!run_step(footnotes, [&] {
          return parse_notes(package, package.part_names().footnotes, "footnote", footnote_images,
                             styles);
        }))
      return;
    if (!run_step(endnotes, [&] {
          return parse_notes(package, package.part_names().endnotes, "endnote", endnote_images,
                             styles);
        }))
      return;
    run_step(comments, [&] { return parse_comments(package, {}, comment_images, styles); });
  }
};

// The styles, when asked for: read before any thread parses, since both
// only read them.
Result<Unit> read_styles(DocxPackage& package, const RelationshipMap& relationships,
                         const ExtractOptions& options, std::optional<DocumentStyles>& styles) {
  if (!options.styles) return Unit{};
  Result<DocumentStyles> read = DocumentStyles{};
  if (!run_step(read, [&] { return read_document_styles(package, relationships); }))
    return unexpected(std::move(read).error());
  styles.emplace(std::move(read).value());
  return Unit{};
}

// Parses the body of main_text and does the side work, beside each other
// when the options and the text's size call for it.
void parse_beside(DocxPackage& package, const Part& main_part, std::string_view main_text,
                  const RelationshipMap& relationships, const ExtractOptions& options,
                  SideWork& side, Result<BodyParseResult>& body) {
  // The body parse touches neither the package nor the side work's results,
  // so the two may run at once. The package is used by one thread at a time:
  // the side thread until it is joined, this one after.
  std::optional<std::jthread> side_thread;
  if (options.threads > 1 && main_text.size() >= options.side_thread_from) {
    try {
      side_thread.emplace([&] { side.run(package, main_part, main_text); });
    } catch (const std::system_error&) {
      // No thread to be had: the work is done here, below.
    }
  }
  if (!side_thread) side.run(package, main_part, main_text);
  run_step(body,
           [&] { return parse_body(main_text, relationships, package.budget(), side.styles); });
}  // joins the side thread

// Hands the parser what the inflating thread has out so far.
class InflatedText final : public xml::Feed {
 public:
  InflatedText(const zip::InflateStream& stream, const char* base) : stream_(stream), base_(base) {}
  Fed wait_beyond(size_t have) override {
    const zip::InflateStream::Progress p = stream_.wait_beyond(have);
    return {std::string_view(base_, p.out), p.ended};
  }

 private:
  const zip::InflateStream& stream_;
  const char* base_;
};

// The document's relationships, the main document's text, its styles, its
// body and its side work, with the main document inflated on a second
// thread from the start while this one reads the relationships and then
// parses the text already out. Every outcome is that of the one-thread
// steps, in their order: a stream that does not decode whole is read again
// the usual way, whose error (or text: decoders may judge damaged data
// differently) counts.
struct Streamed {
  bool started = false;  // false: nothing was done, every step is still to come
  bool done = false;     // true: every step was done; false: the main text is to be read
  // The styles' outcome, when they were read (once only: reading charges).
  std::optional<Result<Unit>> styled;
  // With done and options.sections_as_json: the sections' JSON, when it
  // was written beside the side work.
  std::optional<Result<EncodedSections>> encoded;
};

// Whether the main document is worth inflating beside the parse, and may
// be: its buffer is had before the budget is charged for it, so the
// budget's bounds must allow it already.
bool stream_wanted(const DocxPackage& package, const Part& main_part,
                   const ExtractOptions& options) {
  const uint64_t declared = main_part.declared_size();
  if (options.threads < 2 || declared < options.stream_main_from || declared >= SIZE_MAX / 2)
    return false;
  const Budget* budget = package.budget();
  if (!budget) return true;
  const Limits& limits = budget->limits();
  return (limits.part_bytes == 0 || declared <= limits.part_bytes) &&
         (limits.total_bytes == 0 || declared <= limits.total_bytes);
}

// The side thread's work after the tail, less what this thread does
// meanwhile, in bytes of body that take as long to parse: reading the notes
// and comments (twice as slow per byte: every note is a parse of its own),
// less writing the sections' JSON when this thread does that.
uint64_t side_work_bytes(DocxPackage& package, uint64_t main_size, bool sections_as_json) {
  uint64_t bytes = 0;
  const PartNames& names = package.part_names();
  for (const std::string* name : {&names.footnotes, &names.endnotes, &names.comments}) {
    if (auto part = package.open_part(*name)) bytes += 2 * part->declared_size();
  }
  const uint64_t encoding = sections_as_json ? main_size / 10 : 0;
  return bytes > encoding ? bytes - encoding : 0;
}

// Where a body paragraph starts right after another ends, at or after
// from, written with the body element's own prefix; npos when none is found
// soon. One that seems to be in a table (a table's start tag is nearer
// before it than an end tag) is passed over, with the rest of that table:
// the head could not stop there.
size_t paragraph_boundary(std::string_view text, size_t from, std::string_view body_name) {
  // How far back a table's tags are looked for, and how many tables are
  // passed over before giving up: a body that is one long table costs a
  // few looks, not one per paragraph.
  constexpr size_t kTableReach = size_t{64} << 10;
  constexpr int kTablesPassed = 16;
  const size_t colon = body_name.find(':');
  const std::string prefix(colon == std::string_view::npos ? std::string_view()
                                                           : body_name.substr(0, colon + 1));
  const std::string pattern = "</" + prefix + "p><" + prefix + "p";
  const std::string table_start = "<" + prefix + "tbl>";
  const std::string table_end = "</" + prefix + "tbl>";
  const size_t end_tag = pattern.find("><") + 1;
  int tables = 0;
  for (size_t at = text.find(pattern, from); at != std::string_view::npos;
       at = text.find(pattern, at + 1)) {
    const size_t after = at + pattern.size();
    if (after >= text.size() || (text[after] != '>' && text[after] != ' ')) continue;
    const size_t reach = at > kTableReach ? at - kTableReach : 0;
    const std::string_view before = text.substr(reach, at - reach);
    const size_t opened = before.rfind(table_start);
    const size_t closed = before.rfind(table_end);
    if (opened == std::string_view::npos || (closed != std::string_view::npos && closed > opened))
      return at + end_tag;
    if (++tables == kTablesPassed) return std::string_view::npos;
    at = text.find(table_end, at);
    if (at == std::string_view::npos) return std::string_view::npos;
  }
  return std::string_view::npos;
}

// Proposes where the body's tail starts so that both threads end about
// together: this one parses the tail and then does side_bytes' worth of
// side work while the head parses the rest. False when no tail is worth it.
// min_tail is the least tail worth it, and the least margin ahead of where
// the head last said it was (it reads on meanwhile).
bool propose_tail(BodySplit& split, std::string_view text, uint64_t side_bytes, uint64_t min_tail) {
  std::array<std::string_view, 2> roots;
  if (!split.wait_for_body_roots(roots)) return false;
  const uint64_t at = split.head_position();
  const uint64_t remaining = text.size() - std::min<uint64_t>(at, text.size());
  if (remaining < side_bytes + 2 * min_tail) return false;
  const uint64_t tail = (remaining - side_bytes) / 2;
  const size_t offset = paragraph_boundary(text, text.size() - tail, roots[1]);
  if (offset == std::string_view::npos || offset < at + min_tail) return false;
  split.propose(offset);
  return true;
}

Result<Streamed> parse_streamed(DocxPackage& package, const Part& main_part,
                                const ExtractOptions& options,
                                std::optional<RelationshipMap>& relationships,
                                ByteBuffer& main_text, std::optional<DocumentStyles>& styles,
                                SideWork& side, Result<BodyParseResult>& body) {
  Streamed outcome;
  if (!stream_wanted(package, main_part, options)) return outcome;
  const uint64_t declared = main_part.declared_size();
  const std::optional<zip::Archive::DeflateData> data = package.deflate_data(main_part);
  // Within the first capacity the one-thread read decodes into one buffer of
  // the recorded size as well: the same memory, never moved. One byte of
  // room more shows data that is longer than recorded.
  if (!data || declared > zip::deflate_first_capacity(data->size) ||
      !main_text.size_for_overwrite(declared + 1))
    return outcome;
  // The compressed data, unless the source holds it whole: read by the side
  // thread, so that this one goes on at once.
  ByteBuffer scratch;
  const bool to_read = data->bytes.data() == nullptr;
  if (to_read && !scratch.size_for_overwrite(data->size)) return outcome;
  zip::InflateStream stream(to_read ? scratch.view() : data->bytes, main_text.data(),
                            static_cast<size_t>(declared) + 1, options.stream_block);
  const auto inflated_size = [&] { return stream.wait_beyond(SIZE_MAX).out; };
  bool inflated = false;
  Result<Unit> styled = Unit{};
  // Open once the side thread is done with the main text and found it
  // sound: then its memory takes the sections' JSON.
  PackageGate text_gate;
  // Once the text is out, the side thread may take the body's tail; the
  // styles' counters run through the whole body, so not with them.
  std::optional<BodySplit> split;
  uint64_t side_bytes = 0;
  if (options.split_body && !options.styles) {
    split.emplace();
    split->events_between_looks = options.split_look_every;
    side_bytes = side_work_bytes(package, declared,
                                 options.sections_as_json && options.format == OutputFormat::Json);
  }
  PackageGate tail_gate;  // Open once tail holds the tail's outcome
  Result<BodyParseResult> tail = BodyParseResult{};
  {
    PackageGate gate;
    std::optional<std::jthread> side_thread;
    try {
      side_thread.emplace([&] {
        Settle settle_text{text_gate}, settle_tail{tail_gate};
        if (to_read && !package.read_raw(data->offset, scratch.data(), scratch.size())) {
          stream.give_up();
          return;
        }
        // Decoders differ in what damage they notice: text whose checksum
        // fails is read again the one-thread way, whose error counts, before
        // any check of its content could report another.
        inflated = stream.run() && inflated_size() <= declared &&
                   stream.crc32() == main_part.recorded_crc32();
        scratch = ByteBuffer();  // the compressed data is done with: back it goes
        if (inflated && gate.wait() == PackageGate::Open) {
          const std::string_view text(main_text.data(), inflated_size());
          if (split && propose_tail(*split, text, side_bytes, options.split_min_tail)) {
            run_step(tail, [&] {
              return parse_body_tail(text, *relationships, package.budget(), *split);
            });
            tail_gate.set(PackageGate::Open);
          }
          side.run(package, main_part, text, true, stream.valid_utf8(), &text_gate);
        }
      });
    } catch (const std::system_error&) {
      return outcome;  // no thread to be had: the one-thread steps
    }
    outcome.started = true;
    // Whatever leaves this block settles the gate before the join.
    Settle close{gate};
    // The steps before the main document's read, in their order.
    Result<RelationshipMap> read = read_relationships(package);
    if (!read) return unexpected(std::move(read).error());
    relationships.emplace(std::move(read).value());
    if (auto c = package.charge_part(main_part); !c) return unexpected(std::move(c).error());
    styled = read_styles(package, *relationships, options, styles);
    side.styles = styles ? &*styles : nullptr;
    gate.set(styled ? PackageGate::Open : PackageGate::Closed);
    if (styled) {
      InflatedText feed(stream, main_text.data());
      run_step(body, [&] {
        return split ? parse_body_head(feed, *relationships, package.budget(), *split)
                     : parse_body(feed, *relationships, package.budget(), side.styles);
      });
      // However the head ended, the side thread waits for it no longer.
      if (split) split->set_head(BodySplit::Head::Passed);
      if (split && split->head() == BodySplit::Head::Stopped) {
        // The side thread proposed the stop, so it parses the tail and opens
        // the gate, memory running out included: closed, it never got there.
        if (tail_gate.wait() != PackageGate::Open) {
          body = unexpected(ExtractError::out_of_memory());
        } else if (body && !tail) {
          body = unexpected(std::move(tail).error());
        } else if (body) {
          join_body_tail(*body, std::move(*tail));
        }
      }
      // The sections' JSON is written while the side thread reads the notes
      // and comments, into the main text's memory, which is all touched
      // already and no longer read.
      if (body && options.sections_as_json && options.format == OutputFormat::Json &&
          text_gate.wait() == PackageGate::Open) {
        main_text.clear();
        SectionsJsonWriter writer(options.layout, std::move(main_text));
        if (writer.append(body->sections)) {
          outcome.encoded = writer.take();
        } else {
          outcome.encoded = unexpected(ExtractError::out_of_memory());
        }
      }
    }
  }  // joins the side thread
  if (!inflated) {
    side.check = Unit{};
    body = BodyParseResult{};
    outcome.styled = std::move(styled);
    return outcome;
  }
  main_text.truncate(inflated_size());
  if (!styled) return unexpected(std::move(styled).error());
  outcome.done = true;
  return outcome;
}

Result<ExtractedDocument> run(DocxPackage& package, const std::string& path,
                              const ExtractOptions& options, WarningSink& warnings) {
  // Whatever the reason the main document cannot be opened, the file is not
  // a usable document.
  auto main_part = package.open_main_part();
  if (!main_part) return unexpected(ExtractError::missing_main_document());

  std::optional<RelationshipMap> read_rels;
  ByteBuffer main_text;
  std::optional<DocumentStyles> styles;
  SideWork side;
  Result<BodyParseResult> body = BodyParseResult{};
  BC_TRY(streamed, parse_streamed(package, main_part.value(), options, read_rels, main_text, styles,
                                  side, body));
  if (!streamed.started) {
    BC_TRY(rels, read_relationships(package));
    read_rels.emplace(std::move(rels));
  }
  const RelationshipMap& relationships = *read_rels;
  if (!streamed.done) {
    auto r = streamed.started
                 ? package.read_charged_part_text_unchecked(main_part.value(), main_text)
                 : package.read_part_text_unchecked(main_part.value(), main_text);
    if (!r) return unexpected(std::move(r).error());
    Result<Unit> styled = streamed.styled ? std::move(*streamed.styled)
                                          : read_styles(package, relationships, options, styles);
    if (!styled) return unexpected(std::move(styled).error());
    side.styles = styles ? &*styles : nullptr;
    parse_beside(package, main_part.value(), main_text, relationships, options, side, body);
  }
  // A failed check comes first, as it would had the checks run first.
  if (!side.check) return unexpected(std::move(side.check).error());
  if (!body) return unexpected(std::move(body).error());

  ExtractedDocument doc;
  // The image relationships of the headers and footers read, in reading order.
  PartImageTargets header_footer_images;
  {
    HeaderFooterParser header_footer(package, relationships, side.styles);
    BC_TRY(headers, header_footer.parse(body->header_refs, "hdr", header_footer_images));
    doc.headers = std::move(headers);
    BC_TRY(footers, header_footer.parse(body->footer_refs, "ftr", header_footer_images));
    doc.footers = std::move(footers);
  }
  {
    BC_TRY(notes, std::move(side.footnotes));
    doc.footnotes = std::move(notes);
  }
  {
    BC_TRY(notes, std::move(side.endnotes));
    doc.endnotes = std::move(notes);
  }
  {
    BC_TRY(comments, std::move(side.comments));
    attach_comment_anchors(comments, body->comment_anchors);
    doc.comments = std::move(comments);
  }
  if (options.include_images && options.format == OutputFormat::Json) {
    // The main document's pictures first, then those of the secondary parts
    // in the order they were read.
    std::vector<const OrderedTargets*> image_targets{&relationships.image_targets};
    for (const PartImageTargets* part_images : {&header_footer_images, &side.footnote_images,
                                                &side.endnote_images, &side.comment_images}) {
      for (const OrderedTargets& targets : *part_images) image_targets.push_back(&targets);
    }
    BC_TRY(images, extract_images(package, image_targets, options.max_image_bytes, warnings));
    if (Budget* budget = package.budget()) {
      for (const ImageRecord& image : images) {
        // Written as Base64: four characters for every three bytes.
        if (auto charged = budget->charge_output_or_fail((image.bytes.size() + 2) / 3 * 4);
            !charged)
          return unexpected(std::move(charged).error());
      }
    }
    doc.images = std::move(images);
  }
  {
    BC_TRY(metadata, read_core_properties(package));
    doc.metadata = std::move(metadata);
  }
  doc.source = source_name(path);
  doc.sections = std::move(body->sections);
  if (streamed.encoded) {
    // Memory running out there counts last, where the encoder would meet it.
    if (!*streamed.encoded) return unexpected(std::move(*streamed.encoded).error());
    doc.encoded_sections = std::move(*streamed.encoded).value();
  }
  doc.revisions = std::move(body->revisions);
  return doc;
}

ExtractError json_limit_error(uint64_t bound) {
  return ExtractError::limit(Budget::output_message(bound));
}

// The parsers charge the budget the text as they make it; the keys, escapes
// and layout come on top, so the JSON bound is held exactly only here.
Result<Unit> check_json_size(const ExtractedDocument& doc, const ExtractOptions& options) {
  const uint64_t bound = options.limits.json_bytes;
  if (bound == 0) return Unit{};
  // Counted, not written: the count sees every string once and writes none.
  uint64_t size = 0;
  if (options.format == OutputFormat::Markdown) {
    size = markdown_size(doc, MarkdownOptions{options.include_images});
  } else {
    // The bound reads no string's bytes; only a text that may come near the
    // limit pays for the escape scan of the exact count.
    if (json_size_bound(doc, options.layout) <= bound) return Unit{};
    size = json_size(doc, options.layout);
  }
  if (size <= bound) return Unit{};
  return unexpected(json_limit_error(bound));
}

// Opens the package with open and runs the extraction over it; memory
// running out anywhere on this thread is an error too. The JSON bound is
// left to the caller, who knows whether the text is made.
template <class Open>
Result<ExtractedDocument> open_and_run(Open&& open, const std::string& path,
                                       const ExtractOptions& options, WarningSink& warnings) {
  // The clock of the deadline starts here, before the archive is read.
  Budget budget(options.limits);
  Result<ExtractedDocument> doc = ExtractedDocument{};
  run_step(doc, [&]() -> Result<ExtractedDocument> {
    auto package = open();
    if (!package) return unexpected(std::move(package).error());
    // Without limits nothing is charged at all.
    if (options.limits.any()) package->set_budget(&budget);
    return run(package.value(), path, options, warnings);
  });
  return doc;
}

// The document, checked against the JSON bound by measuring its text.
template <class Open>
Result<ExtractedDocument> document(Open&& open, const std::string& path,
                                   const ExtractOptions& options, WarningSink& warnings) {
  Result<ExtractedDocument> doc = open_and_run(open, path, options, warnings);
  if (!doc) return doc;
  Result<Unit> fits = Unit{};
  run_step(fits, [&] { return check_json_size(*doc, options); });
  if (!fits) return unexpected(std::move(fits).error());
  return doc;
}

// The document's text, checked against the JSON bound.
template <class Open>
Result<std::string> json(Open&& open, const std::string& path, const ExtractOptions& options,
                         WarningSink& warnings) {
  Result<std::string> text = std::string();
  {
    ExtractOptions encoding = options;
    encoding.sections_as_json = true;
    Result<ExtractedDocument> doc = open_and_run(open, path, encoding, warnings);
    if (!doc) return unexpected(std::move(doc).error());
    run_step(text, [&] {
      return Result<std::string>(
          options.format == OutputFormat::Markdown
              ? encode_markdown(*doc, MarkdownOptions{options.include_images})
              : encode_json(*doc, options.layout));
    });
  }  // the document goes before the text is checked
  if (!text) return text;
  const uint64_t bound = options.limits.json_bytes;
  if (bound != 0 && text->size() > bound) return unexpected(json_limit_error(bound));
  return text;
}

}  // namespace

std::string source_name(const std::string& path) {
  // A file name is whatever bytes the file system holds; every output is UTF-8.
  return valid_utf8(last_path_component(path).value_or(path));
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options,
                                           WarningSink& warnings) {
  return document([&] { return DocxPackage::open(path); }, path, options, warnings);
}

Result<ExtractedDocument> extract_document(const std::string& path, const ExtractOptions& options) {
  StderrWarnings warnings;
  return extract_document(path, options, warnings);
}

Result<ExtractedDocument> extract_document_from_descriptor(int fd, const std::string& source_path,
                                                           const ExtractOptions& options,
                                                           WarningSink& warnings) {
  return open_and_run([&] { return DocxPackage::open_descriptor(fd); }, source_path, options,
                      warnings);
}

Result<ExtractedDocument> extract_document_from_memory(std::string_view bytes,
                                                       const std::string& source_path,
                                                       const ExtractOptions& options,
                                                       WarningSink& warnings) {
  return document([&] { return DocxPackage::open_memory(bytes); }, source_path, options, warnings);
}

Result<std::string> extract_json(const std::string& path, const ExtractOptions& options,
                                 WarningSink& warnings) {
  return json([&] { return DocxPackage::open(path); }, path, options, warnings);
}

Result<std::string> extract_json_from_memory(std::string_view bytes, const std::string& source_path,
                                             const ExtractOptions& options, WarningSink& warnings) {
  return json([&] { return DocxPackage::open_memory(bytes); }, source_path, options, warnings);
}

}  // namespace bc
