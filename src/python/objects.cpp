/*
 * Builds the Python value of an extracted document straight from its records, as dicts, lists,
 * str, int and bool, without going through JSON text. document_objects fetches the interned key
 * names once, then a Builder walks the document top-down, with one method for each kind of record.
 * Each method makes a new dict or list, fills it through set, which takes the value's reference,
 * and returns a new reference, or nullptr with a Python exception set. Ref holds each partly built
 * object, so a failure at any depth frees everything made so far. Optional fields and most empty
 * lists are left out as keys, and every call goes through the Python C API, so it runs with the
 * GIL held.
 */
#include "python/objects.h"

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "output/base64.h"

namespace bc::python {
namespace {

// Owns one reference.
class Ref {
 public:
  // Takes over o's reference; nullptr is allowed, so a failed PyDict_New or PyList_New can be
  // checked through get() while the destructor still does nothing.
  explicit Ref(PyObject* o = nullptr) : p_(o) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(p_); }
  PyObject* get() const { return p_; }
  // Hands the reference to the caller and empties the Ref so the destructor leaves it alone; the
  // builders call it only once an object is complete.
  PyObject* release() {
    PyObject* o = p_;
    p_ = nullptr;
    return o;
  }

 private:
  PyObject* p_;
};

// The keys and the few fixed values, made once and kept for the life of the
// process: interned, so every dict shares them and looks them up by
// identity. Each name is its own JSON text, which holds no escapes.
struct Names {
// clang-format off
#define BC_NAMES(X)                                                                       \
  X(source) X(metadata) X(sections) X(headers) X(footers) X(footnotes) X(endnotes)        \
  X(comments) X(revisions) X(images)                                                      \
  X(title) X(author) X(last_modified_by) X(created) X(modified)                           \
  X(type) X(level) X(label) X(ordered) X(text) X(footnote_refs) X(endnote_refs) X(rows)   \
  X(col_span) X(row_span) X(id) X(date) X(anchor) X(section_index) X(char_start)          \
  X(char_end) X(kind) X(mime_type) X(base64)                                              \
  X(image_alts) X(footnote_offsets) X(endnote_offsets) X(tables)                          \
  X(heading) X(paragraph) X(list_item) X(table) X(insert)
// clang-format on
#define BC_FIELD(name) PyObject* name = nullptr;
  // One PyObject* per name in the list, spelled as its key, each nullptr until make runs.
  BC_NAMES(BC_FIELD)
#undef BC_FIELD
  PyObject* delete_ = nullptr;  // "delete", a word C++ keeps for itself

  // Interns each name in list order and stops at the first failure with Python's exception set;
  // true only when every name, "delete" included, was made.
  bool make() {
#define BC_MAKE(name)                       \
  name = PyUnicode_InternFromString(#name); \
  if (!name) return false;
    BC_NAMES(BC_MAKE)
#undef BC_MAKE
    delete_ = PyUnicode_InternFromString("delete");
    return delete_ != nullptr;
  }
#undef BC_NAMES
};

// Made under the GIL on first use; a failed making is tried again next time.
const Names* names() {
  // made is set only after a full success, so a failed call leaves it null and the next call
  // allocates and interns afresh.
  static Names* made = nullptr;
  if (made) return made;
  auto* n = new (std::nothrow) Names;
  if (!n) {
    PyErr_NoMemory();
    return nullptr;
  }
  if (!n->make()) return nullptr;  // the names made so far are kept: few bytes
  made = n;
  return made;
}

// A nullptr error handler means strict decoding: bytes that are not UTF-8 raise
// UnicodeDecodeError, and the nullptr goes back up through set.
PyObject* str(std::string_view s) {
  return PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), nullptr);
}

// Every count and id goes through here as uint64_t, so uint32_t values widen without loss and
// never turn negative.
PyObject* integer(uint64_t v) {
  return PyLong_FromUnsignedLongLong(v);
}

// Gives a new reference to a kept name, because set drops one reference after storing the value;
// without it each use would wear away the interned name's own reference.
PyObject* shared(PyObject* o) {
  Py_INCREF(o);
  return o;
}

class Builder {
 public:
  explicit Builder(const Names& n) : n_(n) {}

  // source, sections and images are always keys; metadata only when the document has it; headers
  // through revisions only when non-empty. The first failure returns nullptr, and o's destructor
  // frees the partial dict.
  PyObject* document(const ExtractedDocument& d) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.source, str(d.source))) return nullptr;
    if (d.metadata && !set(o, n_.metadata, metadata(*d.metadata))) return nullptr;
    if (!set(o, n_.sections, sections(d.sections))) return nullptr;
    if (!d.headers.empty() && !set(o, n_.headers, list(d.headers, &Builder::header_footer)))
      return nullptr;
    if (!d.footers.empty() && !set(o, n_.footers, list(d.footers, &Builder::header_footer)))
      return nullptr;
    if (!d.footnotes.empty() && !set(o, n_.footnotes, list(d.footnotes, &Builder::note)))
      return nullptr;
    if (!d.endnotes.empty() && !set(o, n_.endnotes, list(d.endnotes, &Builder::note)))
      return nullptr;
    if (!d.comments.empty() && !set(o, n_.comments, list(d.comments, &Builder::comment)))
      return nullptr;
    if (!d.revisions.empty() && !set(o, n_.revisions, list(d.revisions, &Builder::revision)))
      return nullptr;
    if (!set(o, n_.images, list(d.images, &Builder::image))) return nullptr;
    return o.release();
  }

 private:
  // Adds value (a new reference, or nullptr for a failure already raised)
  // under key; false on failure.
  static bool set(const Ref& dict, PyObject* key, PyObject* value) {
    // A maker's nullptr is checked before anything else, so its exception stays the one raised.
    // PyDict_SetItem takes its own reference, so ours is dropped whether or not the insert
    // succeeded.
    if (!value) return false;
    const int r = PyDict_SetItem(dict.get(), key, value);
    Py_DECREF(value);
    return r == 0;
  }

  // An absent value counts as success and adds no key.
  static bool set_optional(const Ref& dict, PyObject* key, const std::optional<std::string>& v) {
    return !v || set(dict, key, str(*v));
  }

  // Make is either a member pointer, for makers that need n_, or a plain function such as
  // string_item.
  template <class T, class Make>
  PyObject* list(const std::vector<T>& items, Make make) {
    // The list is made at full size with empty slots; PyList_SET_ITEM moves each item's reference
    // into its slot, and if an item fails, the slots still empty are skipped when the list is
    // freed.
    Ref o(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!o.get()) return nullptr;
    for (size_t i = 0; i < items.size(); ++i) {
      PyObject* item;
      if constexpr (std::is_member_function_pointer_v<Make>) {
        item = (this->*make)(items[i]);
      } else {
        item = make(items[i]);
      }
      if (!item) return nullptr;
      PyList_SET_ITEM(o.get(), static_cast<Py_ssize_t>(i), item);
    }
    return o.release();
  }

  static PyObject* string_item(const std::string& s) { return str(s); }
  static PyObject* uint_item(uint32_t v) { return integer(v); }

  PyObject* metadata(const DocumentMetadata& m) {
    Ref o(PyDict_New());
    if (!o.get() || !set_optional(o, n_.title, m.title) || !set_optional(o, n_.author, m.author) ||
        !set_optional(o, n_.last_modified_by, m.last_modified_by) ||
        !set_optional(o, n_.created, m.created) || !set_optional(o, n_.modified, m.modified))
      return nullptr;
    return o.release();
  }

  PyObject* sections(const std::vector<Section>& list_of) {
    return list(list_of, &Builder::section);
  }

  // Any value outside the four cases falls through to the shared "paragraph" name.
  PyObject* type_name(SectionType t) const {
    switch (t) {
      case SectionType::Heading:
        return shared(n_.heading);
      case SectionType::Paragraph:
        return shared(n_.paragraph);
      case SectionType::ListItem:
        return shared(n_.list_item);
      case SectionType::Table:
        return shared(n_.table);
    }
    return shared(n_.paragraph);
  }

  // A table section gets only type and rows. Other sections get level when they have one, label
  // for headings and list items, then text and the non-empty lists: a heading at level 2 labelled
  // "1.2" gives {"type": "heading", "level": 2, "label": "1.2", "text": ...}.
  PyObject* section(const Section& s) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.type, type_name(s.type()))) return nullptr;
    if (const auto* table = std::get_if<TableSection>(&s.value)) {
      if (!set(o, n_.rows, list(table->rows, &Builder::row))) return nullptr;
      return o.release();
    }
    if (const auto level = s.level(); level && !set(o, n_.level, integer(*level))) return nullptr;
    if (const auto* h = std::get_if<HeadingSection>(&s.value)) {
      if (!set_optional(o, n_.label, h->label)) return nullptr;
    } else if (const auto* item = std::get_if<ListItemSection>(&s.value)) {
      if (!set_optional(o, n_.label, item->label)) return nullptr;
      // ordered is a key only when known, with its value as a Python bool.
      if (item->ordered && !set(o, n_.ordered, PyBool_FromLong(*item->ordered ? 1 : 0)))
        return nullptr;
    }
    const TextContent& c = *s.content();
    if (!set(o, n_.text, str(c.text))) return nullptr;
    if (!c.images.empty() && !set(o, n_.images, list(c.images, &string_item))) return nullptr;
    if (!c.footnote_refs.empty() && !set(o, n_.footnote_refs, list(c.footnote_refs, &uint_item)))
      return nullptr;
    if (!c.endnote_refs.empty() && !set(o, n_.endnote_refs, list(c.endnote_refs, &uint_item)))
      return nullptr;
    // Empty note references are passed because the section's footnote_refs and endnote_refs were
    // set from its content just above.
    if (const TextWordView* word = c.word.get();
        word && !set_word_view(o, word->image_alts, {}, {}, word->note_places))
      return nullptr;
    return o.release();
  }

  // The word view's keys, each left out when empty; the note references
  // only for a cell (a section sets its own before).
  bool set_word_view(const Ref& o, const std::vector<std::string>& alts,
                     const std::vector<uint32_t>& footnotes, const std::vector<uint32_t>& endnotes,
                     const NotePlaces& places) {
    return (alts.empty() || set(o, n_.image_alts, list(alts, &string_item))) &&
           (footnotes.empty() || set(o, n_.footnote_refs, list(footnotes, &uint_item))) &&
           (endnotes.empty() || set(o, n_.endnote_refs, list(endnotes, &uint_item))) &&
           (places.footnotes.empty() ||
            set(o, n_.footnote_offsets, list(places.footnotes, &uint_item))) &&
           (places.endnotes.empty() ||
            set(o, n_.endnote_offsets, list(places.endnotes, &uint_item)));
  }

  // A row is a plain list of cell dicts, with no dict around it.
  PyObject* row(const TableRow& cells) { return list(cells, &Builder::cell); }

  // A table inside a cell carries only type and rows, the same shape as a table section.
  PyObject* nested_table(const TableSection& t) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.type, shared(n_.table)) ||
        !set(o, n_.rows, list(t.rows, &Builder::row)))
      return nullptr;
    return o.release();
  }

  PyObject* cell(const TableCell& c) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.text, str(c.text))) return nullptr;
    if (!c.images.empty() && !set(o, n_.images, list(c.images, &string_item))) return nullptr;
    const CellWordView* word = c.word.get();
    if (word && !set_word_view(o, word->image_alts, word->footnote_refs, word->endnote_refs,
                               word->note_places))
      return nullptr;
    // Spans become keys only when above 1: a plain cell has none, and a cell spanning three
    // columns gets "col_span": 3.
    if (c.col_span > 1 && !set(o, n_.col_span, integer(c.col_span))) return nullptr;
    if (c.row_span > 1 && !set(o, n_.row_span, integer(c.row_span))) return nullptr;
    if (word && !word->tables.empty() &&
        !set(o, n_.tables, list(word->tables, &Builder::nested_table)))
      return nullptr;
    return o.release();
  }

  PyObject* header_footer(const HeaderFooterRecord& r) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.type, str(r.type)) || !set(o, n_.sections, sections(r.sections)))
      return nullptr;
    return o.release();
  }

  PyObject* note(const NoteRecord& r) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.id, integer(r.id)) || !set(o, n_.sections, sections(r.sections)))
      return nullptr;
    return o.release();
  }

  // No anchor adds no key; the anchor dict's reference passes to set through release.
  bool set_anchor(const Ref& dict, const std::optional<TextAnchor>& a) {
    if (!a) return true;
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.section_index, integer(a->section_index)) ||
        !set(o, n_.char_start, integer(a->char_start)) ||
        !set(o, n_.char_end, integer(a->char_end)))
      return false;
    return set(dict, n_.anchor, o.release());
  }

  PyObject* comment(const CommentRecord& c) {
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.id, integer(c.id)) || !set_optional(o, n_.author, c.author) ||
        !set_optional(o, n_.date, c.date) || !set_anchor(o, c.anchor) ||
        !set(o, n_.sections, sections(c.sections)))
      return nullptr;
    return o.release();
  }

  PyObject* revision(const RevisionRecord& r) {
    Ref o(PyDict_New());
    // Any kind other than Insert is named "delete".
    PyObject* kind = r.kind == RevisionKind::Insert ? n_.insert : n_.delete_;
    if (!o.get() || !set(o, n_.kind, shared(kind)) || !set_optional(o, n_.author, r.author) ||
        !set_optional(o, n_.date, r.date) || !set_anchor(o, r.anchor) ||
        !set(o, n_.text, str(r.text)))
      return nullptr;
    return o.release();
  }

  // The Base64 text is written straight into the str's own characters.
  static PyObject* base64(std::string_view bytes) {
    // base64_encoded_size must match exactly what base64_encode writes. A maximum character of 127
    // makes an ASCII str stored one byte per character, so the encoder fills the str's own buffer
    // and no second copy is made.
    const size_t size = base64_encoded_size(bytes.size());
    PyObject* s = PyUnicode_New(static_cast<Py_ssize_t>(size), 127);
    if (!s) return nullptr;
    base64_encode(bytes, static_cast<char*>(PyUnicode_DATA(s)));
    return s;
  }

  PyObject* image(const ImageRecord& img) {
    // Each image becomes its id, its MIME type and its bytes as Base64 text.
    Ref o(PyDict_New());
    if (!o.get() || !set(o, n_.id, str(img.id)) || !set(o, n_.mime_type, str(img.mime_type)) ||
        !set(o, n_.base64, base64(img.bytes.view())))
      return nullptr;
    return o.release();
  }

  const Names& n_;
};

}  // namespace

// nullptr with an exception set when the names cannot be made or any part of the document fails to
// build.
PyObject* document_objects(const ExtractedDocument& doc) {
  const Names* n = names();
  if (!n) return nullptr;
  return Builder(*n).document(doc);
}

}  // namespace bc::python
