#include "extract/main_document.h"

#include "extract/schedule.h"
#include "extract/step.h"

namespace bc {

Result<Unit> read_styles(DocxPackage& package, const RelationshipMap& relationships,
                         const ExtractOptions& options, std::optional<DocumentStyles>& styles) {
  Result<Unit> outcome = Unit{};
  if (!reads_styles(options)) return outcome;
  run_step(outcome, [&]() -> Result<Unit> {
    BC_TRY(read, read_document_styles(package, relationships));
    styles.emplace(std::move(read));
    return Unit{};
  });
  return outcome;
}

Result<Unit> read_main_document(DocxPackage& package, const Part& main_part,
                                const ExtractOptions& options, MainDocument& main) {
  // A large main part is inflated and parsed at once, on two threads; when
  // that is not wanted, or the stream does not decode whole, the steps it
  // did not finish are done here, the usual way.
  BC_TRY(streamed, parse_streamed(package, main_part, options, main));
  if (streamed.step < StreamedStep::RelationshipsRead) {
    BC_TRY(relationships, read_relationships(package));
    main.relationships.emplace(std::move(relationships));
  }
  if (streamed.step < StreamedStep::Done) {
    auto read = streamed.step == StreamedStep::RelationshipsRead
                    ? package.read_charged_part_text_unchecked(main_part, main.text)
                    : package.read_part_text_unchecked(main_part, main.text);
    if (!read) return unexpected(std::move(read).error());
    Result<Unit> styled = streamed.styled
                              ? std::move(*streamed.styled)
                              : read_styles(package, *main.relationships, options, main.styles);
    if (!styled) return unexpected(std::move(styled).error());
    main.side.styles = main.styles_or_null();
    parse_beside(package, main_part, options, main);
  }
  // A failed check comes first, as it would had the checks run first.
  if (!main.side.check) return unexpected(std::move(main.side.check).error());
  if (!main.body) return unexpected(std::move(main.body).error());
  return Unit{};
}

}  // namespace bc
